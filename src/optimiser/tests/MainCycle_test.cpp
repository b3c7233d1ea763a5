// The main cycle against analytic surfaces: the exact first step, minima of the Mueller-Brown
// surface and of Lennard-Jones clusters, cycle limits, frozen components, the step cap and the
// failure path followed by a clean second run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"

namespace {

using rivevu_test::HostSettings;
using rivevu_test::Host;
using rivevu_test::RunOptimiser;
using rivevu_test::Surface;

// E = (x^2 + 10 y^2) / 2 for one atom; z carries no energy.
double Quadratic(const double* x, double* g, int32_t) {
  g[0] = x[0];
  g[1] = 10.0 * x[1];
  g[2] = 0.0;
  return 0.5 * (x[0] * x[0] + 10.0 * x[1] * x[1]);
}

// The Mueller-Brown surface with its standard parameters, on (x, y) of one atom.
double MuellerBrown(const double* p, double* g, int32_t) {
  static const double A[4] = {-200, -100, -170, 15}, a[4] = {-1, -1, -6.5, 0.7},
                      b[4] = {0, 0, 11, 0.6}, c[4] = {-10, -10, -6.5, 0.7},
                      x0[4] = {1, 0, -0.5, -1}, y0[4] = {0, 0.5, 1.5, 1};
  const double x = p[0], y = p[1];
  double e = 0.0;
  g[0] = g[1] = g[2] = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double dx = x - x0[k], dy = y - y0[k];
    const double t = A[k] * std::exp(a[k] * dx * dx + b[k] * dx * dy + c[k] * dy * dy);
    e += t;
    g[0] += t * (2 * a[k] * dx + b[k] * dy);
    g[1] += t * (b[k] * dx + 2 * c[k] * dy);
  }
  return e;
}

// Lennard-Jones cluster with epsilon = sigma = 1.
double LennardJones(const double* x, double* g, int32_t nvar) {
  const int n = nvar / 3;
  double e = 0.0;
  std::fill(g, g + nvar, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double d[3], r2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        d[k] = x[3 * i + k] - x[3 * j + k];
        r2 += d[k] * d[k];
      }
      const double s6 = 1.0 / (r2 * r2 * r2);
      e += 4.0 * (s6 * s6 - s6);
      const double f = 4.0 * (-12.0 * s6 * s6 + 6.0 * s6) / r2;
      for (int k = 0; k < 3; ++k) {
        g[3 * i + k] += f * d[k];
        g[3 * j + k] -= f * d[k];
      }
    }
  return e;
}

HostSettings OneAtomInThePlane(double x, double y) {
  HostSettings s;
  s.start = {x, y, 0.0};
  s.codes = {-4};
  return s;
}

TEST(FirstStep, IsSteepestDescentOfLengthTwoHundredths) {
  HostSettings s = OneAtomInThePlane(1.0, 1.0);
  s.tolerance = 1e-6;
  ASSERT_EQ(RunOptimiser(s, Quadratic), "");
  const auto& ev = Host().evaluated;
  ASSERT_GE(ev.size(), 2u);
  // g = (1, 10): step = -0.02 g / sqrt(101).
  EXPECT_NEAR(ev[1][0] - ev[0][0], -0.02 / std::sqrt(101.0), 1e-15);
  EXPECT_NEAR(ev[1][1] - ev[0][1], -0.2 / std::sqrt(101.0), 1e-15);
  EXPECT_NEAR(ev[1][0] - 1.0, -0.0019901, 5e-8);
  EXPECT_NEAR(ev[1][1] - 1.0, -0.0199007, 5e-8);
  const auto& conv = Host().conv;
  ASSERT_FALSE(conv.empty());
  EXPECT_EQ(conv[0].energy_change, 0.0);
  EXPECT_EQ(conv[0].converged, 0);
  EXPECT_EQ(conv[0].cycle, 1);
  // Converged within T: the largest gradient component below T at the last geometry.
  EXPECT_EQ(conv.back().converged, 1);
  const auto& last = ev.back();
  EXPECT_LT(std::fabs(last[0]), 1e-6);
  EXPECT_LT(std::fabs(10.0 * last[1]), 1e-6);
  // The last geometry handed back is the converged one with its energy.
  EXPECT_EQ(Host().put_coords.back().coords, last);
  EXPECT_EQ(Host().put_coords.size(), ev.size());
  EXPECT_EQ(conv.size(), ev.size());
}

struct MinimumCase {
  const char* name;
  double x0, y0;
  double x, y, energy;  // reference: Newton on the analytic gradient (SciPy)
};

class MuellerBrownMinimum : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(MuellerBrownMinimum, IsReachedFromItsBasin) {
  const MinimumCase& c = GetParam();
  HostSettings s = OneAtomInThePlane(c.x0, c.y0);
  s.tolerance = 1e-4;
  s.etolerance = 1e-4 / 450.0;
  s.maxstep = 0.05;
  ASSERT_EQ(RunOptimiser(s, MuellerBrown), "");
  ASSERT_EQ(Host().conv.back().converged, 1);
  const auto& last = Host().evaluated.back();
  // Hessian eigenvalues are above 400, so a gradient below 1e-4 places the point within 1e-6.
  EXPECT_NEAR(last[0], c.x, 1e-5);
  EXPECT_NEAR(last[1], c.y, 1e-5);
  EXPECT_NEAR(Host().conv.back().energy, c.energy, 1e-6);
  EXPECT_EQ(last[2], 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Minima, MuellerBrownMinimum,
    ::testing::Values(MinimumCase{"A", -0.5, 1.5, -0.558223635, 1.441725842, -146.69951721},
                      MinimumCase{"B", 0.6, 0.0, 0.623499405, 0.028037759, -108.16672412}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<double> Icosahedron13() {
  // Centre plus twelve vertices at the LJ13 nearest-neighbour distance (about 1.1 sigma).
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double scale = 1.1 / std::sqrt(1.0 + phi * phi);
  std::vector<double> x = {0, 0, 0};
  const double v[12][3] = {{0, 1, phi},  {0, -1, phi},  {0, 1, -phi},  {0, -1, -phi},
                           {1, phi, 0},  {-1, phi, 0},  {1, -phi, 0},  {-1, -phi, 0},
                           {phi, 0, 1},  {-phi, 0, 1},  {phi, 0, -1},  {-phi, 0, -1}};
  for (const auto& p : v)
    for (int k = 0; k < 3; ++k) x.push_back(p[k] * scale);
  return x;
}

std::vector<double> PentagonalBipyramid7() {
  std::vector<double> x;
  const double r = 1.12 / (2.0 * std::sin(3.141592653589793 / 5.0));
  for (int i = 0; i < 5; ++i) {
    const double t = 2.0 * 3.141592653589793 * i / 5.0;
    x.insert(x.end(), {r * std::cos(t), r * std::sin(t), 0.0});
  }
  const double h = std::sqrt(1.12 * 1.12 - r * r);
  x.insert(x.end(), {0.0, 0.0, h, 0.0, 0.0, -h});
  return x;
}

// Each coordinate moved by up to 5 % of the bond length, from a fixed seed.
std::vector<double> Perturbed(std::vector<double> x) {
  std::mt19937 engine(20261219);
  std::uniform_real_distribution<double> shift(-0.055, 0.055);
  for (double& v : x) v += shift(engine);
  return x;
}

struct ClusterCase {
  const char* name;
  std::vector<double> (*start)();
  double energy;  // reference: SciPy L-BFGS from the ideal structure
};

class LennardJonesMinimum : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(LennardJonesMinimum, IsReachedFromAPerturbedStart) {
  HostSettings s;
  s.start = Perturbed(GetParam().start());
  s.tolerance = 1e-6;
  s.etolerance = 1e-9;
  s.maxstep = 0.1;
  ASSERT_EQ(RunOptimiser(s, LennardJones), "");
  ASSERT_EQ(Host().conv.back().converged, 1);
  EXPECT_NEAR(Host().conv.back().energy, GetParam().energy, 1e-6);
  // The start lies well away from the minimum: the run had to work for it.
  EXPECT_GT(Host().conv.front().energy, GetParam().energy + 0.1);
  EXPECT_GT(Host().evaluated.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Clusters, LennardJonesMinimum,
                         ::testing::Values(ClusterCase{"LJ7", PentagonalBipyramid7, -16.505384},
                                           ClusterCase{"LJ13", Icosahedron13, -44.326801}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CycleLimit, ZeroCyclesMakeNoHostCall) {
  HostSettings s = OneAtomInThePlane(1.0, 1.0);
  s.maxcycle = 0;
  ASSERT_EQ(RunOptimiser(s, Quadratic), "");
  EXPECT_TRUE(Host().evaluated.empty());
  EXPECT_TRUE(Host().put_coords.empty());
  EXPECT_TRUE(Host().conv.empty());
  EXPECT_EQ(rivevu::stat.ncycle, 0);
  EXPECT_EQ(rivevu::stat.nenergy, 0);
}

TEST(CycleLimit, GivesExactlyThatManyEvaluationsAndReports) {
  HostSettings s = OneAtomInThePlane(1.0, 1.0);
  s.maxcycle = 7;
  s.tolerance = 1e-12;
  ASSERT_EQ(RunOptimiser(s, Quadratic), "");
  EXPECT_EQ(Host().evaluated.size(), 7u);
  EXPECT_EQ(Host().put_coords.size(), 7u);
  ASSERT_EQ(Host().conv.size(), 7u);
  EXPECT_EQ(Host().conv.back().converged, 0);
  EXPECT_EQ(Host().conv.back().cycle, 7);
  EXPECT_EQ(rivevu::stat.ncycle, 7);
}

struct FrozenCase {
  const char* name;
  int32_t code;
  bool frozen[3];
};

class FrozenComponents : public ::testing::TestWithParam<FrozenCase> {};

// Two atoms, each pulled towards its own target; atom 1 carries the code under test.
double Springs(const double* x, double* g, int32_t nvar) {
  static const double target[6] = {0.3, -0.2, 0.4, 1.5, 1.1, -0.7};
  double e = 0.0;
  for (int i = 0; i < nvar; ++i) {
    g[i] = x[i] - target[i];
    e += 0.5 * g[i] * g[i];
  }
  return e;
}

TEST_P(FrozenComponents, StayBitIdenticalInEveryEvaluation) {
  const FrozenCase& c = GetParam();
  HostSettings s;
  s.start = {0.123456789, -0.987654321, 0.555555555, 1.0, 1.0, -1.0};
  s.codes = {c.code, 0};
  s.tolerance = 1e-7;
  ASSERT_EQ(RunOptimiser(s, Springs), "");
  ASSERT_EQ(Host().conv.back().converged, 1);
  bool moved[3] = {false, false, false};
  for (const auto& x : Host().evaluated)
    for (int k = 0; k < 3; ++k) {
      if (c.frozen[k]) {
        EXPECT_EQ(x[k], s.start[k]) << "component " << k;
      }
      if (x[k] != s.start[k]) moved[k] = true;
    }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(moved[k], !c.frozen[k]) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FrozenComponents,
    ::testing::Values(FrozenCase{"atom", -1, {true, true, true}},
                      FrozenCase{"x", -2, {true, false, false}},
                      FrozenCase{"y", -3, {false, true, false}},
                      FrozenCase{"z", -4, {false, false, true}},
                      FrozenCase{"xy", -23, {true, true, false}},
                      FrozenCase{"xz", -24, {true, false, true}},
                      FrozenCase{"yz", -34, {false, true, true}},
                      FrozenCase{"residue_member", 7, {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrozenComponents, InvalidCodeIsRefused) {
  HostSettings s = OneAtomInThePlane(1.0, 1.0);
  s.codes = {-5};
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunOptimiser(s, Quadratic), "Wrong spec setting");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("Spec setting of atom    1 is wrong:   -5"));
}

TEST(StepCap, NoComponentMovesMoreThanTheMaximumStep) {
  HostSettings s;
  s.start = Perturbed(Icosahedron13());
  for (double& v : s.start) v *= 1.3;  // far from the minimum: long L-BFGS steps
  s.maxstep = 0.03;
  s.tolerance = 1e-5;
  ASSERT_EQ(RunOptimiser(s, LennardJones), "");
  const auto& ev = Host().evaluated;
  double largest = 0.0;
  for (size_t i = 1; i < ev.size(); ++i)
    for (size_t k = 0; k < ev[i].size(); ++k)
      largest = std::max(largest, std::fabs(ev[i][k] - ev[i - 1][k]));
  EXPECT_LE(largest, 0.03 * (1.0 + 1e-12));
  EXPECT_GT(largest, 0.029);  // the cap was reached
}

TEST(FailurePath, NonFiniteEnergyEndsTheRunAndASecondRunIsClean) {
  HostSettings s = OneAtomInThePlane(1.0, 1.0);
  int calls = 0;
  const std::string message = RunOptimiser(s, [&](const double* x, double* g, int32_t n) {
    ++calls;
    const double e = Quadratic(x, g, n);
    return calls == 3 ? std::numeric_limits<double>::quiet_NaN() : e;
  });
  EXPECT_EQ(message, "Energy evaluation failed");
  EXPECT_EQ(Host().evaluated.size(), 3u);
  EXPECT_EQ(Host().put_coords.size(), 2u);  // none for the failed point
  EXPECT_FALSE(rivevu::glob.arrays_allocated);
  EXPECT_FALSE(rivevu::glob.icoords.allocated());

  // Same process: counters, store, L-BFGS list and arrays start afresh.
  HostSettings again = OneAtomInThePlane(1.0, 1.0);
  again.tolerance = 1e-6;
  ASSERT_EQ(RunOptimiser(again, Quadratic), "");
  EXPECT_EQ(Host().conv.back().converged, 1);
  EXPECT_EQ(Host().conv.front().cycle, 1);
  EXPECT_NEAR(Host().evaluated[1][0] - 1.0, -0.02 / std::sqrt(101.0), 1e-15);
}

TEST(FailurePath, CoordinateSystemsThatCannotBeBuiltStopWithAMessage) {
  HostSettings s = OneAtomInThePlane(1.0, 1.0);
  s.icoord = 1;  // no atom belongs to a residue
  EXPECT_EQ(RunOptimiser(s, Quadratic), "No residues present in dfl_hdlc_init");
  s.icoord = 100;  // the second structure is the start again
  EXPECT_EQ(RunOptimiser(s, Quadratic), "Start and endpoint too close in NEB");
  s.icoord = 222;  // the only atom is frozen in z, so no residue either
  EXPECT_EQ(RunOptimiser(s, Quadratic), "No residues present in dfl_hdlc_init");
  s.icoord = 5;
  EXPECT_EQ(RunOptimiser(s, Quadratic), "Coordinate type error");
  EXPECT_TRUE(Host().evaluated.empty());
}

}  // namespace
