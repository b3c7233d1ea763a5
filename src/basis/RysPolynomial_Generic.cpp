// Rys quadrature from the moments: the rule of the measure exp(-x t^2) dt on [0, 1] in s = t^2
// is the Gauss rule of the moments m_k = F_k(x) (the Boys function). The orthonormal
// polynomials p_0 .. p_n of these moments follow by Gram-Schmidt on the monomials; the roots of
// p_j interlace those of p_(j-1), so each root of p_j is searched (safeguarded Newton steps,
// until a step falls far below double rounding) inside the bracket the lower degree gives,
// degree by degree up to n; the weights are the Christoffel numbers 1 / sum_(j<n) p_j(s_i)^2.
//
// The map from power moments on [0, 1] to the rule is as ill-conditioned as a Hilbert matrix
// (about 1e12 for 9 roots, 1e15 for 11): carried out in double or long double it leaves only
// 5 to 6 correct digits. Both instances therefore do the whole construction in quadruple
// precision (__float128, 34 digits) and round the rule to double at the end; the template
// parameter keeps the two entry points of the callers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "basis/RysPolynomial.h"
#include "system/RunStatus.h"
#include "system/SourceLocation.h"

namespace vexalo {

namespace {

typedef __float128 Wide;

Wide Abs(Wide a) { return a < 0 ? -a : a; }

Wide Sqrt(Wide a) {
  if (!(a > 0)) return 0;
  Wide r = std::sqrt(static_cast<long double>(a));
  for (int i = 0; i < 3; ++i) r = (r + a / r) / 2;
  return r;
}

// F_0(x) .. F_top(x): the series of positive terms for the top order and the stable downward
// recursion below x = 40 + top, the error function and the upward recursion (stable there)
// above. exp(-x) is a common factor of the series branch and a correction below 1e-17 of the
// other, so its extended-precision value serves.
void BoysMoments(double x, int top, Wide* f) {
  const Wide xw = x;
  const Wide e = std::exp(-static_cast<long double>(x));
  if (x < 40 + top) {
    Wide term = Wide(1) / (2 * top + 1), sum = term;
    for (int j = 1; j < 4000; ++j) {
      term *= 2 * xw / (2 * top + 2 * j + 1);
      sum += term;
      if (term <= Wide(1e-36) * sum) break;
    }
    f[top] = e * sum;
    for (int k = top - 1; k >= 0; --k) f[k] = (2 * xw * f[k + 1] + e) / (2 * k + 1);
  } else {
    const long double s = std::sqrt(static_cast<long double>(x));
    f[0] = Wide(0.886226925452758013649083741671L) / Sqrt(xw) * Wide(std::erf(s));
    for (int k = 0; k < top; ++k) f[k + 1] = ((2 * k + 1) * f[k] - e) / (2 * xw);
  }
}

Wide Horner(Wide const* c, int degree, Wide s) {
  Wide v = c[degree];
  for (int k = degree - 1; k >= 0; --k) v = v * s + c[k];
  return v;
}

void HornerWithDerivative(Wide const* c, int degree, Wide s, Wide* value, Wide* derivative) {
  Wide v = c[degree], d = 0;
  for (int k = degree - 1; k >= 0; --k) {
    d = d * s + v;
    v = v * s + c[k];
  }
  *value = v;
  *derivative = d;
}

}  // namespace

template <typename T>
void RysPolynomial::CalcRootsWeights_Generic(int n, double x, double* roots, double* weights) {
  if (n > MaxN)
    RunStatus::ErrorTerminate(
        "Cannot calculate the roots and weights of Rys polynomial of degree %d. The maximal "
        "degree is %d. (in %s at line %d, %s)",
        n, MaxN, VEXALO_WHERE);
  if (n < 1) return;
  Wide m[2 * MaxN];
  BoysMoments(x > 0.0 ? x : 0.0, 2 * n - 1, m);

  // c[j][k]: coefficient of s^k in p_j; p_0 .. p_(n-1) orthonormal, p_n orthogonal to them
  // (its norm needs m_2n, and its roots do not depend on it).
  Wide c[MaxN + 1][MaxN + 1] = {};
  c[0][0] = 1 / Sqrt(m[0]);
  for (int j = 1; j <= n; ++j) {
    Wide proj[MaxN + 1];
    Wide fac = j < n ? m[2 * j] : Wide(0);
    for (int i = 0; i < j; ++i) {
      Wide p = 0;
      for (int k = 0; k <= i; ++k) p += c[i][k] * m[k + j];
      proj[i] = p;
      fac -= p * p;
    }
    c[j][j] = 1;
    for (int i = 0; i < j; ++i)
      for (int k = 0; k <= i; ++k) c[j][k] -= proj[i] * c[i][k];
    if (j == n) break;
    if (!(fac > 0))
      RunStatus::ErrorTerminate(
          "Unacceptable fac = %.8f in the calculation of the roots and weights of Rys polynomial "
          "of degree %d. (in %s at line %d, %s)",
          static_cast<double>(fac), n, VEXALO_WHERE);
    const Wide inv = 1 / Sqrt(fac);
    for (int k = 0; k <= j; ++k) c[j][k] *= inv;
  }

  // Roots degree by degree inside the brackets of the previous degree's roots.
  Wide r[MaxN], lower[MaxN];
  const Wide eps = Wide(1e-24);  // far below double rounding, above the noise of p_j
  for (int j = 1; j <= n; ++j) {
    for (int i = 0; i < j; ++i) {
      Wide lo = i == 0 ? Wide(0) : lower[i - 1];
      Wide hi = i == j - 1 ? Wide(1) : lower[i];
      Wide flo = Horner(c[j], j, lo), fhi = Horner(c[j], j, hi);
      if (flo == 0) {
        r[i] = lo;
        continue;
      }
      if (fhi == 0) {
        r[i] = hi;
        continue;
      }
      if ((flo < 0) == (fhi < 0))
        RunStatus::ErrorTerminate(
            "Fail to calculate the %dth root of Rys polynomial of degree %d. (in %s at line %d, "
            "%s)",
            i + 1, j, VEXALO_WHERE);
      // Newton steps kept inside the bracket; a bisection (geometric while the bracket spans
      // more than a factor of four) where a step would leave it or shrink it too slowly.
      auto split = [](Wide l, Wide h) { return l > 0 && h > 4 * l ? Sqrt(l * h) : (l + h) / 2; };
      Wide root = split(lo, hi), dx = hi - lo, dxOld = dx;
      Wide f = 0, df = 0;
      HornerWithDerivative(c[j], j, root, &f, &df);
      for (int step = 1;; ++step) {
        if (step == 50)
          RunStatus::ErrorTerminate(
              "Fail to calculate the roots and weights of Rys polynomial of degree %d in %d "
              "iterations. (in %s at line %d, %s)",
              n, 50, VEXALO_WHERE);
        if (((root - hi) * df - f) * ((root - lo) * df - f) > 0 || Abs(2 * f) > Abs(dxOld * df)) {
          dxOld = dx;
          dx = (hi - lo) / 2;
          root = split(lo, hi);
        } else {
          dxOld = dx;
          dx = f / df;
          root -= dx;
        }
        if (Abs(dx) <= eps * root) break;
        HornerWithDerivative(c[j], j, root, &f, &df);
        if (f == 0) break;
        if ((f < 0) == (flo < 0))
          lo = root;
        else
          hi = root;
      }
      r[i] = root;
    }
    for (int i = 0; i < j; ++i) lower[i] = r[i];
  }

  for (int i = 0; i < n; ++i) {
    Wide sum = 0;
    for (int j = 0; j < n; ++j) {
      const Wide p = Horner(c[j], j, r[i]);
      sum += p * p;
    }
    roots[i] = static_cast<double>(r[i]);
    weights[i] = static_cast<double>(1 / sum);
  }
}

template void RysPolynomial::CalcRootsWeights_Generic<double>(int, double, double*, double*);
template void RysPolynomial::CalcRootsWeights_Generic<long double>(int, double, double*, double*);

}  // namespace vexalo
