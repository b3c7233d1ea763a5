// Transformation coefficients: the closed formula and the indexed lookup over the built-in
// 15-decimal tables (generated into CartesianSphericalTransformation_012345_Tables).
#include "basis/CartesianSphericalTransformation.h"

#include <cmath>

#include "system/Utility.h"

namespace vexalo {

// Gives the weight of a Cartesian component in a real spherical one, from quantum numbers or from
// two indexes. The first form multiplies a prefactor A, an alternating binomial sum B and a
// normalisation ratio S; for l = 2, m = 0 and xx these are 0.5, -1 and 1, hence -0.5. The index
// form reads row-major tables up to l = 5 and calls the first form beyond.
double CartesianSphericalTransformation::CoefficientC2S(SphericalAngularMomentum const& s,
                                                        CartesianAngularMomentum const& c) {
  const int l = s.l, m = s.m;
  const int lx = c.lx, ly = c.ly, lz = c.lz;
  if (lx + ly + lz != l) return 0.0;
  const int a = m < 0 ? -m : m;
  const int g = l - lz - a;
  // For m >= 0, lx must have the parity of m; for m < 0, the opposite parity. Otherwise the weight
  // is zero.
  const int h = m >= 0 ? lx - m : lx + m - 1;
  if (g % 2 != 0 || h % 2 != 0) return 0.0;
  const int t = g / 2, k = h / 2;
  double N = sqrtfactorial(l + a) * sqrtfactorial(l - a);
  if (m != 0) N *= 1.4142135623730951;
  N /= factorial(l) * std::ldexp(1.0, a);
  const double A =
      (static_cast<double>(binomial(l, t)) * static_cast<double>(binomial(l - t, a + t))) *
      (std::ldexp(1.0, -2 * t) * N);
  // The binomial products are exact integers; with g < 0 the sum is empty and B = 0.
  double B = 0.0;
  for (int i = 0; i <= t; ++i) {
    // k can be negative (lx = 0, m = 2 gives -1); comparing the remainder with 0 still detects odd
    // values.
    const int sign = ((k + ly - i) % 2 != 0) ? -1 : 1;
    B += sign * (binomial(t, i) * binomial(a, ly - 2 * i));
  }
  const double S = std::sqrt(doublefactorial(2 * lx - 1) * doublefactorial(2 * ly - 1) *
                             doublefactorial(2 * lz - 1) / doublefactorial(2 * l - 1));
  return (S * B) * A;
}

double CartesianSphericalTransformation::CoefficientC2S(int l, int sph, int cart) {
  switch (l) {
    case 0: return 1.0;
    case 1: return CoefficientC2S_1[sph * 3 + cart];
    case 2: return CoefficientC2S_2[sph * 6 + cart];
    case 3: return CoefficientC2S_3[sph * 10 + cart];
    case 4: return CoefficientC2S_4[sph * 15 + cart];
    case 5: return CoefficientC2S_5[sph * 21 + cart];
    default:
      return CoefficientC2S(SphericalAngularMomentum::GetLLz(l, sph),
                            CartesianAngularMomentum::GetLLz(l, cart));
  }
}

}  // namespace vexalo
