// Block "mecp": step limit, thresholds and the two states, as orbital entries of the reference
// wave function ("orb1", "orb2") or as fragments ("frag1", "frag2").
#include <algorithm>

#include "md/MECPPredictor.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// The second argument of a state line, its spin: a non-zero integer.
int SpinArgument(const std::vector<std::string>& w) {
  int spin = 0;
  if (!Parser::ParseInteger(w[2], spin) || spin == 0)
    RunStatus::ErrorTerminate(
        "The second argument for \"%s\" should be a non-zero integer but not \"%s\". (in %s at "
        "line %d, %s)",
        w[0].c_str(), w[2].c_str(), VEXALO_WHERE);
  return spin;
}

// An "orb1" or "orb2" line: electrons, spin and the alpha and beta orbitals of the state.
template <class Entries>
void ReadOrbitals(const std::vector<std::string>& w, Entries& entries) {
  const std::string key = Parser::ToLowerCase(w[0]);
  const char* k = w[0].c_str();
  if (key != "orb1" && key != "orb2")
    RunStatus::ErrorTerminate(
        "In \"mecp\", only \"orb1\" and \"orb2\" are valid, but not \"%s\". (in %s at line %d, "
        "%s)",
        k, VEXALO_WHERE);
  if (w.size() < 6)
    RunStatus::ErrorTerminate(
        "There should be at least 6 arguments for \"%s\". (in %s at line %d, %s)", k,
        VEXALO_WHERE);
  int first = 0;
  if (!Parser::ParseInteger(w[1], first) || first < 0)
    RunStatus::ErrorTerminate(
        "The first argument for \"%s\" should be a non-negative integer but not \"%s\". (in %s "
        "at line %d, %s)",
        k, w[1].c_str(), VEXALO_WHERE);
  const int spin = SpinArgument(w);
  std::vector<int> alpha, beta;
  Parser::ReadSpinIndexLists(w, 3, "mecp", alpha, beta);
  // Orbitals are numbered from 1 (the lists hold the numbers minus 1).
  for (const std::vector<int>* list : {&alpha, &beta})
    for (int i : *list)
      if (i < 0)
        RunStatus::ErrorTerminate(
            "The orbital numbers for \"%s\" should be positive integers but not \"%d\". (in "
            "%s at line %d, %s)",
            k, i + 1, VEXALO_WHERE);
  entries.emplace_back(first, spin, alpha, beta);
}

// A "frag1" or "frag2" line: charge, spin and the atoms of one fragment of the state.
template <class Entries>
void ReadFragment(const std::vector<std::string>& w, Entries& entries) {
  const std::string key = Parser::ToLowerCase(w[0]);
  const char* k = w[0].c_str();
  if (key != "frag1" && key != "frag2")
    RunStatus::ErrorTerminate(
        "In \"mecp\", only \"frag1\" and \"frag2\" are valid, but not \"%s\". (in %s at line "
        "%d, %s)",
        k, VEXALO_WHERE);
  if (w.size() < 4)
    RunStatus::ErrorTerminate(
        "There should be at least 3 arguments for \"%s\". (in %s at line %d, %s)", k,
        VEXALO_WHERE);
  int charge = 0;
  if (!Parser::ParseInteger(w[1], charge))
    RunStatus::ErrorTerminate(
        "The first argument for \"%s\" should be an integer but not \"%s\". (in %s at line %d, "
        "%s)",
        k, w[1].c_str(), VEXALO_WHERE);
  const int spin = SpinArgument(w);
  std::vector<int> atoms;
  for (size_t i = 3; i < w.size(); ++i) Parser::AppendIndexRange(w[i], w[0], "mecp", atoms);
  std::sort(atoms.begin(), atoms.end());
  atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
  entries.emplace_back(charge, spin, atoms);
}

}  // namespace

MECPPredictor::MECPArgs::MECPArgs()
    : mecp_file(RunStatus::GetJobName() + "-mecp.xyz"),
      traj_file(RunStatus::GetJobName() + "-mecp-traj.xyz") {}

void MECPPredictor::MECPArgs::Set(const std::vector<std::string>& lines) {
  orb1.clear();
  orb2.clear();
  frag1.clear();
  frag2.clear();
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "mecp",
      {{"num_steps", A::PositiveInteger(num_steps)},
       {"energy_cov", A::PositiveReal(energy_cov)},
       {"grad_cov", A::PositiveReal(grad_cov)},
       {"dr_cov", A::PositiveReal(dr_cov)}},
      // The two states' lines are named by a prefix and their number.
      [this](const std::vector<std::string>& w) {
        const std::string key = Parser::ToLowerCase(w[0]);
        if (key.compare(0, 3, "orb") == 0)
          ReadOrbitals(w, key == "orb2" ? orb2 : orb1);
        else if (key.compare(0, 4, "frag") == 0)
          ReadFragment(w, key == "frag2" ? frag2 : frag1);
        else
          return false;
        return true;
      });
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
