// Overlap, multipole, derivative-operator and kinetic integrals against Gauss-Hermite
// quadrature of the explicit functions, closed forms, and finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "basis/GTOPolynomialIntegral.h"
#include "basis/tests/Quadrature.h"
#include "basis/tests/TestSupport.h"

namespace vexalo {
namespace {

using namespace testing_support;

// A normalised block of angular momentum l with a general contraction of B functions.
ContractedGaussianBasisBlock MakeBlock(int l, const std::vector<double>& exps, int B,
                                       const Vec3D& centre) {
  std::vector<double> coef;
  std::vector<double> f;
  const char letter = "SPDFGHI"[l];
  // Each contraction goes through the shell's text constructor on its own, and its coefficients
  // are appended, which yields the contraction-by-primitive order the block expects. The component
  // factors are taken from the last shell, since the shells share the same l.
  for (int b = 0; b < B; ++b) {
    std::string text = std::string(1, letter) + " " + std::to_string(exps.size()) + "\n";
    for (size_t k = 0; k < exps.size(); ++k) {
      char line[100];
      // Seventeen significant digits let a double survive the trip through text unchanged, so the
      // shell sees the same exponents that are passed to the block below.
      std::snprintf(line, sizeof line, "%.17g %.17g\n", exps[k], 0.3 + 0.5 * b + 0.2 * k);
      text += line;
    }
    ContractedGaussianBasisShell s(text, centre, 0);
    coef.insert(coef.end(), s.GetCoefficients().begin(), s.GetCoefficients().end());
    f = s.GetmLFactors();
  }
  return ContractedGaussianBasisBlock(centre, l, static_cast<int>(exps.size()), B, exps, coef, f,
                                      0);
}

// Selects the operator of order k along an axis: the k-th power of the distance from the origin,
// or the k-th derivative of the ket function.
enum RefKind { RefMultipole, RefDifferential };

// Reference out[q][op][ca][cb] by quadrature.
std::vector<double> Reference(const GTOPairData& pr, const ContractedGaussianBasisBlock& A,
                              const ContractedGaussianBasisBlock& B, RefKind kind, int n,
                              const Vec3D& origin) {
  // The largest case here, l = 6 on both sides with order 2, needs degree 6 + 6 + 2 = 14, well
  // within the rule. Being static, the rule is built once.
  static const GaussHermite gh(12);  // exact up to degree 23
  const auto ca = CartesianComponents(A.GetL()), cb = CartesianComponents(B.GetL());
  // Operators run by total order, then by Cartesian component. For n = 2 that is 1 + 3 + 6 = 10
  // entries, and the tests below rely on xx, yy and zz being at 4, 7 and 9.
  std::vector<std::vector<int>> ops;
  for (int k = 0; k <= n; ++k)
    for (const auto& c : CartesianComponents(k)) ops.push_back(c);
  const double a0[3] = {A.GetCenter().x, A.GetCenter().y, A.GetCenter().z};
  const double b0[3] = {B.GetCenter().x, B.GetCenter().y, B.GetCenter().z};
  const double c0[3] = {origin.x, origin.y, origin.z};
  // One-dimensional factors per primitive pair: oneDim[(i*K + j)][d][k][ia][ib].
  const int la = A.GetL(), lb = B.GetL();
  auto at = [&](int d, int k, int ia, int ib) { return ((d * (n + 1) + k) * (la + 1) + ia) * (lb + 1) + ib; };
  // The integrals separate into x, y and z factors, so tabulating the one-dimensional ones first
  // spares repeating the quadrature for every component and operator.
  std::vector<std::vector<double>> oneDim(A.GetK() * B.GetK(),
                                          std::vector<double>(3 * (n + 1) * (la + 1) * (lb + 1)));
  for (int i = 0; i < A.GetK(); ++i)
    for (int j = 0; j < B.GetK(); ++j) {
      const double a = A.GetExponents()[i], b = B.GetExponents()[j];
      for (int d = 0; d < 3; ++d)
        for (int k = 0; k <= n; ++k)
          for (int ia = 0; ia <= la; ++ia)
            for (int ib = 0; ib <= lb; ++ib) {
              // The ket starts as a bare power. The derivative takes the exponent b because it
              // acts on the Gaussian as well, which raises the degree by one per order; m stays 0
              // in that case.
              Poly ket = Monomial(ib);
              int m = 0;
              if (kind == RefDifferential)
                for (int t = 0; t < k; ++t) ket = Differentiate(ket, b);
              else
                m = k;
              oneDim[i * B.GetK() + j][at(d, k, ia, ib)] = OneDim(gh, a0[d], a, ia, b0[d], b, ket, c0[d], m);
            }
    }
  // The push order fixes the layout compared with the engine: contraction pair outermost, then
  // operator, then A's component, with B's component fastest.
  std::vector<double> out;
  for (int u = 0; u < A.GetB(); ++u)
    for (int v = 0; v < B.GetB(); ++v)
      for (const auto& op : ops)
        for (size_t x = 0; x < ca.size(); ++x)
          for (size_t y = 0; y < cb.size(); ++y) {
            double sum = 0.0;
            for (int i = 0; i < A.GetK(); ++i)
              for (int j = 0; j < B.GetK(); ++j) {
                const std::vector<double>& t = oneDim[i * B.GetK() + j];
                double prod = A.GetCoefficients()[u * A.GetK() + i] *
                              B.GetCoefficients()[v * B.GetK() + j];
                for (int d = 0; d < 3; ++d) prod *= t[at(d, op[d], ca[x][d], cb[y][d])];
                sum += prod;
              }
            // Component factors do not depend on the primitives, so they are applied once after
            // the contraction sum.
            out.push_back(sum * A.GetmLFactors()[x] * B.GetmLFactors()[y]);
          }
  return out;
}

// The tolerance is relative to the largest reference value but never below tol itself. With a
// maximum of 50 and tol 1e-12, each entry may differ by 5e-11, so tiny integrals beside large ones
// are not held to their own size.
void ExpectClose(const std::vector<double>& ref, const double* got, double tol) {
  double scale = 0.0;
  for (double r : ref) scale = std::max(scale, std::abs(r));
  for (size_t i = 0; i < ref.size(); ++i)
    ASSERT_NEAR(got[i], ref[i], tol * std::max(1.0, scale)) << "index " << i;
}

TEST(GTOPolynomialIntegral, AllShellPairsUpToIAgainstQuadrature) {
  GTOPolynomialIntegral engine(6, 2);
  const Vec3D cA(0.3, -0.4, 0.8), cB(-0.5, 0.9, 0.1), origin(0.2, 0.1, -0.3);
  for (int la = 0; la <= 6; ++la)
    for (int lb = 0; lb <= la; ++lb) {
      ContractedGaussianBasisBlock A = MakeBlock(la, {2.1, 0.45}, 2, cA);
      ContractedGaussianBasisBlock B = MakeBlock(lb, {1.3, 0.6, 0.25}, 1, cB);
      GTOPairData pr(A, B);
      // Two contraction pairs times ten operators times the component pairs. Both engine calls
      // share this buffer, so the second must overwrite the multipoles, not add to them.
      std::vector<double> out(2 * 10 * A.GetNumCRTShell() * B.GetNumCRTShell());
      engine.CalcMultipole(pr, origin, 2, out.data());
      ExpectClose(Reference(pr, A, B, RefMultipole, 2, origin), out.data(), 1e-12);
      engine.CalcDifferential(pr, 2, out.data());
      ExpectClose(Reference(pr, A, B, RefDifferential, 2, origin), out.data(), 1e-12);
    }
}

TEST(GTOPolynomialIntegral, ClosedFormsForSFunctions) {
  const double a = 0.9, b = 0.4;
  const Vec3D cA(0, 0, 0), cB(0, 0, 1.3);
  ContractedGaussianBasisBlock A = MakeBlock(0, {a}, 1, cA), B = MakeBlock(0, {b}, 1, cB);
  GTOPairData pr(A, B);
  GTOPolynomialIntegral engine(0, 2);
  std::vector<double> mult(10), diff(10);
  engine.CalcMultipole(pr, Vec3D(), 2, mult.data());
  engine.CalcDifferential(pr, 0, diff.data());
  const double norm = A.GetCoefficients()[0] * B.GetCoefficients()[0];
  // Here 1.69 is the squared distance 1.3 * 1.3 between the centres.
  const double S = std::pow(M_PI / (a + b), 1.5) * std::exp(-a * b / (a + b) * 1.69) * norm;
  EXPECT_NEAR(mult[0], S, 1e-15);
  EXPECT_NEAR(diff[0], S, 1e-15);  // order 0 of both is the overlap
  // Entry 3 is z, after the overlap, x and y. The product centre is at 0.4 * 1.3 / 1.3 = 0.4.
  EXPECT_NEAR(mult[3], b * 1.3 / (a + b) * S, 1e-15);  // dipole about the origin is P S
  // Kinetic energy of two s functions on one centre: 3ab/(a+b) S.
  GTOPairData same(A, MakeBlock(0, {b}, 1, cA));
  engine.CalcDifferential(same, 2, diff.data());
  // The buffer now belongs to the one-centre pair, so its own overlap is needed here, not S from
  // above.
  const double S0 = diff[0];
  EXPECT_NEAR(-0.5 * (diff[4] + diff[7] + diff[9]), 3 * a * b / (a + b) * S0, 1e-14);
}

TEST(GTOPolynomialIntegral, FirstDerivativesAgainstFiniteDifferences) {
  GTOPolynomialIntegral engine(4, 2);
  const Vec3D cA(0.3, -0.4, 0.8), cB(-0.5, 0.9, 0.1);
  // Every pair has la >= lb, so the block on cA remains A of the pair and the analytic derivative
  // refers to that centre.
  for (auto [la, lb] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 4}}) {
    const ContractedGaussianBasisBlock B = MakeBlock(lb, {1.3, 0.25}, 1, cB);
    GTOPairData pr(MakeBlock(la, {2.1, 0.45}, 2, cA), B);
    const int size = 2 * 10 * pr.numCRTPair;
    // dout holds three full copies of the integral layout, one per direction, so direction d
    // starts at d * size.
    std::vector<double> out(size), dout(3 * size), plus(size), minus(size), plain(size);
    engine.CalcDifferentialFirstDeriv(pr, 2, out.data(), dout.data());
    engine.CalcDifferential(pr, 2, plain.data());
    // The derivative routine also returns the integrals themselves, which must agree with the
    // plain call.
    for (int i = 0; i < size; ++i) ASSERT_NEAR(out[i], plain[i], 1e-15);
    // The central difference has an error of order h squared, about 1e-8 times a third derivative,
    // which is why the tolerances below are far looser than elsewhere.
    const double h = 1e-4;
    for (int d = 0; d < 3; ++d) {
      Vec3D p = cA, m = cA;
      (d == 0 ? p.x : d == 1 ? p.y : p.z) += h;
      (d == 0 ? m.x : d == 1 ? m.y : m.z) -= h;
      // The pair is rebuilt for each displaced centre, because its product centres and overlap
      // factors depend on the geometry.
      engine.CalcDifferential(GTOPairData(MakeBlock(la, {2.1, 0.45}, 2, p), B), 2, plus.data());
      engine.CalcDifferential(GTOPairData(MakeBlock(la, {2.1, 0.45}, 2, m), B), 2, minus.data());
      for (int i = 0; i < size; ++i)
        ASSERT_NEAR(dout[d * size + i], (plus[i] - minus[i]) / (2 * h), 2e-7)
            << la << lb << " d " << d << " i " << i;
      // The derivative with respect to B is the negative (translational invariance).
      Vec3D bp = cB, bm = cB;
      (d == 0 ? bp.x : d == 1 ? bp.y : bp.z) += h;
      (d == 0 ? bm.x : d == 1 ? bm.y : bm.z) -= h;
      engine.CalcDifferential(GTOPairData(MakeBlock(la, {2.1, 0.45}, 2, cA), MakeBlock(lb, {1.3, 0.25}, 1, bp)), 2, plus.data());
      engine.CalcDifferential(GTOPairData(MakeBlock(la, {2.1, 0.45}, 2, cA), MakeBlock(lb, {1.3, 0.25}, 1, bm)), 2, minus.data());
      for (int i = 0; i < size; ++i)
        ASSERT_NEAR(-dout[d * size + i], (plus[i] - minus[i]) / (2 * h), 2e-7);
    }
  }
}

}  // namespace
}  // namespace vexalo

#include <sstream>

#include "basis/tests/OneElectronReference.h"

namespace vexalo {
namespace {

// Overlap, kinetic and multipole blocks against libint2 (uniform normalisation), up to (h|h).
TEST(GTOPolynomialIntegral, AgainstLibint) {
  GTOPolynomialIntegral engine(5, 2);
  // A reference line holds la, lb, the operator name, the integral count and a stride, followed by
  // the values.
  for (const char* line : libint_reference::Lines) {
    std::istringstream in(line);
    int la, lb, count, stride;
    std::string op;
    in >> la >> lb >> op >> count >> stride;
    if (op == "nuclear") continue;
    auto shell = [](int l, std::vector<double> e, std::vector<double> c, Vec3D at) {
      std::string text = std::string(1, "SPDFGHI"[l]) + " 2\n";
      // std::to_string writes six decimals, which is enough for the short values used here; an
      // exponent such as 1e-7 would turn into zero.
      for (int k = 0; k < 2; ++k) text += std::to_string(e[k]) + " " + std::to_string(c[k]) + "\n";
      ContractedGaussianBasisShell s(text, at, 0);
      return ContractedGaussianBasisBlock(at, l, 2, 1, s.GetExponents(), s.GetCoefficients(),
                                          s.GetmLFactors(), 0);
    };
    ContractedGaussianBasisBlock A = shell(la, {1.9, 0.35}, {0.4, 0.3}, Vec3D(0.1, -0.3, 0.4));
    ContractedGaussianBasisBlock B = shell(lb, {0.8, 0.2}, {0.5, 0.6}, Vec3D(-0.6, 0.5, -0.2));
    GTOPairData pr(A, B);
    const int n = pr.numCRTPair;
    std::vector<double> ours(10 * n), diff(10 * n);
    if (op == "overlap" || op == "kinetic") {
      engine.CalcDifferential(pr, 2, diff.data());
      for (int i = 0; i < n; ++i)
        ours[i] = op == "overlap" ? diff[i] : -0.5 * (diff[4 * n + i] + diff[7 * n + i] + diff[9 * n + i]);
    } else {
      engine.CalcMultipole(pr, Vec3D(0, 0, 0), 2, ours.data());
    }
    double ref;
    // Values are stored for every stride-th integral, so one number is read per step while i
    // indexes the full result: a stride of 3 compares entries 0, 3, 6 and so on.
    for (int i = 0; i < count; i += stride) {
      // A line with too few values stops the test here instead of comparing against a failed read.
      ASSERT_TRUE(in >> ref);
      ASSERT_NEAR(ours[i], ref, 1e-12 * std::max(1.0, std::abs(ref))) << la << lb << " " << op << " " << i;
    }
  }
}

}  // namespace
}  // namespace vexalo
