// The "scfguess" block parser.
#include <algorithm>

#include "scf/SCFOptions.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

std::vector<int> SortedUnique(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

void SCFGuess::Set(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    const char* k = words[0].c_str();
    const size_t n = words.size();
    auto non_negative_first = [&](int& value) {
      if (!Parser::ParseInteger(words[1], value) || value < 0)
        RunStatus::ErrorTerminate(
            "The first argument for \"%s\" should be a non-negative integer but not \"%s\". (in %s "
            "at line %d, %s)",
            k, words[1].c_str(), VEXALO_WHERE);
    };
    auto spin_second = [&](int& value) {
      if (!Parser::ParseInteger(words[2], value) || value == 0)
        RunStatus::ErrorTerminate(
            "The second argument for \"%s\" should be a non-zero integer but not \"%s\". (in %s at "
            "line %d, %s)",
            k, words[2].c_str(), VEXALO_WHERE);
    };
    if (key == "type") {
      if (n != 2)
        RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)", k,
                                  VEXALO_WHERE);
      std::string v = Parser::ToLowerCase(words[1]);
      if (v == "hcore") GuessType = HCore;
      else if (v == "atmden") GuessType = AtmDen;
      else if (v == "fragden") GuessType = FragDen;
      else if (v == "mwfn") GuessType = MWFN;
      else if (v == "bas") GuessType = Bas;
      else if (v == "tso") GuessType = TSO;
      else
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"HCore\", \"AtmDen\", \"MWFN\", "
            "\"FragDen\", or \"Bas\". (in %s at line %d, %s)",
            words[1].c_str(), k, VEXALO_WHERE);
    } else if (key == "file") {
      if (n != 2)
        RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)", k,
                                  VEXALO_WHERE);
      FileName = words[1];
    } else if (key == "frag" || key == "bas") {
      if (n < 4)
        RunStatus::ErrorTerminate(
            "There should be at least 3 arguments for \"%s\". (in %s at line %d, %s)", k,
            VEXALO_WHERE);
      int first = 0, spin = 0;
      if (key == "frag") {
        if (!Parser::ParseInteger(words[1], first))
          RunStatus::ErrorTerminate(
              "The first argument for \"%s\" should be an integer but not \"%s\". (in %s at line "
              "%d, %s)",
              k, words[1].c_str(), VEXALO_WHERE);
      } else {
        non_negative_first(first);
      }
      spin_second(spin);
      std::vector<int> list;
      for (size_t i = 3; i < n; ++i) Parser::AppendIndexRange(words[i], words[0], "scfguess", list);
      list = SortedUnique(list);
      if (key == "frag") Fragments.emplace_back(first, spin, list);
      else BasisSpaces.emplace_back(first, spin, list);
    } else if (key == "orb") {
      if (n < 6)
        RunStatus::ErrorTerminate(
            "There should be at least 6 arguments for \"%s\". (in %s at line %d, %s)", k,
            VEXALO_WHERE);
      int electrons = 0, spin = 0;
      non_negative_first(electrons);
      spin_second(spin);
      std::vector<int> alpha, beta;
      Parser::ReadSpinIndexLists(words, 3, "scfguess", alpha, beta);
      OrbitalSpaces.emplace_back(electrons, spin, alpha, beta);
    } else if (key == "ble") {
      if (n < 4)
        RunStatus::ErrorTerminate(
            "There should be at least 4 arguments for \"%s\". (in %s at line %d, %s)", k,
            VEXALO_WHERE);
      int subspace = 0;
      non_negative_first(subspace);
      std::vector<int> alpha, beta;
      Parser::ReadSpinIndexLists(words, 2, "scfguess", alpha, beta);
      BLEBlocks.emplace_back(subspace, alpha, beta);
    } else {
      RunStatus::ErrorTerminate("Unknown keyword in \"scfguess\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    }
  }
  if (FileName.empty())
    FileName = RunStatus::GetJobName() + (GuessType == TSO ? "-ref.mwfn" : ".mwfn");
}

}  // namespace vexalo
