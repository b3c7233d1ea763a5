// DIIS: one new row of B per call, a pivoted-QR solve of the bordered system, trimming after.
#include "scf/DIIS.h"

namespace vexalo {

bool DIIS::ExtrapolateSolution(const Eigen::VectorXd& error, const Eigen::MatrixXd& solution,
                               Eigen::MatrixXd& result) {
  Solutions.push_back(solution);
  Errors.push_back(error);
  const int n = static_cast<int>(Solutions.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n + 1, n + 1);
  if (n > 1) a.topLeftCorner(n - 1, n - 1) = BMatrix;
  for (int i = 0; i < n; ++i) {
    double d = Errors[i].dot(Errors[n - 1]);
    a(n - 1, i) = d;
    a(i, n - 1) = d;
    a(n, i) = 1.0;
    a(i, n) = 1.0;
  }
  bool extrapolated = false;
  if (n >= MinNumSolsForDIIS) {
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + 1);
    rhs(n) = 1.0;
    Eigen::VectorXd x = a.colPivHouseholderQr().solve(rhs);
    result = Eigen::MatrixXd::Zero(solution.rows(), solution.cols());
    for (int i = 0; i < n; ++i) result += x(i) * Solutions[i];
    extrapolated = true;
  } else {
    result = Solutions.back();
  }
  BMatrix = a.topLeftCorner(n, n);
  RemoveOldSolutions();
  return extrapolated;
}

void DIIS::RemoveOldSolutions() {
  if (static_cast<int>(Solutions.size()) <= MaxNumSolsForDIIS) return;
  Solutions.erase(Solutions.begin(), Solutions.begin() + NumRemoveSols);
  Errors.erase(Errors.begin(), Errors.begin() + NumRemoveSols);
  const int m = static_cast<int>(BMatrix.rows()) - NumRemoveSols;
  Eigen::MatrixXd kept = BMatrix.bottomRightCorner(m, m);
  BMatrix = kept;
}

}  // namespace vexalo
