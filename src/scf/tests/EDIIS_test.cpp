// Energy DIIS: the simplex quadratic program against exact solutions (stationarity on the
// support and the multiplier sign off it, worked out by hand below), and the history rules.
#include "scf/EDIIS.h"

#include <gtest/gtest.h>

#include <string>

#include "support/CaseName.h"

namespace vexalo {
namespace {

// B(i, j) = |y_i - y_j|^2 for affinely independent points y_i is conditionally negative
// definite on the plane sum c = 1 (-1/2 v^T B v = |sum v_i y_i|^2 when sum v_i = 0), so -1/2 c^T B c is strictly convex there and the minimum is unique.
Eigen::MatrixXd SquaredDistances(const Eigen::MatrixXd& points) {
  const int n = static_cast<int>(points.cols());
  Eigen::MatrixXd b(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b(i, j) = (points.col(i) - points.col(j)).squaredNorm();
  return b;
}

struct SimplexCase {
  std::string name;
  Eigen::MatrixXd B;
  Eigen::VectorXd E;
  Eigen::VectorXd exact;
};

// E is built from the wanted solution c*: on its support E - B c* = lambda, off it
// E - B c* = lambda + a positive margin (the Karush-Kuhn-Tucker conditions of the minimum).
SimplexCase MakeCase(const std::string& name, const Eigen::MatrixXd& points,
                     const Eigen::VectorXd& exact) {
  SimplexCase c{name, SquaredDistances(points), Eigen::VectorXd(), exact};
  const double lambda = -0.3;
  c.E = c.B * exact + Eigen::VectorXd::Constant(exact.size(), lambda);
  for (int i = 0; i < exact.size(); ++i)
    if (exact(i) == 0.0) c.E(i) += 0.5;
  return c;
}

std::vector<SimplexCase> Cases() {
  std::vector<SimplexCase> cases;
  {
    // Two entries, worked directly: f(c0) = c0 E0 + (1 - c0) E1 - c0 (1 - c0) b with b = 1,
    // E0 = 1, E1 = 0.8, so f' = 0 at c0 = (b - E0 + E1) / (2 b) = 0.4.
    SimplexCase c{"two_entries_by_hand", Eigen::MatrixXd(2, 2), Eigen::VectorXd(2),
                  Eigen::VectorXd(2)};
    c.B << 0.0, 1.0, 1.0, 0.0;
    c.E << 1.0, 0.8;
    c.exact << 0.4, 0.6;
    cases.push_back(c);
  }
  Eigen::MatrixXd p3(2, 3);
  p3 << 0.0, 1.0, 0.3, 0.0, 0.2, 1.1;
  Eigen::VectorXd c3(3);
  c3 << 0.2, 0.3, 0.5;
  cases.push_back(MakeCase("three_entries_interior", p3, c3));
  Eigen::VectorXd c3b(3);
  c3b << 0.6, 0.4, 0.0;
  cases.push_back(MakeCase("three_entries_one_on_the_boundary", p3, c3b));
  Eigen::MatrixXd p5(4, 5);
  p5 << 0.0, 1.0, 0.0, 0.0, 0.3, 0.0, 0.0, 1.0, 0.0, 0.2, 0.0, 0.0, 0.0, 1.0, 0.1, 0.0, 0.0, 0.0,
      0.0, 0.9;
  Eigen::VectorXd c5(5);
  c5 << 0.1, 0.25, 0.15, 0.3, 0.2;
  cases.push_back(MakeCase("five_entries_interior", p5, c5));
  return cases;
}

class EDIISSimplex : public ::testing::TestWithParam<SimplexCase> {};

TEST_P(EDIISSimplex, ReachesTheExactMinimum) {
  const SimplexCase& s = GetParam();
  Eigen::VectorXd c;
  EDIIS::SolveQuadraticProgramming(s.B, s.E, c);
  ASSERT_EQ(c.size(), s.exact.size());
  EXPECT_NEAR(c.sum(), 1.0, 1e-12);
  for (int i = 0; i < c.size(); ++i) {
    EXPECT_GE(c(i), 0.0) << i;
    EXPECT_NEAR(c(i), s.exact(i), 1e-4) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EDIISSimplex, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SimplexCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

TEST(EDIIS, FirstCallCopiesTheFockMatrix) {
  EDIIS e;
  Eigen::MatrixXd f = Eigen::MatrixXd::Constant(2, 2, 3.0), p = Eigen::MatrixXd::Identity(2, 2), r;
  EXPECT_FALSE(e.InterpolateSolution(-1.0, f, p, r));
  EXPECT_EQ(r, f);
  ASSERT_EQ(e.BMatrix.rows(), 1);
  EXPECT_EQ(e.BMatrix(0, 0), 0.0);
}

TEST(EDIIS, SecondCallInterpolatesBetweenTheTwoFockMatrices) {
  // F0 = 2, P0 = 0, F1 = 0, P1 = -1: B01 = 1/2 (2)(1) = 1; with E0 = 1, E1 = 0.8 the minimum
  // is at c0 = 0.4 (worked in the two-entry case above), so the result is 0.4 F0 + 0.6 F1.
  EDIIS e;
  Eigen::MatrixXd f0(1, 1), p0(1, 1), f1(1, 1), p1(1, 1), r;
  f0 << 2.0;
  p0 << 0.0;
  f1 << 0.0;
  p1 << -1.0;
  e.InterpolateSolution(1.0, f0, p0, r);
  EXPECT_TRUE(e.InterpolateSolution(0.8, f1, p1, f1));  // the result aliases the Fock matrix
  EXPECT_NEAR(f1(0, 0), 0.4 * 2.0, 1e-4);
  EXPECT_EQ(e.Solutions[1](0, 0), 0.0);  // stored as passed
  EXPECT_NEAR(e.BMatrix(0, 1), 1.0, 1e-15);
  EXPECT_NEAR(e.BMatrix(1, 0), 1.0, 1e-15);
}

TEST(EDIIS, SeventhCallInterpolatesOverSevenAndKeepsSix) {
  // F_i = P_i = the i-th unit diagonal matrix: B(i, j) = 1 for i != j and equal energies, so
  // every coefficient is 1/7 and the oldest entry still contributes to the seventh result.
  EDIIS e;
  const int n = 7;
  Eigen::MatrixXd r;
  for (int k = 0; k < n; ++k) {
    Eigen::MatrixXd f = Eigen::MatrixXd::Zero(n, n);
    f(k, k) = 1.0;
    e.InterpolateSolution(-2.0, f, f, r);
  }
  for (int k = 0; k < n; ++k) EXPECT_NEAR(r(k, k), 1.0 / 7.0, 1e-4) << k;
  EXPECT_EQ(e.Solutions.size(), 6u);
  EXPECT_EQ(e.Densities.size(), 6u);
  ASSERT_EQ(e.Energies.size(), 6);
  ASSERT_EQ(e.BMatrix.rows(), 6);
  // The oldest entry went; the kept B is that of the six remaining entries.
  EXPECT_EQ(e.Solutions.front()(1, 1), 1.0);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(e.BMatrix(i, j), i == j ? 0.0 : 1.0);
}

TEST(EDIIS, ResultIsAlwaysAConvexCombination) {
  // Concave model (B < 0 off the diagonal): the minimum sits on a vertex, never beyond it.
  EDIIS e;
  Eigen::MatrixXd r;
  const double energies[] = {-1.0, -1.5, -1.2, -1.4};
  for (int k = 0; k < 4; ++k) {
    Eigen::MatrixXd f = Eigen::MatrixXd::Zero(4, 4), p = Eigen::MatrixXd::Zero(4, 4);
    f(k, k) = 1.0;
    p(k, k) = -1.0;
    e.InterpolateSolution(energies[k], f, p, r);
    for (int i = 0; i < 4; ++i) EXPECT_GE(r(i, i), -1e-12);
    EXPECT_NEAR(r.trace(), 1.0, 1e-12);
  }
}

}  // namespace
}  // namespace vexalo
