// Cartesian-to-spherical coefficients and transforms: closed formula against an independent
// long-double evaluation and against orthonormality, the 15-decimal tables, the generated
// kernels against the generic routines, and the stated edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "basis/CartesianSphericalTransformation.h"

namespace vexalo {
namespace {

typedef CartesianSphericalTransformation CST;

int NC(int l) { return (l + 1) * (l + 2) / 2; }
int NS(int l) { return 2 * l + 1; }

// Independent long-double evaluation of the real solid harmonic coefficient (the usual
// expansion of r^l P_l^|m| cos/sin(|m| phi) in monomials, scaled to unit-norm components),
// with its own factorials and binomials.
long double Fact(int n) {
  long double f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}
long double DFact(int n) {
  long double f = 1;
  for (int i = n; i > 1; i -= 2) f *= i;
  return f;
}
long double Binom(int n, int k) {
  if (n < 0 || k < 0 || k > n) return 0;
  return Fact(n) / (Fact(k) * Fact(n - k));
}
long double Reference(int l, int m, int lx, int ly, int lz) {
  if (lx + ly + lz != l) return 0;
  int a = std::abs(m);
  int g = l - lz - a;
  if (g < 0 || g % 2) return 0;
  int t = g / 2;
  // Monomial x^lx y^ly z^lz in (x + i y)^a-part times the associated-Legendre part.
  int j2 = m >= 0 ? lx - m : lx + m - 1;  // 2k = exponent bookkeeping of cos/sin expansion
  if (j2 % 2) return 0;
  int k = j2 / 2;
  long double N = std::sqrt(Fact(l + a) * Fact(l - a)) / (Fact(l) * std::pow(2.0L, a));
  if (m != 0) N *= std::sqrt(2.0L);
  long double A = Binom(l, t) * Binom(l - t, a + t) / std::pow(4.0L, t) * N;
  long double B = 0;
  for (int i = 0; i <= t; ++i) B += (((k + ly - i) % 2 + 2) % 2 ? -1 : 1) * Binom(t, i) * Binom(a, ly - 2 * i);
  long double S = std::sqrt(DFact(2 * lx - 1) * DFact(2 * ly - 1) * DFact(2 * lz - 1) / DFact(2 * l - 1));
  return A * B * S;
}

TEST(CartesianSphericalTransformation, ClosedFormulaAgainstLongDoubleUpToL6) {
  for (int l = 0; l <= 6; ++l) {
    SphericalAngularMomentum s(l);
    for (int i = 0; i < NS(l); ++i, ++s) {
      CartesianAngularMomentum c(l);
      for (int p = 0; p < NC(l); ++p, ++c) {
        long double ref = Reference(l, s.m, c.lx, c.ly, c.lz);
        double v = CST::CoefficientC2S(s, c);
        // The double formula rounds at several steps: a few units in the last place.
        EXPECT_NEAR(v, static_cast<double>(ref), 2e-15 * std::fabs(static_cast<double>(ref)))
            << "l=" << l << " m=" << s.m << " p=" << p;
      }
    }
  }
}

// Spherical functions built from the coefficients over unit-norm Cartesian functions of one
// shell (same exponent and centre) are orthonormal.
TEST(CartesianSphericalTransformation, SphericalFunctionsOrthonormalUpToL7) {
  for (int l = 0; l <= 7; ++l) {
    std::vector<CartesianAngularMomentum> comps;
    CartesianAngularMomentum c(l);
    for (int p = 0; p < NC(l); ++p, ++c) comps.push_back(c);
    auto overlap = [&](int p, int q) {
      const CartesianAngularMomentum &u = comps[p], &v = comps[q];
      if ((u.lx + v.lx) % 2 || (u.ly + v.ly) % 2 || (u.lz + v.lz) % 2) return 0.0L;
      return DFact(u.lx + v.lx - 1) * DFact(u.ly + v.ly - 1) * DFact(u.lz + v.lz - 1) /
             std::sqrt(DFact(2 * u.lx - 1) * DFact(2 * u.ly - 1) * DFact(2 * u.lz - 1) *
                       DFact(2 * v.lx - 1) * DFact(2 * v.ly - 1) * DFact(2 * v.lz - 1));
    };
    for (int i = 0; i < NS(l); ++i)
      for (int j = 0; j < NS(l); ++j) {
        long double sum = 0;
        for (int p = 0; p < NC(l); ++p)
          for (int q = 0; q < NC(l); ++q)
            sum += static_cast<long double>(CST::CoefficientC2S(SphericalAngularMomentum::GetLLz(l, i), comps[p])) *
                   CST::CoefficientC2S(SphericalAngularMomentum::GetLLz(l, j), comps[q]) * overlap(p, q);
        EXPECT_NEAR(static_cast<double>(sum), i == j ? 1.0 : 0.0, 2e-15) << "l=" << l << " i=" << i << " j=" << j;
      }
  }
}

TEST(CartesianSphericalTransformation, StatedCoefficientValues) {
  EXPECT_EQ(CST::CoefficientC2S(0, 0, 0), 1.0);
  EXPECT_EQ(CST::CoefficientC2S(0, 3, 7), 1.0);
  // Indexed p: m = +1 is x, m = 0 is z, m = -1 is y; the six others vanish.
  for (int i = 0; i < 3; ++i)
    for (int p = 0; p < 3; ++p) {
      bool one = (i == 0 && p == 0) || (i == 1 && p == 2) || (i == 2 && p == 1);
      EXPECT_EQ(CST::CoefficientC2S(1, i, p), one ? 1.0 : 0.0);
    }
  EXPECT_EQ(CST::CoefficientC2S(SphericalAngularMomentum(1), CartesianAngularMomentum(1)), 1.0000000000000002);
  SphericalAngularMomentum d0 = SphericalAngularMomentum::GetLLz(2, 2);
  EXPECT_EQ(CST::CoefficientC2S(d0, CartesianAngularMomentum(2)), -0.5000000000000001);
  EXPECT_EQ(CST::CoefficientC2S(2, 2, 0), -0.5);
  EXPECT_EQ(CST::CoefficientC2S(2, 0, 0), 0.866025403784439);
  EXPECT_EQ(CST::CoefficientC2S(2, 0, 3), -0.866025403784439);
  // Exponents summing to l + 1 give 0 whatever the component's own l says.
  CartesianAngularMomentum wrong(2, 2, 1);
  EXPECT_EQ(CST::CoefficientC2S(SphericalAngularMomentum(2), wrong), 0.0);
  // m = +2 against zz: parity passes, g < 0.
  EXPECT_EQ(CST::CoefficientC2S(SphericalAngularMomentum(2), CartesianAngularMomentum(2, 0, 0)), 0.0);
  // f table row values.
  EXPECT_EQ(CST::CoefficientC2S(3, 0, 0), 0.790569415042095);
  EXPECT_EQ(CST::CoefficientC2S(3, 0, 3), -1.060660171779821);
  EXPECT_EQ(CST::CoefficientC2S(3, 2, 0), -0.612372435695795);
  EXPECT_EQ(CST::CoefficientC2S(3, 2, 3), -0.273861278752583);
  EXPECT_EQ(CST::CoefficientC2S(3, 2, 5), 1.095445115010333);
  EXPECT_EQ(CST::CoefficientC2S(3, 3, 2), -0.670820393249937);
  EXPECT_EQ(CST::CoefficientC2S(3, 3, 9), 1.0);
  EXPECT_EQ(CST::CoefficientC2S(3, 5, 4), 1.0);
  EXPECT_EQ(CST::CoefficientC2S(3, 6, 6), -0.790569415042095);
  // l = 6 by index is the formula of m = 6 - sph.
  EXPECT_EQ(CST::CoefficientC2S(6, 1, 2),
            CST::CoefficientC2S(SphericalAngularMomentum::GetLLz(6, 1), CartesianAngularMomentum(6, 5, 0)));
  EXPECT_EQ(CST::CoefficientC2S(6, 11, 1),
            CST::CoefficientC2S(SphericalAngularMomentum::GetLLz(6, 11), CartesianAngularMomentum(6, 5, 1)));
}

TEST(CartesianSphericalTransformation, TablesAreFormulaTo15Decimals) {
  const int nonzero[6] = {0, 3, 8, 16, 28, 46};
  for (int l = 1; l <= 5; ++l) {
    int count = 0;
    for (int i = 0; i < NS(l); ++i)
      for (int p = 0; p < NC(l); ++p) {
        double t = CST::CoefficientC2S(l, i, p);
        double f = CST::CoefficientC2S(SphericalAngularMomentum::GetLLz(l, i), CartesianAngularMomentum::GetLLz(l, p));
        EXPECT_NEAR(t, f, 5e-16) << "l=" << l;
        if (t != 0.0) ++count;
        if (f == 0.0) {
          EXPECT_EQ(t, 0.0);
        }
      }
    EXPECT_EQ(count, nonzero[l]);
  }
}

std::vector<double> Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (auto& x : v) x = u(gen);
  return v;
}

void ExpectClose(std::vector<double> const& a, std::vector<double> const& b, double tol, const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << what << " at " << i;
}

TEST(CartesianSphericalTransformation, GeneratedOneIndexAgreesWithGeneric) {
  const int n = 3;
  for (int l = 0; l <= 5; ++l) {
    auto in = Random(NC(l) * n, 10 + l);
    std::vector<double> gen(NS(l) * n), ref(NS(l) * n);
    CST::TransformBraOneIndexFunctions[l](n, in.data(), gen.data());
    CST::TransformBraOneIndex_Generic(l, n, in.data(), ref.data());
    ExpectClose(gen, ref, 2e-15, "bra one-index");
    CST::TransformKetOneIndexFunctions[l](n, in.data(), gen.data());
    CST::TransformKetOneIndex_Generic(l, n, in.data(), ref.data());
    ExpectClose(gen, ref, 2e-15, "ket one-index");
  }
}

TEST(CartesianSphericalTransformation, GeneratedTwoIndexAgreesWithGenericAndTwin) {
  const int n = 2;
  for (int a = 0; a <= 5; ++a)
    for (int b = 0; b <= a; ++b) {
      const int p = a * (a + 1) / 2 + b, nc = NC(a) * NC(b), ns = NS(a) * NS(b);
      auto in = Random(nc * n, 100 + p);
      std::vector<double> gen(ns * n), ref(ns * n), ket(ns * n), ketIn(nc * n);
      CST::TransformBraTwoIndexFunctions[p](n, in.data(), gen.data());
      CST::TransformBraTwoIndex_Generic(a, b, n, in.data(), ref.data());
      ExpectClose(gen, ref, 1e-14, "bra two-index");
      // The ket twin on the same values laid out row by row.
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < nc; ++c) ketIn[r * nc + c] = in[c * n + r];
      CST::TransformKetTwoIndexFunctions[p](n, ketIn.data(), ket.data());
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < ns; ++c) ASSERT_DOUBLE_EQ(ket[r * ns + c], gen[c * n + r]) << a << b;
      CST::TransformKetTwoIndex_Generic(a, b, n, ketIn.data(), ref.data());
      ExpectClose(ket, ref, 1e-14, "ket two-index");
      if (b == 0) {
        std::vector<double> one(ns * n);
        CST::TransformBraOneIndexFunctions[a](n, in.data(), one.data());
        for (int i = 0; i < ns * n; ++i) ASSERT_EQ(one[i], gen[i]);
      }
    }
}

TEST(CartesianSphericalTransformation, NonPositiveCountWritesNothing) {
  std::vector<double> in(441, 1.0), out(441, -7.0);
  for (int n : {0, -1, -5}) {
    for (int l = 0; l <= 6; ++l) {
      CST::TransformBraOneIndex(l, n, in.data(), out.data());
      CST::TransformKetOneIndex(l, n, in.data(), out.data());
    }
    for (int a = 0; a <= 6; ++a)
      for (int b = 0; b <= a; ++b) {
        CST::TransformBraTwoIndex(a, b, n, in.data(), out.data());
        CST::TransformKetTwoIndex(a, b, n, in.data(), out.data());
      }
    CST::TransformFourIndex(1, 1, 1, 0, n, in.data(), out.data(), out.data());
  }
  for (double v : out) EXPECT_EQ(v, -7.0);
}

TEST(CartesianSphericalTransformation, StatedKernelCases) {
  // p bra, n = 2: rows x, z, y.
  double p[6] = {1, 2, 3, 4, 5, 6}, po[6];
  CST::TransformOneIndex_1_X(2, p, po);
  const double pe[6] = {1, 2, 5, 6, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(po[i], pe[i]);
  // d with xx = yy = zz = 1.
  double d[6] = {1, 0, 0, 1, 0, 1}, dout[5];
  CST::TransformOneIndex_2_X(1, d, dout);
  EXPECT_EQ(dout[0], 0.0);
  EXPECT_EQ(dout[1], 0.0);
  EXPECT_NE(dout[2], 0.0);
  EXPECT_LT(std::fabs(dout[2]), 5e-16);
  EXPECT_EQ(dout[3], 0.0);
  EXPECT_EQ(dout[4], 0.0);
  // (1,1) bra, rows 0..8.
  double pp[9], ppo[9];
  for (int i = 0; i < 9; ++i) pp[i] = i;
  CST::TransformTwoIndex_1_1_X(1, pp, ppo);
  const double ppe[9] = {0, 2, 1, 6, 8, 7, 3, 5, 4};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ppo[i], ppe[i]);
  // (2,1) with only xx.x.
  double dp[18] = {1}, dpo[15];
  CST::TransformTwoIndex_2_1_X(1, dp, dpo);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(dpo[i], i == 0 ? 0.866025403784439 : i == 6 ? -0.5000000000000002 : 0.0);
  // (5,5) with only zzzzz.zzzzz: row 60 (m = 0 on both) is exactly 1.
  std::vector<double> hh(441, 0.0), hho(121);
  hh[440] = 1.0;
  CST::TransformTwoIndex_5_5_X(1, hh.data(), hho.data());
  EXPECT_EQ(hho[60], 1.0);
}

TEST(CartesianSphericalTransformation, GenericBeyondH) {
  // l = 6 bra one-index, n = 3: each output row is the coefficient combination of the 28 rows.
  auto in = Random(28 * 3, 7);
  std::vector<double> out(13 * 3);
  CST::TransformBraOneIndex(6, 3, in.data(), out.data());
  for (int i = 0; i < 13; ++i)
    for (int k = 0; k < 3; ++k) {
      long double s = 0;
      for (int q = 0; q < 28; ++q) s += static_cast<long double>(Reference(6, 6 - i, CartesianAngularMomentum::GetLLz(6, q).lx,
                                                                             CartesianAngularMomentum::GetLLz(6, q).ly,
                                                                             CartesianAngularMomentum::GetLLz(6, q).lz)) *
                                       in[q * 3 + k];
      EXPECT_NEAR(out[i * 3 + k], static_cast<double>(s), 1e-14);
    }
  // Ket, n = 2: row r is the transform of input row r.
  std::vector<double> ket(13 * 2), row(13);
  CST::TransformKetOneIndex(6, 2, in.data(), ket.data());
  CST::TransformKetOneIndex(6, 1, in.data() + 28, row.data());
  for (int i = 0; i < 13; ++i) EXPECT_EQ(ket[13 + i], row[i]);
  // (6,2) and (2,6) both generic, each in its own order.
  auto pin = Random(28 * 6, 8);
  std::vector<double> a(13 * 5), b(13 * 5);
  CST::TransformBraTwoIndex(6, 2, 1, pin.data(), a.data());
  std::vector<double> swapped(28 * 6);
  for (int p = 0; p < 28; ++p)
    for (int q = 0; q < 6; ++q) swapped[q * 28 + p] = pin[p * 6 + q];
  CST::TransformBraTwoIndex(2, 6, 1, swapped.data(), b.data());
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(a[i * 5 + j], b[j * 13 + i], 1e-14);
  // l = 5 goes to the generated kernel, l = 6 to the generic routine.
  auto h = Random(21 * 2, 9);
  std::vector<double> viaEntry(22), direct(22);
  CST::TransformBraOneIndex(5, 2, h.data(), viaEntry.data());
  CST::TransformOneIndex_5_X(2, h.data(), direct.data());
  for (int i = 0; i < 22; ++i) EXPECT_EQ(viaEntry[i], direct[i]);
}

TEST(CartesianSphericalTransformation, FourIndexIsBraPairsThenKetPair) {
  // (1,1,1,0) with two blocks: bra (p,p) transforms over 3 trailing values, then a ket p
  // transform of 18 rows.
  auto in = Random(2 * 27, 11);
  std::vector<double> work(2 * 27), out(2 * 27), w2(2 * 27), o2(2 * 27);
  CST::TransformFourIndex(1, 1, 1, 0, 2, in.data(), work.data(), out.data());
  CST::TransformTwoIndex_1_1_X(3, in.data(), w2.data());
  CST::TransformTwoIndex_1_1_X(3, in.data() + 27, w2.data() + 27);
  CST::TransformOneIndex_X_1(18, w2.data(), o2.data());
  for (int i = 0; i < 54; ++i) EXPECT_EQ(out[i], o2[i]);
  // All four indexes against the generic routines, including a generic ket (6,0).
  const int cases[][4] = {{2, 1, 1, 1}, {3, 2, 2, 0}, {5, 5, 1, 0}, {2, 2, 6, 0}, {4, 3, 3, 3}};
  for (auto const& c : cases) {
    const int count = 2, ncAB = NC(c[0]) * NC(c[1]), ncCD = NC(c[2]) * NC(c[3]);
    const int nsAB = NS(c[0]) * NS(c[1]), nsCD = NS(c[2]) * NS(c[3]);
    auto x = Random(count * ncAB * ncCD, 20 + c[0] + c[2]);
    std::vector<double> wk(count * nsAB * ncCD), res(count * nsAB * nsCD), rw(wk.size()), rr(res.size());
    CST::TransformFourIndex(c[0], c[1], c[2], c[3], count, x.data(), wk.data(), res.data());
    for (int s = 0; s < count; ++s)
      CST::TransformBraTwoIndex_Generic(c[0], c[1], ncCD, x.data() + s * ncAB * ncCD, rw.data() + s * nsAB * ncCD);
    CST::TransformKetTwoIndex_Generic(c[2], c[3], nsAB * count, rw.data(), rr.data());
    ExpectClose(res, rr, 1e-13, "four-index");
  }
}

}  // namespace
}  // namespace vexalo
