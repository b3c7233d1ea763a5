// Minimisations in delocalised internal coordinates (one residue of all atoms, the six external
// coordinates removed), with bonds from covalent radii and with total connection, on surfaces
// of harmonic bonds and angles. Their minimum is known by hand: every bond at its reference
// length and every angle at its reference angle, at zero energy; the Cartesian minimisation of
// the same surface from the same start is run beside each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TestHost.h"

namespace {

using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::RunOptimiser;

constexpr double kPi = 3.141592653589793;
constexpr double kKr = 5.0, kKtheta = 2.0;

struct Bond {
  int a, b;
  double r0;
};
struct Angle {
  int a, c, b;  // c the centre
  double theta0;
};

struct Molecule {
  std::vector<double> start;
  std::vector<int32_t> charges;
  std::vector<Bond> bonds;
  std::vector<Angle> angles;
};

double Distance(const double* x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += std::pow(x[3 * a + k] - x[3 * b + k], 2);
  return std::sqrt(s);
}

// E = kr/2 sum (r - r0)^2 + ktheta/2 sum (theta - theta0)^2.
double Springs(const Molecule& m, const double* x, double* g, int32_t nvar) {
  for (int32_t i = 0; i < nvar; ++i) g[i] = 0.0;
  double e = 0.0;
  for (const Bond& t : m.bonds) {
    const double r = Distance(x, t.a, t.b), f = kKr * (r - t.r0);
    e += 0.5 * kKr * (r - t.r0) * (r - t.r0);
    for (int k = 0; k < 3; ++k) {
      const double u = (x[3 * t.a + k] - x[3 * t.b + k]) / r;
      g[3 * t.a + k] += f * u;
      g[3 * t.b + k] -= f * u;
    }
  }
  for (const Angle& t : m.angles) {
    const double ra = Distance(x, t.a, t.c), rb = Distance(x, t.b, t.c);
    double u[3], v[3], c = 0.0;
    for (int k = 0; k < 3; ++k) {
      u[k] = (x[3 * t.a + k] - x[3 * t.c + k]) / ra;
      v[k] = (x[3 * t.b + k] - x[3 * t.c + k]) / rb;
      c += u[k] * v[k];
    }
    const double th = std::acos(c), s = std::sin(th), f = kKtheta * (th - t.theta0);
    e += 0.5 * kKtheta * (th - t.theta0) * (th - t.theta0);
    for (int k = 0; k < 3; ++k) {
      // d theta / d x_a = (c u - v) / (ra s), d theta / d x_b = (c v - u) / (rb s).
      const double da = (c * u[k] - v[k]) / (ra * s), db = (c * v[k] - u[k]) / (rb * s);
      g[3 * t.a + k] += f * da;
      g[3 * t.b + k] += f * db;
      g[3 * t.c + k] -= f * (da + db);
    }
  }
  return e;
}

// A bent triatomic, atom 0 in the centre, started with unequal bonds and a right angle.
Molecule BentTriatomic() {
  const double th0 = 104.5 * kPi / 180.0;
  return {{0.1, -0.2, 0.05, 1.2, -0.2, 0.05, 0.1, 0.75, 0.05},
          {8, 1, 1},
          {{0, 1, 1.0}, {0, 2, 1.0}},
          {{1, 0, 2, th0}}};
}

// A pyramidal four-atom molecule, atom 0 at the apex, started as a distorted pyramid.
Molecule Pyramid() {
  const double th0 = 106.7 * kPi / 180.0;
  return {{0.0, 0.0, 0.35, 0.95, 0.05, -0.05, -0.45, 0.9, -0.1, -0.5, -0.8, 0.0},
          {7, 1, 1, 1},
          {{0, 1, 1.01}, {0, 2, 1.01}, {0, 3, 1.01}},
          {{1, 0, 2, th0}, {1, 0, 3, th0}, {2, 0, 3, th0}}};
}

// The pair distances of the minimum by hand: the bonds at r0, and the atoms of an angle
// 2 r0 sin(theta0 / 2) apart (every angle here spans two bonds of the same length).
std::vector<double> HandDistances(const Molecule& m) {
  const int n = static_cast<int>(m.charges.size());
  std::vector<double> d(static_cast<size_t>(n * n), -1.0);
  for (const Bond& t : m.bonds) d[t.a * n + t.b] = d[t.b * n + t.a] = t.r0;
  for (const Angle& t : m.angles) {
    const double r0 = m.bonds[0].r0;
    d[t.a * n + t.b] = d[t.b * n + t.a] = 2.0 * r0 * std::sin(0.5 * t.theta0);
  }
  return d;
}

struct Result {
  std::string error;
  int32_t converged = 0;
  double energy = 0.0;
  std::vector<double> x;
};

Result Minimise(const Molecule& m, int32_t icoord) {
  HostSettings s;
  s.start = m.start;
  s.charges = m.charges;
  s.codes.assign(m.charges.size(), icoord == 0 ? 0 : 1);
  s.icoord = icoord;
  s.tolerance = 1e-7;
  s.etolerance = 1e-12;
  s.maxstep = 0.2;
  Result r;
  r.error = RunOptimiser(
      s, [&m](const double* x, double* g, int32_t nvar) { return Springs(m, x, g, nvar); });
  if (!r.error.empty() || Host().evaluated.empty()) return r;
  r.converged = Host().conv.empty() ? 0 : Host().conv.back().converged;
  r.x = Host().evaluated.back();
  std::vector<double> g(r.x.size());
  r.energy = Springs(m, r.x.data(), g.data(), static_cast<int32_t>(r.x.size()));
  return r;
}

struct DlcCase {
  const char* name;
  Molecule (*molecule)();
  int32_t icoord;
};

class DelocalisedMinimisation : public ::testing::TestWithParam<DlcCase> {};

TEST_P(DelocalisedMinimisation, ReachesTheCartesianAndTheHandMinimum) {
  const Molecule m = GetParam().molecule();
  const Result cart = Minimise(m, 0);
  ASSERT_EQ(cart.error, "");
  ASSERT_EQ(cart.converged, 1);
  const Result dlc = Minimise(m, GetParam().icoord);
  ASSERT_EQ(dlc.error, "");
  EXPECT_EQ(dlc.converged, 1);
  EXPECT_NEAR(dlc.energy, 0.0, 1e-6);
  EXPECT_NEAR(dlc.energy, cart.energy, 1e-6);
  const std::vector<double> hand = HandDistances(m);
  const int n = static_cast<int>(m.charges.size());
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double d = Distance(dlc.x.data(), a, b);
      EXPECT_NEAR(d, Distance(cart.x.data(), a, b), 1e-4) << "atoms " << a << ", " << b;
      EXPECT_NEAR(d, hand[a * n + b], 1e-4) << "atoms " << a << ", " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Molecules, DelocalisedMinimisation,
    ::testing::Values(DlcCase{"BentTriatomicBonded", BentTriatomic, 3},
                      DlcCase{"BentTriatomicTotalConnection", BentTriatomic, 4},
                      DlcCase{"PyramidBonded", Pyramid, 3},
                      DlcCase{"PyramidTotalConnection", Pyramid, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
