// Build-time generator of the Rys quadrature tables: piecewise Chebyshev expansions of the roots
// and weights for 1 to 13 points, and the large-argument (Gauss-Hermite) constants.
//
// The reference values come from the recurrence coefficients of the measure exp(-x t^2) dt on
// [0, 1] in the variable s = t^2, obtained by the discretised Stieltjes procedure on a composite
// Gauss-Legendre rule in long double. The Jacobi matrix gives the roots (refined by Newton steps
// on the orthonormal polynomial), the Christoffel function the weights. Every step is a sum of
// positive terms or a forward recurrence, so even the tiny weights come out relatively accurate.
//
// Usage: rysgen <output.cpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

typedef long double real;

constexpr int MaxN = 13;
// Interval width in x and the Chebyshev degree of every expansion.
constexpr real Step = 2.0L;
constexpr int Degree = 13;
// Relative agreement demanded of the large-argument form before it takes over.
constexpr real AsymptoticTolerance = 2e-16L;

// Gauss-Legendre rule on [-1, 1] by Newton iteration on the Legendre polynomial.
void GaussLegendre(int m, std::vector<real>& x, std::vector<real>& w) {
  x.assign(m, 0);
  w.assign(m, 0);
  const real pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < m; ++i) {
    real z = std::cos(pi * (i + 0.75L) / (m + 0.5L));
    real dp = 0;
    for (int it = 0; it < 100; ++it) {
      real p0 = 1, p1 = 0;
      for (int k = 1; k <= m; ++k) {
        real p2 = p1;
        p1 = p0;
        p0 = ((2 * k - 1) * z * p1 - (k - 1) * p2) / k;
      }
      dp = m * (z * p0 - p1) / (z * z - 1);
      real dz = p0 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-21L) break;
    }
    // Recompute the derivative at the converged node.
    real p0 = 1, p1 = 0;
    for (int k = 1; k <= m; ++k) {
      real p2 = p1;
      p1 = p0;
      p0 = ((2 * k - 1) * z * p1 - (k - 1) * p2) / k;
    }
    dp = m * (z * p0 - p1) / (z * z - 1);
    x[i] = z;
    w[i] = 2 / ((1 - z * z) * dp * dp);
  }
}

// Discretisation of the measure: points s_k = t_k^2 with weights exp(-x t_k^2) dt_k.
struct Discretisation {
  std::vector<real> t, dt;
  Discretisation(int panels, int points) {
    std::vector<real> gx, gw;
    GaussLegendre(points, gx, gw);
    for (int p = 0; p < panels; ++p) {
      real a = real(p) / panels, b = real(p + 1) / panels;
      for (int i = 0; i < points; ++i) {
        t.push_back(0.5L * (a + b) + 0.5L * (b - a) * gx[i]);
        dt.push_back(0.5L * (b - a) * gw[i]);
      }
    }
  }
};

// Recurrence coefficients alpha[0..n-1], beta[0..n-1] (beta[0] = total mass) of the monic
// orthogonal polynomials of the measure, by the Stieltjes procedure.
void Stieltjes(const Discretisation& d, real x, int n, real* alpha, real* beta) {
  const size_t N = d.t.size();
  std::vector<real> s(N), w(N), p0(N, 0), p1(N, 1);
  for (size_t k = 0; k < N; ++k) {
    s[k] = d.t[k] * d.t[k];
    w[k] = std::exp(-x * s[k]) * d.dt[k];
  }
  real normPrev = 0;
  for (int j = 0; j < n; ++j) {
    real norm = 0, moment = 0;
    for (size_t k = 0; k < N; ++k) {
      real q = w[k] * p1[k] * p1[k];
      norm += q;
      moment += q * s[k];
    }
    alpha[j] = moment / norm;
    beta[j] = j == 0 ? norm : norm / normPrev;
    normPrev = norm;
    for (size_t k = 0; k < N; ++k) {
      real next = (s[k] - alpha[j]) * p1[k] - (j == 0 ? 0 : beta[j]) * p0[k];
      p0[k] = p1[k];
      p1[k] = next;
    }
    // Rescale to keep the values in range; the ratios alpha and beta are unaffected when both
    // stored polynomials carry the same factor.
    real scale = 0;
    for (size_t k = 0; k < N; ++k) scale = std::fmax(scale, std::fabs(p1[k]));
    if (scale > 0) {
      for (size_t k = 0; k < N; ++k) {
        p1[k] /= scale;
        p0[k] /= scale;
      }
      normPrev /= scale * scale;
    }
  }
}

// Eigenvalues of the symmetric tridiagonal matrix (diagonal d, off-diagonal e[1..n-1]) by the
// implicit QL method with Wilkinson shifts; d is overwritten with the eigenvalues.
void TridiagonalEigenvalues(int n, real* d, real* e) {
  for (int i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0;
  for (int l = 0; l < n; ++l) {
    int iter = 0;
    int m;
    do {
      for (m = l; m < n - 1; ++m) {
        real dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) <= 1e-22L * dd) break;
      }
      if (m != l) {
        if (++iter > 200) {
          std::fprintf(stderr, "rysgen: no convergence of the eigenvalues\n");
          std::exit(1);
        }
        real g = (d[l + 1] - d[l]) / (2 * e[l]);
        real r = std::hypot(g, 1.0L);
        g = d[m] - d[l] + e[l] / (g + (g >= 0 ? std::fabs(r) : -std::fabs(r)));
        real s = 1, c = 1, p = 0;
        int i;
        for (i = m - 1; i >= l; --i) {
          real f = s * e[i], b = c * e[i];
          r = std::hypot(f, g);
          e[i + 1] = r;
          if (r == 0) {
            d[i + 1] -= p;
            e[m] = 0;
            break;
          }
          s = f / r;
          c = g / r;
          g = d[i + 1] - p;
          r = (d[i] - g) * s + 2 * c * b;
          p = s * r;
          d[i + 1] = g + p;
          g = c * r - b;
        }
        if (r == 0 && i >= l) continue;
        d[l] -= p;
        e[l] = g;
        e[m] = 0;
      }
    } while (m != l);
  }
}

// Gauss rule of n points from recurrence coefficients: roots ascending, weights by the
// Christoffel function of the orthonormal polynomials.
void GaussRule(int n, const real* alpha, const real* beta, real* roots, real* weights) {
  real d[MaxN + 2], e[MaxN + 2];
  for (int i = 0; i < n; ++i) {
    d[i] = alpha[i];
    e[i] = i == 0 ? 0 : std::sqrt(beta[i]);
  }
  TridiagonalEigenvalues(n, d, e);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (d[j] < d[i]) std::swap(d[i], d[j]);
  for (int i = 0; i < n; ++i) {
    real s = d[i];
    // Newton steps on the monic p_n.
    for (int it = 0; it < 3; ++it) {
      real p0 = 0, p1 = 1, dp0 = 0, dp1 = 0;
      for (int j = 0; j < n; ++j) {
        real b = j == 0 ? 0 : beta[j];
        real p2 = (s - alpha[j]) * p1 - b * p0;
        real dp2 = p1 + (s - alpha[j]) * dp1 - b * dp0;
        p0 = p1;
        p1 = p2;
        dp0 = dp1;
        dp1 = dp2;
      }
      if (dp1 == 0) break;
      s -= p1 / dp1;
    }
    // Christoffel: 1/w = sum of squares of the orthonormal polynomials p_0 .. p_(n-1).
    real q0 = 0, q1 = 1 / std::sqrt(beta[0]);
    real sum = q1 * q1;
    for (int j = 0; j + 1 < n; ++j) {
      real q2 = ((s - alpha[j]) * q1 - (j == 0 ? 0 : std::sqrt(beta[j])) * q0) /
                std::sqrt(beta[j + 1]);
      q0 = q1;
      q1 = q2;
      sum += q1 * q1;
    }
    roots[i] = s;
    weights[i] = 1 / sum;
  }
}

// The large-argument constants: Gauss rule of the measure v^(-1/2) exp(-v) dv on [0, inf)
// (generalised Laguerre, alpha = -1/2), weights divided by the total mass sqrt(pi)/2.
void AsymptoticRule(int n, real* r, real* W) {
  real alpha[MaxN + 1], beta[MaxN + 1];
  const real mass = 0.886226925452758013649083741671L;
  for (int k = 0; k < n; ++k) {
    alpha[k] = 2 * k + 0.5L;
    beta[k] = k == 0 ? mass : k * (k - 0.5L);
  }
  GaussRule(n, alpha, beta, r, W);
  for (int i = 0; i < n; ++i) W[i] /= mass;
}

struct Reference {
  Discretisation disc;
  Reference() : disc(24, 40) {}
  // All rules n = 1 .. MaxN at one argument.
  void At(real x, real roots[MaxN + 1][MaxN], real weights[MaxN + 1][MaxN]) const {
    real alpha[MaxN], beta[MaxN];
    Stieltjes(disc, x, MaxN, alpha, beta);
    for (int n = 1; n <= MaxN; ++n) GaussRule(n, alpha, beta, roots[n], weights[n]);
  }
};

real RelDiff(real a, real b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rysgen <output.cpp>\n");
    return 1;
  }
  Reference ref;
  static real r[MaxN + 1][MaxN], W[MaxN + 1][MaxN];
  for (int n = 1; n <= MaxN; ++n) AsymptoticRule(n, r[n], W[n]);

  // Where the large-argument form takes over: the first integer x from which on (checked up to
  // 400) every root and weight agrees with it to the tolerance.
  int cutoff[MaxN + 1];
  {
    static real ro[MaxN + 1][MaxN], we[MaxN + 1][MaxN];
    int firstBad[MaxN + 1];
    for (int n = 0; n <= MaxN; ++n) firstBad[n] = 0;
    for (int x = 400; x >= 1; --x) {
      ref.At(x, ro, we);
      for (int n = 1; n <= MaxN; ++n) {
        if (firstBad[n]) continue;
        real scale = std::sqrt(0.785398163397448309615660845819876L / x);
        for (int i = 0; i < n; ++i)
          if (RelDiff(r[n][i] / x, ro[n][i]) > AsymptoticTolerance ||
              RelDiff(W[n][i] * scale, we[n][i]) > AsymptoticTolerance)
            firstBad[n] = x;
      }
    }
    for (int n = 1; n <= MaxN; ++n) {
      cutoff[n] = firstBad[n] + 1;
      if (cutoff[n] % int(Step)) cutoff[n] += int(Step) - cutoff[n] % int(Step);
    }
  }
  int maxIntervals = 0;
  for (int n = 1; n <= MaxN; ++n) maxIntervals = std::max(maxIntervals, int(cutoff[n] / Step));

  // Chebyshev nodes on [-1, 1].
  const real pi = 3.141592653589793238462643383279502884L;
  real node[Degree + 1];
  for (int j = 0; j <= Degree; ++j) node[j] = std::cos(pi * (j + 0.5L) / (Degree + 1));

  // coef[n][interval][k][2n]
  std::vector<std::vector<real>> coef(MaxN + 1);
  for (int n = 1; n <= MaxN; ++n)
    coef[n].assign(size_t(cutoff[n] / Step) * (Degree + 1) * 2 * n, 0);
  real maxErr[MaxN + 1] = {0};
  static real ro[Degree + 1][MaxN + 1][MaxN], we[Degree + 1][MaxN + 1][MaxN];
  static real rc[MaxN + 1][MaxN], wc[MaxN + 1][MaxN];
  for (int iv = 0; iv < maxIntervals; ++iv) {
    real x0 = iv * Step;
    for (int j = 0; j <= Degree; ++j) ref.At(x0 + 0.5L * Step * (node[j] + 1), ro[j], we[j]);
    for (int n = 1; n <= MaxN; ++n) {
      if (iv >= cutoff[n] / Step) continue;
      real* c = &coef[n][size_t(iv) * (Degree + 1) * 2 * n];
      for (int f = 0; f < 2 * n; ++f)
        for (int k = 0; k <= Degree; ++k) {
          real sum = 0;
          for (int j = 0; j <= Degree; ++j) {
            real v = f < n ? ro[j][n][f] : we[j][n][f - n];
            sum += v * std::cos(pi * k * (j + 0.5L) / (Degree + 1));
          }
          sum *= real(2) / (Degree + 1);
          if (k == 0) sum *= 0.5L;
          c[k * 2 * n + f] = sum;
        }
    }
    // Check at points between the nodes.
    for (int probe = 0; probe < 3; ++probe) {
      real y = -0.9L + 0.9L * probe + 0.0371L;
      ref.At(x0 + 0.5L * Step * (y + 1), rc, wc);
      for (int n = 1; n <= MaxN; ++n) {
        if (iv >= cutoff[n] / Step) continue;
        const real* c = &coef[n][size_t(iv) * (Degree + 1) * 2 * n];
        for (int f = 0; f < 2 * n; ++f) {
          real b1 = 0, b2 = 0;
          for (int k = Degree; k >= 1; --k) {
            real b0 = 2 * y * b1 - b2 + c[k * 2 * n + f];
            b2 = b1;
            b1 = b0;
          }
          real v = y * b1 - b2 + c[f];
          real exact = f < n ? rc[n][f] : wc[n][f - n];
          maxErr[n] = std::fmax(maxErr[n], RelDiff(v, exact));
        }
      }
    }
  }

  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "rysgen: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "// Rys quadrature tables, written by tools/rysgen at build time.\n");
  std::fprintf(out, "#include \"basis/RysPolynomial.h\"\n\nnamespace vexalo {\n\n");
  std::fprintf(out, "const double RysPolynomial::TableStep = %.1Lf;\n", Step);
  std::fprintf(out, "const int RysPolynomial::TableIntervals[RysPolynomial::MaxN + 1] = {0");
  for (int n = 1; n <= MaxN; ++n) std::fprintf(out, ", %d", int(cutoff[n] / Step));
  std::fprintf(out, "};\n");
  std::fprintf(out, "const double RysPolynomial::TableLimit[RysPolynomial::MaxN + 1] = {0");
  for (int n = 1; n <= MaxN; ++n) std::fprintf(out, ", %d.0", cutoff[n]);
  std::fprintf(out, "};\n");
  std::fprintf(out,
               "const double RysPolynomial::AsymptoticRoot[RysPolynomial::MaxN + 1]"
               "[RysPolynomial::MaxN] = {\n  {0},\n");
  for (int n = 1; n <= MaxN; ++n) {
    std::fprintf(out, "  {");
    for (int i = 0; i < n; ++i) std::fprintf(out, "%s%.21Le", i ? ", " : "", r[n][i]);
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n");
  std::fprintf(out,
               "const double RysPolynomial::AsymptoticWeight[RysPolynomial::MaxN + 1]"
               "[RysPolynomial::MaxN] = {\n  {0},\n");
  for (int n = 1; n <= MaxN; ++n) {
    std::fprintf(out, "  {");
    for (int i = 0; i < n; ++i) std::fprintf(out, "%s%.21Le", i ? ", " : "", W[n][i]);
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n\n");
  for (int n = 1; n <= MaxN; ++n) {
    std::fprintf(out, "// n = %d: largest relative deviation at the probe points %.3Le\n", n,
                 maxErr[n]);
    std::fprintf(out, "static const double Coef%d[] = {\n", n);
    for (size_t k = 0; k < coef[n].size(); ++k)
      std::fprintf(out, "%.20Le,%s", coef[n][k], (k % 4 == 3) ? "\n" : " ");
    std::fprintf(out, "};\n");
  }
  std::fprintf(out, "const double* const RysPolynomial::TableCoefficients[RysPolynomial::MaxN + 1] = {nullptr");
  for (int n = 1; n <= MaxN; ++n) std::fprintf(out, ", Coef%d", n);
  std::fprintf(out, "};\n\n}  // namespace vexalo\n");
  std::fclose(out);
  for (int n = 1; n <= MaxN; ++n)
    std::fprintf(stderr, "rysgen: n = %2d  limit %3d  max rel. deviation %.3Le\n", n, cutoff[n],
                 maxErr[n]);
  return 0;
}
