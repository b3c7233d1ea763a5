// The Boys values F_0(x) ... F_m(x) of the moment method: below x = m + 1.5 the series of the
// top order and the downward recursion (both stable there), above it the error function and
// the upward recursion. Two working types; the series stops at the first term at or below the
// working type's tolerance, which is still added.
#include <cmath>

#include "basis/RysPolynomial.h"

namespace vexalo {

namespace {

template <typename T>
void BoysValues(T* F, T x, int m, T eps) {
  if (x < m + T(1.5)) {
    T c = m + T(0.5);
    const T d = std::exp(-x) / 2;
    if (x < eps) {
      F[m] = T(0.5) / c;
    } else {
      T term = 1, sum = 1;
      for (int k = 1;; ++k) {
        term *= x / (c + k);
        sum += term;
        if (!(term > eps)) break;
      }
      F[m] = d * sum / c;
    }
    for (int k = m; k >= 1; --k) {
      c -= 1;
      F[k - 1] = (x * F[k] + d) / c;
    }
    return;
  }
  const T root = std::sqrt(x);
  F[0] = T(0.8862269254527579) * std::erf(root) / root;
  if (m < 1) return;
  const T e = std::exp(-x), h = T(0.5) / x;
  for (int k = 0; k < m; ++k) F[k + 1] = ((2 * k + 1) * F[k] - e) * h;
}

}  // namespace

void RysPolynomial::IncompletGamma(double* F, double x, int m) { BoysValues<double>(F, x, m, 1e-16); }

void RysPolynomial::IncompletGamma(long double* F, long double x, int m) {
  BoysValues<long double>(F, x, m, 1e-21L);
}

}  // namespace vexalo
