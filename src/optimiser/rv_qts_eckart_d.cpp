// The thermal tunnelling factor of a symmetric Eckart barrier: the exact transmission
// probability averaged over a Boltzmann distribution of energies, relative to classical
// transmission over the barrier top. Unit mass, hbar = 1; the barrier has the height V/4 and
// the curvature -alpha^2 V / 8 at its top.
#include <algorithm>
#include <cmath>

#include "optimiser/rv_qts_d.h"

namespace rivevu {

namespace {

// The integration stops where the transmission is within this of 1.
double trans_tol = 1e-10;

}  // namespace

void kappa_eckart(const double& beta, const double& V, const double& alpha, double& kappa) {
  constexpr double kPi = 3.141592653589793;
  constexpr int32_t n = 100000;
  const double emax = std::max(30.0 * (1.0 / beta), 10.0 * (0.25 * V));
  const double d = 2.0 * kPi * std::sqrt(2.0 * V - 0.25 * alpha * alpha) / alpha;
  kappa = 0.0;
  double e = 0.0, p = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    e = (i - 1) * emax / (n - 1);
    const double a = 2.0 * kPi * std::sqrt(2.0 * e) / alpha;
    // Both cosh arguments large: the exponential form, free of overflow.
    if (d > 500.0 && 2.0 * a > 500.0)
      p = (1.0 - std::exp(-2.0 * a)) / (1.0 + std::exp(d - 2.0 * a));
    else
      p = (std::cosh(2.0 * a) - 1.0) / (std::cosh(d) + std::cosh(2.0 * a));
    if (i == 1) p *= 0.5;
    kappa += std::exp(-beta * e) * p;
    if (p > 1.0 - trans_tol) break;
  }
  kappa -= 0.5 * p * std::exp(-beta * e);
  kappa *= emax / (n - 1);
  kappa += std::exp(-beta * e) / beta;
  kappa = kappa * beta * std::exp(beta * 0.25 * V);
}

}  // namespace rivevu
