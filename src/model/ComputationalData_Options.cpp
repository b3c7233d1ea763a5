// The "output", "basinfo" and "qmmm" blocks of a model.
#include <algorithm>

#include "model/ComputationalData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

void NeedNoArguments(const std::vector<std::string>& words) {
  if (words.size() != 1)
    RunStatus::ErrorTerminate("There should be no arguments for \"%s\". (in %s at line %d, %s)",
                              words[0].c_str(), VEXALO_WHERE);
}

void NeedOneArgument(const std::vector<std::string>& words) {
  if (words.size() != 2)
    RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                              words[0].c_str(), VEXALO_WHERE);
}

void SortUnique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The 0-based indices of every range word after the keyword ("a-b" or "a", 1-based).
std::vector<int> ReadRanges(const std::vector<std::string>& words, const char* block) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There should be at least one argument for \"%s\". (in %s at line %d, %s)",
        words[0].c_str(), VEXALO_WHERE);
  std::vector<int> indices;
  for (size_t i = 1; i < words.size(); ++i) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(words[i], range))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, "
          "%s)",
          words[i].c_str(), words[0].c_str(), VEXALO_WHERE);
    if (range.first > range.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater the second "
          "one. (in %s at line %d, %s)",
          words[i].c_str(), words[0].c_str(), VEXALO_WHERE);
    if (range.first < -Parser::MaxRangeNumber ||
        range.second > Parser::MaxRangeNumber)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\" in block \"%s\". Its numbers should be between "
          "-%d and %d. (in %s at line %d, %s)",
          words[i].c_str(), words[0].c_str(), block, Parser::MaxRangeNumber,
          Parser::MaxRangeNumber, VEXALO_WHERE);
    for (int a = range.first; a <= range.second; ++a) indices.push_back(a - 1);
    SortUnique(indices);
  }
  return indices;
}

[[noreturn]] void UnknownKeyword(const char* block, const std::string& word) {
  RunStatus::ErrorTerminate("Unknown keyword in \"%s\": \"%s\". (in %s at line %d, %s)", block,
                            word.c_str(), VEXALO_WHERE);
}

}  // namespace

void ComputationalData::SetPrintDetails() {
  not_strict = false;
  print_gto_shell = false;
  print_gto_block = false;
  print_pp = false;
  print_charmm = false;
  max_num_atoms_print = 1000;
  std::vector<std::string> lines, words;
  if (!input->GetOption("output", lines)) return;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    if (key == "print_gto_shell") {
      NeedNoArguments(words);
      print_gto_shell = true;
    } else if (key == "print_gto_block") {
      NeedNoArguments(words);
      print_gto_block = true;
    } else if (key == "print_pp") {
      NeedNoArguments(words);
      print_pp = true;
    } else if (key == "print_charmm") {
      NeedNoArguments(words);
      print_charmm = true;
    } else if (key == "not_strict") {
      NeedNoArguments(words);
      not_strict = true;
    } else if (key == "max_num_atoms_print") {
      NeedOneArgument(words);
      if (!Parser::ParseInteger(words[1], max_num_atoms_print))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)",
            words[1].c_str(), words[0].c_str(), VEXALO_WHERE);
    } else {
      UnknownKeyword("output", words[0]);
    }
  }
}

void ComputationalData::SetBasisSetInfo() {
  linear_dependence = 1e-8;
  angular_type = 1;
  ghost_atoms.clear();
  ghost_electrons = 0;
  std::vector<std::string> lines, words;
  if (!input->GetOption("basinfo", lines)) return;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    if (key == "angular_type") {
      NeedOneArgument(words);
      std::string v = Parser::ToLowerCase(words[1]);
      if (v == "spherical") {
        angular_type = 1;
      } else if (v == "cartesian") {
        angular_type = 0;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"spherical\" or \"Cartesian\". (in "
            "%s at line %d, %s)",
            words[1].c_str(), words[0].c_str(), VEXALO_WHERE);
      }
    } else if (key == "linear_dependence") {
      NeedOneArgument(words);
      if (!Parser::ParseRealNumber(words[1], linear_dependence))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a real number. (in %s at line %d, %s)",
            words[1].c_str(), words[0].c_str(), VEXALO_WHERE);
    } else if (key == "ghost") {
      std::vector<int> indices = ReadRanges(words, "basinfo");
      ghost_atoms.insert(ghost_atoms.end(), indices.begin(), indices.end());
      SortUnique(ghost_atoms);
    } else {
      UnknownKeyword("basinfo", words[0]);
    }
  }
}

void ComputationalData::SetQMMM() {
  qm_region.clear();
  boundary_kind = 1;
  std::vector<std::string> lines, words;
  if (!input->GetOption("qmmm", lines)) return;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    if (key == "qm_region") {
      std::vector<int> indices = ReadRanges(words, "qmmm");
      SortUnique(indices);
      for (int a : indices) qm_region.push_back({a, {}});
    } else if (key == "link") {
      NeedOneArgument(words);
      std::string v = Parser::ToLowerCase(words[1]);
      if (v == "imomm") {
        boundary_kind = 1;
      } else if (v == "pho") {
        boundary_kind = 0;
      } else {
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be \"IMOMM\" or \"PHO\". (in %s at line "
            "%d, %s)",
            words[1].c_str(), words[0].c_str(), VEXALO_WHERE);
      }
    } else {
      UnknownKeyword("qmmm", words[0]);
    }
  }
}

}  // namespace vexalo
