// Numerical kernels of the wavefunction analyses: Pipek-Mezey and Foster-Boys localisation by
// sweeps of 2x2 Jacobi rotations, and the Ros-Schuit (C-squared) atomic contributions of
// orbitals. Plain functions over coefficient matrices; no state.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "wfn/Wavefunction.h"

namespace vexalo {

class OrbitalAnalysis {
 public:
  // [orbital][atom][l]: the fraction of the orbital on the shells of angular momentum l of atom.
  using ContributionTable = std::vector<std::vector<std::vector<double>>>;

  // Maximises sum_i sum_A (Q^A_ii)^2 with Q^A the Mulliken population of atom A in the overlap
  // density of two orbitals. `centers` maps each basis function to its atom; `s` is the overlap.
  static void LocalizeWithPipekMezey(bool print, int max_it, double cov, std::vector<int> centers,
                                     int num_atoms, const Eigen::MatrixXd& s,
                                     const Eigen::MatrixXd& c_in, Eigen::MatrixXd& c_out);
  // Maximises sum_i |<i|r|i>|^2; `ints` holds the multipole matrices (entries 1, 2, 3: x, y, z).
  static void LocalizeWithBoys(bool print, int max_it, double cov,
                               const std::vector<Eigen::MatrixXd>& ints,
                               const Eigen::MatrixXd& c_in, Eigen::MatrixXd& c_out);

  // Contributions of the columns of `c`, resized and overwritten.
  static void CalcAtomicContribution(const Wavefunction& wfn, const Eigen::MatrixXd& c,
                                     ContributionTable& table);
  // The alpha and beta coefficient matrices of the wave function.
  static void CalcAtomicContribution(const Wavefunction& wfn, ContributionTable& alpha,
                                     ContributionTable& beta);
};

}  // namespace vexalo
