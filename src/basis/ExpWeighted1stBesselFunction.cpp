// Exponentially weighted modified spherical Bessel function: tables of values and derivatives
// with Taylor steps, the series and the asymptotic sum.
#include "basis/ExpWeighted1stBesselFunction.h"

#include <cmath>
#include <vector>

#include "system/Utility.h"

namespace vexalo {

namespace {

constexpr int NumTableEntries = 2104;  // E_n(j/100), j = 0..2102, and a closing 0
// Largest argument at which the series for the untabulated orders stays finite in double.
constexpr double SeriesLimit = 700.0;

// The series in long double, for the tables.
long double SeriesLong(long double x, int n) {
  long double df = 1.0L;
  for (int i = 3; i <= 2 * n + 1; i += 2) df *= i;
  long double term = 1.0L / df, sum = term;
  const long double h = x * x / 2.0L;
  for (int k = 1; k < 10000; ++k) {
    term *= h / (k * (2.0L * n + 2 * k + 1));
    sum += term;
    if (term < sum * 1e-22L) break;
  }
  return std::exp(-x) * std::pow(x, static_cast<long double>(n)) * sum;
}

constexpr int NumTaylorTerms = 6;
constexpr int NumOrders = ExpWeighted1stBesselFunction::MaxTabulatedOrder + 1;

// values[((n * NumTableEntries) + j) * NumTaylorTerms + k] = (d/dx)^k E_n(j/100) / k!, from
// E_n' = (n E_(n-1) + (n+1) E_(n+1)) / (2n+1) - E_n applied to the extended-precision values.
struct BesselTables {
  std::vector<double> values;
  BesselTables() : values(static_cast<size_t>(NumOrders) * NumTableEntries * NumTaylorTerms, 0.0) {
    const int top = NumOrders + NumTaylorTerms;
    std::vector<long double> e(top), next(top);
    for (int j = 0; j < NumTableEntries - 1; ++j) {
      for (int n = 0; n < top; ++n) e[n] = SeriesLong(j / 100.0L, n);
      long double kFactorial = 1.0L;
      for (int k = 0; k < NumTaylorTerms; ++k) {
        if (k > 0) kFactorial *= k;
        for (int n = 0; n < NumOrders; ++n)
          values[(static_cast<size_t>(n) * NumTableEntries + j) * NumTaylorTerms + k] =
              static_cast<double>(e[n] / kFactorial);
        for (int n = 0; n + 1 < top - k; ++n)
          next[n] = (n * (n > 0 ? e[n - 1] : 0.0L) + (n + 1) * e[n + 1]) / (2 * n + 1) - e[n];
        e.swap(next);
      }
    }
  }
};

// Built at the first use (thread safe), so runs without pseudopotentials never pay for it.
const BesselTables& Tables() {
  static const BesselTables tables;
  return tables;
}

// (1/(2x)) sum_k (n+k)! / (k! (n-k)! (-2x)^k): exp(-x) i_n(x) without its exp(-2x) part.
double Asymptotic(double x, int n) {
  double sum = 0.0;
  for (int k = 0; k <= n; ++k)
    sum += factorial(n + k) / (factorial(k) * factorial(n - k) * std::pow(-2.0 * x, k));
  return sum / (2.0 * x);
}

}  // namespace

double ExpWeighted1stBesselFunction::AccurateCalc(double x, int n) {
  double term = 1.0 / doublefactorial(2 * n + 1), sum = term;
  const double h = x * x / 2.0;
  // Relative stop: a fixed absolute bound would cut the series short for high orders, whose
  // terms are all tiny.
  for (int k = 1; std::abs(term) > 1e-20 * std::abs(sum) && k < 100000; ++k) {
    term *= h / (k * (2.0 * n + 2 * k + 1));
    sum += term;
  }
  return std::exp(-x) * std::pow(x, n) * sum;
}

double ExpWeighted1stBesselFunction::Calc(double x, int n) {
  // Beyond 20 the finite sum is exact up to exp(-2x). For orders above the tables its
  // alternating terms cancel badly until x is large against n^2 (n = 20 loses eight digits at
  // x = 20), so those orders keep the all-positive series up to where exp(x) would overflow it.
  if (x > 20.0 && (n <= MaxTabulatedOrder || x > SeriesLimit)) return Asymptotic(x, n);
  if (n > MaxTabulatedOrder || x < 0.01) return AccurateCalc(x, n);
  // Taylor expansion about the nearest grid point (|d| <= 0.005).
  const int t = static_cast<int>(100.0 * x + 0.5);
  const double d = x - 0.01 * t;
  const double* c =
      Tables().values.data() + (static_cast<size_t>(n) * NumTableEntries + t) * NumTaylorTerms;
  double sum = c[5];
  for (int k = 4; k >= 0; --k) sum = sum * d + c[k];
  return sum;
}

}  // namespace vexalo
