// The partitioned rational-function step: its closed form on small Hessians, mode following,
// soft modes and failures, and transition-state searches on the Mueller-Brown surface through
// the test host, from the host's analytic Hessian and from finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
class PrfoStep : public rivevu_test::HessianStateTest {};
using rivevu_test::FailureOf;
using rivevu_test::Host;
using rivevu_test::HostSettings;

struct Step {
  std::vector<double> step;
  std::string out;
};

// The order n comes from the gradient alone, so hess must hold n * n entries; a mismatch is not
// caught here. The printed text is kept beside the step because several tests can tell which
// branch was taken only from the messages.
Step Prfo(const std::vector<double>& hess, const std::vector<double>& gradient) {
  const int32_t n = static_cast<int32_t>(gradient.size());
  Step s{std::vector<double>(n, 0.0), ""};
  s.out = tarnu_test::CaptureStdout(
      [&] { rv_prfo_step(n, gradient.data(), gradient.data(), hess.data(), s.step.data()); });
  return s;
}

// A diagonal Hessian has the coordinate axes as eigenvectors, so each component of the step
// belongs to one mode and can be compared with a scalar formula. Modes are numbered from 1 by
// ascending eigenvalue, not by position in d: {3.0, -0.5} makes y mode 1 and x mode 2.
std::vector<double> Diagonal(const std::vector<double>& d) {
  const size_t n = d.size();
  std::vector<double> h(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) h[i + n * i] = d[i];
  return h;
}

// Without havehessian the step ends in "No Hessian present in P-RFO". Tests change soft, nzero,
// follow or havehessian itself after this call, so that their values are the ones in force.
void Ready(int32_t n) {
  rivevu_test::SetUpHessianState(n);
  glob.havehessian = 1;
}

// With b = -2 and g = 0.3 the closed form gives lp = 0.0440, above the eigenvalue, and a step of
// 0.3 / 2.0440 = 0.1468 along the gradient. The other two modes share l = -0.0886, below both
// eigenvalues, which gives 0.2 / 1.0886 = 0.184 and -0.4 / 3.0886 = -0.130, against the gradient.
TEST_F(PrfoStep, UphillAlongTheTransitionModeDownhillAlongTheOthers) {
  Ready(3);
  const std::vector<double> b = {-2.0, 1.0, 3.0}, g = {0.3, -0.2, 0.4};
  const Step s = Prfo(Diagonal(b), g);
  // The shifts, solved here: lp in closed form, l by bisection of l = sum g^2 / (l - b) below b2.
  const double lp = 0.5 * (b[0] + std::sqrt(b[0] * b[0] + 4 * g[0] * g[0]));
  // The sum tends to minus infinity as l rises to b[1], so the upper end stops just short of the
  // pole. Below the pole the sum falls while l grows, hence a single root: f > l means that l is
  // still too low and becomes the new lower end.
  double lo = -100.0, hi = b[1] - 1e-12;
  for (int it = 0; it < 200; ++it) {
    const double l = 0.5 * (lo + hi);
    const double f = g[1] * g[1] / (l - b[1]) + g[2] * g[2] / (l - b[2]);
    (f > l ? lo : hi) = l;
  }
  const double l = 0.5 * (lo + hi);
  EXPECT_LT(l, b[1]);
  EXPECT_NEAR(s.step[0], g[0] / (lp - b[0]), 1e-12);
  EXPECT_GT(s.step[0] * g[0], 0.0);  // uphill
  for (int i = 1; i < 3; ++i) {
    // The tolerance is relative and looser than the 1e-12 above, since this shift comes out of an
    // iteration and not a closed form.
    EXPECT_NEAR(s.step[i], -g[i] / (b[i] - l), 2e-6 * std::fabs(s.step[i])) << i;
    EXPECT_LT(s.step[i] * g[i], 0.0);  // downhill
  }
  EXPECT_NE(s.out.find(" Lambda for maximising TS mode:     "), std::string::npos);
  EXPECT_NE(s.out.find(" Lambda for minimising other modes: "), std::string::npos);
  EXPECT_NE(s.out.find(" P-RFO step length:                 "), std::string::npos);
  EXPECT_EQ(s.out.find("Eigenvalues of the Hessian"), std::string::npos);  // print level 0
}

// Without a gradient the sum over the other modes vanishes, so lambda = 0 solves their equation at
// once. For the lowest mode lp = 0.5 * (1 + 1) = 1 makes the usual denominator zero. The sign of
// an eigenvector is arbitrary, so only the size of the step is checked.
TEST_F(PrfoStep, ZeroGradientOnAPositiveDefiniteHessianStepsAlongTheLowestMode) {
  Ready(2);
  const Step s = Prfo(Diagonal({1.0, 2.0}), {0.0, 0.0});
  // lp equals the lowest eigenvalue: the fallback coefficient 1 gives the step -v(1).
  EXPECT_EQ(std::fabs(s.step[0]), 1.0);
  EXPECT_EQ(s.step[1], 0.0);
  EXPECT_NE(s.out.find(" Lambda converged in 1 iterations\n"), std::string::npos) << s.out;
}

TEST_F(PrfoStep, SoftModesAreTightenedToNzero) {
  Ready(5);
  glob.nzero = 1;
  printl = 4;
  const Step s = Prfo(Diagonal({-1.0, 0.001, 0.002, 0.003, 2.0}), {0.1, 0.1, 0.1, 0.1, 0.1});
  printl = 0;
  EXPECT_NE(s.out.find(" Criterion for soft modes tightened to   2.0000E-03\n"), std::string::npos)
      << s.out;
  EXPECT_NE(s.out.find(" Mode    2 considered soft\n"), std::string::npos);
  EXPECT_EQ(s.out.find(" Mode    3 considered soft\n"), std::string::npos);
  EXPECT_NE(s.out.find(" Ignoring   1 soft modes\n"), std::string::npos);
  EXPECT_NE(s.out.find(" Mode    2 ignored, as |eigenvalue|  1.000E-03 < soft = 2.000E-03\n"),
            std::string::npos);
  EXPECT_EQ(s.step[1], 0.0);
  EXPECT_NE(s.step[2], 0.0);
}

TEST_F(PrfoStep, ShiftAtANonTransitionEigenvalueFallsBack) {
  Ready(3);
  // A zero criterion keeps the 1e-6 mode from being dropped as soft, which would leave the
  // fallback untested.
  rv_hessian.soft = 0.0;
  // The modes other than the first have no gradient, so their shift is 0 and lies only 1e-6 from
  // the eigenvalue of mode 2. The plain quotient would give no step there; the fallback gives 1 /
  // 1e-6 = 1e6.
  const Step s = Prfo(Diagonal({-1.0, 1e-6, 2.0}), {0.5, 0.0, 0.0});
  EXPECT_NE(s.out.find(" WARNING: lam-eigval(ivar) small for non-TS mode! 2 !\n"), std::string::npos)
      << s.out;
  EXPECT_NEAR(s.step[1], 1e6, 1e-3);  // -(-1/eigenvalue) along +e2
}

TEST_F(PrfoStep, PositiveShiftIsReportedAndTheStepStillFormed) {
  // A lowest non-transition eigenvalue just above 0.05 / 2^10 (below the bracketing limit)
  // with no gradient along it: the bisection from blow - 0.05 meets f = 0 at lambda = 5e-7 > 0.
  Ready(3);
  rv_hessian.soft = 0.0;
  // Ten halvings of 0.05 leave 0.05 / 1024 = 4.88e-5, so the trial shift is then blow - 4.88e-5 =
  // 5e-7. The starting point and the ten halvings make up the 11 iterations expected below.
  const double blow = 0.05 / 1024 + 5e-7;
  const Step s = Prfo(Diagonal({-1.0, blow, 2.0}), {0.1, 0.0, 0.0});
  EXPECT_NE(s.out.find(" Lambda and lowest non-TS eigenvalue >0. Bad Hessian?\n Lambda: "),
            std::string::npos) << s.out;
  EXPECT_NE(s.out.find(" Lambda converged in 11 iterations\n"), std::string::npos);
  // The shift is still 4.9e-5 away from this eigenvalue, far enough that the fallback of the
  // previous test does not act, and a zero gradient component gives a zero step.
  EXPECT_EQ(s.step[1], 0.0);
  EXPECT_NE(s.step[0], 0.0);
}

// The calls depend on each other: the first one stores the mode vector in rv_hessian, and each
// later one picks its mode by overlap with what the calls before it left there.
TEST_F(PrfoStep, ModeTrackingFollowsTheStoredVector) {
  Ready(2);
  rv_hessian.follow = 2;
  printl = 2;
  const std::vector<double> g = {0.1, 0.2};
  Step s = Prfo(Diagonal({-1.0, 2.0}), g);
  EXPECT_TRUE(rv_hessian.tsvectorset);
  EXPECT_EQ(rv_hessian.tsmode, 1);
  EXPECT_EQ(std::fabs(rv_hessian.tsvector(1)), 1.0);
  // The stored mode (x) is now the higher one: it is still the one maximised.
  s = Prfo(Diagonal({3.0, -0.5}), g);
  EXPECT_EQ(rv_hessian.tsmode, 2);
  EXPECT_NE(s.out.find(" Switching TS mode from mode   1 to mode   2\n"), std::string::npos) << s.out;
  // The followed mode now has the eigenvalue 3, so lp = 3.0033 lies just above it and the step
  // along x is about 30. The y mode is minimised although its eigenvalue is negative, since its
  // shift lies below -0.5.
  const double lp = 0.5 * (3.0 + std::sqrt(9.0 + 4 * g[0] * g[0]));
  EXPECT_NEAR(s.step[0], g[0] / (lp - 3.0), 1e-9);
  EXPECT_LT(s.step[1] * g[1], 0.0);
  // With follow 2 the stored vector stays; back to the first Hessian, mode 1 again.
  s = Prfo(Diagonal({-1.0, 2.0}), g);
  EXPECT_EQ(rv_hessian.tsmode, 1);
  EXPECT_EQ(std::fabs(rv_hessian.tsvector(1)), 1.0);
  // With follow 3 the stored vector moves with the mode each step.
  rv_hessian.follow = 3;
  s = Prfo(Diagonal({-1.0, 2.0}), g);
  // Overwriting the stored vector with y makes mode 2 of the same Hessian the best match, so the
  // choice must change although the Hessian does not.
  rv_hessian.tsvector(1) = 0.0, rv_hessian.tsvector(2) = 1.0;
  s = Prfo(Diagonal({-1.0, 2.0}), g);
  EXPECT_EQ(rv_hessian.tsmode, 2);
  EXPECT_EQ(std::fabs(rv_hessian.tsvector(2)), 1.0);
  printl = 0;
}

// Each case lists text that must appear at its print level and text that must not, which pins the
// level at which a line starts to be printed.
struct PrfoPrint {
  const char* name;
  int32_t printl;
  std::vector<const char*> present, absent;
};

class PrfoPrintLevels : public rivevu_test::HessianStateParamTest<PrfoPrint> {};

// Two steps with mode tracking, the second after the tracked mode changed places.
TEST_P(PrfoPrintLevels, LinesByPrintLevel) {
  const PrfoPrint& c = GetParam();
  Ready(2);
  // Tracking produces the switch and overlap lines, and nzero together with imicroiter produces
  // the microiteration warning. With soft = 0 no mode is dropped, so both steps keep their two
  // modes.
  rv_hessian.follow = 2;
  glob.massweight = 1;
  glob.imicroiter = 1;
  glob.nzero = 1;
  rv_hessian.soft = 0.0;
  printl = c.printl;
  std::string out = Prfo(Diagonal({-1.0, 2.0}), {0.1, 0.2}).out;
  out += Prfo(Diagonal({3.0, -0.5}), {0.1, 0.2}).out;
  // The print level is global, so it is reset before the checks and does not leak into later
  // tests.
  printl = 0;
  for (const char* line : c.present) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  for (const char* line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << line;
}

const char* const kEigenvalues = " Eigenvalues of the Hessian:\n   -1.0000    2.0000\n";
const char* const kFrequency = " Frequency of transition mode";
const char* const kSwitch = " Switching TS mode from mode   1 to mode   2\n";
const char* const kNzero = " Warning: nzero > 0 is not appropriate for microiterative optimisation\n"
                           " nzero=0 recommended to allow core region to rotate/translate in environment.\n";
// In the second step mode 1 is y while the stored vector is x, hence an overlap of 0.000; mode 2
// is x and overlaps by 1.000, which causes the switch.
const char* const kOverlap = " Overlap of current TS mode with previous one  0.000\n";
const char* const kLarger = " Overlap of mode   2 with  TS-vector is  1.000, larger than TS-mode 0.000\n";
const char* const kLength = " Mode    1 Length ";
const char* const kAlways = " Lambda for maximising TS mode:     ";

INSTANTIATE_TEST_SUITE_P(
    Levels, PrfoPrintLevels,
    ::testing::Values(
        PrfoPrint{"level_0", 0, {kAlways}, {kEigenvalues, kFrequency, kSwitch, kNzero, kOverlap}},
        PrfoPrint{"level_2", 2, {kAlways, kEigenvalues, kFrequency, kSwitch, kNzero}, {kOverlap, kLarger}},
        PrfoPrint{"level_4", 4, {kOverlap}, {kLarger, kLength}},
        PrfoPrint{"level_6", 6, {kOverlap, kLarger, kLength}, {}}),
    [](const ::testing::TestParamInfo<PrfoPrint>& info) { return std::string(info.param.name); });

TEST_F(PrfoStep, WavenumberAndCrossoverTemperatureOfTheTransitionMode) {
  // An eigenvalue of -1e-4 hartree / (bohr^2 amu), converted here from CODATA 2014 values:
  // omega = sqrt(|l| Eh / (a0^2 u)), wavenumber = omega / (2 pi c), T = hbar omega / (2 pi kB).
  const double eh = 4.359744650e-18, a0 = 0.52917721067e-10, u = 1.660539040e-27,
               c = 2.99792458e10, hbar = 1.054571800e-34, kb = 1.38064852e-23;
  // This comes to omega = 9.683e12 per second, a wavenumber of 51.40 cm^-1 and a temperature of
  // 11.77 K. The speed of light is in cm/s so that the wavenumber comes out in cm^-1.
  const double omega = std::sqrt(1e-4 * eh / (a0 * a0 * u));
  const double wavenumber = omega / (2 * M_PI * c), t = hbar * omega / (2 * M_PI * kb);
  const std::string out = tarnu_test::CaptureStdout([] { rv_print_wavenumber(-1e-4, true); });
  const size_t f = out.find(" Frequency of transition mode"), k = out.find(" Crossover temperature for tunnelling");
  // Both searches must succeed before the numbers are read, because the positions are used as
  // offsets into the text.
  ASSERT_NE(f, std::string::npos) << out;
  ASSERT_NE(k, std::string::npos);
  // The offsets 29 and 37 are the lengths of the two labels, so atof starts right behind each
  // label and skips the blanks.
  EXPECT_NEAR(std::atof(out.c_str() + f + 29), -wavenumber, 2e-3);
  EXPECT_NEAR(std::atof(out.c_str() + k + 37), t, 1e-4);
  EXPECT_NE(out.find(" cm^-1 (negative value denotes imaginary frequency)\n"), std::string::npos);
  // A positive eigenvalue without the print flag prints nothing.
  EXPECT_EQ(tarnu_test::CaptureStdout([] { rv_print_wavenumber(1e-4, false); }), "");
}

struct PrfoFailure {
  const char* name;
  int32_t follow;
  bool hessian;
  const char* message;
};

class PrfoFailures : public rivevu_test::HessianStateParamTest<PrfoFailure> {};

TEST_P(PrfoFailures, Message) {
  const PrfoFailure& c = GetParam();
  Ready(2);
  // This must follow Ready, which sets the flag to 1.
  glob.havehessian = c.hessian;
  rv_hessian.follow = c.follow;
  std::string message;
  // FailureOf sits inside the outer capture, so the fatal error is caught before it reaches that
  // capture and whatever was printed on the way stays out of the test log. If nothing fails, "(no
  // failure)" is compared and the test reports it.
  tarnu_test::CaptureStdout([&] { message = FailureOf([&] { Prfo(Diagonal({-1.0, 1.0}), {0.1, 0.1}); }); });
  EXPECT_EQ(message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PrfoFailures,
    ::testing::Values(PrfoFailure{"no_hessian", 0, false, "No Hessian present in P-RFO"},
                      PrfoFailure{"follow_one", 1, true, "Hessian mode following 1 not implemented"},
                      PrfoFailure{"follow_unknown", 5, true, "Hessian mode following wrong"}),
    [](const ::testing::TestParamInfo<PrfoFailure>& info) { return std::string(info.param.name); });

// ---- Transition-state searches on the Mueller-Brown surface --------------------------------

struct SaddleCase {
  const char* name;
  double start_x, start_y;
  double x, y;  // the saddle, by Newton iteration on the analytic gradient (SciPy)
  // 0 takes the host's analytic Hessian, 1 and 2 build it from one-point and two-point finite
  // differences.
  int32_t inithessian;
};

class PrfoSearch : public rivevu_test::HessianStateParamTest<SaddleCase> {};

TEST_P(PrfoSearch, ConvergesToTheSaddle) {
  const SaddleCase& c = GetParam();
  HostSettings s;
  s.start = {c.start_x, c.start_y, 0.0};
  s.codes = {-4};
  s.tolerance = 1e-5;
  s.etolerance = 1e-8;
  s.maxstep = 0.05;
  s.maxcycle = 100;
  s.printl = 3;
  s.extra = [&](const rivevu_test::ParamArgs& a) {
    a.I(14) = 10;  // P-RFO
    a.I(26) = 2;   // Bofill
    a.I(27) = 50;
    a.D(28) = 1e-3;
    a.I(30) = c.inithessian;
  };
  // The host offers its Hessian only in the cases that ask for it, so the finite-difference cases
  // cannot use it by accident.
  if (c.inithessian == 0) s.hessian = rivevu_test::MuellerBrownAtomHessian;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] {
    message = rivevu_test::RunOptimiser(s, rivevu_test::MuellerBrownAtom);
  });
  ASSERT_EQ(message, "") << out;
  EXPECT_EQ(out.find("External Hessian not available"), std::string::npos);
  // Later cycles update the Hessian built in the first one.
  EXPECT_NE(out.find(" Updating Hessian with the Bofill update, No     1\n"), std::string::npos);
  ASSERT_FALSE(Host().conv.empty());
  EXPECT_EQ(Host().conv.back().converged, 1);
  const std::vector<double>& x = Host().put_coords.back().coords;
  EXPECT_NEAR(x[0], c.x, 1e-6);
  EXPECT_NEAR(x[1], c.y, 1e-6);
  // Converged coordinates alone do not tell a saddle from another stationary point. The 2 x 2
  // Hessian is evaluated afresh at the final point: its determinant is the product of the
  // eigenvalues, which is positive at a minimum or a maximum.
  double h[4];
  rivevu_test::MuellerBrown2(x[0], x[1], nullptr, h);
  const double det = h[0] * h[3] - h[1] * h[2];
  EXPECT_LT(det, 0.0);  // exactly one negative eigenvalue
}

// The starts lie about 0.03 and 0.02 from their saddles, less than the maxstep of 0.05. The same
// saddle is reached from different initial Hessians, so the expected coordinates do not depend on
// how the Hessian was built.
INSTANTIATE_TEST_SUITE_P(
    MuellerBrown, PrfoSearch,
    ::testing::Values(SaddleCase{"s1_host_hessian", -0.80, 0.60, -0.822001559, 0.624312803, 0},
                      SaddleCase{"s1_two_point", -0.80, 0.60, -0.822001559, 0.624312803, 2},
                      SaddleCase{"s2_host_hessian", 0.23, 0.28, 0.212486582, 0.292988325, 0},
                      SaddleCase{"s2_one_point", 0.23, 0.28, 0.212486582, 0.292988325, 1}),
    [](const ::testing::TestParamInfo<SaddleCase>& info) { return std::string(info.param.name); });

}  // namespace
