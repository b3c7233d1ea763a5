// Tables of the Ros-Schuit atomic contributions to orbitals: every atom and angular momentum as
// fractions, and the atoms above 10 % with the split by angular momentum as percentages.
#include "system/Format.h"
#include "system/mprintf.h"
#include "wfn/WavefunctionAnalysis.h"

namespace vexalo {

namespace {

// l = 0 gives "S" and l = 5 gives "H"; from 6 on the number itself is printed.
std::string AngularLabel(int l) {
  static const char letters[] = "SPDFGH";
  return l < 6 ? std::string(1, letters[l]) : std::to_string(l);
}

}  // namespace

// Both tables are computed once and shared by the two printers. The quantitative part is printed
// in either case, the detailed one before it on request. For a restricted wave function the beta
// table is left unprinted and the heading names no spin.
void WavefunctionAnalysis::AnalyzeOrbitalAtomicContributions(bool details,
                                                             const Wavefunction& wfn) const {
  OrbitalAnalysis::ContributionTable alpha, beta;
  OrbitalAnalysis::CalcAtomicContribution(wfn, alpha, beta);
  const char* heading = wfn.IsUnrestricted ? "Alpha molecular orbitals:\n" : "Molecular orbitals:\n";
  if (details) {
    mprintf("Detailed atomic contributions for molecular orbitals:\n");
    mprintf("\n");
    mprintf("%s", heading);
    PrintDetailedOrbitalAtomicContributions(wfn, true, alpha);
    if (wfn.IsUnrestricted) {
      mprintf("\n");
      mprintf("Beta molecular orbitals:\n");
      PrintDetailedOrbitalAtomicContributions(wfn, false, beta);
    }
    mprintf("\n");
  }
  mprintf("Quantitative atomic contributions for molecular orbitals:\n");
  mprintf("\n");
  mprintf("%s", heading);
  PrintQuantitativeOrbitalAtomicContributions(wfn, true, alpha);
  if (wfn.IsUnrestricted) {
    mprintf("\n");
    mprintf("Beta molecular orbitals:\n");
    PrintQuantitativeOrbitalAtomicContributions(wfn, false, beta);
  }
  mprintf("\n");
}

// Prints one row per orbital, with a group of columns for each atom: its total, then its share for
// every l up to the basis maximum.
void WavefunctionAnalysis::PrintDetailedOrbitalAtomicContributions(
    const Wavefunction& wfn, bool alpha, const OrbitalAnalysis::ContributionTable& t) const {
  const Eigen::VectorXd& occ = alpha ? wfn.AlphaOccupations : wfn.BetaOccupations;
  const int atoms = wfn.Structure.GetNumAtoms();
  const int max_l = wfn.BasisSet.GetMaxL();
  const std::vector<std::string>& symbols = wfn.Structure.GetSymbols();
  // Each number takes 7 characters, 6 plus a space, and an atom has max_l + 1 shares and a total.
  // For max_l = 2 that makes 28, so the atom label spans its whole group.
  const int width = 7 * (max_l + 2);
  mprintf("%4s %5s ", "#", "Occ");
  for (int a = 0; a < atoms; ++a) {
    const std::string label = Format(" %s%d", symbols[a].c_str(), a + 1);
    mprintf("%-*s", width, label.c_str());
  }
  mprintf("\n");
  // Blank space as wide as the number and occupation columns: 4 + 1 + 5 + 1 = 11.
  mprintf("%11s", "");
  for (int a = 0; a < atoms; ++a) {
    mprintf("%6s ", "total");
    for (int l = 0; l <= max_l; ++l) mprintf("%6s ", AngularLabel(l).c_str());
  }
  mprintf("\n");
  // The alpha occupations set the row count for beta as well. The loop also stops at the end of
  // the table, and an orbital without an occupation entry shows 0.
  const int rows = static_cast<int>(wfn.AlphaOccupations.size());
  for (int i = 0; i < rows && i < static_cast<int>(t.size()); ++i) {
    mprintf("%4d %5.3f ", i + 1, i < occ.size() ? occ(i) : 0.0);
    for (int a = 0; a < atoms; ++a) {
      double total = 0.0;
      for (double x : t[i][a]) total += x;
      mprintf("%6.4f ", total);
      for (int l = 0; l <= max_l; ++l) mprintf("%6.4f ", t[i][a][l]);
    }
    mprintf("\n");
  }
}

// Prints one line per orbital: the atoms that hold more than a tenth of it, then its division over
// angular momenta.
void WavefunctionAnalysis::PrintQuantitativeOrbitalAtomicContributions(
    const Wavefunction& wfn, bool alpha, const OrbitalAnalysis::ContributionTable& t) const {
  const Eigen::VectorXd& occ = alpha ? wfn.AlphaOccupations : wfn.BetaOccupations;
  const int atoms = wfn.Structure.GetNumAtoms();
  const int max_l = wfn.BasisSet.GetMaxL();
  const std::vector<std::string>& symbols = wfn.Structure.GetSymbols();
  const int rows = static_cast<int>(wfn.AlphaOccupations.size());
  for (int i = 0; i < rows && i < static_cast<int>(t.size()); ++i) {
    // Runs over all atoms, also those too small to be listed, so the percentages by angular
    // momentum add up to 100 while those of the listed atoms may fall short.
    std::vector<double> split(max_l + 1, 0.0);
    std::vector<std::string> listed;
    for (int a = 0; a < atoms; ++a) {
      double total = 0.0;
      for (int l = 0; l <= max_l; ++l) {
        total += t[i][a][l];
        split[l] += t[i][a][l];
      }
      // Strictly above 0.1. A first atom C with total 0.25 appears as "C1(25.00%)"; one with 0.08
      // is left out but still counts in split.
      if (total > 0.1) listed.push_back(Format("%s%d(%.2f%%)", symbols[a].c_str(), a + 1, 100.0 * total));
    }
    // The number of centers precedes their names, which is why the entries are collected before
    // anything is printed.
    mprintf("%4d, occ = %.3f, over %d centers: ", i + 1, i < occ.size() ? occ(i) : 0.0,
            static_cast<int>(listed.size()));
    for (const std::string& s : listed) mprintf("%s, ", s.c_str());
    mprintf("==> ");
    for (int l = 0; l <= max_l; ++l) {
      if (l > 0) mprintf(" + ");
      mprintf("%s(%.2f%%)", AngularLabel(l).c_str(), 100.0 * split[l]);
    }
    mprintf("\n");
  }
}

}  // namespace vexalo
