// Step acceptance under a trust radius (energy and gradient-projection tests, the micro-step
// test and cap) and the secant line search: each rule against small cases worked by hand, their
// messages with their print-level thresholds, and the paths they give on model surfaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linesearch_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

void Fresh(Array<double>& a, const std::vector<double>& v) {
  if (a.allocated()) deallocate_r1(a);
  allocate_r1(a, static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a.data()[i] = v[i];
}

// The arrays the unit cases size, released after each case so that later runs start clean.
class Unit : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Array<double>* a : {&glob.icoords, &glob.step, &glob.igradient, &oldgradient})
      if (a->allocated()) deallocate_r1(*a);
    printl = 0;
  }
};

template <typename T>
class UnitWith : public Unit, public ::testing::WithParamInterface<T> {};

std::vector<double> Values(const Array<double>& a) { return std::vector<double>(a.data(), a.data() + a.size()); }

// The state a test reads after a step s from x - s (energy e0, gradient g0) to x (energy e,
// gradient g1), under iline with the trust radius `radius` (start 0.1, maximum 0.5).
struct StepState {
  int32_t iline = 1;
  bool first = false;
  double e = 0.0, e0 = 0.0, radius = 0.1;
  std::vector<double> x, s, g0, g1;
};

void Load(const StepState& c) {
  glob.iline = c.iline;
  glob.imicroiter = 0;
  glob.iopt = 0;  // a restart of the step former then only tells the host
  glob.icoord = 0;
  glob.nivar = static_cast<int32_t>(c.x.size());
  glob.maxstep = 0.5;
  glob.energy = c.e;
  glob.oldenergy = c.e0;
  glob.oldenergy_set = c.first ? 0 : 1;
  glob.step_accepted = 0;
  Fresh(glob.icoords, c.x);
  Fresh(glob.step, c.s);
  Fresh(glob.igradient, c.g1);
  Fresh(oldgradient, c.g0);
  tr = {0.1, 0.5, c.radius, 1.0e-7};
  Host().Reset();
}

struct Expected {
  bool accepted;
  double radius;
  std::vector<double> x, s;  // coordinates and step after the test
  bool restarted;            // the step former was restarted (the host told)
};

struct AcceptanceCase {
  const char* name;
  StepState in;
  Expected out;
};

class TrustRadiusTest : public UnitWith<AcceptanceCase> {};

TEST_P(TrustRadiusTest, AcceptsOrShortensTheStep) {
  const AcceptanceCase& c = GetParam();
  Load(c.in);
  if (c.in.iline == 1) test_acceptance();
  if (c.in.iline == 2) test_acceptance_g();
  EXPECT_EQ(glob.step_accepted != 0, c.out.accepted);
  EXPECT_NEAR(tr.radius, c.out.radius, 1e-15);
  for (size_t i = 0; i < c.out.x.size(); ++i) {
    EXPECT_NEAR(glob.icoords.data()[i], c.out.x[i], 1e-15) << i;
    EXPECT_NEAR(glob.step.data()[i], c.out.s[i], 1e-15) << i;
  }
  EXPECT_EQ(Host().updates, c.out.restarted ? 1 : 0);
  EXPECT_EQ(glob.oldenergy_set == 0, c.out.restarted || c.in.first);
  if (c.out.restarted && c.in.iline == 1) EXPECT_EQ(glob.oldenergy, c.in.e);
  // The gradient test (and only that one) keeps the gradient of the point it accepts.
  if (c.in.iline == 2 && c.out.accepted) EXPECT_EQ(Values(oldgradient), c.in.g1);
  if (c.in.iline == 1) EXPECT_EQ(Values(oldgradient), c.in.g0);
}

// Energy test: m0 = g0.s, m1 = g1.s; accepted only for E < E0; radius doubled when
// E < E0 + 1e-4 m0 and |m1| <= 0.99 |m0|; a rejection halves the step and sets the radius to
// half of min(radius, |s|). Gradient test: p = -g1.s, p0 = -g0.s, q = p0/(p0 - p).
INSTANTIATE_TEST_SUITE_P(
    Rules, TrustRadiusTest,
    ::testing::Values(
        AcceptanceCase{"first_step_sets_the_start_radius",
                       {1, true, 5.0, 1.0, 0.0, {1, 2}, {0.3, 0.4}, {1, 0}, {1, 0}},
                       {true, 0.1, {1, 2}, {0.3, 0.4}, false}},
        AcceptanceCase{"equal_energy_is_rejected",
                       {1, false, 1.0, 1.0, 0.1, {1, 2}, {0.3, 0.4}, {-1, -1}, {0, 0}},
                       {false, 0.05, {0.85, 1.8}, {0.15, 0.2}, false}},
        AcceptanceCase{"nan_energy_is_rejected",
                       {1, false, std::numeric_limits<double>::quiet_NaN(), 1.0, 0.8, {1, 2}, {0.3, 0.4}, {-1, -1}, {0, 0}},
                       {false, 0.25, {0.85, 1.8}, {0.15, 0.2}, false}},
        AcceptanceCase{"lower_without_armijo_keeps_the_radius",
                       {1, false, 1.0 - 0.5e-4, 1.0, 0.1, {0, 0}, {1, 0}, {-1, 0}, {0, 0}},
                       {true, 0.1, {0, 0}, {1, 0}, false}},
        AcceptanceCase{"wolfe_conditions_double_the_radius",
                       {1, false, 0.5, 1.0, 0.1, {0, 0}, {1, 0}, {-1, 0}, {-0.5, 0}},
                       {true, 0.2, {0, 0}, {1, 0}, false}},
        AcceptanceCase{"growth_stops_at_the_maximum",
                       {1, false, 0.5, 1.0, 0.3, {0, 0}, {1, 0}, {-1, 0}, {0.99, 0}},
                       {true, 0.5, {0, 0}, {1, 0}, false}},
        AcceptanceCase{"steep_slope_at_the_end_keeps_the_radius",
                       {1, false, 0.5, 1.0, 0.1, {0, 0}, {1, 0}, {-1, 0}, {-0.995, 0}},
                       {true, 0.1, {0, 0}, {1, 0}, false}},
        AcceptanceCase{"exhausted_radius_restarts_the_step_former",
                       {1, false, 2.0, 1.0, 1.5e-7, {1, 2}, {0.3, 0.4}, {-1, -1}, {0, 0}},
                       {true, 0.5, {0.85, 1.8}, {0.15, 0.2}, true}},
        AcceptanceCase{"g_first_step_keeps_the_gradient",
                       {2, true, 0.0, 0.0, 0.0, {1, 2}, {1, 0}, {0, 0}, {3, 4}},
                       {true, 0.1, {1, 2}, {1, 0}, false}},
        AcceptanceCase{"g_downhill_at_the_end_is_accepted_whatever_q",
                       {2, false, 0.0, 0.0, 0.1, {1, 0}, {1, 0}, {-0.25, 0}, {-0.5, 0}},
                       {true, 0.1, {1, 0}, {1, 0}, false}},
        AcceptanceCase{"g_slight_overshoot_scales_the_radius_by_q",
                       {2, false, 0.0, 0.0, 0.1, {1, 0}, {1, 0}, {-1, 0}, {0.05, 0}},
                       {true, 0.1 / 1.05, {1, 0}, {1, 0}, false}},
        AcceptanceCase{"g_overshoot_goes_back_to_nine_tenths_of_the_secant",
                       {2, false, 0.0, 0.0, 0.1, {1, 0}, {1, 0}, {-1, 0}, {1, 0}},
                       {false, 0.045, {0.45, 0}, {0.45, 0}, false}},
        AcceptanceCase{"g_equal_projections_take_a_tenth",
                       {2, false, 0.0, 0.0, 0.1, {1, 0}, {1, 0}, {0.5, 0}, {0.5, 0}},
                       {false, 0.01, {0.1, 0}, {0.1, 0}, false}},
        AcceptanceCase{"g_far_back_is_bounded_and_restarts",
                       {2, false, 0.0, 0.0, 0.1, {1, 0}, {1, 0}, {1, 0}, {2, 0}},
                       {true, 0.5, {-0.8, 0}, {-0.8, 0}, true}}),
    [](const auto& info) { return std::string(info.param.name); });

using TrustRadiusSequence = Unit;

TEST_F(TrustRadiusSequence, RepeatedRejectionsHalveTheRadiusUntilTheRestart) {
  Load({1, false, 2.0, 1.0, 0.1, {1, 0}, {1, 0}, {-1, 0}, {0, 0}});
  std::vector<double> radii;
  for (int k = 0; k < 30 && Host().updates == 0; ++k) {
    test_acceptance();
    radii.push_back(tr.radius);
  }
  ASSERT_EQ(Host().updates, 1);
  // The step (1) is longer than the radius, so each rejection halves the radius: 0.05, 0.025,
  // ... until 0.1 / 2^20 < 1e-7; the restart then sets the maximum.
  ASSERT_EQ(radii.size(), 20u);
  for (size_t k = 0; k + 1 < radii.size(); ++k) EXPECT_DOUBLE_EQ(radii[k], 0.1 / std::pow(2.0, k + 1));
  EXPECT_EQ(radii.back(), 0.5);
  EXPECT_NEAR(glob.icoords(1), std::pow(2.0, -20), 1e-18);  // midpoint after midpoint
}

struct MicroCase {
  const char* name;
  bool have_old_energy;
  double e, e0, radius;
  std::vector<double> x, s, g0, g1;
  bool accepted, leave;
  double radius_after, e0_after;
  std::vector<double> x_after, s_after;
};

class MicroStepTest : public UnitWith<MicroCase> {};

TEST_P(MicroStepTest, AcceptsShortensOrLeaves) {
  const MicroCase& c = GetParam();
  glob.maxstep = 0.05;
  trmic = {0.05, 0.05, c.radius, 1.0e-7};
  std::vector<double> x = c.x, s = c.s;
  double e0 = c.e0;
  logical accepted = 0;
  bool leave = true;
  test_acceptance_microiter(2, c.e, c.g1.data(), c.g0.data(), c.have_old_energy, e0, s.data(), x.data(),
                            accepted, leave);
  EXPECT_EQ(accepted != 0, c.accepted);
  EXPECT_EQ(leave, c.leave);
  EXPECT_DOUBLE_EQ(trmic.radius, c.radius_after);
  EXPECT_EQ(e0, c.e0_after);
  EXPECT_EQ(x, c.x_after);
  EXPECT_EQ(s, c.s_after);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MicroStepTest,
    ::testing::Values(
        MicroCase{"first_micro_cycle_is_accepted_without_reset", false, 9.0, 0.0, 0.003, {1, 1}, {0.5, 0}, {0, 0}, {0, 0},
                  true, false, 0.003, 0.0, {1, 1}, {0.5, 0}},
        MicroCase{"lower_energy_with_wolfe_doubles_up_to_the_maximum", true, 0.5, 1.0, 0.03, {1, 1}, {1, 0}, {-1, 0}, {-0.5, 0},
                  true, false, 0.05, 1.0, {1, 1}, {1, 0}},
        MicroCase{"higher_energy_halves_the_step", true, 1.5, 1.0, 0.03, {1, 1}, {0.5, 0}, {-1, 0}, {0, 0},
                  false, false, 0.015, 1.0, {0.75, 1}, {0.25, 0}},
        MicroCase{"exhausted_radius_leaves_the_micro_phase", true, 1.5, 1.0, 1.5e-7, {1, 1}, {0.5, 0}, {-1, 0}, {0, 0},
                  true, true, 0.05, 1.5, {0.75, 1}, {0.25, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

using MicroStepCap = Unit;

TEST_F(MicroStepCap, ShortensOnlyLongerSteps) {
  trmic.radius = 0.5;
  for (const auto& [in, out] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
           {{0.3, 0.4}, {0.3, 0.4}}, {{0.6, 0.8}, {0.3, 0.4}}, {{0.1, 0.0}, {0.1, 0.0}}}) {
    std::vector<double> s = in;
    rv_scalestep_microiter(2, s.data());
    EXPECT_NEAR(s[0], out[0], 1e-15);
    EXPECT_NEAR(s[1], out[1], 1e-15);
  }
}

// Line search along s = (1, 0) from the point at alpha; g0 the gradient at the previous trial
// point (oldalpha), g1 at the current one.
struct SearchCase {
  const char* name;
  bool first;
  double alpha, oldalpha;
  double g0, g1;
  bool accepted;
  double alpha_after, oldalpha_after, x_after, s_after;
};

class LineSearchTest : public UnitWith<SearchCase> {};

TEST_P(LineSearchTest, PlacesTheNextTrialPoint) {
  const SearchCase& c = GetParam();
  Load({3, c.first, 0.0, 0.0, 0.0, {c.alpha}, {1.0}, {c.g0}, {c.g1}});
  rv_linesearch = {c.alpha, c.oldalpha};
  tarnu_test::CaptureStdout([] { linesearch(); });
  EXPECT_EQ(glob.step_accepted != 0, c.accepted);
  EXPECT_NEAR(rv_linesearch.alpha, c.alpha_after, 1e-15);
  EXPECT_NEAR(rv_linesearch.oldalpha, c.oldalpha_after, 1e-15);
  EXPECT_NEAR(glob.icoords(1), c.x_after, 1e-15);
  EXPECT_NEAR(glob.step(1), c.s_after, 1e-15);
  EXPECT_EQ(oldgradient(1), c.g1);
  if (c.first) EXPECT_EQ(tr.radius, 0.1);
}

// p = -g1, p0 = -g0; secant a = oldalpha + (alpha - oldalpha) p0/(p0 - p), then held within
// [0.6, 1.2] alpha (or 1.4 alpha when the estimate lies behind and the slope still points on).
INSTANTIATE_TEST_SUITE_P(
    Rules, LineSearchTest,
    ::testing::Values(
        SearchCase{"first_step_starts_a_search", true, 0.7, 0.2, 5.0, -3.0, true, 1.0, 0.0, 0.7, 1.0},
        SearchCase{"vanishing_projection_finishes", false, 0.8, 0.6, -1.0, 0.9e-8, true, 1.0, 0.0, 0.8, 0.8},
        SearchCase{"passed_minimum_is_held_at_six_tenths", false, 1.0, 0.0, -1.0, 1.0, false, 0.6, 1.0, 0.6, 1.0},
        SearchCase{"secant_inside_the_limits_is_taken", false, 1.0, 0.0, -1.0, 0.25, false, 0.8, 1.0, 0.8, 1.0},
        SearchCase{"steeper_slope_extrapolates", false, 1.0, 0.0, -1.0, -2.0, false, 1.4, 1.0, 1.4, 1.0},
        SearchCase{"far_secant_is_cut_to_one_point_two", false, 1.0, 0.0, -1.0, -0.5, false, 1.2, 1.0, 1.2, 1.0},
        SearchCase{"equal_projections_go_on_downhill", false, 1.0, 0.0, -1.0, -1.0, false, 1.2, 1.0, 1.2, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

using LineSearchTrace = Unit;

TEST_F(LineSearchTrace, AppearsAtEveryPrintLevel) {
  printl = 0;
  Load({3, false, 0.25, 0.0, 0.0, {1.0, 2.0, 3.0}, {1.0, 0.0, 0.0}, {-1.0, 0, 0}, {1.0, 0, 0}});
  rv_linesearch = {1.0, 0.0};
  const std::string out = tarnu_test::CaptureStdout([] { linesearch(); });
  EXPECT_THAT(out, ::testing::HasSubstr("qq Projection of gradient on step: -1.000E+00 energy  2.500E-01\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("qq Position     1.00000E+00    2.00000E+00\nqq Position     3.00000E+00\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("qq Step         1.00000E+00    0.00000E+00\n"));
  EXPECT_THAT(out, ::testing::HasSubstr(" newal, alpha, frac   0.60000   1.00000   0.60000\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("qq Position     6.00000E-01    2.00000E+00\n"));
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Line search continuing")));
}

// ---- messages and their print levels -------------------------------------------------------

struct MessageCase {
  const char* name;
  std::function<void()> call;  // sets up its state and makes one call
  const char* text;
  int32_t level;  // printed at this print level and above, not below
};

class AcceptanceMessages : public UnitWith<MessageCase> {};

TEST_P(AcceptanceMessages, AppearFromTheirPrintLevel) {
  const MessageCase& c = GetParam();
  printl = c.level - 1;
  const std::string below = tarnu_test::CaptureStdout(c.call);
  printl = c.level;
  const std::string at = tarnu_test::CaptureStdout(c.call);
  printl = 0;
  EXPECT_THAT(at, ::testing::HasSubstr(c.text));
  EXPECT_THAT(below, ::testing::Not(::testing::HasSubstr(c.text)));
}

void FirstEnergy() {
  Load({1, true, 0.0, 0.0, 0.0, {0}, {1}, {0}, {0}});
  test_acceptance();
}
void WolfeStep() {
  Load({1, false, 0.5, 1.0, 0.1, {0, 0}, {1, 0}, {-1, 0}, {-0.5, 0}});
  test_acceptance();
}
void RejectedEnergy() {
  Load({1, false, 1.5, 1.0, 1.5e-7, {0.5}, {0.5}, {-1}, {0}});
  test_acceptance();
}
void FirstGradient() {
  Load({2, true, 0.0, 0.0, 0.0, {0}, {1}, {0}, {0}});
  test_acceptance_g();
}
void AcceptedGradient() {
  Load({2, false, 0.0, 0.0, 0.1, {1}, {1}, {-1}, {-0.5}});
  test_acceptance_g();
}
void RejectedGradient() {
  Load({2, false, 0.0, 0.0, 0.1, {1}, {1}, {1}, {2}});
  test_acceptance_g();
}
void MicroFirst() {
  std::vector<double> x = {0}, s = {1}, g = {0};
  double e0 = 0;
  logical accepted;
  bool leave;
  test_acceptance_microiter(1, 1.0, g.data(), g.data(), false, e0, s.data(), x.data(), accepted, leave);
}
void MicroExhausted() {
  trmic = {0.1, 0.5, 1.5e-7, 1e-7};
  std::vector<double> x = {0}, s = {1}, g = {0};
  double e0 = 0;
  logical accepted;
  bool leave;
  test_acceptance_microiter(1, 1.0, g.data(), g.data(), true, e0, s.data(), x.data(), accepted, leave);
}
void MicroCap() {
  std::vector<double> s = {1};
  rv_scalestep_microiter(1, s.data());
}
void SearchFirst() {
  Load({3, true, 0.0, 0.0, 0.0, {0}, {1}, {0}, {0}});
  linesearch();
}
void SearchFinished() {
  Load({3, false, 0.0, 0.0, 0.0, {0}, {1}, {1}, {-0.5e-8}});
  rv_linesearch = {1.0, 0.0};
  linesearch();
}
void SearchContinuing() {
  Load({3, false, 0.0, 0.0, 0.1, {0}, {1}, {-1}, {1}});
  rv_linesearch = {1.0, 0.0};
  linesearch();
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, AcceptanceMessages,
    ::testing::Values(
        MessageCase{"first", FirstEnergy, " Accepting step as it is the first\n", 6},
        MessageCase{"accepting", WolfeStep, " Accepting step...\n Energy  5.000E-01 old Energy  1.000E+00\n", 6},
        MessageCase{"armijo", WolfeStep, " Armijo condition fulfilled\n", 6},
        MessageCase{"wolfe", WolfeStep, " Wolfe conditions fulfilled, increasing trust radius\n", 4},
        MessageCase{"radius", WolfeStep, " Trust radius  2.000E-01\n", 6},
        MessageCase{"rejecting", RejectedEnergy, " Rejecting step, energy  5.000E-01 higher\n", 2},
        MessageCase{"rejected_energies", RejectedEnergy, " Energy  1.500E+00 old Energy  1.000E+00\n", 6},
        MessageCase{"shrunk_radius", RejectedEnergy, " Trust radius          7.5000E-08\n", 4},
        MessageCase{"restart", RejectedEnergy, " Step too small, restarting optimiser.\n", 2},
        MessageCase{"g_first", FirstGradient, " Accepting step as it is the first\n", 6},
        MessageCase{"g_accepting", AcceptedGradient, " Accepting step...\n Projection of gradient on step:  5.000E-01 Energy  0.000E+00\n", 6},
        MessageCase{"g_rejecting", RejectedGradient, " Rejecting step...\n", 2},
        MessageCase{"g_projections", RejectedGradient, " Projection of gradient on step: -2.000E+00 oldproj -1.000E+00\n", 6},
        MessageCase{"g_scaling", RejectedGradient, "scaling:-8.000E-01\n", 2},
        MessageCase{"g_restart", RejectedGradient, " Step too small, restarting optimiser.\n", 2},
        MessageCase{"g_radius", RejectedGradient, " Trust radius  5.000E-01\n", 6},
        MessageCase{"micro_first", MicroFirst, " Accepting step as it is first in microiterative cycle\n", 6},
        MessageCase{"micro_leave", MicroExhausted, " Step too small, switching to macroiterations.\n", 2},
        MessageCase{"micro_rejecting", MicroExhausted, " Rejecting step, energy  1.000E+00 higher\n", 2},
        MessageCase{"micro_cap", MicroCap, " Predicted step length 1.0000E+00\n Trust radius          ", 2},
        MessageCase{"search_first", SearchFirst, " Accepting step as it is the first\n", 6},
        MessageCase{"search_finished", SearchFinished, " Line search finished\n Projection of gradient on step:  5.000E-09 Energy  0.000E+00\n", 6},
        MessageCase{"search_continuing", SearchContinuing, " Line search continuing\n", 2},
        MessageCase{"search_projection", SearchContinuing, " Projection of gradient on step: -1.000E+00 oldproj  1.000E+00\n", 6},
        MessageCase{"search_scaling", SearchContinuing, " Trust radius  1.000E-01\n Current scaling  6.000E-01-1.000E+00\n", 6}),
    [](const auto& info) { return std::string(info.param.name); });

struct FatalCase {
  const char* name;
  std::function<void()> call;
  const char* message;
};

class AcceptanceFailures : public UnitWith<FatalCase> {};

TEST_P(AcceptanceFailures, EndTheRun) {
  std::string message;
  tarnu_test::CaptureStdout([&] { message = FailureOf(GetParam().call); });
  EXPECT_EQ(message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, AcceptanceFailures,
    ::testing::Values(
        FatalCase{"energy_test_needs_iline_1",
                  [] { Load({2, false, 0, 0, 0.1, {0}, {1}, {0}, {0}}); test_acceptance(); },
                  "warning, test_acceptance should only be called for iline=1"},
        FatalCase{"gradient_test_needs_iline_2",
                  [] { Load({1, false, 0, 0, 0.1, {0}, {1}, {0}, {0}}); test_acceptance_g(); },
                  "test_acceptance_g should only be called for iline=2"},
        FatalCase{"gradient_test_cannot_reject_a_macro_step",
                  [] { Load({2, false, 0, 0, 0.1, {1}, {1}, {1}, {2}}); glob.imicroiter = 1; test_acceptance_g(); },
                  "Microiterative opt with test_acceptance_g not yet implemented"},
        FatalCase{"line_search_needs_iline_3",
                  [] { Load({1, false, 0, 0, 0.1, {0}, {1}, {0}, {0}}); linesearch(); },
                  "linesearch should only be called for iline=3"},
        FatalCase{"line_search_refuses_microiterations",
                  [] { Load({3, false, 0, 0, 0.1, {0}, {1}, {0}, {0}}); glob.imicroiter = 1; linesearch(); },
                  "Microiterative opt with linesearch not yet implemented"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- paths on model surfaces ----------------------------------------------------------------

// E = (x^2 + 10 y^2) / 2 on one atom held in the plane.
double Quadratic(const double* x, double* g, int32_t) {
  g[0] = x[0];
  g[1] = 10.0 * x[1];
  g[2] = 0.0;
  return 0.5 * (x[0] * x[0] + 10.0 * x[1] * x[1]);
}

HostSettings InThePlane(double x, double y, int32_t iline) {
  HostSettings s;
  s.start = {x, y, 0.0};
  s.codes = {-4};
  s.tolerance = 1e-6;
  s.extra = [iline](const ParamArgs& a) { a.I(15) = iline; };
  return s;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

TEST(AcceptancePath, RejectedStepIsHalvedAndShrinksTheRadius) {
  // The third point reports an energy 10 higher than the surface: the energy test rejects it.
  int calls = 0;
  auto surface = [&](const double* x, double* g, int32_t n) {
    return Quadratic(x, g, n) + (++calls == 3 ? 10.0 : 0.0);
  };
  HostSettings s = InThePlane(1.0, 1.0, 1);
  s.printl = 4;
  const std::string out = tarnu_test::CaptureStdout([&] { ASSERT_EQ(RunOptimiser(s, surface), ""); });
  const auto ev = Host().evaluated;
  ASSERT_GT(ev.size(), 6u);
  EXPECT_EQ(Host().conv.back().converged, 1);
  // Step 1 (0.02 long) met the Wolfe conditions: the radius doubled from 0.1 to 0.2, and the
  // second step was capped at it. The rejected second step is halved ...
  EXPECT_NEAR(Distance(ev[2], ev[1]), 0.2, 1e-12);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(ev[3][k], 0.5 * (ev[1][k] + ev[2][k]), 1e-15);
  // ... the radius drops to half of min(0.2, |step|) = 0.1, and the convergence test skips the
  // rejected point.
  auto energy = [](const std::vector<double>& p) { return 0.5 * (p[0] * p[0] + 10 * p[1] * p[1]); };
  char rise[16];
  std::snprintf(rise, sizeof rise, "%10.3E", energy(ev[2]) + 10.0 - energy(ev[1]));
  EXPECT_THAT(out, ::testing::HasSubstr(std::string(" Trust radius          2.0000E-01\n Rejecting step, energy ") +
                                        rise + " higher\n Trust radius          1.0000E-01\n"));
  EXPECT_EQ(Host().conv.size(), ev.size() - 1);
  // Without a test the second point is never revisited.
  calls = 0;
  ASSERT_EQ(RunOptimiser(InThePlane(1.0, 1.0, 0), surface), "");
  EXPECT_GT(Distance(Host().evaluated[3], Host().evaluated[2]), 0.0);
  EXPECT_EQ(Host().conv.size(), Host().evaluated.size());
}

TEST(AcceptancePath, GradientTestReachesTheMinimum) {
  ASSERT_EQ(RunOptimiser(InThePlane(1.0, 1.0, 2), Quadratic), "");
  EXPECT_EQ(Host().conv.back().converged, 1);
  const auto& last = Host().evaluated.back();
  EXPECT_LT(std::fabs(last[0]), 1e-6);
  EXPECT_LT(std::fabs(10 * last[1]), 1e-6);
  // Every step stays within the largest radius, 0.5.
  for (size_t i = 1; i < Host().evaluated.size(); ++i)
    EXPECT_LE(Distance(Host().evaluated[i], Host().evaluated[i - 1]), 0.5 * (1 + 1e-12));
}

TEST(AcceptancePath, LineSearchEndsAtTheLineMinimum) {
  // From (0.05, 0.05) the first direction is -g, g = (0.05, 0.5), scaled to length 0.1. The
  // exact minimum along it lies at t* = (g.g)/(g.H.g) along -g, i.e. at alpha* = t*|g|/0.1:
  // trial points alpha = 1, then 0.6 (the secant 0.507 held at 0.6), then alpha* exactly,
  // because the projection is linear in alpha on a quadratic.
  std::string out;
  out = tarnu_test::CaptureStdout([&] { ASSERT_EQ(RunOptimiser(InThePlane(0.05, 0.05, 3), Quadratic), ""); });
  const auto& ev = Host().evaluated;
  ASSERT_GT(ev.size(), 5u);
  const double gx = 0.05, gy = 0.5, gg = gx * gx + gy * gy, gng = std::sqrt(gg);
  const double dx = -0.1 * gx / gng, dy = -0.1 * gy / gng;
  const double t = gg / (gx * gx + 10 * gy * gy);
  const double astar = t * gng / 0.1;
  const double alphas[3] = {1.0, 0.6, astar};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(ev[k + 1][0], 0.05 + alphas[k] * dx, 1e-14) << k;
    EXPECT_NEAR(ev[k + 1][1], 0.05 + alphas[k] * dy, 1e-14) << k;
  }
  // Only the start and the accepted end point of the search are tested for convergence.
  EXPECT_EQ(Host().conv[1].energy, 0.5 * (std::pow(ev[3][0], 2) + 10 * std::pow(ev[3][1], 2)));
  EXPECT_LT(Host().conv.size(), ev.size());
  EXPECT_THAT(out, ::testing::HasSubstr(" qq Current accepted\n"));
  // The next direction starts from the accepted point with length 0.1.
  EXPECT_NEAR(Distance(ev[4], ev[3]), 0.1, 1e-12);
}

}  // namespace
