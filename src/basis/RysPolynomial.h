// Rys quadrature: the n-point rule (n = 1 ... 13) of the measure exp(-x t^2) dt on [0, 1] in
// the variable s = t^2, from piecewise Chebyshev tables below a per-n limit and the large-x
// (half-range Gauss-Hermite) form above it.
#pragma once

#include <cmath>

namespace vexalo {

class RysPolynomial {
 public:
  static constexpr int MaxN = 13;
  static constexpr int MaxN2 = 15;
  // Chebyshev degree of the tables (TableDegree + 1 coefficients per quantity and interval).
  static constexpr int TableDegree = 13;

  RysPolynomial() {}
  ~RysPolynomial() {}

  // n roots s_i = t_i^2 (ascending, inside (0, 1)) and n weights into the arrays; n = 0 writes
  // nothing, n > 13 ends the run.
  static void CalcRootsWeights(int n, double x, double* roots, double* weights);
  static void CalcRootsWeights_123(int n, double x, double* roots, double* weights);
  static void CalcRootsWeights_4(double x, double* roots, double* weights);
  static void CalcRootsWeights_5(double x, double* roots, double* weights);

  // The n-point rule (n = 2 ... 13) built at run time from the Boys-function moments F_k(x),
  // k < 2n, by Gram-Schmidt orthonormalisation of the monomials in s, the results stored as
  // doubles. T (double or long double) names the entry point; the construction itself runs in
  // quadruple precision, which its conditioning needs. A failed step ends the run.
  template <typename T>
  static void CalcRootsWeights_Generic(int n, double x, double* roots, double* weights);

  // The Boys values F_0(x) ... F_m(x) (x >= 0) into F[0 ... m], in double or long double.
  static void IncompletGamma(double* F, double x, int m);
  static void IncompletGamma(long double* F, long double x, int m);

  // The rule for a number of roots fixed at compile time; what the kernels call.
  template <int N>
  static inline void Calc(double x, double* roots, double* weights);

  // Tables, written at build time: interval width, number of intervals per n, the limit above
  // which the large-x form holds to rounding, the large-x constants (roots r_i with s_i = r_i/x,
  // weights W_i with w_i = W_i sqrt(pi/(4x))), and per n the coefficients laid out
  // [interval][Chebyshev order][root 0 .. n-1, weight 0 .. n-1].
  static const double TableStep;
  static const int TableIntervals[MaxN + 1];
  static const double TableLimit[MaxN + 1];
  static const double AsymptoticRoot[MaxN + 1][MaxN];
  static const double AsymptoticWeight[MaxN + 1][MaxN];
  static const double* const TableCoefficients[MaxN + 1];
};

template <int N>
inline void RysPolynomial::Calc(double x, double* roots, double* weights) {
  static_assert(N >= 1 && N <= MaxN, "Rys rules exist for 1 to 13 points");
  if (!(x > 0.0)) x = 0.0;
  if (x >= TableLimit[N]) {
    const double inv = 1.0 / x;
    const double scale = std::sqrt(0.78539816339744830962 * inv);
    for (int i = 0; i < N; ++i) {
      roots[i] = AsymptoticRoot[N][i] * inv;
      weights[i] = AsymptoticWeight[N][i] * scale;
    }
    return;
  }
  // Intervals of width 2: [2k, 2k + 2] maps onto y in [-1, 1].
  const int k = static_cast<int>(x * 0.5);
  const double y = x - (2 * k + 1);
  const double y2 = 2.0 * y;
  const double* c = TableCoefficients[N] + static_cast<long>(k) * (TableDegree + 1) * 2 * N;
  double b1[2 * N], b2[2 * N];
  for (int f = 0; f < 2 * N; ++f) {
    b1[f] = c[TableDegree * 2 * N + f];
    b2[f] = 0.0;
  }
  for (int d = TableDegree - 1; d >= 1; --d) {
    const double* cd = c + d * 2 * N;
    for (int f = 0; f < 2 * N; ++f) {
      double b0 = std::fma(y2, b1[f], cd[f] - b2[f]);
      b2[f] = b1[f];
      b1[f] = b0;
    }
  }
  for (int f = 0; f < N; ++f) roots[f] = std::fma(y, b1[f], c[f] - b2[f]);
  for (int f = 0; f < N; ++f) weights[f] = std::fma(y, b1[N + f], c[N + f] - b2[N + f]);
}

}  // namespace vexalo
