// The Boys function against an independent evaluation in quadruple precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "basis/BoysFunction.h"

namespace vexalo {
namespace {

using Quad = __float128;

Quad QuadExp(Quad x) {
  // exp(x) = (exp(x / 2^k))^(2^k) with a Taylor series for the small argument.
  int k = 0;
  Quad y = x;
  while (y > Quad(0.5) || y < -Quad(0.5)) {
    y /= 2;
    ++k;
  }
  Quad term = 1, sum = 1;
  for (int n = 1; n < 60; ++n) {
    term *= y / n;
    sum += term;
  }
  for (int i = 0; i < k; ++i) sum *= sum;
  return sum;
}

Quad QuadAtanInverse(int n) {  // atan(1/n) by its alternating series
  Quad x = Quad(1) / n, power = x, sum = 0;
  for (int k = 0; k < 200; ++k) {
    sum += (k % 2 ? -power : power) / (2 * k + 1);
    power *= x * x;
  }
  return sum;
}

Quad QuadSqrt(Quad x) {  // Newton steps from the double estimate
  Quad y = std::sqrt(static_cast<double>(x));
  for (int i = 0; i < 4; ++i) y = (y + x / y) / 2;
  return y;
}

// F_0..F_top at T: the positive series for the top order, downward recursion for the others.
// For T > 150 the error-function tail lies below 1e-60, so F_0 = sqrt(pi / T) / 2 and the upward
// recursion (stable for T > top) gives the others.
std::vector<Quad> QuadBoys(Quad T, int top) {
  std::vector<Quad> f(top + 1);
  const Quad e = QuadExp(-T);
  if (T > 150) {
    const Quad pi = 16 * QuadAtanInverse(5) - 4 * QuadAtanInverse(239);
    f[0] = QuadSqrt(pi / T) / 2;
    for (int k = 0; k < top; ++k) f[k + 1] = ((2 * k + 1) * f[k] - e) / (2 * T);
    return f;
  }
  Quad term = Quad(1) / (2 * top + 1), sum = term;
  for (int k = 1; k < 100000; ++k) {
    term *= 2 * T / (2 * top + 2 * k + 1);
    sum += term;
    if (term < sum * Quad(1e-34)) break;
  }
  f[top] = e * sum;
  for (int k = top - 1; k >= 0; --k) f[k] = (2 * T * f[k + 1] + e) / (2 * k + 1);
  return f;
}

double RelativeError(double value, Quad exact) {
  Quad diff = (Quad)value - exact;
  if (diff < 0) diff = -diff;
  return static_cast<double>(diff / exact);
}

TEST(BoysFunction, ExactAtZero) {
  EXPECT_EQ(BoysFunction::Calc(0.0, 0), 1.0);
  for (int m = 0; m <= 40; ++m)
    EXPECT_NEAR(BoysFunction::Calc(0.0, m), 1.0 / (2 * m + 1), 1e-16 / (2 * m + 1)) << m;
}

// Every order the integral engines use, on a dense set of arguments that covers the grid
// points, the points between them, the switch to the recursion and far beyond.
TEST(BoysFunction, RelativeAccuracyAgainstQuadruplePrecision) {
  std::vector<double> args;
  for (int i = 0; i <= 1600; ++i) args.push_back(i * 0.0317);  // 0 .. 50.7, off-grid
  for (double t : {1e-12, 1e-6, 0.025, 0.0249999, 27.0, 27.000001, 39.975, 39.999999, 40.0,
                   40.000001, 41.0, 60.0, 100.0, 250.0, 1000.0, 12345.6})
    args.push_back(t);
  const int top = 40;
  double worst = 0.0;
  for (double T : args) {
    const std::vector<Quad> exact = QuadBoys(T, top);
    for (int m = 0; m <= top; ++m) {
      const double err = RelativeError(BoysFunction::Calc(T, m), exact[m]);
      worst = std::max(worst, err);
      ASSERT_LT(err, 1e-14) << "T = " << T << " m = " << m;
    }
  }
  EXPECT_LT(worst, 1e-14);
  std::printf("largest relative error %.3g\n", worst);
}

// The run form over strided arrays: each value as accurate as Calc, on both sides of the table
// limit and above the tabulated orders, and nothing written between the output slots.
TEST(BoysFunction, RunOverStridedArraysAgainstQuadruplePrecision) {
  const std::vector<double> args = {0.0, 1e-9, 0.6, 12.345, 39.99, 40.0, 40.01, 57.3, 400.0, 1e4};
  const int n = static_cast<int>(args.size()), strideT = 3, strideOut = 2;
  std::vector<double> T(static_cast<size_t>(n) * strideT, -1.0);
  for (int t = 0; t < n; ++t) T[static_cast<size_t>(t) * strideT] = args[t];
  for (int m : {0, 1, 7, 20, 32, 33, 40}) {
    std::vector<double> out(static_cast<size_t>(n) * strideOut, NAN);
    BoysFunction::CalcRun(n, T.data(), strideT, m, out.data(), strideOut);
    for (int t = 0; t < n; ++t) {
      EXPECT_LT(RelativeError(out[static_cast<size_t>(t) * strideOut], QuadBoys(args[t], m)[m]), 1e-14)
          << "T = " << args[t] << " m = " << m;
      EXPECT_TRUE(std::isnan(out[static_cast<size_t>(t) * strideOut + 1])) << t;
    }
  }
}

// The run form with the exponentials given: the values of Calc, bit for bit, on both sides of
// the table limit and above the tabulated orders, and as accurate.
TEST(BoysFunction, RunWithGivenExponentialsGivesTheValuesOfCalc) {
  const std::vector<double> T = {0.0, 1e-9, 0.6, 12.345, 39.99, 40.0, 40.01, 57.3, 400.0, 1e4,
                                 3.3, 41.5, 0.05, 75.0, 39.0, 44.4, 1.0, 90.0};
  const int n = static_cast<int>(T.size());
  std::vector<double> expT(T.size());
  for (int t = 0; t < n; ++t) expT[t] = std::exp(-T[t]);
  for (int m : {0, 1, 2, 7, 20, 32, 33}) {
    std::vector<double> out(T.size() + 1, NAN);
    BoysFunction::CalcRun(n, T.data(), expT.data(), m, out.data());
    for (int t = 0; t < n; ++t) {
      EXPECT_EQ(out[t], BoysFunction::Calc(T[t], m)) << "T = " << T[t] << " m = " << m;
      EXPECT_LT(RelativeError(out[t], QuadBoys(T[t], m)[m]), 1e-14) << "T = " << T[t] << " m = " << m;
    }
    EXPECT_TRUE(std::isnan(out[n]));
  }
}

TEST(BoysFunction, AccurateCalcForHighOrders) {
  for (double T : {0.0, 0.3, 5.0, 27.5, 45.0, 80.0, 300.0}) {
    const std::vector<Quad> exact = QuadBoys(T, 70);
    for (int m : {0, 13, 26, 27, 33, 50, 70})
      EXPECT_LT(RelativeError(BoysFunction::AccurateCalc(T, m), exact[m]), 1e-15)
          << "T = " << T << " m = " << m;
  }
}

TEST(BoysFunction, LargeArgumentLimit) {
  // F_m(T) -> (2m-1)!! sqrt(pi) / 2^(m+1) T^(-m-1/2) once exp(-T) is negligible.
  const double T = 500.0;
  double c = std::sqrt(M_PI) / 2.0;
  for (int m = 0; m <= 30; ++m) {
    EXPECT_NEAR(BoysFunction::Calc(T, m) / (c * std::pow(T, -m - 0.5)), 1.0, 1e-14) << m;
    c *= (2 * m + 1) / 2.0;
  }
}

TEST(BoysFunction, DownwardRecursionFromTopOrderIsAccurate) {
  // What the integral kernels do: one evaluation at the top order, then the lower ones by
  // F_k = (2T F_(k+1) + exp(-T)) / (2k+1).
  for (double T : {0.7, 12.3, 26.9, 27.1, 33.3, 45.0}) {
    const int top = 25;
    const std::vector<Quad> exact = QuadBoys(T, top);
    double f = BoysFunction::Calc(T, top);
    const double e = std::exp(-T);
    for (int k = top - 1; k >= 0; --k) {
      f = (2 * T * f + e) / (2 * k + 1);
      EXPECT_LT(RelativeError(f, exact[k]), 1e-14) << "T = " << T << " k = " << k;
    }
  }
}


// exp(-T) over a run: within about one unit in the last place of quadruple precision from zero
// to the end of the subnormal range (there within one subnormal step), zero beyond, and each
// value the same in a run of any length as alone.
TEST(BoysFunction, NegativeExpRunAgainstQuadruplePrecision) {
  struct Case {
    const char* name;
    double T;
  };
  const double halfLn2 = 0.5 * std::log(2.0);
  const std::vector<Case> cases = {
      {"zero", 0.0},
      {"tiny", 1e-300},
      {"small", 3e-9},
      {"just below half ln 2", std::nextafter(halfLn2, 0.0)},
      {"just above half ln 2", std::nextafter(halfLn2, 1.0)},
      {"one", 1.0},
      {"Boys table limit", 40.0},
      {"far pair", 612.5},
      {"smallest normal results", 708.3},
      {"subnormal results", 730.0},
      {"smallest subnormal result", 745.1},
      {"below the subnormals", 745.2},
      {"huge", 1e300},
      {"infinite", INFINITY},
  };
  std::vector<double> T;
  for (auto const& c : cases) T.push_back(c.T);
  for (int k = 0; k < 20000; ++k) T.push_back(k * 0.03725);  // 0 .. 745 in even steps
  std::vector<double> run(T.size() + 1, NAN);
  BoysFunction::NegativeExpRun(static_cast<int>(T.size()), T.data(), run.data());
  EXPECT_TRUE(std::isnan(run[T.size()]));
  const double smallestNormal = 2.2250738585072014e-308, smallestSubnormal = 4.9406564584124654e-324;
  double worst = 0;
  for (size_t t = 0; t < T.size(); ++t) {
    const std::string name = t < cases.size() ? cases[t].name : "sweep";
    double alone = NAN;
    BoysFunction::NegativeExpRun(1, &T[t], &alone);
    EXPECT_EQ(run[t], alone) << name << ", T = " << T[t];
    if (T[t] > 745.2) {
      EXPECT_EQ(run[t], 0.0) << name;
      continue;
    }
    const Quad exact = QuadExp(-(Quad)T[t]);
    if (exact < (Quad)smallestNormal) {
      Quad diff = (Quad)run[t] - exact;
      if (diff < 0) diff = -diff;
      EXPECT_LE((double)diff, smallestSubnormal) << name << ", T = " << T[t];
      continue;
    }
    const double err = RelativeError(run[t], exact);
    worst = std::max(worst, err);
    EXPECT_LT(err, 2.5e-16) << name << ", T = " << T[t];
  }
  std::printf("largest relative error %.3g\n", worst);
}

}  // namespace
}  // namespace vexalo
