// Index lists of option lines: range words expanded into 0-based indices, and the alpha and
// beta lists of an orbital line.
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

// The size guard keeps a mistyped range from filling the memory.
void Parser::AppendIndexRange(const std::string& word, const std::string& key,
                              const std::string& block, std::vector<int>& out) {
  std::pair<int, int> range;
  // Signs belong to the numbers, so "-3--1" reads as -3 to -1, while a blank inside the word is
  // refused.
  if (!ParseNumberRange(word, range))
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, %s)",
        word.c_str(), key.c_str(), VEXALO_WHERE);
  if (range.first > range.second)
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". The first number should not be greater the second "
        "one. (in %s at line %d, %s)",
        word.c_str(), key.c_str(), VEXALO_WHERE);
  // The order of the ends is already checked, so one test on each bounds both. The unsigned
  // subtraction wraps to the right distance for a negative start: -2 to 3 gives 5.
  if (range.first < -MaxRangeNumber || range.second > MaxRangeNumber ||
      out.size() + (static_cast<size_t>(range.second) - range.first) >
          static_cast<size_t>(MaxRangeNumber))
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\" in block \"%s\". Its numbers should be between -%d "
        "and %d, and a list should not hold more numbers. (in %s at line %d, %s)",
        word.c_str(), key.c_str(), block.c_str(), MaxRangeNumber, MaxRangeNumber, VEXALO_WHERE);
  // The word "3-5" appends 2, 3, 4. Numbers below 1 are accepted too, and "0" appends -1.
  for (int i = range.first; i <= range.second; ++i) out.push_back(i - 1);
}

// Both lists are appended to, not cleared, and words[0] must be the keyword, as the messages quote
// it. With first = 1, the words after it "1-2", ":", "3" add 0, 1 to alpha and 2 to beta.
void Parser::ReadSpinIndexLists(const std::vector<std::string>& words, size_t first,
                                const std::string& block, std::vector<int>& alpha,
                                std::vector<int>& beta) {
  bool in_beta = false;
  for (size_t i = first; i < words.size(); ++i) {
    // The colon must stand as its own word: "1:2" goes on to the range parser and is refused.
    if (words[i] == ":") {
      if (in_beta)
        RunStatus::ErrorTerminate(
            "There should not be more than 1 colons in for \"%s\". (in %s at line %d, %s)",
            words[0].c_str(), VEXALO_WHERE);
      in_beta = true;
      continue;
    }
    AppendIndexRange(words[i], words[0], block, in_beta ? beta : alpha);
  }
}

}  // namespace vexalo
