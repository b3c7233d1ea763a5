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

using Orbitals = decltype(MECPPredictor::MECPArgs::orb1);
using Fragments = decltype(MECPPredictor::MECPArgs::frag1);

// An "orb1" or "orb2" line: electrons, spin and the alpha and beta orbitals of the state.
void ReadOrbitals(const std::vector<std::string>& w, Orbitals& entries) {
  const char* k = w[0].c_str();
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
void ReadFragment(const std::vector<std::string>& w, Fragments& entries) {
  const char* k = w[0].c_str();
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
  using Words = std::vector<std::string>;
  auto orbitals = [](Orbitals& entries) {
    return A::Line([&entries](const Words& w) { ReadOrbitals(w, entries); });
  };
  auto fragment = [](Fragments& entries) {
    return A::Line([&entries](const Words& w) { ReadFragment(w, entries); });
  };
  const BlockKeywords keywords(
      "mecp",
      {{"num_steps", A::PositiveInteger(num_steps)},
       {"energy_cov", A::PositiveReal(energy_cov)},
       {"grad_cov", A::PositiveReal(grad_cov)},
       {"dr_cov", A::PositiveReal(dr_cov)},
       {"orb1", orbitals(orb1)},
       {"orb2", orbitals(orb2)},
       {"frag1", fragment(frag1)},
       {"frag2", fragment(frag2)}},
      // Any other keyword that starts as a state line does names a state the search has not.
      [](const Words& w) {
        const std::string key = Parser::ToLowerCase(w[0]);
        if (key.compare(0, 3, "orb") == 0)
          RunStatus::ErrorTerminate(
              "In \"mecp\", only \"orb1\" and \"orb2\" are valid, but not \"%s\". (in %s at "
              "line %d, %s)",
              w[0].c_str(), VEXALO_WHERE);
        if (key.compare(0, 4, "frag") == 0)
          RunStatus::ErrorTerminate(
              "In \"mecp\", only \"frag1\" and \"frag2\" are valid, but not \"%s\". (in %s at "
              "line %d, %s)",
              w[0].c_str(), VEXALO_WHERE);
        return false;
      });
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
