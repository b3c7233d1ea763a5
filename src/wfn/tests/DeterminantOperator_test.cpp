// Transition densities between determinants of non-orthogonal orbitals: the generic case against
// the closed Loewdin form K sum_s A_s (M_s^T)^-1 B_s^T with M_s = A_s^T S B_s and
// K = det M_a det M_b / sqrt(N_A N_B), the identical-determinant and single-excitation limits,
// and the cases that give a zero matrix.
#include "wfn/DeterminantOperator.h"

#include <gtest/gtest.h>

#include <random>

namespace vexalo {
namespace {

constexpr int kBasis = 6;

Eigen::MatrixXd Random(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Eigen::MatrixXd m(rows, cols);
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) m(i, j) = d(gen);
  return m;
}

Eigen::MatrixXd Overlap() {
  const Eigen::MatrixXd x = 0.3 * Random(kBasis, kBasis, 7);
  return x.transpose() * x + Eigen::MatrixXd::Identity(kBasis, kBasis);
}

// Orbitals orthonormal in the metric S.
Eigen::MatrixXd Orthonormal(const Eigen::MatrixXd& S, unsigned seed) {
  const Eigen::MatrixXd c = Random(kBasis, kBasis, seed);
  const Eigen::MatrixXd m = c.transpose() * S * c;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(m);
  return c * es.eigenvectors() * es.eigenvalues().cwiseInverse().cwiseSqrt().asDiagonal();
}

Wavefunction Determinant(const Eigen::MatrixXd& ca, int na, const Eigen::MatrixXd& cb, int nb) {
  Wavefunction w;
  w.IsUnrestricted = true;
  w.AlphaCoefficients = ca;
  w.BetaCoefficients = cb;
  w.AlphaEnergies = Eigen::VectorXd::Zero(ca.cols());
  w.AlphaOccupations = Eigen::VectorXd::Zero(ca.cols());
  w.BetaOccupations = Eigen::VectorXd::Zero(cb.cols());
  w.AlphaOccupations.head(na).setOnes();
  w.BetaOccupations.head(nb).setOnes();
  return w;
}

TEST(DeterminantOperator, GenericPairMatchesTheClosedForm) {
  const Eigen::MatrixXd S = Overlap();
  const Eigen::MatrixXd ca = Random(kBasis, kBasis, 1), cb = Random(kBasis, kBasis, 2);
  const Eigen::MatrixXd da = Random(kBasis, kBasis, 3), db = Random(kBasis, kBasis, 4);
  const Wavefunction A = Determinant(ca, 3, cb, 2), B = Determinant(da, 3, db, 2);
  Eigen::MatrixXd T;
  DeterminantOperator::CalcTransitionDensity(A, B, S, T);
  const Eigen::MatrixXd a0 = ca.leftCols(3), a1 = cb.leftCols(2);
  const Eigen::MatrixXd b0 = da.leftCols(3), b1 = db.leftCols(2);
  const Eigen::MatrixXd m0 = a0.transpose() * S * b0, m1 = a1.transpose() * S * b1;
  const double na = (a0.transpose() * S * a0).determinant() * (a1.transpose() * S * a1).determinant();
  const double nb = (b0.transpose() * S * b0).determinant() * (b1.transpose() * S * b1).determinant();
  const double K = m0.determinant() * m1.determinant() / std::sqrt(na * nb);
  const Eigen::MatrixXd expected = K * (a0 * m0.transpose().inverse() * b0.transpose() +
                                        a1 * m1.transpose().inverse() * b1.transpose());
  EXPECT_LT((T - expected).cwiseAbs().maxCoeff(), 1e-10 * expected.cwiseAbs().maxCoeff());
}

TEST(DeterminantOperator, IdenticalDeterminantsGiveTheSumOfTheSpinDensities) {
  const Eigen::MatrixXd S = Overlap();
  const Eigen::MatrixXd c = Orthonormal(S, 5);
  Wavefunction w = Determinant(c, 3, c, 3);
  w.IsUnrestricted = false;
  w.AlphaOccupations.head(3).setConstant(2.0);  // a restricted record counts each orbital once
  Eigen::MatrixXd T;
  DeterminantOperator::CalcTransitionDensity(w, w, S, T);
  const Eigen::MatrixXd p = c.leftCols(3) * c.leftCols(3).transpose();
  EXPECT_LT((T - 2.0 * p).cwiseAbs().maxCoeff(), 1e-10);
}

TEST(DeterminantOperator, SingleExcitationGivesTheDifferingPair) {
  // Beta orbital 1 of the reference replaced by the virtual 4: T = +-c_1 c_4^T (Slater-Condon).
  const Eigen::MatrixXd S = Overlap();
  const Eigen::MatrixXd c = Orthonormal(S, 6);
  const Wavefunction A = Determinant(c, 3, c, 2);
  Eigen::MatrixXd excited = c;
  excited.col(1) = c.col(4);
  excited.col(4) = c.col(1);
  const Wavefunction B = Determinant(c, 3, excited, 2);
  Eigen::MatrixXd T;
  DeterminantOperator::CalcTransitionDensity(A, B, S, T);
  const Eigen::MatrixXd pair = c.col(1) * c.col(4).transpose();
  EXPECT_LT(std::min((T - pair).cwiseAbs().maxCoeff(), (T + pair).cwiseAbs().maxCoeff()), 1e-10);
}

TEST(DeterminantOperator, DifferentCountsAndDoubleExcitationsGiveZero) {
  const Eigen::MatrixXd S = Overlap();
  const Eigen::MatrixXd c = Orthonormal(S, 8);
  Eigen::MatrixXd T = Eigen::MatrixXd::Ones(2, 2);
  DeterminantOperator::CalcTransitionDensity(Determinant(c, 3, c, 2), Determinant(c, 2, c, 3), S, T);
  EXPECT_EQ(T.rows(), kBasis);
  EXPECT_TRUE(T.isZero());
  Eigen::MatrixXd excited = c;
  excited.col(0) = c.col(4);
  excited.col(1) = c.col(5);
  DeterminantOperator::CalcTransitionDensity(Determinant(c, 3, c, 2), Determinant(excited, 3, c, 2),
                                             S, T);
  EXPECT_TRUE(T.isZero());
}

TEST(DeterminantOperator, TinyOccupationCountsAsOccupied) {
  const Eigen::MatrixXd S = Overlap();
  const Eigen::MatrixXd c = Orthonormal(S, 9);
  Wavefunction w = Determinant(c, 2, c, 2);
  w.AlphaOccupations(2) = 1e-12;
  Eigen::MatrixXd ca, cb;
  double n = 0.0;
  DeterminantOperator::Regularize(w, S, ca, cb, n);
  EXPECT_EQ(ca.cols(), 3);
  EXPECT_EQ(cb.cols(), 2);
  EXPECT_NEAR(n, 1.0, 1e-10);
}

}  // namespace
}  // namespace vexalo
