// The Boys function: extended-precision generation of the tables, Taylor interpolation, and the
// large-argument recursion.
#include "basis/BoysFunction.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vexalo {

namespace {

constexpr double GridStep = 0.05;
constexpr double InverseGridStep = 20.0;
constexpr int NumTaylorTerms = 8;
// Orders stored per grid point: the served orders plus the Taylor terms above them.
constexpr int NumStoredOrders = BoysFunction::MaxTabulatedOrder + NumTaylorTerms;
constexpr int NumGridPoints = 801;  // T = 0, 0.05, ..., 40.0

// F_m(T) for m = 0..top, by the positive series for the top order and the (stable) downward
// recursion F_k = (2T F_(k+1) + exp(-T)) / (2k+1), all in long double.
void SeriesDownward(long double T, int top, long double* f) {
  const long double expT = std::exp(-T);
  long double term = 1.0L / (2 * top + 1);
  long double sum = term;
  for (int k = 1; k < 100000; ++k) {
    term *= 2.0L * T / (2 * top + 2 * k + 1);
    sum += term;
    if (term < sum * 1e-22L) break;
  }
  f[top] = expT * sum;
  for (int k = top - 1; k >= 0; --k) f[k] = (2.0L * T * f[k + 1] + expT) / (2 * k + 1);
}

// F_k(T) for k = 0..top by the upward recursion from F_0 = sqrt(pi/T) erf(sqrt(T)) / 2; used
// where T is large enough that the recursion does not amplify rounding errors.
template <typename Real>
void UpwardFromErf(Real T, int top, Real* f) {
  const Real sqrtT = std::sqrt(T);
  const Real expT = std::exp(-T);
  const Real halfSqrtPi = static_cast<Real>(0.886226925452758013649083741671L);
  f[0] = halfSqrtPi / sqrtT * std::erf(sqrtT);
  const Real oneOver2T = Real(0.5) / T;
  for (int k = 0; k < top; ++k) f[k + 1] = ((2 * k + 1) * f[k] - expT) * oneOver2T;
}

struct BoysTables {
  // values[g * NumStoredOrders + m] = F_m(g * GridStep), orders of one grid point adjacent.
  std::vector<double> values;
  BoysTables() : values(static_cast<size_t>(NumGridPoints) * NumStoredOrders) {
    std::vector<long double> f(NumStoredOrders);
    for (int g = 0; g < NumGridPoints; ++g) {
      SeriesDownward(static_cast<long double>(g) * 0.05L, NumStoredOrders - 1, f.data());
      for (int m = 0; m < NumStoredOrders; ++m)
        values[static_cast<size_t>(g) * NumStoredOrders + m] = static_cast<double>(f[m]);
    }
  }
};

// Built by the first call that needs them, so that jobs without Gaussian integrals (NDDO, xTB,
// force fields) do not pay for them at start-up.
const BoysTables& Tables() {
  static const BoysTables tables;
  return tables;
}

// The Taylor expansion about the nearest grid point, T <= TableLimit, m <= MaxTabulatedOrder.
inline double FromTable(const double* values, double T, int m) {
  const int g = static_cast<int>(T * InverseGridStep + 0.5);
  const double d = g * GridStep - T;  // F_m(T) = sum_j F_(m+j)(T_g) d^j / j!
  const double* f = values + static_cast<size_t>(g) * NumStoredOrders + m;
  double sum = f[7] * (d * (1.0 / 7.0));
  sum = (f[6] + sum) * (d * (1.0 / 6.0));
  sum = (f[5] + sum) * (d * (1.0 / 5.0));
  sum = (f[4] + sum) * (d * (1.0 / 4.0));
  sum = (f[3] + sum) * (d * (1.0 / 3.0));
  sum = (f[2] + sum) * (d * 0.5);
  sum = (f[1] + sum) * d;
  return f[0] + sum;
}

// F_m(T) for T > TableLimit by the upward recursion. There erfc(sqrt(T)) < 1e-18, so
// erf(sqrt(T)) is 1 in double precision and F_0 = sqrt(pi/T) / 2.
inline double AboveTable(double T, int m, double expT) {
  double f = static_cast<double>(0.886226925452758013649083741671L) / std::sqrt(T);
  if (m == 0) return f;
  const double oneOver2T = 0.5 / T;
  for (int k = 0; k < m; ++k) f = ((2 * k + 1) * f - expT) * oneOver2T;
  return f;
}

inline double AboveTable(double T, int m) { return AboveTable(T, m, m == 0 ? 0.0 : std::exp(-T)); }

}  // namespace

double BoysFunction::Calc(double T, int m) {
  if (m > MaxTabulatedOrder) return AccurateCalc(T, m);
  if (T <= TableLimit) return FromTable(Tables().values.data(), T, m);
  return AboveTable(T, m);
}

void BoysFunction::CalcRun(int count, double const* T, int strideT, int m, double* out,
                           int strideOut) {
  if (m > MaxTabulatedOrder) {
    for (int t = 0; t < count; ++t)
      out[static_cast<size_t>(t) * strideOut] = AccurateCalc(T[static_cast<size_t>(t) * strideT], m);
    return;
  }
  const double* values = Tables().values.data();
  for (int t = 0; t < count; ++t) {
    const double x = T[static_cast<size_t>(t) * strideT];
    out[static_cast<size_t>(t) * strideOut] = x <= TableLimit ? FromTable(values, x, m) : AboveTable(x, m);
  }
}

void BoysFunction::CalcRun(int count, double const* T, double const* expT, int m, double* out) {
  if (m > MaxTabulatedOrder) {
    for (int t = 0; t < count; ++t) out[t] = AccurateCalc(T[t], m);
    return;
  }
  const double* values = Tables().values.data();
  for (int t = 0; t < count; ++t) {
    const double x = T[t];
    out[t] = x <= TableLimit ? FromTable(values, x, m) : AboveTable(x, m, expT[t]);
  }
}

void BoysFunction::NegativeExpRun(int count, double const* __restrict T,
                                  double* __restrict expT) {
  // exp(-x) = 2^-k exp(-r), k = round(x / ln 2), r = x - k ln 2 in two parts (the high part of
  // ln 2 has trailing zeros, so k Ln2Hi is exact), and exp(-r) by its Taylor series to r^13
  // (remainder below 5e-18 relative). Adding 1.5 * 2^52 rounds x / ln 2 to the nearest integer
  // and leaves it in the low bits of the sum. Arguments are capped at 746, where the result is
  // zero; 2^-k is applied in two halves so that results below the normal range round once.
  constexpr double Log2e = 1.4426950408889634074;
  constexpr double Ln2Hi = 6.93147180369123816490e-01;
  constexpr double Ln2Lo = 1.90821492927058770002e-10;
  constexpr double Shifter = 6755399441055744.0;  // 1.5 * 2^52
#pragma omp simd
  for (int t = 0; t < count; ++t) {
    const double x = T[t] < 746.0 ? T[t] : 746.0;
    const double shifted = std::fma(x, Log2e, Shifter);
    const double k = shifted - Shifter;
    double r = std::fma(-k, Ln2Hi, x);
    r = std::fma(-k, Ln2Lo, r);
    const double s = -r;
    // The terms from s^3 on by Estrin's scheme (a short chain of dependent operations), the
    // three leading ones by Horner's, which keeps the rounding of the sum within an ulp.
    const double s2 = s * s, s4 = s2 * s2;
    const double p34 = std::fma(s, 1.0 / 24, 1.0 / 6);
    const double p56 = std::fma(s, 1.0 / 720, 1.0 / 120);
    const double p78 = std::fma(s, 1.0 / 40320, 1.0 / 5040);
    const double p910 = std::fma(s, 1.0 / 3628800, 1.0 / 362880);
    const double p1112 = std::fma(s, 1.0 / 479001600, 1.0 / 39916800);
    const double q0 = std::fma(s2, p56, p34), q1 = std::fma(s2, p910, p78);
    const double q2 = std::fma(s2, 1.0 / 6227020800.0, p1112);
    const double tail = std::fma(s4, std::fma(s4, q2, q1), q0);
    const double p = std::fma(std::fma(std::fma(tail, s, 0.5), s, 1.0), s, 1.0);
    const std::int64_t n = __builtin_bit_cast(std::int64_t, shifted) & 0xFFFFF;  // k <= 1077
    const std::int64_t half = n >> 1;
    const double scale1 = __builtin_bit_cast(double, (1023 - half) << 52);
    const double scale2 = __builtin_bit_cast(double, (1023 - (n - half)) << 52);
    expT[t] = p * scale1 * scale2;
  }
}

double BoysFunction::AccurateCalc(double T, int m) {
  std::vector<long double> f(m + 1);
  // Upward recursion only where it damps errors (T above the order) and the series would be
  // long; elsewhere the series, whose terms are all positive.
  if (T > 50.0 && T > 2.0 * m + 10.0) {
    UpwardFromErf<long double>(static_cast<long double>(T), m, f.data());
  } else {
    SeriesDownward(static_cast<long double>(T), m, f.data());
  }
  return static_cast<double>(f[m]);
}

}  // namespace vexalo
