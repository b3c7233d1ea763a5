// tr(A B) of two matrices of transposed shapes (A m x n, B n x m), from the elements of A and
// B^T without forming the product; 0 when either is empty.
#pragma once

#include <Eigen/Dense>

namespace vexalo {

inline double TraceOfProduct(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  if (a.size() == 0 || b.size() == 0) return 0.0;
  return a.cwiseProduct(b.transpose()).sum();
}

}  // namespace vexalo
