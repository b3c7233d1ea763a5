// The "scfguess" block as the response code's ground-state engine reads it.
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "tddft/BlockWords.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

void SelfConsistentField2::SCFGuess::Set(const std::vector<std::string>& lines) {
  ForEachKeywordLine(lines, [&](const std::string& key, const std::vector<std::string>& words) {
    const char* k = words[0].c_str();
    const size_t n = words.size();
    if (key == "type" || key == "file") {
      RequireOneArgument(words);
      if (key == "file") return;  // no guess reads a file in this engine
      const std::string v = Parser::ToLowerCase(words[1]);
      if (v == "hcore") type = 0;
      else if (v == "atmden") type = 1;
      else if (v == "fragden") type = 2;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"HCore\", \"AtmDen\", \"MWFN\", or "
            "\"FragDen\". (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    } else if (key == "fragments") {
      if (n == 1)
        RunStatus::ErrorTerminate(
            "There should be fragment definitions and states for \"%s\". (in %s at line %d, %s)", k,
            VEXALO_WHERE);
      if ((n - 1) % 3 != 0)
        RunStatus::ErrorTerminate("There should be triples of integers for \"%s\". (in %s at line %d, %s)",
                                  k, VEXALO_WHERE);
      fragment_states.clear();
      fragment_ranges.clear();
      for (size_t i = 1; i < n; i += 3) {
        std::pair<int, int> range;
        int charge = 0, spin = 0;
        if (!Parser::ParseNumberRange(words[i], range) || !Parser::ParseInteger(words[i + 1], charge) ||
            !Parser::ParseInteger(words[i + 2], spin))
          RunStatus::ErrorTerminate(
              "Invalid argument \"%s %s %s\" for \"%s\". It should be \"1-6 0 1\" or \"8 0 -2\". "
              "(in %s at line %d, %s)",
              words[i].c_str(), words[i + 1].c_str(), words[i + 2].c_str(), k, VEXALO_WHERE);
        fragment_ranges.push_back(range);
        fragment_states.push_back({charge, spin});
      }
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"scfguess\": \"%s\". (in %s at line %d, %s)",
                                k, VEXALO_WHERE);
    }
  });
}

}  // namespace vexalo
