// Rys quadrature against an independent quadruple-precision construction of the rules, the
// Boys-function moments they must reproduce, and the documented special values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "basis/RysPolynomial.h"

namespace vexalo {
namespace {

typedef __float128 quad;

quad QAbs(quad a) { return a < 0 ? -a : a; }

quad QSqrt(quad a) {
  if (a <= 0) return 0;
  quad r = std::sqrt(double(a));
  for (int i = 0; i < 4; ++i) r = 0.5 * (r + a / r);
  return r;
}

// exp by halving the argument until it is small, a Taylor series, and repeated squaring.
quad QExp(quad a) {
  int halvings = 0;
  while (QAbs(a) > 1e-3) {
    a /= 2;
    ++halvings;
  }
  quad term = 1, sum = 1;
  for (int k = 1; k < 20; ++k) {
    term *= a / k;
    sum += term;
  }
  for (int i = 0; i < halvings; ++i) sum *= sum;
  return sum;
}

// Gauss-Legendre rule on [-1, 1] in quadruple precision (Newton from the double estimate).
void QGaussLegendre(int m, std::vector<quad>& x, std::vector<quad>& w) {
  x.resize(m);
  w.resize(m);
  for (int i = 0; i < m; ++i) {
    quad z = std::cos(M_PI * (i + 0.75) / (m + 0.5));
    quad dp = 1;
    for (int it = 0; it < 8; ++it) {
      quad p0 = 1, p1 = 0;
      for (int k = 1; k <= m; ++k) {
        quad p2 = p1;
        p1 = p0;
        p0 = ((2 * k - 1) * z * p1 - (k - 1) * p2) / k;
      }
      dp = m * (z * p0 - p1) / (z * z - 1);
      z -= p0 / dp;
    }
    quad p0 = 1, p1 = 0;
    for (int k = 1; k <= m; ++k) {
      quad p2 = p1;
      p1 = p0;
      p0 = ((2 * k - 1) * z * p1 - (k - 1) * p2) / k;
    }
    dp = m * (z * p0 - p1) / (z * z - 1);
    x[i] = z;
    w[i] = 2 / ((1 - z * z) * dp * dp);
  }
}

// All rules n = 1 .. 13 at one argument: recurrence coefficients by the Stieltjes procedure on
// a composite Gauss-Legendre discretisation of [0, tmax] (the rest of [0, 1] carries less than
// exp(-300) of the measure), then the roots of each p_n by bisection inside the brackets that
// the roots of p_(n-1) give (interlacing), then Christoffel weights.
struct QuadReference {
  std::vector<quad> gx, gw;
  QuadReference() { QGaussLegendre(32, gx, gw); }

  void At(double xd, quad roots[14][13], quad weights[14][13]) const {
    const int nMax = 13, panels = 20;
    quad x = xd;
    quad tmax = 1;
    if (xd > 300) tmax = QSqrt(quad(300) / x);
    std::vector<quad> s, w;
    for (int p = 0; p < panels; ++p) {
      quad a = tmax * p / panels, b = tmax * (p + 1) / panels;
      for (size_t i = 0; i < gx.size(); ++i) {
        quad t = (a + b) / 2 + (b - a) / 2 * gx[i];
        s.push_back(t * t);
        w.push_back(QExp(-x * t * t) * (b - a) / 2 * gw[i]);
      }
    }
    const size_t N = s.size();
    quad alpha[13], beta[13];
    std::vector<quad> p0(N, 0), p1(N, 1);
    quad normPrev = 1;
    for (int j = 0; j < nMax; ++j) {
      quad norm = 0, mom = 0;
      for (size_t k = 0; k < N; ++k) {
        quad q = w[k] * p1[k] * p1[k];
        norm += q;
        mom += q * s[k];
      }
      alpha[j] = mom / norm;
      beta[j] = j == 0 ? norm : norm / normPrev;
      normPrev = norm;
      for (size_t k = 0; k < N; ++k) {
        quad next = (s[k] - alpha[j]) * p1[k] - (j == 0 ? 0 : beta[j]) * p0[k];
        p0[k] = p1[k];
        p1[k] = next;
      }
    }
    auto monic = [&](int n, quad t) {
      quad a0 = 0, a1 = 1;
      for (int j = 0; j < n; ++j) {
        quad a2 = (t - alpha[j]) * a1 - (j == 0 ? 0 : beta[j]) * a0;
        a0 = a1;
        a1 = a2;
      }
      return a1;
    };
    quad prev[14];
    for (int n = 1; n <= nMax; ++n) {
      for (int i = 0; i < n; ++i) {
        quad lo = i == 0 ? quad(0) : prev[i - 1];
        quad hi = i == n - 1 ? quad(1) : prev[i];
        quad flo = monic(n, lo);
        for (int it = 0; it < 120; ++it) {
          quad mid = (lo + hi) / 2;
          if (mid == lo || mid == hi) break;
          quad fm = monic(n, mid);
          if ((fm < 0) == (flo < 0)) {
            lo = mid;
            flo = fm;
          } else {
            hi = mid;
          }
        }
        roots[n][i] = (lo + hi) / 2;
      }
      for (int i = 0; i < n; ++i) {
        quad t = roots[n][i];
        quad q0 = 0, q1 = 1 / QSqrt(beta[0]), sum = q1 * q1;
        for (int j = 0; j + 1 < n; ++j) {
          quad q2 = ((t - alpha[j]) * q1 - (j == 0 ? 0 : QSqrt(beta[j])) * q0) / QSqrt(beta[j + 1]);
          q0 = q1;
          q1 = q2;
          sum += q1 * q1;
        }
        weights[n][i] = 1 / sum;
      }
      for (int i = 0; i < n; ++i) prev[i] = roots[n][i];
    }
  }
};

double Rel(double a, quad b) { return double(QAbs(quad(a) - b) / QAbs(b)); }

std::vector<double> SampleArguments() {
  std::vector<double> xs = {0.0, 1e-300, 1e-14, 3e-7, 1e-3, 0.5, 1.0, 2.0, 4.0, 5.0, 10.0,
                            15.0, 20.0, 33.0, 35.0, 40.0, 47.0, 53.0, 59.0, 75.0, 150.0, 200.0,
                            1e3, 1e4, 1e5};
  // Quasi-random points over the tabulated range, and both sides of interval ends.
  for (int k = 0; k < 40; ++k) xs.push_back(std::fmod(k * 2.7813 + 0.137, 112.0));
  for (int k = 1; k < 56; k += 3) {
    xs.push_back(2.0 * k * (1 - 1e-15));
    xs.push_back(2.0 * k);
  }
  for (int n = 1; n <= RysPolynomial::MaxN; ++n) {
    xs.push_back(std::nextafter(RysPolynomial::TableLimit[n], 0.0));
    xs.push_back(RysPolynomial::TableLimit[n]);
  }
  return xs;
}

TEST(RysPolynomial, RootsAndWeightsAgreeWithQuadruplePrecisionToE12) {
  QuadReference ref;
  static quad qr[14][13], qw[14][13];
  double worst = 0;
  for (double x : SampleArguments()) {
    ref.At(x, qr, qw);
    for (int n = 1; n <= RysPolynomial::MaxN; ++n) {
      double r[13], w[13];
      RysPolynomial::CalcRootsWeights(n, x, r, w);
      for (int i = 0; i < n; ++i) {
        worst = std::max(worst, std::max(Rel(r[i], qr[n][i]), Rel(w[i], qw[n][i])));
        ASSERT_LT(Rel(r[i], qr[n][i]), 1e-12) << "n " << n << " x " << x << " root " << i;
        ASSERT_LT(Rel(w[i], qw[n][i]), 1e-12) << "n " << n << " x " << x << " weight " << i;
      }
    }
  }
  EXPECT_LT(worst, 1e-13);
}

// The rule integrates s^k exactly for k < 2n: sum w_i s_i^k = F_k(x), the Boys function,
// computed here from the error function and upward recursion (x >= 30, where that is stable)
// or from its series of positive terms.
double BoysReference(int k, double x) {
  if (x < 30) {
    // F_k(x) = exp(-x) sum_j (2x)^j / ((2k+1)(2k+3)...(2k+2j+1)), all terms positive.
    long double term = 1.0L / (2 * k + 1), sum = term;
    for (int j = 1; j < 4000; ++j) {
      term *= 2.0L * x / (2 * k + 2 * j + 1);
      sum += term;
      if (term < 1e-25L * sum) break;
    }
    return (double)(std::exp(-(long double)x) * sum);
  }
  long double f = std::sqrt(M_PI / (4.0 * x)) * std::erf(std::sqrt(x));
  long double e = std::exp(-(long double)x);
  for (int j = 0; j < k; ++j) f = ((2 * j + 1) * f - e) / (2 * x);
  return (double)f;
}

TEST(RysPolynomial, RulesReproduceBoysMoments) {
  for (double x : {0.0, 0.3, 2.0, 7.7, 18.0, 31.0, 60.0, 120.0, 900.0}) {
    for (int n = 1; n <= RysPolynomial::MaxN; ++n) {
      double r[13], w[13];
      RysPolynomial::CalcRootsWeights(n, x, r, w);
      for (int k = 0; k < 2 * n; ++k) {
        long double sum = 0;
        for (int i = 0; i < n; ++i) sum += w[i] * std::pow((long double)r[i], k);
        double exact = BoysReference(k, x);
        EXPECT_NEAR((double)sum / exact, 1.0, 1e-12) << "n " << n << " x " << x << " k " << k;
      }
      for (int i = 0; i < n; ++i) {
        EXPECT_GT(r[i], 0.0);
        EXPECT_LT(r[i], 1.0);
        EXPECT_GT(w[i], 0.0);
        if (i) {
          EXPECT_LT(r[i - 1], r[i]);
        }
      }
    }
  }
}

// The moment construction in double precision for the counts the energy kernels give it (6 to
// 9 roots) and in extended precision for 10 and 11, against the quadruple-precision rules; it
// also reproduces the Boys moments of its own definition.
struct GenericCase {
  int n;
  bool extended;
  double tolerance;
};

class RysPolynomialGeneric : public testing::TestWithParam<GenericCase> {};

TEST_P(RysPolynomialGeneric, AgreesWithQuadruplePrecision) {
  const GenericCase g = GetParam();
  QuadReference ref;
  static quad qr[14][13], qw[14][13];
  double worst = 0;
  for (double x : {0.0, 1e-9, 0.4, 1.0, 3.3, 7.5, 12.0, 19.0, 27.0, 36.0, 48.0, 64.0, 90.0,
                   130.0, 400.0, 2500.0}) {
    ref.At(x, qr, qw);
    double r[13], w[13];
    if (g.extended)
      RysPolynomial::CalcRootsWeights_Generic<long double>(g.n, x, r, w);
    else
      RysPolynomial::CalcRootsWeights_Generic<double>(g.n, x, r, w);
    for (int i = 0; i < g.n; ++i) {
      worst = std::max(worst, std::max(Rel(r[i], qr[g.n][i]), Rel(w[i], qw[g.n][i])));
      EXPECT_LT(Rel(r[i], qr[g.n][i]), g.tolerance) << "x " << x << " root " << i;
      EXPECT_LT(Rel(w[i], qw[g.n][i]), g.tolerance) << "x " << x << " weight " << i;
    }
    for (int k = 0; k < 2 * g.n; ++k) {
      long double sum = 0;
      for (int i = 0; i < g.n; ++i) sum += w[i] * std::pow((long double)r[i], k);
      EXPECT_NEAR((double)sum / BoysReference(k, x), 1.0, g.tolerance) << "x " << x << " k " << k;
    }
  }
  EXPECT_LT(worst, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, RysPolynomialGeneric,
    testing::Values(GenericCase{2, false, 1e-14}, GenericCase{6, false, 1e-14},
                    GenericCase{7, false, 1e-14}, GenericCase{8, false, 1e-14},
                    GenericCase{9, false, 1e-14}, GenericCase{10, true, 1e-14},
                    GenericCase{11, true, 1e-14}),
    [](testing::TestParamInfo<GenericCase> const& info) {
      return std::string(info.param.extended ? "Extended" : "Double") +
             std::to_string(info.param.n) + "Roots";
    });

TEST(RysPolynomialDeathTest, GenericRuleAboveThirteenRootsEndsTheRun) {
  double r[14], w[14];
  EXPECT_EXIT(
      {
        dup2(2, 1);
        RysPolynomial::CalcRootsWeights_Generic<double>(14, 1.0, r, w);
      },
      testing::ExitedWithCode(1),
      "Cannot calculate the roots and weights of Rys polynomial of degree 14\\. The maximal "
      "degree is 13\\. \\(in src/basis/RysPolynomial at line [0-9]+, static void "
      "vexalo::RysPolynomial::CalcRootsWeights_Generic\\(int, double, double\\*, double\\*\\) "
      "\\[with T = double\\]\\)");
}

TEST(RysPolynomial, SpecialValues) {
  double r[13], w[13];
  RysPolynomial::CalcRootsWeights(1, 0.0, r, w);
  EXPECT_NEAR(r[0], 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(w[0], 1.0, 1e-15);
  // Squared positive nodes and weights of the 4-point Gauss-Legendre rule.
  RysPolynomial::CalcRootsWeights(2, 0.0, r, w);
  EXPECT_NEAR(r[0], 0.115587109997048, 1e-14);
  EXPECT_NEAR(r[1], 0.741555747145809, 1e-14);
  EXPECT_NEAR(w[0], 0.652145154862545, 1e-14);
  EXPECT_NEAR(w[1], 0.347854845137453, 1e-14);
  RysPolynomial::CalcRootsWeights(1, 2.0, r, w);
  EXPECT_NEAR(r[0], 0.193435325887481, 1e-14);
  EXPECT_NEAR(w[0], 0.598144006661304, 1e-14);
  RysPolynomial::CalcRootsWeights(2, 50.0, r, w);
  EXPECT_NEAR(r[0] / 0.00550510257216822, 1.0, 1e-13);
  EXPECT_NEAR(r[1] / 0.0544948974278316, 1.0, 1e-13);
  EXPECT_NEAR(w[0] / 0.113832042263099, 1.0, 1e-13);
  EXPECT_NEAR(w[1] / 0.0114993714684506, 1.0, 1e-13);
  // Large argument: roots r_i / x, weights W_i sqrt(pi / (4x)) with the Hermite constants.
  RysPolynomial::CalcRootsWeights(2, 1000.0, r, w);
  EXPECT_NEAR(r[0] * 1000.0 / 0.275255128608411, 1.0, 1e-14);
  EXPECT_NEAR(r[1] * 1000.0 / 2.72474487139158, 1.0, 1e-14);
  EXPECT_NEAR(w[0] / (0.9082482904638631 * std::sqrt(M_PI / 4000.0)), 1.0, 1e-14);
  RysPolynomial::CalcRootsWeights(5, 1000.0, r, w);
  EXPECT_NEAR(r[4] * 1000.0 / 11.8071894899717, 1.0, 1e-13);
  EXPECT_NEAR(w[4] / (8.62130526143657e-6 * std::sqrt(M_PI / 4000.0)), 1.0, 1e-12);
  // For every n at x = 0 the weights sum to 1.
  for (int n = 1; n <= 13; ++n) {
    RysPolynomial::CalcRootsWeights(n, 0.0, r, w);
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += w[i];
    EXPECT_NEAR(sum, 1.0, 1e-14) << n;
  }
}

TEST(RysPolynomial, ZeroRootsWritesNothing) {
  double r[2] = {-7.0, -7.0}, w[2] = {-7.0, -7.0};
  RysPolynomial::CalcRootsWeights(0, 1.5, r, w);
  EXPECT_EQ(r[0], -7.0);
  EXPECT_EQ(w[0], -7.0);
  // Exactly n entries are written.
  double r4[5], w4[5];
  r4[4] = w4[4] = -7.0;
  RysPolynomial::CalcRootsWeights(4, 3.3, r4, w4);
  EXPECT_EQ(r4[4], -7.0);
  EXPECT_EQ(w4[4], -7.0);
}

TEST(RysPolynomialDeathTest, MoreThanThirteenRootsEndsTheRun) {
  double r[14], w[14];
  EXPECT_EXIT(
      {
        dup2(2, 1);
        RysPolynomial::CalcRootsWeights(14, 1.0, r, w);
      },
      testing::ExitedWithCode(1),
      "Cannot calculate the roots and weights of Rys polynomial of degree 14\\. The maximal "
      "degree is 13\\.");
}

}  // namespace
}  // namespace vexalo

namespace vexalo {
namespace {

// F_k(x) as the integral of t^(2k) exp(-x t^2) over [0, 1] by a 300-point Gauss-Legendre rule
// in quadruple precision (the integrand is smooth for the x sampled, x <= 60), and for large x
// the closed form (2k-1)!!/2^(k+1) sqrt(pi/x^(2k+1)), exact up to terms in exp(-x).
quad BoysByQuadrature(int k, double x) {
  static std::vector<quad> nodes, weights;
  if (nodes.empty()) QGaussLegendre(300, nodes, weights);
  quad sum = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const quad t = (nodes[i] + 1) / 2;
    quad p = 1;
    for (int j = 0; j < k; ++j) p *= t * t;
    sum += weights[i] / 2 * p * QExp(-quad(x) * t * t);
  }
  return sum;
}

double BoysAsymptotic(int k, double x) {
  long double v = std::sqrt(M_PI / x) / 2;
  for (int j = 1; j <= k; ++j) v *= (2 * j - 1) / (2.0L * x);
  return static_cast<double>(v);
}

TEST(RysPolynomial, IncompletGammaFillsEveryOrderInBothPrecisions) {
  const int m = 26;  // the most the 13-root rule needs
  for (double x : {0.0, 1e-18, 1e-9, 0.3, 1.0, 5.0, 12.0, 26.0, 27.5, 27.6, 40.0, 60.0}) {
    double f[m + 1];
    long double fl[m + 1];
    RysPolynomial::IncompletGamma(f, x, m);
    RysPolynomial::IncompletGamma(fl, static_cast<long double>(x), m);
    for (int k = 0; k <= m; ++k) {
      const quad exact = BoysByQuadrature(k, x);
      EXPECT_LT(Rel(f[k], exact), 1e-13) << "x " << x << " k " << k;
      EXPECT_LT(Rel(static_cast<double>(fl[k]), exact), 1e-15) << "x " << x << " k " << k;
    }
  }
  for (double x : {500.0, 1e4}) {
    double f[m + 1];
    RysPolynomial::IncompletGamma(f, x, m);
    for (int k = 0; k <= m; ++k)
      EXPECT_NEAR(f[k] / BoysAsymptotic(k, x), 1.0, 1e-13) << "x " << x << " k " << k;
  }
}

}  // namespace
}  // namespace vexalo
