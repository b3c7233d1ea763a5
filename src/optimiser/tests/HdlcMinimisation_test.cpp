// Constrained minimisations through the library's main cycle in HDLC: a triatomic with
// independent bond and angle springs, whose constrained minima are known in closed form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"

namespace {

using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::RunOptimiser;

constexpr double kPi = 3.141592653589793;
constexpr double kR0 = 1.0, kTheta0 = 104.5 * kPi / 180.0, kKr = 5.0, kKtheta = 2.0;

double Bond(const double* x, int a, int b) {
  // Atom indices count from 0 here, so atom a starts at x[3 * a]. The constraint records below
  // number the atoms from 1, which makes atom 0 of this helper their atom 1.
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += std::pow(x[3 * a + k] - x[3 * b + k], 2);
  return std::sqrt(s);
}

double Angle(const double* x) {
  double d = 0.0;
  for (int k = 0; k < 3; ++k) d += (x[3 + k] - x[k]) * (x[6 + k] - x[k]);
  return std::acos(d / (Bond(x, 0, 1) * Bond(x, 0, 2)));
}

// E = kr/2 [(r1 - r0)^2 + (r2 - r0)^2] + ktheta/2 (theta - theta0)^2, atom 1 in the centre.
double Springs(const double* x, double* g, int32_t) {
  // The slopes further down divide by both bond lengths and by sin(theta), so the formulas hold
  // only while the bonds have length and the angle stays away from 0 and 180 degrees.
  const double r1 = Bond(x, 0, 1), r2 = Bond(x, 0, 2), th = Angle(x);
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) u[k] = (x[3 + k] - x[k]) / r1, v[k] = (x[6 + k] - x[k]) / r2;
  const double c = std::cos(th), s = std::sin(th);
  const double dr1 = kKr * (r1 - kR0), dr2 = kKr * (r2 - kR0), dth = kKtheta * (th - kTheta0);
  for (int k = 0; k < 3; ++k) {
    // d theta / d x_B = (c u - v) / (r1 s), d theta / d x_C = (c v - u) / (r2 s).
    const double tb = (c * u[k] - v[k]) / (r1 * s), tc = (c * v[k] - u[k]) / (r2 * s);
    g[3 + k] = dr1 * u[k] + dth * tb;
    g[6 + k] = dr2 * v[k] + dth * tc;
    // Moving all three atoms together leaves the energy unchanged, so the gradient must sum to
    // zero; the centre takes minus the sum of the two end atoms.
    g[k] = -g[3 + k] - g[6 + k];
  }
  return 0.5 * kKr * ((r1 - kR0) * (r1 - kR0) + (r2 - kR0) * (r2 - kR0)) +
         0.5 * kKtheta * (th - kTheta0) * (th - kTheta0);
}

std::vector<double> Triatomic(double r1, double r2, double theta_deg) {
  const double t = theta_deg * kPi / 180.0;
  // The centre sits off the origin, the first bond runs along +x and the second lies in the same z
  // plane, so r1, r2 and theta_deg are exactly the starting lengths and angle.
  return {0.1, -0.2, 0.05, 0.1 + r1, -0.2, 0.05, 0.1 + r2 * std::cos(t), -0.2 + r2 * std::sin(t), 0.05};
}

HostSettings Constrained(const std::vector<double>& start, std::array<int32_t, 5> record) {
  HostSettings s;
  s.start = start;
  s.codes = {1, 1, 1};
  s.charges = {8, 1, 1};
  s.icoord = 1;
  s.tolerance = 1e-7;
  s.etolerance = 1e-12;
  s.constraints = {record};
  return s;
}

TEST(HdlcMinimisation, FixedAngleLetsBothBondsRelax) {
  // The record has type 2 and atoms 2, 1, 3 with the centre in the middle. It carries no target
  // value: the angle is held at its starting 90 degrees, not at the 104.5 degrees the spring
  // prefers.
  ASSERT_EQ(RunOptimiser(Constrained(Triatomic(1.1, 0.95, 90.0), {2, 2, 1, 3, 0}), Springs), "");
  EXPECT_EQ(Host().conv.back().converged, 1);
  const std::vector<double>& x = Host().evaluated.back();
  // The springs are not coupled, so with the angle held each bond still settles at its own rest
  // length, 1.0.
  EXPECT_NEAR(Bond(x.data(), 0, 1), kR0, 1e-6);
  EXPECT_NEAR(Bond(x.data(), 0, 2), kR0, 1e-6);
  for (const auto& e : Host().evaluated) EXPECT_NEAR(Angle(e.data()), kPi / 2, 1e-7);
}

TEST(HdlcMinimisation, FixedBondLetsTheOtherBondAndTheAngleRelax) {
  ASSERT_EQ(RunOptimiser(Constrained(Triatomic(1.2, 0.9, 100.0), {1, 1, 2, 0, 0}), Springs), "");
  EXPECT_EQ(Host().conv.back().converged, 1);
  const std::vector<double>& x = Host().evaluated.back();
  EXPECT_NEAR(Bond(x.data(), 0, 2), kR0, 1e-6);
  EXPECT_NEAR(Angle(x.data()), kTheta0, 1e-6);
  // The constraint has to hold in each geometry that was evaluated, not just in the last one, so
  // the bond stays at its starting 1.2 while the other two values move.
  for (const auto& e : Host().evaluated) EXPECT_NEAR(Bond(e.data(), 0, 1), 1.2, 1e-7);
}

}  // namespace
