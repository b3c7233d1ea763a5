// The delocalised-coordinate basis: non-zero eigenvectors of G = B B^T.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geom/ComputationalGeometry.h"

namespace vexalo {

void ComputationalGeometry::CalcDLC(const Eigen::MatrixXd& B, Eigen::VectorXd& values,
                                    Eigen::MatrixXd& vectors) {
  struct EigenStru {
    double value;
    Eigen::VectorXd vec;
    int index;
    bool operator<(const EigenStru& other) const { return value < other.value; }
  };
  const Eigen::MatrixXd G = B * B.transpose();
  const int p = static_cast<int>(G.rows());
  // G is symmetric: the self-adjoint solver gives real eigenvalues and orthonormal eigenvectors,
  // also inside degenerate sets, which a general solver does not guarantee.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver;
  if (p > 0) solver.compute(G);
  std::vector<EigenStru> pairs;
  for (int i = 0; i < p; ++i)
    pairs.push_back(EigenStru{solver.eigenvalues()(i), solver.eigenvectors().col(i), i});
  std::sort(pairs.begin(), pairs.end());
  std::vector<const EigenStru*> kept;
  for (const EigenStru& e : pairs)
    if (std::fabs(e.value) > 1e-6) kept.push_back(&e);
  const int k = static_cast<int>(kept.size());
  values.resize(k);
  vectors = Eigen::MatrixXd::Zero(p, k);
  for (int j = 0; j < k; ++j) {
    values(j) = kept[j]->value;
    vectors.col(j) = kept[j]->vec;
  }
}

}  // namespace vexalo
