// The "scfguess" block as the response code's ground-state engine reads it.
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "tddft/SelfConsistentField2.h"

namespace vexalo {

namespace {

// The fragments as triples of an atom range, a charge and a 2S+1.
void ReadFragments(const std::vector<std::string>& words,
                   std::vector<std::pair<int, int>>& ranges,
                   std::vector<std::pair<int, int>>& states) {
  const char* k = words[0].c_str();
  const size_t n = words.size();
  if (n == 1)
    RunStatus::ErrorTerminate(
        "There should be fragment definitions and states for \"%s\". (in %s at line %d, %s)", k,
        VEXALO_WHERE);
  if ((n - 1) % 3 != 0)
    RunStatus::ErrorTerminate("There should be triples of integers for \"%s\". (in %s at line %d, %s)",
                              k, VEXALO_WHERE);
  states.clear();
  ranges.clear();
  for (size_t i = 1; i < n; i += 3) {
    std::pair<int, int> range;
    int charge = 0, spin = 0;
    if (!Parser::ParseNumberRange(words[i], range) || !Parser::ParseInteger(words[i + 1], charge) ||
        !Parser::ParseInteger(words[i + 2], spin))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s %s %s\" for \"%s\". It should be \"1-6 0 1\" or \"8 0 -2\". "
          "(in %s at line %d, %s)",
          words[i].c_str(), words[i + 1].c_str(), words[i + 2].c_str(), k, VEXALO_WHERE);
    // A negative 2S+1 flips the unpaired electrons of the fragment to beta: a singlet has
    // none to flip, and 0 is no multiplicity.
    if (spin == 0 || spin == -1)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s %s %s\" for \"%s\". Its 2S+1 should be a positive integer, "
          "or below -1 for a fragment whose unpaired electrons are beta. (in %s at line %d, %s)",
          words[i].c_str(), words[i + 1].c_str(), words[i + 2].c_str(), k, VEXALO_WHERE);
    ranges.push_back(range);
    states.push_back({charge, spin});
  }
}

}  // namespace

void SelfConsistentField2::SCFGuess::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "scfguess",
      {{"type", A::Word({"hcore", "atmden", "fragden"},
                        "\"HCore\", \"AtmDen\", \"MWFN\", or \"FragDen\".", type)},
       {"file", A::Text([](const std::string&) {})},  // no guess reads a file in this engine
       {"fragments", A::Line([this](const std::vector<std::string>& w) {
          ReadFragments(w, fragment_ranges, fragment_states);
        })}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
