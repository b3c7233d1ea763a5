// DIIS: first, second and eleventh calls, and a restart; coefficients from an exact two-vector
// minimisation.
#include "scf/DIIS.h"

#include <gtest/gtest.h>

namespace vexalo {
namespace {

TEST(DIIS, FirstCallStoresOnly) {
  DIIS d;
  Eigen::VectorXd e(2);
  e << 1.0, 2.0;
  Eigen::MatrixXd s = Eigen::MatrixXd::Constant(2, 2, 3.0), r;
  EXPECT_FALSE(d.ExtrapolateSolution(e, s, r));
  EXPECT_EQ(r, s);
  ASSERT_EQ(d.BMatrix.rows(), 1);
  EXPECT_EQ(d.BMatrix(0, 0), 5.0);
}

TEST(DIIS, SecondCallMinimisesTheCombinedError) {
  // e1 = (1, 0), e2 = (-1, 1): |c e1 + (1-c) e2|^2 = (2c-1)^2 + (1-c)^2 is smallest at c = 3/5.
  DIIS d;
  Eigen::VectorXd e1(2), e2(2);
  e1 << 1.0, 0.0;
  e2 << -1.0, 1.0;
  Eigen::MatrixXd s1 = Eigen::MatrixXd::Constant(1, 1, 10.0), s2 = Eigen::MatrixXd::Constant(1, 1, 20.0);
  Eigen::MatrixXd r;
  d.ExtrapolateSolution(e1, s1, r);
  Eigen::MatrixXd same = s2;
  EXPECT_TRUE(d.ExtrapolateSolution(e2, same, same));  // result aliases the solution
  EXPECT_NEAR(same(0, 0), 0.6 * 10.0 + 0.4 * 20.0, 1e-12);
  EXPECT_EQ(d.Solutions[1](0, 0), 20.0);  // stored before extrapolation
}

TEST(DIIS, EleventhCallSolvesWithElevenThenKeepsTen) {
  DIIS d;
  Eigen::MatrixXd r;
  for (int k = 0; k < 11; ++k) {
    Eigen::VectorXd e = Eigen::VectorXd::Zero(12);
    e(k) = 1.0 + k;
    Eigen::MatrixXd s = Eigen::MatrixXd::Constant(1, 1, double(k));
    d.ExtrapolateSolution(e, s, r);
  }
  EXPECT_EQ(d.Solutions.size(), 10u);
  EXPECT_EQ(d.Solutions.front()(0, 0), 1.0);
  ASSERT_EQ(d.BMatrix.rows(), 10);
  // Orthogonal errors: weights 1/|e_k|^2 normalised over all eleven pairs.
  double num = 0.0, den = 0.0;
  for (int k = 0; k < 11; ++k) {
    double w = 1.0 / ((1.0 + k) * (1.0 + k));
    num += w * k;
    den += w;
  }
  EXPECT_NEAR(r(0, 0), num / den, 1e-10);
  EXPECT_EQ(d.BMatrix(0, 0), 4.0);
  EXPECT_EQ(d.BMatrix(9, 9), 121.0);
}

// After a reset the older pairs take no part: the two pairs stored since give the two-vector
// minimum of SecondCallMinimisesTheCombinedError.
TEST(DIIS, AfterAResetOnlyTheNewPairsCount) {
  DIIS d;
  Eigen::MatrixXd r;
  for (int k = 0; k < 3; ++k) {
    Eigen::VectorXd e = Eigen::VectorXd::Constant(2, 0.1 * (k + 1));
    Eigen::MatrixXd s = Eigen::MatrixXd::Constant(1, 1, -5.0 * k);
    d.ExtrapolateSolution(e, s, r);
  }
  d.Reset();
  Eigen::VectorXd e1(2), e2(2);
  e1 << 1.0, 0.0;
  e2 << -1.0, 1.0;
  EXPECT_FALSE(d.ExtrapolateSolution(e1, Eigen::MatrixXd::Constant(1, 1, 10.0), r));
  EXPECT_EQ(r(0, 0), 10.0);
  EXPECT_TRUE(d.ExtrapolateSolution(e2, Eigen::MatrixXd::Constant(1, 1, 20.0), r));
  EXPECT_NEAR(r(0, 0), 0.6 * 10.0 + 0.4 * 20.0, 1e-12);
  EXPECT_EQ(d.Solutions.size(), 2u);
  ASSERT_EQ(d.BMatrix.rows(), 2);
}

}  // namespace
}  // namespace vexalo
