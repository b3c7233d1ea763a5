// Energy DIIS: replaces the newest Fock matrix by the convex combination of stored Fock matrices
// that minimises a quadratic model of the SCF energy built from a short history of energies,
// Fock and density matrices. The coefficients lie on the simplex (non-negative, summing to 1),
// so the result never leaves the stored set.
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace vexalo {

class EDIIS {
 public:
  static constexpr int MaxNumSolsForDIIS = 6;
  static constexpr int MinNumSolsForDIIS = 2;
  static constexpr int NumRemoveSols = 1;

  EDIIS() = default;
  ~EDIIS() = default;

  Eigen::MatrixXd BMatrix;                // B(i, j) = 1/2 Tr[(F_i - F_j)(P_i - P_j)]
  Eigen::VectorXd Energies;               // the energy passed with each entry
  std::vector<Eigen::MatrixXd> Solutions;  // Fock matrices, oldest first, as passed
  std::vector<Eigen::MatrixXd> Densities;  // density matrices, same order

  // Stores (energy, fock, density), then writes the interpolated Fock matrix into `result`
  // (true) or a copy of `fock` (false, a single entry). `result` may alias `fock`.
  bool InterpolateSolution(double energy, const Eigen::MatrixXd& fock,
                           const Eigen::MatrixXd& density, Eigen::MatrixXd& result);
  // Minimises E.c - 1/2 c^T B c over c_i >= 0, sum c_i = 1; writes c (length N).
  static void SolveQuadraticProgramming(const Eigen::MatrixXd& B, const Eigen::VectorXd& E,
                                        Eigen::VectorXd& c);
  void RemoveOldSolutions();
};

}  // namespace vexalo
