// Ros-Schuit (C-squared) partition of orbitals over atoms and angular momenta.
#include "wfn/OrbitalAnalysis.h"

namespace vexalo {

// Each coefficient is squared and divided by its column's sum of squares, with no overlap term, so
// the entries of one orbital add up to 1. Coefficients 0.6 and 0.6 on two atoms give 0.36 each
// and, after scaling, 0.5 each.
void OrbitalAnalysis::CalcAtomicContribution(const Wavefunction& wfn, const Eigen::MatrixXd& c,
                                             ContributionTable& table) {
  const int nmo = static_cast<int>(c.cols());
  const int num_atoms = wfn.Structure.GetNumAtoms();
  const int max_l = wfn.BasisSet.GetMaxL();
  const bool spherical = wfn.AngularType == 1;
  Eigen::MatrixXd w = c.cwiseAbs2();
  for (int i = 0; i < nmo; ++i) {
    const double sum = w.col(i).sum();
    w.col(i) *= 1.0 / sum;
  }
  table.assign(nmo, std::vector<std::vector<double>>(num_atoms, std::vector<double>(max_l + 1, 0.0)));
  const auto& shells = wfn.BasisSet.GetContractedGaussianShells();
  for (int i = 0; i < nmo; ++i) {
    // f is the first row of the current shell, so the shells must come in the row order of c. A
    // shell with l = 2 advances it by 5 spherical or 6 Cartesian functions.
    int f = 0;
    for (const auto& shell : shells) {
      const int l = shell.GetL();
      const int count = spherical ? 2 * l + 1 : (l + 1) * (l + 2) / 2;
      // Adds up because an atom can carry several shells of the same l.
      table[i][shell.GetCenterIdx()][l] += w.col(i).segment(f, count).sum();
      f += count;
    }
  }
}

// Beta is evaluated even for a restricted wave function; a coefficient matrix without columns just
// gives an empty table.
void OrbitalAnalysis::CalcAtomicContribution(const Wavefunction& wfn, ContributionTable& alpha,
                                             ContributionTable& beta) {
  CalcAtomicContribution(wfn, wfn.AlphaCoefficients, alpha);
  CalcAtomicContribution(wfn, wfn.BetaCoefficients, beta);
}

}  // namespace vexalo
