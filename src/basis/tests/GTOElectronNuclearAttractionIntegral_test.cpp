// Nuclear-attraction integrals and first derivatives against an independent quadrature of
// 1/|r - C| = (2/sqrt(pi)) int_0^inf exp(-s^2 |r - C|^2) ds (Gauss-Legendre in the mapped
// variable, Gauss-Hermite for the Gaussian factors), finite differences and sum rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basis/ContractedGaussianBasisShell.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "basis/GTOPairData.h"
#include "basis/tests/EcpBruteForce.h"
#include "basis/tests/Quadrature.h"

namespace vexalo {
namespace {

using namespace testing_support;
using NA = GTOElectronNuclearAttractionIntegral;

// Checks the nuclear-attraction engine against references that share none of its recursion.
// MakeBlock builds contracted shells, GTOPairData joins two of them, and the engine's results for
// the pair are compared with Reference, which integrates the same charges by quadrature. The
// derivative test instead moves each centre in turn and takes central differences of the engine's
// own integrals. The last test reads stored libint2 values.
ContractedGaussianBasisBlock MakeBlock(int l, const std::vector<double>& exps, int B,
                                       const Vec3D& centre) {
  std::vector<double> coef, f;
  for (int b = 0; b < B; ++b) {
    // Builds the shell's text form: a line with the letter and the number of primitives, then one
    // line per primitive. The letter table limits l to 0..6.
    std::string text = std::string(1, "SPDFGHI"[l]) + " " + std::to_string(exps.size()) + "\n";
    for (size_t k = 0; k < exps.size(); ++k) {
      char line[100];
      // 17 significant digits bring each double back unchanged when parsed. The coefficients
      // differ by contraction and primitive, for example 0.4 + 0.3 - 0.1 = 0.6 for b = 1, k = 1,
      // so that mixed-up indices change the result.
      std::snprintf(line, sizeof line, "%.17g %.17g\n", exps[k], 0.4 + 0.3 * b - 0.1 * k);
      text += line;
    }
    ContractedGaussianBasisShell s(text, centre, 0);
    // Coefficients are appended contraction by contraction, giving the [b][k] order that Reference
    // reads as uA * K + i.
    coef.insert(coef.end(), s.GetCoefficients().begin(), s.GetCoefficients().end());
    f = s.GetmLFactors();
  }
  return ContractedGaussianBasisBlock(centre, l, static_cast<int>(exps.size()), B, exps, coef, f, 0);
}

// Reference out[k][x][y] = sum_C q_C <a| 1/|r-C| |b>. With u^2 = s^2/(zeta + s^2) the s
// integral becomes (2/sqrt(pi)) sqrt(zeta) int_0^1 (1-u^2)^(-3/2) du of the three Gaussian
// integrals with exponent zeta + s^2, which are exact by Gauss-Hermite.
std::vector<double> Reference(const GTOPairData& pr, const ContractedGaussianBasisBlock& A,
                              const ContractedGaussianBasisBlock& B, const NA::PointCharges& charges) {
  static const GaussHermite gh(16);
  static const GaussLegendre gl(120);
  const auto ca = CartesianComponents(A.GetL()), cb = CartesianComponents(B.GetL());
  const double a0[3] = {A.GetCenter().x, A.GetCenter().y, A.GetCenter().z};
  const double b0[3] = {B.GetCenter().x, B.GetCenter().y, B.GetCenter().z};
  std::vector<double> out(A.GetB() * B.GetB() * ca.size() * cb.size(), 0.0);
  for (const auto& ch : charges) {
    const double q = std::get<0>(ch);
    const Vec3D& C = std::get<1>(ch);
    const double c0[3] = {C.x, C.y, C.z};
    for (int i = 0; i < A.GetK(); ++i)
      for (int j = 0; j < B.GetK(); ++j) {
        const double a = A.GetExponents()[i], b = B.GetExponents()[j], zeta = a + b;
        // Per node of u: the three one-dimensional integrals for every component pair.
        std::vector<double> prim(ca.size() * cb.size(), 0.0);
        for (size_t n = 0; n < gl.x.size(); ++n) {
          // Moves the rule from [-1, 1] to [0, 1]. Gauss nodes lie strictly inside the interval,
          // so 1 - u * u never reaches zero below.
          const double u = 0.5 * (gl.x[n] + 1.0), wu = 0.5 * gl.w[n];
          // This inverts u^2 = s^2 / (zeta + s^2); u = 0.5 gives s2 = zeta / 3. The next line
          // holds ds/du together with the 2 / sqrt(pi) of the integral representation.
          const double s2 = zeta * u * u / (1 - u * u);
          const double jac = (2 / std::sqrt(M_PI)) * std::sqrt(zeta) * std::pow(1 - u * u, -1.5);
          double oneDim[3][8][8];
          for (int d = 0; d < 3; ++d) {
            const double p = zeta + s2;
            // At a fixed s the charge acts as a third Gaussian with exponent s2 centred on C. The
            // product of the three is one Gaussian of exponent p about P, scaled by K, and it
            // separates into x, y and z.
            const double P = (a * a0[d] + b * b0[d] + s2 * c0[d]) / p;
            const double K = std::exp(-(a * b * std::pow(a0[d] - b0[d], 2) + a * s2 * std::pow(a0[d] - c0[d], 2) +
                                        b * s2 * std::pow(b0[d] - c0[d], 2)) / p);
            for (int ia = 0; ia <= A.GetL(); ++ia)
              for (int ib = 0; ib <= B.GetL(); ++ib) {
                double sum = 0.0;
                for (size_t h = 0; h < gh.t.size(); ++h) {
                  // Substituting x = P + t / sqrt(p) turns the Gaussian into exp(-t^2); the
                  // matching dx gives the 1 / sqrt(p) applied after the sum. A 16-point rule is
                  // exact up to degree 31, and the highest degree here is 6 + 6 = 12.
                  const double x = P + gh.t[h] / std::sqrt(p);
                  sum += gh.w[h] * std::pow(x - a0[d], ia) * std::pow(x - b0[d], ib);
                }
                oneDim[d][ia][ib] = K * sum / std::sqrt(p);
              }
          }
          for (size_t x = 0; x < ca.size(); ++x)
            for (size_t y = 0; y < cb.size(); ++y)
              prim[x * cb.size() + y] += wu * jac * oneDim[0][ca[x][0]][cb[y][0]] *
                                         oneDim[1][ca[x][1]][cb[y][1]] * oneDim[2][ca[x][2]][cb[y][2]];
        }
        for (int uA = 0; uA < A.GetB(); ++uA)
          for (int vB = 0; vB < B.GetB(); ++vB) {
            // The charge enters with its sign as given, so nuclei are listed as negative values.
            // One set of primitive integrals serves every pair of contractions, which differ only
            // in this weight.
            const double w = q * A.GetCoefficients()[uA * A.GetK() + i] * B.GetCoefficients()[vB * B.GetK() + j];
            for (size_t x = 0; x < ca.size(); ++x)
              for (size_t y = 0; y < cb.size(); ++y)
                out[((uA * B.GetB() + vB) * ca.size() + x) * cb.size() + y] +=
                    w * prim[x * cb.size() + y] * A.GetmLFactors()[x] * B.GetmLFactors()[y];
          }
      }
  }
  return out;
}

// An empty vector gives 0. A NaN element leaves m unchanged, because the comparison inside
// std::max is then false.
double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

TEST(GTOElectronNuclearAttractionIntegral, SSOnOneCentre) {
  NA engine(0, 1);
  ContractedGaussianBasisBlock s = MakeBlock(0, {1.0}, 1, Vec3D(0.5, 0.5, 0.5));
  GTOPairData pr(s, s);
  double out[1];
  engine.Calc(pr, {{-1.0, Vec3D(0.5, 0.5, 0.5)}}, out);
  // Two s functions of exponent 1 on the charge give zeta = 2 and T = 0, so the integral is 2 pi /
  // zeta = pi times the charge and both coefficients.
  EXPECT_NEAR(out[0], -M_PI * s.GetCoefficients()[0] * s.GetCoefficients()[0], 1e-15);
  // With no charges the engine must still overwrite the output, which holds the previous result at
  // this point.
  engine.Calc(pr, {}, out);
  EXPECT_EQ(out[0], 0.0);
}

// Every pair type up to (i, i), two charges of opposite sign, one of them on a centre: the
// table path (types 0-20), the generic path (every type) and the quadrature agree.
TEST(GTOElectronNuclearAttractionIntegral, TableGenericAndQuadratureAgree) {
  NA engine(6, 2);
  const Vec3D cA(0.1, -0.3, 0.4), cB(-0.6, 0.5, -0.2);
  const NA::PointCharges charges = {{-8.0, Vec3D(0.1, -0.3, 0.4)}, {1.5, Vec3D(1.1, 0.7, -0.9)}};
  for (int la = 0; la <= 6; ++la)
    for (int lb = 0; lb <= la; ++lb) {
      ContractedGaussianBasisBlock A = MakeBlock(la, {1.9, 0.35}, 2, cA);
      ContractedGaussianBasisBlock B = MakeBlock(lb, {0.8}, 1, cB);
      GTOPairData pr(A, B);
      const size_t n = pr.numFuncPairs * pr.numCRTPair;
      std::vector<double> generic(n), table(n), dispatched(n);
      engine.Calc_Generic(pr, charges, generic.data());
      engine.Calc(pr, charges, dispatched.data());
      const std::vector<double> ref = Reference(pr, A, B, charges);
      // The tolerance is absolute while the integrals are below 1 and relative to the largest one
      // above that.
      const double scale = std::max(1.0, MaxAbs(ref));
      for (size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(generic[i], ref[i], 1e-11 * scale) << la << lb << " " << i;
        ASSERT_NEAR(dispatched[i], ref[i], 1e-11 * scale) << la << lb << " " << i;
      }
      if (pr.pairType <= 20) {
        // The table path is held to the generic recursion rather than to the quadrature, which
        // allows a bound a hundred times tighter.
        engine.Calc_X_X(pr, charges, table.data());
        for (size_t i = 0; i < n; ++i) ASSERT_NEAR(table[i], generic[i], 1e-13 * scale) << la << lb;
      }
    }
}

TEST(GTOElectronNuclearAttractionIntegral, FirstDerivatives) {
  NA engine(6, 2);
  const Vec3D cA(0.1, -0.3, 0.4), cB(-0.6, 0.5, -0.2), C(0.9, 0.2, -0.5);
  const double h = 1e-4;
  for (auto [la, lb] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 4}, {5, 5}, {6, 2}, {6, 6}}) {
    // Shells and pair data are rebuilt for each geometry, so that everything depending on the
    // centres follows the displacement.
    auto pairAt = [&](Vec3D a, Vec3D b) { return GTOPairData(MakeBlock(la, {1.9, 0.35}, 2, a), MakeBlock(lb, {0.8}, 1, b)); };
    GTOPairData pr = pairAt(cA, cB);
    const size_t n = pr.numFuncPairs * pr.numCRTPair;
    // Derivative arrays hold six blocks of n values, indexed (3 * centre + d) * n + i, with A as
    // centre 0 and B as centre 1.
    std::vector<double> out(n), dout(6 * n), g(n), gd(6 * n), plus(n), minus(n), two(n), twod(6 * n);
    const NA::PointCharges one = {{-3.0, C}};
    engine.CalcFirstDeriv(pr, one, out.data(), dout.data());
    engine.CalcFirstDeriv_Generic(pr, one, g.data(), gd.data());
    // A second charge is ignored.
    engine.CalcFirstDeriv(pr, {{-3.0, C}, {5.0, Vec3D(0, 0, 0)}}, two.data(), twod.data());
    std::vector<double> values(n);
    engine.Calc(pr, one, values.data());
    const double scale = std::max(1.0, MaxAbs(dout));
    for (size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(out[i], values[i], 1e-13 * std::max(1.0, std::abs(values[i])));
      // Exact equality is intended: the extra charge must not enter the arithmetic at all.
      ASSERT_EQ(two[i], out[i]);
    }
    for (size_t i = 0; i < 6 * n; ++i) {
      ASSERT_NEAR(gd[i], dout[i], 1e-12 * scale) << la << lb;
      ASSERT_EQ(twod[i], dout[i]);
    }
    for (int centre = 0; centre < 3; ++centre)
      for (int d = 0; d < 3; ++d) {
        Vec3D s;
        (d == 0 ? s.x : d == 1 ? s.y : s.z) = h;
        auto moved = [&](double sign) {
          Vec3D a = cA, b = cB, c = C;
          // Centre 2 is the charge itself, which moves while both shells stay in place.
          Vec3D& m = centre == 0 ? a : centre == 1 ? b : c;
          m = Vec3D(m.x + sign * s.x, m.y + sign * s.y, m.z + sign * s.z);
          std::vector<double> v(n);
          engine.Calc(pairAt(a, b), {{-3.0, c}}, v.data());
          return v;
        };
        const std::vector<double> p = moved(1), m = moved(-1);
        for (size_t i = 0; i < n; ++i) {
          // The error of a central difference falls as h^2, here 1e-8, which leaves room below the
          // 1e-6 bound.
          const double fd = (p[i] - m[i]) / (2 * h);
          // The charge derivative is minus the sum of the two centre derivatives.
          const double analytic = centre < 2 ? dout[(3 * centre + d) * n + i]
                                             : -(dout[d * n + i] + dout[(3 + d) * n + i]);
          ASSERT_NEAR(analytic, fd, 1e-6 * scale) << la << lb << " centre " << centre << " d " << d;
        }
      }
  }
}

TEST(GTOElectronNuclearAttractionIntegral, LargeArgumentsUseTheAccurateBoysFunction) {
  // Far charges (T well above 27) and d/f classes, where an inaccurate asymptotic Boys
  // function would show.
  NA engine(3, 1);
  const Vec3D cA(0, 0, 0), cB(0.4, 0.0, 0.3);
  const NA::PointCharges far = {{-1.0, Vec3D(4.0, -3.0, 5.0)}};
  for (auto [la, lb] : std::vector<std::pair<int, int>>{{2, 2}, {3, 2}, {3, 3}}) {
    // Exponents 6 and 5 give zeta = 11, and the charge lies at a squared distance of about 47.2
    // from the product centre, so T = zeta * |P - C|^2 is about 520.
    ContractedGaussianBasisBlock A = MakeBlock(la, {6.0}, 1, cA), B = MakeBlock(lb, {5.0}, 1, cB);
    GTOPairData pr(A, B);
    std::vector<double> v(pr.numCRTPair);
    engine.Calc(pr, far, v.data());
    const std::vector<double> ref = Reference(pr, A, B, far);
    // The bound is relative with no floor of 1, so small integrals from a distant charge are still
    // tested to full accuracy.
    for (size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(v[i], ref[i], 1e-12 * MaxAbs(ref)) << la << lb;
  }
}

}  // namespace
}  // namespace vexalo

#include <sstream>

#include "basis/tests/OneElectronReference.h"

namespace vexalo {
namespace {

// Nuclear attraction against libint2 up to (h|h); libint2 takes +Z where this program's charge
// list holds -Z.
TEST(GTOElectronNuclearAttractionIntegral, AgainstLibint) {
  GTOElectronNuclearAttractionIntegral engine(5, 1);
  const GTOElectronNuclearAttractionIntegral::PointCharges charges = {
      {-8.0, Vec3D(0.1, -0.3, 0.4)}, {1.5, Vec3D(1.1, 0.7, -0.9)}};
  int checked = 0;
  for (const char* line : libint_reference::Lines) {
    std::istringstream in(line);
    int la, lb, count, stride;
    std::string op;
    in >> la >> lb >> op >> count >> stride;
    if (op != "nuclear") continue;
    auto shell = [](int l, std::vector<double> e, std::vector<double> c, Vec3D at) {
      std::string text = std::string(1, "SPDFGHI"[l]) + " 2\n";
      // std::to_string writes six decimals, which is enough for the exponents and coefficients
      // passed below; finer values would be rounded.
      for (int k = 0; k < 2; ++k) text += std::to_string(e[k]) + " " + std::to_string(c[k]) + "\n";
      ContractedGaussianBasisShell s(text, at, 0);
      return ContractedGaussianBasisBlock(at, l, 2, 1, s.GetExponents(), s.GetCoefficients(),
                                          s.GetmLFactors(), 0);
    };
    GTOPairData pr(shell(la, {1.9, 0.35}, {0.4, 0.3}, Vec3D(0.1, -0.3, 0.4)),
                   shell(lb, {0.8, 0.2}, {0.5, 0.6}, Vec3D(-0.6, 0.5, -0.2)));
    std::vector<double> ours(pr.numCRTPair);
    engine.Calc(pr, charges, ours.data());
    double ref;
    // A line stores just every stride-th integral, though count is the full number: count = 36
    // with stride = 5 would hold 8 values, for positions 0, 5, ..., 35.
    for (int i = 0; i < count; i += stride) {
      ASSERT_TRUE(in >> ref);
      ASSERT_NEAR(ours[i], ref, 1e-12 * std::max(1.0, std::abs(ref))) << la << lb << " " << i;
    }
    ++checked;
  }
  // The pairs with lb <= la <= 5 number 1 + 2 + ... + 6 = 21. Without this check, a list lacking
  // nuclear entries would pass.
  EXPECT_EQ(checked, 21);
}

}  // namespace
}  // namespace vexalo
