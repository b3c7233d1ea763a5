// L-BFGS instances and steps, step formation over the optimiser codes, step scaling, the
// convergence test and the transition-state store, each against exact small cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_scalestep_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Host;

// Tears down whatever list a test left.
void DestroyAllInstances() {
  while (rv_lbfgs_current()) rv_lbfgs_destroy();
}

// Selecting a new name on an empty list also leaves a "main" entry behind, so deselecting has
// somewhere to return to. That entry carries no sizes until rv_lbfgs_init runs while it is
// current, which is why exists reports false for it at first.
TEST(LbfgsInstances, PlaceholderMainIsRecreatedInPlace) {
  DestroyAllInstances();
  rv_lbfgs_select("dimer rotation", true);
  ASSERT_NE(rv_lbfgs_current(), nullptr);
  // The flag starts out opposite to the expected answer, so a call that never wrote it would be
  // noticed.
  bool exists = true;
  rv_lbfgs_exists("main", exists);
  EXPECT_FALSE(exists);  // the placeholder is not initialised
  rv_lbfgs_init(4, 2);
  // Only the 14 characters of the name are compared, so padding behind it in the tag does not
  // matter.
  EXPECT_EQ(rv_lbfgs_current()->tag.substr(0, 14), "dimer rotation");
  rv_lbfgs_deselect();
  rv_lbfgs_init(6, 5);  // re-creates "main" with the real sizes
  EXPECT_EQ(rv_lbfgs_current()->n, 6);
  // Trailing blanks are not part of a name, but a leading blank is: "main   " finds the instance
  // and " main" does not.
  rv_lbfgs_exists("main   ", exists);
  EXPECT_TRUE(exists);
  rv_lbfgs_exists(" main", exists);
  EXPECT_FALSE(exists);
  // Destroying "main" leaves "dimer rotation" current; destroying that frees the list.
  rv_lbfgs_destroy();
  EXPECT_EQ(rv_lbfgs_current()->tag.substr(0, 14), "dimer rotation");
  rv_lbfgs_destroy();
  EXPECT_EQ(rv_lbfgs_current(), nullptr);
  // Asking for a name without any list answers false instead of failing.
  rv_lbfgs_exists("dimer rotation", exists);
  EXPECT_FALSE(exists);
  rv_lbfgs_deselect();  // no list: nothing happens
}

TEST(LbfgsInstances, ProtocolViolationsFail) {
  // Each failure runs the library's release, which depends on the optimiser code; the list is
  // torn down and built again between the cases.
  glob.iopt = 3;
  glob.icoord = 0;
  DestroyAllInstances();
  // On an empty list, init without a preceding select builds "main" itself.
  rv_lbfgs_init(3, 2);
  // The flag true demands a name that is not yet in the list, while false demands one that is;
  // both violations end in the same message.
  EXPECT_EQ(FailureOf([] { rv_lbfgs_select("main", true); }), "Error selecting new hdlcopt instance");
  DestroyAllInstances();
  rv_lbfgs_init(3, 2);
  // A second init is refused instead of resizing. "main" and named instances have separate
  // messages, and the texts are compared letter for letter, spelling included.
  EXPECT_EQ(FailureOf([] { rv_lbfgs_init(3, 2); }), "L-BFGS main instance is allready initialised");
  DestroyAllInstances();
  rv_lbfgs_init(3, 2);
  rv_lbfgs_select("rot", true);
  rv_lbfgs_init(2, 1);
  EXPECT_EQ(FailureOf([] { rv_lbfgs_init(2, 1); }), "Instance with name already initialised");
  DestroyAllInstances();
  rv_lbfgs_init(3, 2);
  std::string message;
  // The list of known names goes to stdout before the fatal message is raised, so the failure has
  // to be caught inside the capture to check both.
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_lbfgs_select("other", false); }); });
  EXPECT_EQ(message, "Error selecting new hdlcopt instance");
  EXPECT_EQ(out, " Error, instance other does not exist\n Existing inctances:\n --main--\n");
  DestroyAllInstances();
  // This is the message for having no list at all; a list whose current entry was destroyed gives
  // a different one.
  EXPECT_EQ(FailureOf([] { rv_lbfgs_restart(); }), "LBFGS not initialised!");
  DestroyAllInstances();
  EXPECT_EQ(FailureOf([] { rv_lbfgs_init(0, 2); }), "nvar in L-BFGS has to be > 0");
  DestroyAllInstances();
  EXPECT_EQ(FailureOf([] { rv_lbfgs_init(2, 0); }), "Nmem in L-BFGS has to be > 0");
  DestroyAllInstances();
}

// While another instance remains, destroying one releases its data but keeps its entry in the
// list. The name therefore no longer exists for rv_lbfgs_exists, yet select with false still finds
// it, and only using it fails.
TEST(LbfgsInstances, DestroyedInstanceCanBeSelectedButNotStepped) {
  DestroyAllInstances();
  rv_lbfgs_init(2, 2);
  rv_lbfgs_select("rot", true);
  rv_lbfgs_init(2, 2);
  rv_lbfgs_destroy();  // "rot" destroyed, "main" current
  bool exists = true;
  rv_lbfgs_exists("rot", exists);
  EXPECT_FALSE(exists);
  rv_lbfgs_select("rot", false);
  std::string message;
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_lbfgs_restart(); }); });
  EXPECT_EQ(message, "This instance of LBFGS not initialised!");
  EXPECT_EQ(out, " Instance of L-BFGS:rot\n");
  DestroyAllInstances();
}

// Checks the recursion against the dense matrix formula. The gradients belong to E = (x^2 + 10
// y^2) / 2, so the start (1, 1) has the gradient (1, 10), and the second call has exactly one pair
// of step and gradient change to work with.
TEST(LbfgsStep, SecondStepIsTheOnePairInverseHessianUpdate) {
  DestroyAllInstances();
  rv_lbfgs_init(2, 5);
  const double x0[2] = {1.0, 1.0}, g0[2] = {1.0, 10.0};
  double s0[2];
  rv_lbfgs_step(x0, g0, s0);
  const double x1[2] = {x0[0] + s0[0], x0[1] + s0[1]};
  // The gradient must come from the same quadratic at the moved point; otherwise y would not be
  // the curvature response to s.
  const double g1[2] = {x1[0], 10.0 * x1[1]};
  double s1[2];
  rv_lbfgs_step(x1, g1, s1);
  // H = (I - r s y^T) gamma I (I - r y s^T) + r s s^T with gamma = s.y / y.y, r = 1 / s.y.
  const double s[2] = {s0[0], s0[1]}, y[2] = {g1[0] - g0[0], g1[1] - g0[1]};
  const double sy = s[0] * y[0] + s[1] * y[1], yy = y[0] * y[0] + y[1] * y[1];
  const double r = 1.0 / sy, gamma = sy / yy;
  double H[2][2];
  // The sum over k multiplies the left and right factors around gamma times the unit matrix; the r
  // s s^T term is added once per element, after the sum.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double v = 0.0;
      for (int k = 0; k < 2; ++k) {
        const double left = (i == k ? 1.0 : 0.0) - r * s[i] * y[k];
        const double right = (k == j ? 1.0 : 0.0) - r * y[k] * s[j];
        v += left * gamma * right;
      }
      H[i][j] = v + r * s[i] * s[j];
    }
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(s1[i], -(H[i][0] * g1[0] + H[i][1] * g1[1]), 1e-14);
  // The slot counter moves on with each step call, so it stands at 2 after two calls and has not
  // yet wrapped in a memory of 5.
  EXPECT_EQ(rv_lbfgs_current()->point, 2);
  DestroyAllInstances();
}

// The slot counter runs from 1 to the memory size and then returns to 1, not 0. With three slots
// the fourth call is back at 1, and the calls after it go through the occupied slots again.
TEST(LbfgsStep, RingOfThreeSlotsOverwritesTheOldest) {
  DestroyAllInstances();
  rv_lbfgs_init(1, 3);
  double x = 2.0, step = 0.0;
  const std::vector<int> expected_point = {1, 2, 3, 1, 2, 3};
  for (int call = 0; call < 6; ++call) {
    // The small quadratic term makes the curvature differ from pair to pair, so the slots do not
    // all hold the same information.
    const double g = 3.0 * x + 0.1 * x * x;
    rv_lbfgs_step(&x, &g, &step);
    EXPECT_EQ(rv_lbfgs_current()->point, expected_point[call]) << "call " << call;
    x += step;
  }
  DestroyAllInstances();
}

// A zero gradient or a pair without any change of the gradient would divide by zero; the step
// must come out finite (zero for a zero gradient, a fresh first step for a degenerate pair).
TEST(LbfgsStep, ZeroGradientAndDegeneratePairGiveFiniteSteps) {
  DestroyAllInstances();
  rv_lbfgs_init(2, 5);
  const double x[2] = {0.3, 0.4}, zero[2] = {0.0, 0.0};
  // The 7s show that a zero step is really written and not just left over.
  double s[2] = {7.0, 7.0};
  rv_lbfgs_step(x, zero, s);
  EXPECT_EQ(s[0], 0.0);
  EXPECT_EQ(s[1], 0.0);
  rv_lbfgs_step(x, zero, s);  // s = 0, y = 0
  EXPECT_EQ(s[0], 0.0);
  EXPECT_EQ(s[1], 0.0);
  const double g[2] = {3.0, 4.0};
  rv_lbfgs_step(x, g, s);
  rv_lbfgs_step(x, g, s);  // same point, same gradient again: y = 0
  // A first step goes down the gradient with length 0.02. Here |g| = 5, so the components are
  // -0.02 * 3 / 5 = -0.012 and -0.02 * 4 / 5 = -0.016.
  EXPECT_NEAR(s[0], -0.012, 1e-16);
  EXPECT_NEAR(s[1], -0.016, 1e-16);
  DestroyAllInstances();
}

TEST(LbfgsStep, RestartMakesTheNextStepAFirstStep) {
  DestroyAllInstances();
  rv_lbfgs_init(2, 5);
  const double x[2] = {1.0, 1.0}, g[2] = {0.0, 2.0};
  double s[2];
  rv_lbfgs_step(x, g, s);
  const double x1[2] = {1.0, 0.98}, g1[2] = {0.0, 1.96};
  rv_lbfgs_step(x1, g1, s);
  rv_lbfgs_restart();
  rv_lbfgs_step(x1, g1, s);
  EXPECT_EQ(s[0], 0.0);
  EXPECT_DOUBLE_EQ(s[1], -0.02);
  DestroyAllInstances();
}

// Seven elements make one group of five and a remainder of two: 15 + 6 + 14 = 35. The 2 at the end
// of b gives the last remainder element a weight of its own. The strided case takes 1, 3 and 5
// from a against three ones, which gives 9.
TEST(DdotInternal, GroupsOfFive) {
  const double a[7] = {1, 2, 3, 4, 5, 6, 7}, b[7] = {1, 1, 1, 1, 1, 1, 2};
  EXPECT_EQ(ddot_internal(7, a, 1, b, 1), 35.0);
  EXPECT_EQ(ddot_internal(0, a, 1, b, 1), 0.0);
  EXPECT_EQ(ddot_internal(3, a, 2, b, -1), 1.0 * 1 + 3.0 * 1 + 5.0 * 1);
}

// A small optimisation vector in glob for the step routines.
class StepVector : public ::testing::Test {
 protected:
  // The arrays in glob count from 1, the local one from 0. The defaults are neutral for the cases
  // below: factor 1, no line search and a largest component of 0.5.
  void SetUp() override {
    glob.nivar = 4;
    glob.icoord = 0;
    allocate_r1(glob.step, 4);
    allocate_r1(glob.icoords, 4);
    allocate_r1(glob.igradient, 4);
    allocate_r1(glob.iweight, 4);
    const double g[4] = {1.0, -2.0, 0.5, 4.0};
    for (int i = 1; i <= 4; ++i) {
      glob.igradient(i) = g[i - 1];
      glob.icoords(i) = 0.1 * i;
    }
    glob.scalestep = 1.0;
    glob.maxstep = 0.5;
    glob.iline = 0;
    glob.oldenergy_set = 0;
    glob.lbfgs_memory = 5;
    glob.imicroiter = 0;
    glob.nfail = 0;
  }
  // A case that ends in a fatal error may already have had arrays released by the library, so each
  // one is checked before it is freed. The optimiser code and line search are put back because
  // glob outlives the fixture.
  void TearDown() override {
    for (Array<double>* a : {&glob.step, &glob.icoords, &glob.igradient, &glob.iweight})
      if (a->allocated()) deallocate_r1(*a);
    glob.iopt = 3;
    glob.iline = 0;
  }
  // The vector must hold at least four values; its length is not checked.
  void SetStep(std::vector<double> v) {
    for (int i = 1; i <= 4; ++i) glob.step(i) = v[i - 1];
  }
  std::vector<double> Step() {
    return {glob.step(1), glob.step(2), glob.step(3), glob.step(4)};
  }
};

// The cap looks at the largest absolute component, not at the length: (0.5, -0.1, 0.2, 0) has
// length 0.55 and stays. When 1.0 exceeds 0.5 the whole step is multiplied by 0.5, which keeps its
// direction.
TEST_F(StepVector, CapAtExactlyTheMaximumLeavesTheStep) {
  SetStep({0.5, -0.1, 0.2, 0.0});
  rv_scalestep();
  EXPECT_EQ(Step(), (std::vector<double>{0.5, -0.1, 0.2, 0.0}));
  SetStep({1.0, -0.1, 0.2, 0.0});
  rv_scalestep();
  EXPECT_EQ(Step(), (std::vector<double>{0.5, -0.05, 0.1, 0.0}));
}

// Under this coordinate code only the first nivar / 2 = 2 components are measured and scaled.
// Their largest is 2.0, so the factor is 0.25, while 30 and -40 pass unchanged although they are
// far above the cap.
TEST_F(StepVector, DimerCapsTheMidpointHalfOnly) {
  glob.icoord = 222;
  SetStep({2.0, 0.5, 30.0, -40.0});
  rv_scalestep();
  EXPECT_EQ(Step(), (std::vector<double>{0.5, 0.125, 30.0, -40.0}));
  // TearDown does not restore the coordinate code, so the case does it here.
  glob.icoord = 0;
}

// The offending number goes to stderr and the failure text stays general, so both are checked.
TEST_F(StepVector, UnknownLineSearchFails) {
  glob.iline = 4;
  testing::internal::CaptureStderr();
  EXPECT_EQ(FailureOf([] { rv_scalestep(); }), "Line search error error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " Line search 4 not implemented\n");
}

// The plain step is the negative gradient. scalestep = 2 has no effect while iline is 0 and
// doubles every component once iline is 1.
TEST_F(StepVector, SteepestDescentAppliesTheFactorOnlyWithALineSearch) {
  glob.iopt = 0;
  glob.scalestep = 2.0;
  rv_formstep();
  EXPECT_EQ(Step(), (std::vector<double>{-1.0, 2.0, -0.5, -4.0}));
  glob.iline = 1;
  rv_formstep();
  EXPECT_EQ(Step(), (std::vector<double>{-2.0, 4.0, -1.0, -8.0}));
}

// Without a previous step, damped dynamics reduces to -g * timestep^2 / (1 + friction), here -g /
// 1.3; the first component is -1 / 1.3, about -0.769.
TEST_F(StepVector, DampedDynamicsFirstStepUsesTheStartFriction) {
  glob.iopt = 30;
  glob.friction_start = 0.3;
  glob.timestep = 1.0;
  bool needhessian = true;
  // Init comes before the first step and answers through the flag, which is preset to the wrong
  // value so that the answer is seen to be written.
  rv_formstep_init(needhessian);
  EXPECT_FALSE(needhessian);
  rv_formstep();
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(glob.step(i), -glob.igradient(i) / 1.3);
  rv_formstep_destroy();
}

TEST_F(StepVector, UnknownOptimiserFails) {
  glob.iopt = 17;
  testing::internal::CaptureStderr();
  EXPECT_EQ(FailureOf([] { rv_formstep(); }), "Optimisation algorithm error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " Optimisation algorithm 17 not implemented\n");
}

// Init only allocates the matrix and reports that a Hessian is needed. Allocated storage does not
// count as a Hessian, so forming a step before one is supplied is fatal.
TEST_F(StepVector, NewtonRaphsonNeedsAHessian) {
  glob.iopt = 20;
  bool needhessian = false;
  rv_formstep_init(needhessian);
  EXPECT_TRUE(needhessian);
  EXPECT_TRUE(glob.ihessian.allocated());
  EXPECT_EQ(FailureOf([] { rv_formstep(); }), "No Hessian present in Newton-Raphson");
  EXPECT_FALSE(glob.ihessian.allocated());  // released by the fatal path
}

TEST_F(StepVector, RestartClearsTheOldEnergyAndCallsTheHost) {
  glob.iopt = 3;
  bool needhessian = true;
  rv_formstep_init(needhessian);
  EXPECT_FALSE(needhessian);
  // The counters are cleared after init, so the single update counted below belongs to the restart
  // alone.
  Host().Reset();
  glob.oldenergy_set = 1;
  rv_formstep_restart();
  EXPECT_FALSE(glob.oldenergy_set);
  EXPECT_EQ(Host().updates, 1);
  bool value = true;
  rv_formstep_get_logical("NEEDHESSIAN", value);
  EXPECT_FALSE(value);
  // Labels are matched against a fixed set; an unknown one is fatal instead of giving a default.
  EXPECT_EQ(FailureOf([] {
              bool v;
              rv_formstep_get_logical("TSMODE", v);
            }),
            "Wrong label in rv_formstep_get_logical");
  rv_formstep_init(needhessian);  // the fatal path destroyed "main"; set it up again
  rv_formstep_destroy();
  EXPECT_EQ(rv_lbfgs_current(), nullptr);
}

// Convergence test on the glob vector: T = 0.01, so targets 0.01, 0.00667, 0.04, 0.0267.
class Convergence : public StepVector {
 protected:
  // Clearing conv_oldenergy_set makes the next call a first test, with no earlier energy to
  // compare against.
  void SetUp() override {
    StepVector::SetUp();
    glob.tolerance = 0.01;
    glob.etolerance = 1e-5;
    glob.conv_oldenergy_set = 0;
    Host().Reset();
  }
};

// The gradient of 0.001 lies below both gradient targets, while the step of 10 is far above 0.04.
// Convergence is still reported because the first test leaves energy and steps out of the
// decision, although the host is given the real step size.
TEST_F(Convergence, FirstTestCountsTheEnergyAndStepsAsMet) {
  for (int i = 1; i <= 4; ++i) glob.igradient(i) = 0.001;
  SetStep({10.0, 0.0, 0.0, 0.0});
  glob.energy = -1.0;
  bool converged = false;
  convergence_test(1, true, converged);
  EXPECT_TRUE(converged);
  ASSERT_EQ(Host().conv.size(), 1u);
  EXPECT_EQ(Host().conv[0].energy_change, 0.0);
  EXPECT_EQ(Host().conv[0].max_step, 10.0);
  EXPECT_DOUBLE_EQ(Host().conv[0].rms_gradient_target, 0.01 / 1.5);
  EXPECT_DOUBLE_EQ(Host().conv[0].rms_step_target, 0.08 / 3.0);
  // Second test: the step criterion now counts, and a rise in energy counts like a fall.
  glob.energy = -1.0 + 2e-6;
  // The step of 10 is still in glob and now blocks convergence; the gradients have not changed.
  convergence_test(2, true, converged);
  EXPECT_FALSE(converged);
  EXPECT_NEAR(Host().conv[1].energy_change, 2e-6, 1e-15);
}

// The comparison is strict. The root mean square is 0.01 / 2 = 0.005 and meets its target of
// 0.00667, so the largest component, exactly at 0.01, alone decides the result.
TEST_F(Convergence, ValueEqualToItsTargetIsNotMet) {
  for (int i = 1; i <= 4; ++i) glob.igradient(i) = 0.0;
  glob.igradient(1) = 0.01;
  bool converged = true;
  convergence_test(1, true, converged);
  EXPECT_FALSE(converged);
}

// The maximum skips the NaN component and reports 2e-4, the absolute value of the third, so it
// would pass by itself. The root mean square carries the NaN along, and a NaN is never below a
// target.
TEST_F(Convergence, NanComponentNeverConverges) {
  for (int i = 1; i <= 4; ++i) glob.igradient(i) = 1e-4;
  glob.igradient(2) = std::nan("");
  glob.igradient(3) = -2e-4;
  bool converged = true;
  convergence_test(1, true, converged);
  EXPECT_FALSE(converged);
  EXPECT_EQ(Host().conv[0].max_gradient, 2e-4);
  EXPECT_TRUE(std::isnan(Host().conv[0].rms_gradient));
}

// Names are case-sensitive: "TOLG" returns the tolerance and "tolg" is fatal. A negative tolerance
// is rejected by the test itself, not when it is set.
TEST_F(Convergence, NegativeToleranceAndUnknownNameFail) {
  double value = 0.0;
  convergence_get("TOLG", value);
  EXPECT_EQ(value, 0.01);
  EXPECT_EQ(FailureOf([&] { convergence_get("tolg", value); }), "Wrong name in conv_get");
  glob.tolerance = -1.0;
  EXPECT_EQ(FailureOf([] {
              bool c;
              convergence_test(1, true, c);
            }),
            "Convergence tolerance < 0");
}

// The transition-state store for one free atom in Cartesian coordinates.
class TsStore : public ::testing::Test {
 protected:
  // The store is module state that outlives a test, so code -2 clears it before and after each
  // case. File print level 2 matters as well, since nothing is handed to the host at level 1.
  void SetUp() override {
    glob.nfail = 0;
    glob.icoord = 0;
    glob.nvar = 3;
    glob.nat = 1;
    glob.atoms_input = 1;
    glob.massweight = 0;
    glob.relative_coords2 = 0;
    glob.nicore = 3;
    allocate_i1(glob.atom_spec, 1);
    glob.atom_spec(1) = 0;
    allocate_i1(glob.micspec, 1);
    glob.micspec(1) = 1;
    printf_level = 2;
    printl = 0;
    Host().Reset();
    const double zero = 0.0;
    rv_formstep_set_tsmode(1, -2, &zero);
    rv_formstep_module.tenergy = false;
  }
  void TearDown() override {
    deallocate_i1(glob.atom_spec);
    deallocate_i1(glob.micspec);
    const double zero = 0.0;
    rv_formstep_set_tsmode(1, -2, &zero);
  }
};

// Code -1 supplies the energy, 0 the geometry and 11 the mode. Nothing reaches the host until the
// mode completes the set; then the geometry itself goes out, followed by the geometry displaced
// along the mode.
TEST_F(TsStore, CompleteEstimateIsHandedOverTwice) {
  const double energy = -3.5, xyz[3] = {1.0, 2.0, 3.0}, mode[3] = {0.0, 30.0, 40.0};
  rv_formstep_set_tsmode(1, -1, &energy);
  rv_formstep_set_tsmode(3, 0, xyz);
  EXPECT_TRUE(Host().put_coords.empty());
  rv_formstep_set_tsmode(3, 11, mode);
  ASSERT_EQ(Host().put_coords.size(), 2u);
  EXPECT_EQ(Host().put_coords[0].mode, 3);
  EXPECT_EQ(Host().put_coords[0].coords, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(Host().put_coords[1].mode, 2);
  EXPECT_EQ(Host().put_coords[1].energy, -3.5);
  // 0.05 along the unit mode (0, 0.6, 0.8).
  EXPECT_NEAR(Host().put_coords[1].coords[1], 2.03, 1e-15);
  EXPECT_NEAR(Host().put_coords[1].coords[2], 3.04, 1e-15);
  // The energy is used up by the handover, while the coordinates can still be read back.
  EXPECT_FALSE(rv_formstep_module.tenergy);
  double out[3];
  bool ok = false;
  rv_formstep_get_ra("TSCOORDS", 3, out, ok);
  EXPECT_TRUE(ok);
  // A length of 2 instead of 3 is answered with ok = false, not with a fatal error.
  rv_formstep_get_ra("TSMODE_R", 2, out, ok);
  EXPECT_FALSE(ok);
}

// A mode that arrives before any geometry is not accepted. At file print level 1 even the right
// order leaves neither energy nor geometry in the store.
TEST_F(TsStore, ModeBeforeGeometryAndLowFilePrintLevel) {
  const double energy = 1.0, xyz[3] = {0.0, 0.0, 0.0}, mode[3] = {1.0, 0.0, 0.0};
  rv_formstep_set_tsmode(3, 11, mode);
  EXPECT_FALSE(rv_formstep_module.tsm_ok);
  printf_level = 1;
  rv_formstep_set_tsmode(1, -1, &energy);
  rv_formstep_set_tsmode(3, 0, xyz);
  rv_formstep_set_tsmode(3, 11, mode);
  EXPECT_TRUE(Host().put_coords.empty());
  EXPECT_FALSE(rv_formstep_module.tsc_ok);
  EXPECT_FALSE(rv_formstep_module.tenergy);
  const double two[2] = {1.0, 2.0};
  rv_formstep_set_tsmode(2, -1, two);  // wrong count: no effect
  EXPECT_FALSE(rv_formstep_module.tenergy);
}

// Code -3 on the first atom leaves x and z free, and -1 on the second leaves nothing, so two
// variables remain out of six.
TEST(CartesianLayout, ComponentCodeThreeKeepsXAndZ) {
  glob.nfail = 0;
  glob.nat = 2;
  glob.nvar = 6;
  glob.atoms_input = 1;
  allocate_i1(glob.atom_spec, 2);
  allocate_i1(glob.micspec, 2);
  glob.atom_spec(1) = -3;
  glob.atom_spec(2) = -1;
  glob.micspec.fill(1);
  int32_t n = 0;
  rv_cartesian_get_nivar(0, n);
  EXPECT_EQ(n, 2);
  // Both atoms have micspec 1, so a count asked for with 2 finds none.
  rv_cartesian_get_nivar(2, n);
  EXPECT_EQ(n, 0);
  const double x[6] = {1, 2, 3, 4, 5, 6}, g[6] = {-1, -2, -3, -4, -5, -6};
  double q[2], qg[2];
  // The free components are packed without gaps: q = (x, z) of the first atom, and the gradient
  // follows the same order.
  rv_cartesian_xtoi(2, 2, 2, false, x, g, q, qg);
  EXPECT_EQ(q[0], 1.0);
  EXPECT_EQ(q[1], 3.0);
  EXPECT_EQ(qg[1], -3.0);
  // The 9s mark what the back transformation leaves alone. Only free components are written, so
  // the caller must already hold the fixed ones.
  double back[6] = {9, 9, 9, 9, 9, 9};
  rv_cartesian_itox(2, 2, 2, false, q, back);
  EXPECT_EQ(back[0], 1.0);
  EXPECT_EQ(back[1], 9.0);
  EXPECT_EQ(back[2], 3.0);
  EXPECT_EQ(back[3], 9.0);
  // One variable too many for the structure: the outer end test names it.
  double q3[3], qg3[3];
  glob.icoord = 0;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { message = FailureOf([&] { rv_cartesian_xtoi(2, 3, 2, false, x, g, q3, qg3); }); });
  EXPECT_EQ(message, "Error in the transformation cartesian_xtoi (outer)");
  // The two numbers are the variables the structure yields, 2, and the number passed in, 3.
  EXPECT_EQ(out, "           2           3\n");
  deallocate_i1(glob.atom_spec);
  deallocate_i1(glob.micspec);
}

}  // namespace
