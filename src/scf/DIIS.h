// Pulay's direct inversion in the iterative subspace: extrapolates a solution from a short
// history of solutions and their error vectors.
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace vexalo {

class DIIS {
 public:
  static constexpr int MaxNumSolsForDIIS = 10;
  static constexpr int MinNumSolsForDIIS = 2;
  static constexpr int NumRemoveSols = 1;

  std::vector<Eigen::MatrixXd> Solutions;  // oldest first, as passed (before extrapolation)
  std::vector<Eigen::VectorXd> Errors;
  Eigen::MatrixXd BMatrix;  // B(i, j) = Errors[i] . Errors[j]
  // The storage of the last pair trimmed from the history, taken up by the next one stored, so
  // that a full history stores new pairs without allocating (and faulting in) new memory.
  Eigen::MatrixXd SpareSolution;
  Eigen::VectorXd SpareError;

  // Stores (error, solution), then writes the extrapolated solution into `result` (true) or a
  // copy of `solution` (false, fewer than two pairs). `result` may alias `solution`.
  bool ExtrapolateSolution(const Eigen::VectorXd& error, const Eigen::MatrixXd& solution,
                           Eigen::MatrixXd& result);
  void RemoveOldSolutions();
  // Forgets the history (the spare storage is kept).
  void Reset();
};

}  // namespace vexalo
