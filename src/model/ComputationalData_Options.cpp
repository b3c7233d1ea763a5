// The "output", "basinfo" and "qmmm" blocks of a model.
#include <algorithm>

#include "model/ComputationalData.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// std::unique drops only neighbouring duplicates, so the sort has to come first: {3, 1, 3} becomes
// {1, 3, 3} and then {1, 3}.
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
    // A reversed range such as "6-1" is refused rather than swapped or read as empty; equal ends
    // pass as one index.
    if (range.first > range.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater the second "
          "one. (in %s at line %d, %s)",
          words[i].c_str(), words[0].c_str(), VEXALO_WHERE);
    // Checked before the range is expanded, so the loop below cannot fill memory from a huge
    // number and a - 1 cannot overflow. This does not test against the molecule: SetGhostAtoms and
    // BuildQuantumChemicalMolecule do that once the atoms are known.
    if (range.first < -Parser::MaxRangeNumber ||
        range.second > Parser::MaxRangeNumber)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\" in block \"%s\". Its numbers should be between "
          "-%d and %d. (in %s at line %d, %s)",
          words[i].c_str(), words[0].c_str(), block, Parser::MaxRangeNumber,
          Parser::MaxRangeNumber, VEXALO_WHERE);
    // Shifts to 0-based indices: "2-4" gives 1, 2, 3. Overlapping words such as "1-3 2-5" are
    // merged by the sort that follows.
    for (int a = range.first; a <= range.second; ++a) indices.push_back(a - 1);
    SortUnique(indices);
  }
  return indices;
}

}  // namespace

using A = BlockKeywords::Argument;

// Gives each option its default before looking for the block, so a missing block or keyword leaves
// a defined value. It runs ahead of BuildMolecule, which uses max_num_atoms_print.
void ComputationalData::SetPrintDetails() {
  not_strict = false;
  print_gto_shell = false;
  print_gto_block = false;
  print_pp = false;
  print_charmm = false;
  max_num_atoms_print = 1000;
  std::vector<std::string> lines;
  if (!input->GetOption("output", lines)) return;
  auto flag = [](bool& target) { return A::Flag(target).WithCountMessage(A::kNoArguments); };
  const BlockKeywords keywords(
      "output", {{"print_gto_shell", flag(print_gto_shell)},
                 {"print_gto_block", flag(print_gto_block)},
                 {"print_pp", flag(print_pp)},
                 {"print_charmm", flag(print_charmm)},
                 {"not_strict", flag(not_strict)},
                 {"max_num_atoms_print", A::Integer(max_num_atoms_print)}});
  keywords.Read(lines, VEXALO_WHERE);
}

void ComputationalData::SetBasisSetInfo() {
  linear_dependence = 1e-8;
  // 1 stands for spherical functions, the second word in the list below; BuildBasisSet tests for
  // this value to choose the function count.
  angular_type = 1;
  ghost_atoms.clear();
  ghost_electrons = 0;
  std::vector<std::string> lines;
  if (!input->GetOption("basinfo", lines)) return;
  const BlockKeywords keywords(
      "basinfo",
      {{"angular_type", A::Word({"cartesian", "spherical"}, "\"spherical\" or \"Cartesian\".",
                                angular_type)},
       {"linear_dependence", A::Real(linear_dependence)},
       {"ghost", A::Line([this](const std::vector<std::string>& words) {
          std::vector<int> indices = ReadRanges(words, "basinfo");
          // Several "ghost" lines add up. The merged list is kept sorted and free of duplicates,
          // since SetGhostAtoms checks only its first and last entry and would otherwise count the
          // electrons of a repeated atom twice.
          ghost_atoms.insert(ghost_atoms.end(), indices.begin(), indices.end());
          SortUnique(ghost_atoms);
        })}});
  keywords.Read(lines, VEXALO_WHERE);
}

// Reads the partition. The position of an entry in qm_region later becomes the atom's index in
// mol_qm, so its order matters. Indices are sorted within one line, but a later line is appended
// behind an earlier one, so the whole list need not be ascending.
void ComputationalData::SetQMMM() {
  qm_region.clear();
  // 1 is "imomm", the second word of "link" and the default when the keyword is absent;
  // CalcNDDOMMCorrection refuses this kind, so an NDDO/MM run has to ask for "pho".
  boundary_kind = 1;
  std::vector<std::string> lines;
  if (!input->GetOption("qmmm", lines)) return;
  const BlockKeywords keywords(
      "qmmm", {{"qm_region", A::Line([this](const std::vector<std::string>& words) {
                  for (int a : ReadRanges(words, "qmmm")) qm_region.push_back({a, {}});
                })},
               {"link", A::Word({"pho", "imomm"}, "\"IMOMM\" or \"PHO\".", boundary_kind)}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
