// The exchange-correlation response kernel of the GGA form and its contraction on one grid
// batch, on synthetic per-point data: the contraction against the explicit point sums
// sum_g [2 s phi_mu phi_nu + h . grad(phi_mu phi_nu)] of its definition, the open-shell LDA form
// with equal spin trials against the closed-shell one, and the kernel table's weights and spin
// combinations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dft/XCMatrix.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Deterministic values in [-1, 1) without a random engine.
double Value(int i) { return std::sin(1.3 * i + 0.7) * 0.9; }
// Each seed starts 17 arguments further on, so vectors of up to 17 elements with neighbouring
// seeds share no argument of Value; seed 5 starts at 85 and seed 6 at 102.
VectorXd Vec(int n, int seed) {
  VectorXd v(n);
  for (int i = 0; i < n; ++i) v(i) = Value(17 * seed + i);
  return v;
}
// The column step of 7 and seed step of 31 keep the arguments distinct for the batch shapes: a 3
// by 5 matrix reaches offset 7*4+2 = 30, one short of the next seed.
MatrixXd Mat(int r, int c, int seed) {
  MatrixXd m(r, c);
  for (int j = 0; j < c; ++j)
    for (int i = 0; i < r; ++i) m(i, j) = Value(31 * seed + 7 * j + i);
  return m;
}

// The batch covers points 2 to 6 of a 9-point grid. Kernel entries span the whole grid and are
// read at kFirst + p, while orbitals and densities are read at p; the nonzero start makes a lost
// offset change the result.
constexpr int kFirst = 2, kPoints = 5, kFunctions = 3, kGrid = 9;

// Rows are points and columns are functions. The matrices g are independent numbers, not
// derivatives of phi, which is enough because the contraction is pure algebra on the arrays it
// receives.
struct Batch {
  MatrixXd phi = Mat(kPoints, kFunctions, 1);
  MatrixXd g[3] = {Mat(kPoints, kFunctions, 2), Mat(kPoints, kFunctions, 3),
                   Mat(kPoints, kFunctions, 4)};
  // Point sum of 2 s phi_mu phi_nu + h . (grad phi_mu phi_nu + phi_mu grad phi_nu).
  MatrixXd Sum(const std::vector<double>& s, const std::vector<std::vector<double>>& h) const {
    MatrixXd out = MatrixXd::Zero(kFunctions, kFunctions);
    for (int p = 0; p < kPoints; ++p)
      for (int mu = 0; mu < kFunctions; ++mu)
        for (int nu = 0; nu < kFunctions; ++nu) {
          double v = 2.0 * s[p] * phi(p, mu) * phi(p, nu);
          for (int d = 0; d < 3; ++d)
            v += h[p][d] * (g[d](p, mu) * phi(p, nu) + phi(p, mu) * g[d](p, nu));
          out(mu, nu) += v;
        }
    return out;
  }
};

// The number of entries goes with the form under test: 1 or 7 for the closed shell, 3 or 24 for
// the open shell (LDA or GGA).
std::vector<VectorXd> Kernel(int entries) {
  std::vector<VectorXd> k;
  for (int e = 0; e < entries; ++e) k.push_back(Vec(kGrid, 40 + e));
  return k;
}

// One batch and one trial density with its gradient on it.
class TDKxcMatrixCore : public ::testing::Test {
 protected:
  XCMatrix xc{1, 1};
  Batch b;
  const VectorXd rho = Vec(kPoints, 5);
  const MatrixXd grad = Mat(3, kPoints, 6);
};

TEST_F(TDKxcMatrixCore, ClosedShellLdaFormIsThePointSumOfKernelTimesDensity) {
  const std::vector<VectorXd> k = Kernel(7);
  // With alda0 set, all seven entries are passed and yet the expected sum uses k[0] alone, so both
  // rounds must give the same matrix.
  for (const bool alda0 : {false, true}) {
    MatrixXd out;
    // A one-entry kernel, or alda0, gives the LDA form.
    xc.CalcTDKxcMatrixCoreR(true, alda0, alda0 ? k : std::vector<VectorXd>{k[0]}, kFirst, b.phi,
                            b.g, rho, grad, out);
    std::vector<double> s(kPoints);
    // The 0.5 cancels the factor 2 in Sum, leaving k[0] * rho * phi_mu * phi_nu. For p = 0 this
    // pairs kernel element 2 with density element 0.
    for (int p = 0; p < kPoints; ++p) s[p] = 0.5 * k[0](kFirst + p) * rho(p);
    EXPECT_LT((out - b.Sum(s, std::vector<std::vector<double>>(kPoints, {0, 0, 0})))
                  .cwiseAbs()
                  .maxCoeff(),
              1e-14)
        << "alda0 " << alda0;
  }
}

TEST_F(TDKxcMatrixCore, ClosedShellGgaFormIsThePointSumOfItsDefinition) {
  const std::vector<VectorXd> k = Kernel(7);
  MatrixXd out;
  xc.CalcTDKxcMatrixCoreR(true, false, k, kFirst, b.phi, b.g, rho, grad, out);
  std::vector<double> s(kPoints);
  std::vector<std::vector<double>> h(kPoints, std::vector<double>(3));
  for (int p = 0; p < kPoints; ++p) {
    const int q = kFirst + p;
    // a: the change of the gradient invariant; s, a', h as the kernel entries define them.
    double a = 0.0;
    for (int d = 0; d < 3; ++d) a += k[d](q) * grad(d, p);
    s[p] = k[3](q) * rho(p) + k[4](q) * a;
    // The factor 2 on k[4] keeps the response symmetric between trial density and orbital product:
    // Sum doubles s, so the k[4] * a term there already carries a 2, and its mirror term, which
    // enters through h undoubled, needs the same.
    const double ap = k[5](q) * a + 2.0 * k[4](q) * rho(p);
    for (int d = 0; d < 3; ++d) h[p][d] = k[6](q) * grad(d, p) + k[d](q) * ap;
  }
  EXPECT_LT((out - b.Sum(s, h)).cwiseAbs().maxCoeff(), 1e-13);
}

// Entries 0 to 5 hold the alpha and beta gradients, 6 to 8 the density-density part, 9 to 11 the
// gradient-gradient part, 12 to 17 the coupling of densities to A, B and C, and 18 to 23 the upper
// triangle of the symmetric coupling among A, B and C.
TEST_F(TDKxcMatrixCore, OpenShellGgaFormIsThePointSumOfItsDefinition) {
  const std::vector<VectorXd> K = Kernel(24);
  const VectorXd& ra = rho;
  const VectorXd rb = Vec(kPoints, 7);
  const MatrixXd& ga = grad;
  const MatrixXd gb = Mat(3, kPoints, 8);
  MatrixXd out_a, out_b;
  xc.CalcTDKxcMatrixCoreU(true, ra, rb, ga, gb, K, kFirst, b.phi, b.g, out_a, out_b);
  std::vector<double> sa(kPoints), sb(kPoints);
  std::vector<std::vector<double>> ha(kPoints, std::vector<double>(3)), hb = ha;
  for (int p = 0; p < kPoints; ++p) {
    const int q = kFirst + p;
    auto k = [&](int e) { return K[e](q); };
    double A = 0, B = 0, C = 0;
    for (int d = 0; d < 3; ++d) {
      // The stored gradient entries are twice the spin-density gradients, so halving recovers the
      // gradients themselves. A and C are then half the change of the same-spin invariants, and B
      // is the full change of the mixed one.
      const double g0a = 0.5 * k(d), g0b = 0.5 * k(3 + d);
      A += g0a * ga(d, p);
      B += g0a * gb(d, p) + g0b * ga(d, p);
      C += g0b * gb(d, p);
    }
    sa[p] = k(6) * ra(p) + k(7) * rb(p) + k(12) * A + k(13) * B + k(14) * C;
    sb[p] = k(7) * ra(p) + k(8) * rb(p) + k(15) * A + k(16) * B + k(17) * C;
    // F, G and H read the density couplings transposed with respect to sa and sb: k(13) multiplies
    // B in sa and ra in G. That keeps the response symmetric in trial and test densities.
    const double F = k(18) * A + k(19) * B + k(20) * C + k(12) * ra(p) + k(15) * rb(p);
    const double G = k(19) * A + k(21) * B + k(22) * C + k(13) * ra(p) + k(16) * rb(p);
    const double H = k(20) * A + k(22) * B + k(23) * C + k(14) * ra(p) + k(17) * rb(p);
    for (int d = 0; d < 3; ++d) {
      const double g0a = 0.5 * k(d), g0b = 0.5 * k(3 + d);
      // G belongs to the mixed invariant, which depends on both gradients, so it multiplies the
      // beta gradient here and the alpha gradient in hb. The outer 2 matches the doubling of sa
      // and sb in Sum.
      ha[p][d] = 2.0 * (g0a * F + g0b * G + k(9) * ga(d, p) + k(10) * gb(d, p));
      hb[p][d] = 2.0 * (g0a * G + g0b * H + k(10) * ga(d, p) + k(11) * gb(d, p));
    }
  }
  EXPECT_LT((out_a - b.Sum(sa, ha)).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((out_b - b.Sum(sb, hb)).cwiseAbs().maxCoeff(), 1e-13);
}

// With one trial density for both spins, the alpha result K[0]*rho + K[1]*rho collapses to a
// closed-shell kernel K[0] + K[1], and beta to K[1] + K[2]. The LDA form needs no gradients, hence
// the empty matrices.
TEST_F(TDKxcMatrixCore, OpenShellLdaFormWithEqualSpinTrialsIsTheClosedShellForm) {
  const std::vector<VectorXd> K = Kernel(3);
  MatrixXd out_a, out_b, closed_a, closed_b;
  xc.CalcTDKxcMatrixCoreU(false, rho, rho, MatrixXd(), MatrixXd(), K, kFirst, b.phi, b.g, out_a,
                          out_b);
  xc.CalcTDKxcMatrixCoreR(false, false, {VectorXd(K[0] + K[1])}, kFirst, b.phi, b.g, rho,
                          MatrixXd(), closed_a);
  xc.CalcTDKxcMatrixCoreR(false, false, {VectorXd(K[1] + K[2])}, kFirst, b.phi, b.g, rho,
                          MatrixXd(), closed_b);
  EXPECT_LT((out_a - closed_a).cwiseAbs().maxCoeff(), 1e-14);
  EXPECT_LT((out_b - closed_b).cwiseAbs().maxCoeff(), 1e-14);
}

// The arrays are unrelated numbers rather than derivatives of a functional, so the tests on them
// can check only how entries are combined and weighted.
struct Derivatives {
  std::vector<VectorXd> vs, f, frs, fss;
  Derivatives() {
    for (int c = 0; c < 3; ++c) vs.push_back(Vec(kGrid, 60 + c));
    for (int c = 0; c < 3; ++c) f.push_back(Vec(kGrid, 70 + c));
    for (int c = 0; c < 6; ++c) frs.push_back(Vec(kGrid, 80 + c));
    for (int c = 0; c < 6; ++c) fss.push_back(Vec(kGrid, 90 + c));
  }
};

TEST(TDKernelGGA, WeightsMultiplyAllButTheGradientEntries) {
  XCMatrix xc(1, 1);
  xc.NumPoints = kGrid;
  const Derivatives d;
  const MatrixXd g1 = Mat(3, kGrid, 11), g2 = Mat(3, kGrid, 12);
  for (const bool open : {false, true}) {
    std::vector<VectorXd> unit, weighted;
    xc.Weights = VectorXd::Ones(kGrid);
    xc.TDKernelGGA(open, false, g1, g2, d.vs, d.f, d.frs, d.fss, unit);
    // These weights differ from point to point and take both signs, so an entry left unweighted or
    // weighted twice would not match.
    xc.Weights = Vec(kGrid, 99);
    xc.TDKernelGGA(open, false, g1, g2, d.vs, d.f, d.frs, d.fss, weighted);
    ASSERT_EQ(unit.size(), open ? 24u : 7u);
    const size_t gradients = open ? 6 : 3;
    for (size_t e = 0; e < unit.size(); ++e) {
      // Gradient entries stay unweighted because the contraction multiplies them with entries that
      // already carry the weight. In k[d] * k[5] * a the gradient occurs twice and k[5] once, so
      // the weight enters exactly once.
      const VectorXd expected = e < gradients ? unit[e] : VectorXd(unit[e].cwiseProduct(xc.Weights));
      EXPECT_LT((weighted[e] - expected).cwiseAbs().maxCoeff(), 1e-15) << "entry " << e;
    }
    // The gradient entries are twice the spin-density gradients.
    EXPECT_LT((unit[1] - 2.0 * g1.row(1).transpose()).cwiseAbs().maxCoeff(), 1e-15);
    if (open) EXPECT_LT((unit[5] - 2.0 * g2.row(2).transpose()).cwiseAbs().maxCoeff(), 1e-15);
  }
}

TEST(TDKernelGGA, SingletAndTripletAreTheSpinSumAndDifferenceOfTheOpenShellEntries) {
  // With alpha and beta alike, the closed-shell density and sigma-gradient entries are the sum
  // (singlet) or difference (triplet) of the open-shell same-spin and opposite-spin entries.
  XCMatrix xc(1, 1);
  xc.NumPoints = kGrid;
  xc.Weights = Vec(kGrid, 99);
  const Derivatives d;
  const MatrixXd g = Mat(3, kGrid, 11);
  std::vector<VectorXd> singlet, triplet, open;
  xc.TDKernelGGA(false, false, g, g, d.vs, d.f, d.frs, d.fss, singlet);
  xc.TDKernelGGA(false, true, g, g, d.vs, d.f, d.frs, d.fss, triplet);
  xc.TDKernelGGA(true, false, g, g, d.vs, d.f, d.frs, d.fss, open);
  // Returns the largest absolute difference, so 0 means equal.
  auto same = [](const VectorXd& a, const VectorXd& b) { return (a - b).cwiseAbs().maxCoeff(); };
  EXPECT_LT(same(singlet[3], open[6] + open[7]), 1e-15);    // f_aa + f_ab, halved
  EXPECT_LT(same(triplet[3], open[6] - open[7]), 1e-15);
  // The factor 2 comes from the contraction: the open-shell h is 2 * (k(9) * ga + k(10) * gb),
  // while the closed-shell h uses k[6] without a prefactor. The density entries above need none,
  // as s has no such factor in either form.
  EXPECT_LT(same(singlet[6], 2.0 * (open[9] + open[10])), 1e-15);  // 2 v_aa + v_ab
  EXPECT_LT(same(triplet[6], 2.0 * (open[9] - open[10])), 1e-15);
}

// Either flag alone is accepted, as the spin-combination test shows; only open shell together with
// spin flip stops.
TEST(TDKernelGGA, OpenShellSpinFlipStops) {
  XCMatrix xc(1, 1);
  xc.NumPoints = kGrid;
  xc.Weights = VectorXd::Ones(kGrid);
  const Derivatives d;
  const MatrixXd g = Mat(3, kGrid, 11);
  std::vector<VectorXd> k;
  EXPECT_FATAL_ERROR(xc.TDKernelGGA(true, true, g, g, d.vs, d.f, d.frs, d.fss, k),
                     " Something Wrong, SpinFlip-U(X)TDDFT with GGA Must Use ALDA0 approx.");
}

}  // namespace
}  // namespace vexalo
