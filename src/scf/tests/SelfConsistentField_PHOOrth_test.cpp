// The single-block PHO orthogonalisation: on a model of two ordinary functions and the four
// hybrids of one boundary atom (orthonormal among themselves), every ordinary function becomes
// orthogonal to the three auxiliary hybrids and stays normalised, as explicit Gram-Schmidt gives.
#include <gtest/gtest.h>

#include "scf/SelfConsistentField.h"

namespace vexalo {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

TEST(PHOOrthTransMatrix, OrdinaryFunctionsBecomeOrthogonalToTheAuxiliaryHybrids) {
  const int n = 6, nbf = 6, aux = 3;
  // Functions 2..5 are orthonormal; 0 and 1 overlap with each other and with them.
  MatrixXd S = MatrixXd::Identity(nbf, nbf);
  const double u[2][4] = {{0.20, -0.10, 0.15, 0.05}, {0.05, 0.25, -0.10, 0.10}};
  S(0, 1) = S(1, 0) = 0.3;
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) S(i, 2 + k) = S(2 + k, i) = u[i][k];
  // Hybrids: an orthogonal 4 x 4 rotation of functions 2..5 (active hybrid 2, auxiliaries 3..5).
  MatrixXd A(4, 4);
  A << 0.5, 0.1, -0.3, 0.8, 0.2, 0.9, 0.4, -0.1, -0.6, 0.3, 0.7, 0.2, 0.1, -0.4, 0.2, 0.6;
  const MatrixXd R = Eigen::HouseholderQR<MatrixXd>(A).householderQ();
  MatrixXd H = MatrixXd::Identity(n, n);
  H.block(2, 2, 4, 4) = R;
  const MatrixXd P = MatrixXd::Identity(nbf, n);
  MatrixXd O;
  SelfConsistentField::CalcPHOOrthTransMatrix(P, H, S, O, nbf, aux, n);
  ASSERT_EQ(O.rows(), n);
  ASSERT_EQ(O.cols(), n);
  const MatrixXd C = P * H * O;
  const MatrixXd overlap = C.transpose() * S * C;
  for (int x = 0; x < 2; ++x) {
    EXPECT_NEAR(overlap(x, x), 1.0, 1e-14) << "function " << x;
    for (int a = 3; a < 6; ++a) EXPECT_NEAR(overlap(a, x), 0.0, 1e-14) << x << " against " << a;
  }
  EXPECT_LT((overlap.bottomRightCorner(4, 4) - MatrixXd::Identity(4, 4)).cwiseAbs().maxCoeff(), 1e-14)
      << "the hybrids are left as they are";
  // Explicit Gram-Schmidt of function x against the auxiliary hybrids.
  const MatrixXd ph = P * H;
  for (int x = 0; x < 2; ++x) {
    VectorXd v = ph.col(x);
    for (int a = 3; a < 6; ++a) v -= (ph.col(a).dot(S * ph.col(x))) * ph.col(a);
    v /= std::sqrt(v.dot(S * v));
    EXPECT_LT((C.col(x) - v).cwiseAbs().maxCoeff(), 1e-14) << "function " << x;
  }
  EXPECT_EQ(O.col(2), VectorXd::Unit(n, 2)) << "the active hybrid is not orthogonalised";
}

}  // namespace
}  // namespace vexalo
