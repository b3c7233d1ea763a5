// The dimer method through the test host: the first-order saddle of the Mueller-Brown surface
// in Cartesian coordinates, the barrier of a diatomic double well in HDLC with total
// connection, the rotation's gradient extrapolation, the file of the transition modes, and the
// messages of the set-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_dimer_d.h"
#include "optimiser/rv_global_module_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::RunOptimiser;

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

// E(r) = ((r - 1.5)^2 - 0.25)^2 / 0.0625 of two atoms: minima at r = 1 and 2 with E = 0, the
// barrier at r = 1.5 with E = 1 and curvature -16.
double DoubleWell(const double* x, double* g, int32_t) {
  double d[3], r2 = 0.0;
  for (int k = 0; k < 3; ++k) d[k] = x[3 + k] - x[k], r2 += d[k] * d[k];
  const double r = std::sqrt(r2), u = (r - 1.5) * (r - 1.5) - 0.25;
  const double dedr = 2.0 * u * 2.0 * (r - 1.5) / 0.0625;
  for (int k = 0; k < 3; ++k) g[3 + k] = dedr * d[k] / r, g[k] = -g[3 + k];
  return u * u / 0.0625;
}

double Separation(const std::vector<double>& x) {
  return std::sqrt(std::pow(x[3] - x[0], 2) + std::pow(x[4] - x[1], 2) + std::pow(x[5] - x[2], 2));
}

// A Cartesian dimer of one atom near the saddle S1 of the Mueller-Brown surface.
HostSettings MuellerBrownDimer() {
  HostSettings s;
  s.start = {-0.75, 0.55, 0.0};
  s.coords2 = {-0.74, 0.55, 0.0};
  s.codes = {-4};
  s.icoord = 220;
  s.tolerance = 1e-3;
  s.maxstep = 0.05;
  return s;
}

TEST(DimerMethod, CartesianDimerFindsTheMuellerBrownSaddle) {
  // Saddle S1 by Newton iteration on the analytic gradient and Hessian (Python, to 1e-9):
  // (-0.822001559, 0.624312803), E = -40.66484351, one negative Hessian eigenvalue.
  HostSettings s = MuellerBrownDimer();
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, MuellerBrown); });
  ASSERT_EQ(message, "");
  EXPECT_EQ(out.find("Warning: the dimer search converged"), std::string::npos);
  EXPECT_EQ(Host().conv.back().converged, 1);
  EXPECT_LT(rivevu::dimer.curve, 0.0);
  // The converged midpoint is the last transition-state geometry handed over (mode 3).
  const rivevu_test::PutCoords* ts = nullptr;
  for (const auto& p : Host().put_coords)
    if (p.mode == 3) ts = &p;
  ASSERT_NE(ts, nullptr);
  EXPECT_NEAR(ts->coords[0], -0.822001559, 1e-3);
  EXPECT_NEAR(ts->coords[1], 0.624312803, 1e-3);
  EXPECT_NEAR(ts->energy, -40.66484351, 1e-3);
  // Two tables in the final cycle with the same cycle number, the second a repeat.
  ASSERT_GE(Host().conv.size(), 2u);
  EXPECT_EQ(Host().conv[Host().conv.size() - 2].cycle, Host().conv.back().cycle);
}

class DimerFiles : public tarnu_test::InScratchDirectory<> {
 protected:
  DimerFiles() : InScratchDirectory("dimer_files") {}
};

// Above file print level 2 every transition mode handed to the host goes to "path_tsmode.xyz"
// as one frame: the displacement from the transition-state geometry, in Angstrom.
TEST_F(DimerFiles, TransitionModesGoToTheirTrajectory) {
  HostSettings s = MuellerBrownDimer();
  s.extra = [](const rivevu_test::ParamArgs& a) { a.I(51) = 3; };
  std::string message;
  tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, MuellerBrown); });
  ASSERT_EQ(message, "");
  // Each hand-over gives the host the geometry (mode 3), then the geometry displaced along the
  // mode (mode 2).
  std::vector<std::vector<double>> modes;
  const auto& put = Host().put_coords;
  for (size_t i = 1; i < put.size(); ++i)
    if (put[i].mode == 2 && put[i - 1].mode == 3) {
      std::vector<double> d(3);
      for (int k = 0; k < 3; ++k) d[k] = put[i].coords[k] - put[i - 1].coords[k];
      modes.push_back(d);
    }
  ASSERT_GT(modes.size(), 2u);
  std::ifstream file("path_tsmode.xyz");
  size_t frames = 0;
  for (std::string line; std::getline(file, line); ++frames) {
    ASSERT_EQ(line, "1");
    std::getline(file, line);
    EXPECT_EQ(line, "");
    std::getline(file, line);
    std::istringstream in(line);
    std::string symbol;
    double v[3] = {0.0, 0.0, 0.0};
    in >> symbol >> v[0] >> v[1] >> v[2];
    EXPECT_EQ(symbol, "H");
    ASSERT_LT(frames, modes.size());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], modes[frames][k] * 0.52917721067, 1e-7) << frames;
  }
  EXPECT_EQ(frames, modes.size());
}

TEST(DimerMethod, TotalConnectionDimerClimbsTheDoubleWellBarrier) {
  HostSettings s;
  s.start = {0.0, 0.0, 0.0, 1.40, 0.0, 0.0};
  s.coords2 = {0.0, 0.0, 0.0, 1.41, 0.0, 0.0};
  s.codes = {1, 1};
  s.icoord = 222;
  s.tolerance = 1e-5;
  s.maxstep = 0.05;
  ASSERT_EQ(RunOptimiser(s, DoubleWell), "");
  EXPECT_EQ(Host().conv.back().converged, 1);
  const rivevu_test::PutCoords* ts = nullptr;
  for (const auto& p : Host().put_coords)
    if (p.mode == 3) ts = &p;
  ASSERT_NE(ts, nullptr);
  EXPECT_NEAR(Separation(ts->coords), 1.5, 1e-4);
  EXPECT_NEAR(ts->energy, 1.0, 1e-6);
  EXPECT_LT(rivevu::dimer.curve, 0.0);  // in HDLC units, not d2E/dr2
}

TEST(DimerMethod, ConvergingWithoutNegativeCurvatureIsWarned) {
  // Started at a minimum of the well: the first midpoint test converges before any rotation.
  HostSettings s;
  s.start = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  s.coords2 = {0.0, 0.0, 0.0, 1.01, 0.0, 0.0};
  s.codes = {1, 1};
  s.icoord = 222;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, DoubleWell); });
  EXPECT_EQ(message, "");
  EXPECT_EQ(out,
            " Warning: the dimer search converged without a negative curvature along its axis; "
            "the structure need not be a transition state.\n");
  EXPECT_EQ(Host().evaluated.size(), 1u);
}

TEST(DimerMethod, ExtrapolatedGradientAtTheTrialAndAtTheStartAngle) {
  const std::vector<double> g0 = {0.3, -1.2, 2.0}, g1 = {1.1, 0.4, -0.7}, g1p = {-0.5, 2.5, 0.9};
  std::vector<double> same = g1p;
  rivevu::rv_dimer_extrapolate_gradient(3, 0.4, 0.4, g0.data(), g1.data(), same.data());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(same[i], g1p[i], 1e-15);
  std::vector<double> start = g1p;
  rivevu::rv_dimer_extrapolate_gradient(3, 0.4, 0.0, g0.data(), g1.data(), start.data());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(start[i], g1[i], 1e-15);
}

TEST(DimerMethod, CorruptStateAndCodesOutsideTheRangeAreRefused) {
  rivevu::glob.icoord = 0;
  EXPECT_EQ(rivevu_test::FailureOf([] { rivevu::rv_dimer_init(199); }), "Wrong icoord in Dimer");
  rivevu::dimer.status = 7;
  EXPECT_EQ(rivevu_test::FailureOf([] {
              bool more = false, tested = false;
              rivevu::rv_dimer_xtoi(more, tested);
            }),
            "Wrong dimer%status");
  rivevu::dimer.status = 1;
}

struct DimerMessageCase {
  const char* name;
  int32_t icoord;
  bool same_end;
  std::string message;
};

class DimerSetupMessages : public ::testing::TestWithParam<DimerMessageCase> {};

TEST_P(DimerSetupMessages, StopBeforeAnyEvaluation) {
  const DimerMessageCase& c = GetParam();
  HostSettings s;
  s.start = {0.0, 0.0, 0.0, 1.40, 0.0, 0.0};
  s.coords2 = c.same_end ? s.start : std::vector<double>{0.0, 0.0, 0.0, 1.41, 0.0, 0.0};
  s.codes = {1, 1};
  s.icoord = c.icoord;
  EXPECT_EQ(RunOptimiser(s, DoubleWell), c.message);
  EXPECT_TRUE(Host().evaluated.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Setup, DimerSetupMessages,
    ::testing::Values(DimerMessageCase{"same_structures", 222, true, "Input dimer distance too small!"},
                      DimerMessageCase{"coordinate_type_seven", 217, false, "Wrong coordinate type in dimer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
