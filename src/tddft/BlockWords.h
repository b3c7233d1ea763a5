// Reading the keyword lines of an input block in the response code: the walk over the lines
// and the argument checks its blocks share, each stopping with the program's usual message.
#pragma once

#include <string>
#include <vector>

#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

// Calls f(key, words) for every line of `lines` that has words, with `key` the first word in
// lower case.
template <class F>
void ForEachKeywordLine(const std::vector<std::string>& lines, F&& f) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    f(Parser::ToLowerCase(words[0]), words);
  }
}

// Stops unless the keyword words[0] has exactly one argument.
inline void RequireOneArgument(const std::vector<std::string>& words) {
  if (words.size() != 2)
    RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                              words[0].c_str(), VEXALO_WHERE);
}

// The keyword's single argument as a real number; stops when it is not one.
inline void ReadRealArgument(const std::vector<std::string>& words, double& target) {
  double v = 0.0;
  if (!Parser::ParseRealNumber(words[1], v))
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be a real number. (in %s at line %d, %s)",
        words[1].c_str(), words[0].c_str(), VEXALO_WHERE);
  target = v;
}

// The keyword's single argument as a positive integer; stops when it is not one.
inline void ReadPositiveIntegerArgument(const std::vector<std::string>& words, int& target) {
  int v = 0;
  if (!Parser::ParseInteger(words[1], v) || v <= 0)
    RunStatus::ErrorTerminate(
        "Invalid argument \"%s\" for \"%s\". It should be a positive integer. (in %s at line "
        "%d, %s)",
        words[1].c_str(), words[0].c_str(), VEXALO_WHERE);
  target = v;
}

}  // namespace vexalo
