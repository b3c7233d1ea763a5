// The thermal tunnelling factor of a symmetric Eckart barrier against an independent Simpson
// quadrature of the textbook transmission probability.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "optimiser/rv_qts_d.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBoltzmann = 3.1668105e-6;  // hartree per kelvin

// Barriers V0 sech^2(x/a) for unit mass with the frequency omega_b = sqrt(2 V0) / a of a
// hydrogen transfer, 4.67e-3 hartree.
constexpr double kOmega = 4.67e-3;

// Transmission through V0 sech^2(x/a) at energy E (unit mass, hbar 1):
// (cosh(2 pi a k) - 1) / (cosh(2 pi a k) + cosh(2 pi sqrt(2 V0 a^2 - 1/4))), k = sqrt(2E).
double Transmission(double e, double v0, double a) {
  const double ka = 2.0 * kPi * a * std::sqrt(2.0 * e);
  const double d = 2.0 * kPi * std::sqrt(2.0 * v0 * a * a - 0.25);
  return (std::cosh(ka) - 1.0) / (std::cosh(ka) + std::cosh(d));
}

// beta exp(beta V0) times the integral of P(E) exp(-beta E) over E, by Simpson's rule up to
// 40 kT above the top, where P is 1 to double precision, and the exact tail beyond.
double Reference(double beta, double v0, double a) {
  const double top = v0 + 40.0 / beta;
  const int n = 400000;
  const double h = top / n;
  double s = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    s += w * Transmission(i * h, v0, a) * std::exp(-beta * (i * h - v0));
  }
  return beta * (s * h / 3.0 + std::exp(-beta * (top - v0)) / beta);
}

struct EckartCase {
  const char* name;
  double temperature, height;  // kelvin, hartree
};

class EckartFactor : public ::testing::TestWithParam<EckartCase> {};

TEST_P(EckartFactor, AgreesWithQuadratureOfTheTransmission) {
  const EckartCase& c = GetParam();
  const double beta = 1.0 / (kBoltzmann * c.temperature);
  const double width = std::sqrt(2.0 * c.height) / kOmega;
  // The routine's barrier: height V/4 and curvature -alpha^2 V/8, so V = 4 V0 and
  // alpha = 2/a.
  double kappa = 0.0;
  rivevu::kappa_eckart(beta, 4.0 * c.height, 2.0 / width, kappa);
  const double reference = Reference(beta, c.height, width);
  EXPECT_NEAR(kappa, reference, 1e-5 * reference);
}

INSTANTIATE_TEST_SUITE_P(
    Temperatures, EckartFactor,
    ::testing::Values(EckartCase{"deep_tunnelling_150K", 150.0, 0.02},
                      EckartCase{"room_300K", 300.0, 0.02}, EckartCase{"hot_1000K", 1000.0, 0.02},
                      // 2 pi sqrt(2 V0 a^2 - 1/4) is 538: the exponential form of the
                      // transmission above the barrier.
                      EckartCase{"tall_barrier_300K", 300.0, 0.2}),
    [](const ::testing::TestParamInfo<EckartCase>& info) { return std::string(info.param.name); });

}  // namespace
