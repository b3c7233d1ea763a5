// Transition densities between determinants of non-orthogonal orbitals: the generic case against
// the closed Loewdin form K sum_s A_s (M_s^T)^-1 B_s^T with M_s = A_s^T S B_s and
// K = det M_a det M_b / sqrt(N_A N_B), the identical-determinant and single-excitation limits,
// the cases that give a zero matrix, and random determinants against the generalised
// Slater-Condon rule written out with cofactors, which needs no inverse and no decomposition and
// so holds for singular occupied overlaps as well:
//   T = (1 / sqrt(N_A N_B)) sum_s det(M_s') sum_ij a_i cof(M_s)_ij b_j^T,
// with s' the other spin, cof the signed minors and N the self-overlaps.
#include "wfn/DeterminantOperator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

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

// Determinant by Laplace expansion along the first row: independent of any factorisation.
double Laplace(const Eigen::MatrixXd& m) {
  const int k = static_cast<int>(m.rows());
  if (k == 0) return 1.0;
  if (k == 1) return m(0, 0);
  double sum = 0.0;
  for (int j = 0; j < k; ++j) {
    Eigen::MatrixXd minor(k - 1, k - 1);
    for (int r = 1; r < k; ++r)
      for (int c = 0, cc = 0; c < k; ++c)
        if (c != j) minor(r - 1, cc++) = m(r, c);
    sum += (j % 2 == 0 ? 1.0 : -1.0) * m(0, j) * Laplace(minor);
  }
  return sum;
}

Eigen::MatrixXd Cofactors(const Eigen::MatrixXd& m) {
  const int k = static_cast<int>(m.rows());
  Eigen::MatrixXd c(k, k);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) {
      Eigen::MatrixXd minor(k - 1, k - 1);
      for (int r = 0, rr = 0; r < k; ++r) {
        if (r == i) continue;
        for (int s = 0, ss = 0; s < k; ++s)
          if (s != j) minor(rr, ss++) = m(r, s);
        ++rr;
      }
      c(i, j) = ((i + j) % 2 == 0 ? 1.0 : -1.0) * Laplace(minor);
    }
  return c;
}

Eigen::MatrixXd BruteForce(const Eigen::MatrixXd a[2], const Eigen::MatrixXd b[2],
                           const Eigen::MatrixXd& S) {
  Eigen::MatrixXd m[2];
  double na = 1.0, nb = 1.0;
  for (int s = 0; s < 2; ++s) {
    m[s] = a[s].transpose() * S * b[s];
    na *= Laplace(a[s].transpose() * S * a[s]);
    nb *= Laplace(b[s].transpose() * S * b[s]);
  }
  Eigen::MatrixXd t = Eigen::MatrixXd::Zero(kBasis, kBasis);
  for (int s = 0; s < 2; ++s)
    if (a[s].cols() > 0) t += Laplace(m[1 - s]) * a[s] * Cofactors(m[s]) * b[s].transpose();
  return t / std::sqrt(na * nb);
}

// Replaces column `col` of b by a random vector S-orthogonal to every column of a, so that the
// occupied overlap of the spin loses one singular value.
void MakeOrthogonal(Eigen::MatrixXd& b, const Eigen::MatrixXd& a, int col, const Eigen::MatrixXd& S,
                    unsigned seed) {
  Eigen::VectorXd v = Random(kBasis, 1, seed).col(0);
  const Eigen::MatrixXd g = a.transpose() * S * a;
  v -= a * g.ldlt().solve(a.transpose() * S * v);
  b.col(col) = v;
}

Wavefunction Record(const Eigen::MatrixXd& ca, const Eigen::MatrixXd& cb, bool unrestricted) {
  // Occupied columns first, then one virtual column with zero occupation.
  Wavefunction w;
  w.IsUnrestricted = unrestricted;
  const int nmo = static_cast<int>(std::max(ca.cols(), cb.cols())) + 1;
  w.AlphaCoefficients = Random(kBasis, nmo, 99);
  w.BetaCoefficients = Random(kBasis, nmo, 98);
  w.AlphaCoefficients.leftCols(ca.cols()) = ca;
  w.BetaCoefficients.leftCols(cb.cols()) = cb;
  w.AlphaEnergies = Eigen::VectorXd::Zero(nmo);
  w.AlphaOccupations = Eigen::VectorXd::Zero(nmo);
  w.BetaOccupations = Eigen::VectorXd::Zero(nmo);
  w.AlphaOccupations.head(ca.cols()).setConstant(unrestricted ? 1.0 : 2.0);
  w.BetaOccupations.head(cb.cols()).setOnes();
  return w;
}

struct Case {
  std::string name;
  int na, nb;           // occupied alpha and beta orbitals of both determinants
  int alpha_zeros;      // columns of B's alpha block made orthogonal to A's alpha block
  int beta_zeros;
  bool restricted;      // both records restricted (beta block = alpha block)
  bool expect_zero;     // the cofactor sum vanishes identically
};

class TransitionDensityBruteForce : public ::testing::TestWithParam<Case> {};

TEST_P(TransitionDensityBruteForce, MatchesTheCofactorExpansion) {
  const Case& c = GetParam();
  const Eigen::MatrixXd S = Overlap();
  unsigned seed = 0;
  for (char ch : c.name) seed = 31 * seed + static_cast<unsigned char>(ch);
  seed %= 1000;
  Eigen::MatrixXd a[2] = {Random(kBasis, c.na, seed + 1), Random(kBasis, c.nb, seed + 2)};
  Eigen::MatrixXd b[2] = {Random(kBasis, c.na, seed + 3), Random(kBasis, c.nb, seed + 4)};
  for (int z = 0; z < c.alpha_zeros; ++z) MakeOrthogonal(b[0], a[0], z, S, seed + 10 + z);
  for (int z = 0; z < c.beta_zeros; ++z) MakeOrthogonal(b[1], a[1], z, S, seed + 20 + z);
  if (c.restricted) {
    a[1] = a[0];
    b[1] = b[0];
  }
  const Wavefunction A = Record(a[0], a[1], !c.restricted);
  const Wavefunction B = Record(b[0], b[1], !c.restricted);
  Eigen::MatrixXd T;
  DeterminantOperator::CalcTransitionDensity(A, B, S, T);
  const Eigen::MatrixXd expected = BruteForce(a, b, S);
  ASSERT_EQ(T.rows(), kBasis);
  ASSERT_EQ(T.cols(), kBasis);
  if (c.expect_zero) {
    EXPECT_LT(expected.cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_TRUE(T.isZero(0.0));
  } else {
    const double scale = expected.cwiseAbs().maxCoeff();
    EXPECT_GT(scale, 1e-3);
    EXPECT_LT((T - expected).cwiseAbs().maxCoeff(), 1e-10 * std::max(1.0, scale));
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomDeterminants, TransitionDensityBruteForce,
    ::testing::Values(Case{"generic_3a_2b", 3, 2, 0, 0, false, false},
                      Case{"generic_4a_4b", 4, 4, 0, 0, false, false},
                      Case{"no_beta_electrons", 3, 0, 0, 0, false, false},
                      Case{"one_vanishing_alpha", 3, 2, 1, 0, false, false},
                      Case{"one_vanishing_beta", 3, 3, 0, 1, false, false},
                      Case{"two_vanishing_alpha", 4, 2, 2, 0, false, true},
                      Case{"one_vanishing_per_spin", 3, 2, 1, 1, false, true},
                      Case{"restricted_generic", 3, 3, 0, 0, true, false},
                      Case{"restricted_one_vanishing_counts_twice", 3, 3, 1, 0, true, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vexalo
