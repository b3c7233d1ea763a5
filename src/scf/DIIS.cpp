// DIIS: one new row of B per call, a pivoted-QR solve of the bordered system, trimming after.
#include "scf/DIIS.h"

#include <algorithm>

namespace vexalo {

bool DIIS::ExtrapolateSolution(const Eigen::VectorXd& error, const Eigen::MatrixXd& solution,
                               Eigen::MatrixXd& result) {
  Solutions.emplace_back();
  Solutions.back().swap(SpareSolution);
  Solutions.back() = solution;
  Errors.emplace_back();
  Errors.back().swap(SpareError);
  Errors.back() = error;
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
    // The weighted sum in one pass over the result, a block at a time, so that each block of
    // the sum stays in the cache while the stored solutions are added to it in turn.
    result.resize(Solutions.back().rows(), Solutions.back().cols());
    const Eigen::Index size = result.size();
    constexpr Eigen::Index kBlock = 512;
    for (Eigen::Index start = 0; start < size; start += kBlock) {
      const Eigen::Index len = std::min(kBlock, size - start);
      auto block = Eigen::Map<Eigen::ArrayXd>(result.data() + start, len);
      block = x(0) * Eigen::Map<const Eigen::ArrayXd>(Solutions[0].data() + start, len);
      for (int i = 1; i < n; ++i)
        block += x(i) * Eigen::Map<const Eigen::ArrayXd>(Solutions[i].data() + start, len);
    }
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
  SpareSolution.swap(Solutions.front());
  SpareError.swap(Errors.front());
  Solutions.erase(Solutions.begin(), Solutions.begin() + NumRemoveSols);
  Errors.erase(Errors.begin(), Errors.begin() + NumRemoveSols);
  const int m = static_cast<int>(BMatrix.rows()) - NumRemoveSols;
  Eigen::MatrixXd kept = BMatrix.bottomRightCorner(m, m);
  BMatrix = kept;
}

void DIIS::Reset() {
  Solutions.clear();
  Errors.clear();
  BMatrix.resize(0, 0);
}

}  // namespace vexalo
