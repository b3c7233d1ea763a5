// The numeric minimisers on analytic functions: Rosenbrock's valley (minimum at (1, 1)) for the
// drivers, the strong Wolfe conditions for every accepted line-search length, the exact step
// of a quadratic, and the stops for bad arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pes/NumericOptimization.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

using Args = NumericOptimization::OptArgs;

// At (-1.2, 1) y - x^2 is -0.44, so the value is 4.84 + 19.36 = 24.2 and the gradient (-4.4 -
// 211.2, -88). The resize is needed because a new frame's gradient is empty and the comma
// initialiser does not size it.
void Rosenbrock(MotionFrame& f) {
  const double x = f.x(0), y = f.x(1);
  f.value = (1 - x) * (1 - x) + 100 * (y - x * x) * (y - x * x);
  f.gradient.resize(2);
  f.gradient << -2 * (1 - x) - 400 * x * (y - x * x), 200 * (y - x * x);
}

// Value and gradient are not filled in here: the drivers evaluate on entry, but a test that calls
// LineSearch directly must run Rosenbrock first.
MotionFrame RosenbrockFrame() {
  MotionFrame f;
  f.num_vars = 2;
  f.x = Eigen::Vector2d(-1.2, 1.0);
  f.evaluate = Rosenbrock;
  f.stop = [](MotionFrame& fr) { return fr.gradient.norm() < 1e-8; };
  return f;
}

TEST(NumericOptimization, BothDriversReachTheRosenbrockMinimum) {
  const NumericOptimization opt;
  for (const bool limited : {true, false}) {
    MotionFrame f = RosenbrockFrame();
    int first_iteration_evals = -1;
    Eigen::VectorXd first_direction;
    f.hook = [&](MotionFrame& fr) {
      // The first call with iteration 1 comes at the start of the second iteration, before its
      // direction is computed, so the record still holds the first one. The flag shuts out the
      // later calls from the line search, which would see the second direction.
      if (fr.iteration == 1 && first_iteration_evals < 0) {
        first_iteration_evals = 0;
        first_direction = fr.step_record->direction;
      }
    };
    limited ? opt.lBFGS(Args(), f) : opt.BFGS(Args(), f);
    SCOPED_TRACE(limited ? "lBFGS" : "BFGS");
    EXPECT_LT(f.gradient.norm(), 1e-8);
    EXPECT_NEAR(f.x(0), 1.0, 1e-7);
    EXPECT_NEAR(f.x(1), 1.0, 1e-7);
    // Staying below the default limit of 1000 shows that the stop callback ended the run.
    EXPECT_LT(f.iteration, 1000);
    // The first direction is the steepest descent of unit scale: -g = (215.6, 88) at (-1.2, 1).
    EXPECT_NEAR(first_direction(0), 215.6, 1e-10);
    EXPECT_NEAR(first_direction(1), 88.0, 1e-10);
  }
}

TEST(NumericOptimization, DriversStopAtTheIterationLimitWithTheLastPoint) {
  const NumericOptimization opt;
  Args args;
  args.max_iter = 3;
  MotionFrame f = RosenbrockFrame();
  int hooks_at_start = 0;
  // LineSearch sets num_evals to 1 before its first trial, so zero marks the driver's own call at
  // the start of an iteration.
  f.hook = [&](MotionFrame& fr) { hooks_at_start += fr.num_evals == 0; };
  opt.lBFGS(args, f);
  EXPECT_EQ(f.iteration, 3);
  // The loop ends on the iteration count before a fourth call, so three iterations give three
  // calls and not four.
  EXPECT_EQ(hooks_at_start, 3);
  // The copy has its own x, value and gradient but shares the step record through its pointer;
  // Rosenbrock does not touch that record.
  MotionFrame check = f;
  Rosenbrock(check);
  EXPECT_EQ(check.value, f.value);  // value and gradient belong to the variables left
}

struct WolfeCase {
  std::string name;
  Eigen::Vector2d x;
  double alpha_start;
  int max_evals;
};

class StrongWolfe : public ::testing::TestWithParam<WolfeCase> {};

// Along steepest descent on Rosenbrock: every accepted length meets both strong Wolfe conditions
// unless the evaluation limit was used up; the frame holds the last evaluated point.
TEST_P(StrongWolfe, AcceptedLengthMeetsBothConditions) {
  const WolfeCase& c = GetParam();
  Args args;
  args.max_evals = c.max_evals;
  MotionFrame f = RosenbrockFrame();
  f.x = c.x;
  // LineSearch takes the starting value and slope from the frame, so they must belong to c.x and
  // not to the default start.
  Rosenbrock(f);
  const double f0 = f.value;
  const Eigen::VectorXd x0 = f.x, p = -f.gradient;
  const double d0 = f.gradient.dot(p);
  const double alpha = NumericOptimization().LineSearch(args, x0, p, c.alpha_start, f);
  // Evaluated afresh at the returned length, so the conditions are judged without relying on what
  // the search left in the frame.
  MotionFrame at = f;
  at.x = x0 + alpha * p;
  Rosenbrock(at);
  const bool wolfe = at.value <= f0 + args.C1 * alpha * d0 &&
                     std::abs(at.gradient.dot(p)) <= args.C2 * std::abs(d0);
  // A counter above max_evals is the sign that the limit ended the search. From 1e-6 with limit 3
  // the trials are 1e-6, 2e-6 and 4e-6, the counter ends at 4, and the slope has hardly changed.
  EXPECT_TRUE(wolfe || f.num_evals > args.max_evals) << "alpha " << alpha;
  EXPECT_LE(f.num_evals, args.max_evals + 1);
  // Exact equality holds because the search forms its trial point with the same expression, x0 +
  // alpha * p.
  if (wolfe) EXPECT_EQ((f.x - at.x).norm(), 0.0);
}

// The starts reach different branches. From (0, 0) the slope is -4 and the length doubles from
// 0.01 to 0.04, where the slope of about -3.27 is under 0.9 * 4 in size.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrongWolfe,
    ::testing::Values(WolfeCase{"unit start, too long, bisection", {-1.2, 1.0}, 1.0, 15},
                      WolfeCase{"tiny start, doubling", {-1.2, 1.0}, 1e-6, 15},
                      WolfeCase{"tiny start, limit 3", {-1.2, 1.0}, 1e-6, 3},
                      WolfeCase{"near the minimum", {0.9, 0.8}, 1.0, 15},
                      WolfeCase{"in the valley", {0.0, 0.0}, 0.01, 15}),
    [](const ::testing::TestParamInfo<WolfeCase>& info) {
      // The names hold spaces and commas, which gtest does not allow in a parameter name, so they
      // are not returned as they are.
      return tarnu_test::CaseName(info.index, info.param.name);
    });

// f = x^2 + 4 y^2: along -g the exact minimiser is g.g / (g.A g), which meets both conditions.
TEST(LineSearch, ExactFirstLengthOfAQuadraticTakesOneEvaluation) {
  MotionFrame f;
  int evaluations = 0;
  f.evaluate = [&](MotionFrame& fr) {
    ++evaluations;
    fr.value = fr.x(0) * fr.x(0) + 4 * fr.x(1) * fr.x(1);
    fr.gradient = Eigen::Vector2d(2 * fr.x(0), 8 * fr.x(1));
  };
  f.x = Eigen::Vector2d(1.0, 1.0);
  f.evaluate(f);
  const Eigen::VectorXd g = f.gradient, x0 = f.x;
  // Here g = (2, 8), so the length is 68 / 520, about 0.131. The slope vanishes there, and the
  // first trial passes the curvature test.
  const double exact = g.dot(g) / (2 * g(0) * g(0) + 8 * g(1) * g(1));
  // Drops the call that prepared the starting point, so only the line search's own evaluations are
  // counted.
  evaluations = 0;
  const double alpha = NumericOptimization().LineSearch(Args(), x0, -g, exact, f);
  EXPECT_EQ(alpha, exact);
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(f.num_evals, 1);
  EXPECT_EQ(f.step_record->step_length, exact);
}

struct ArgCase {
  std::string name;
  double alpha_start, C1, C2;
  Eigen::Vector2d p;  // at (-1.2, 1) the gradient is (-215.6, -88)
  std::string message;  // empty: accepted
};

class LineSearchArguments : public ::testing::TestWithParam<ArgCase> {};

TEST_P(LineSearchArguments, StopWithTheirMessageOrAreAccepted) {
  const ArgCase& c = GetParam();
  Args args;
  args.C1 = c.C1;
  args.C2 = c.C2;
  MotionFrame f = RosenbrockFrame();
  Rosenbrock(f);
  const Eigen::VectorXd x0 = f.x;
  // Accepted cases check only for a finite length of at least zero, since the Wolfe conditions
  // need not be reached: with a starting slope of 0 the strict curvature test cannot pass.
  if (c.message.empty()) {
    const double alpha = NumericOptimization().LineSearch(args, x0, c.p, c.alpha_start, f);
    EXPECT_TRUE(std::isfinite(alpha));
    EXPECT_GE(alpha, 0.0);
  } else {
    EXPECT_FATAL_ERROR(NumericOptimization().LineSearch(args, x0, c.p, c.alpha_start, f),
                       c.message);
  }
}

// Each stopping case breaks one rule and keeps the other arguments valid, so the order of the
// checks does not matter. A length of 0 stays 0 when doubled and is returned once the evaluations
// run out. Along (88, -215.6) the products with the gradient cancel, and a zero slope is not
// uphill.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSearchArguments,
    ::testing::Values(
        ArgCase{"negative alpha", -1.0, 1e-4, 0.9, {215.6, 88.0},
                "\"alpha\" must be positive but not \"-1.00000000\"."},
        ArgCase{"C2 of 1", 1.0, 1e-4, 1.0, {215.6, 88.0},
                "In the strong Wolfe condition, the C1 and C2 coefficients should satisfy 0 < C1 "
                "< C2 < 1 but C1 = 0.00010000 and C2 = .8f."},
        ArgCase{"C1 of 0", 1.0, 0.0, 0.9, {215.6, 88.0}, "In the strong Wolfe condition"},
        ArgCase{"C1 above C2", 1.0, 0.6, 0.5, {215.6, 88.0}, "In the strong Wolfe condition"},
        ArgCase{"uphill direction", 1.0, 1e-4, 0.9, {-215.6, -88.0},
                "The function value does not decrease along the provided \"p\" vector."},
        ArgCase{"C1 equal to C2 is accepted", 1e-3, 0.5, 0.5, {215.6, 88.0}, ""},
        ArgCase{"alpha 0 is accepted", 0.0, 1e-4, 0.9, {215.6, 88.0}, ""},
        ArgCase{"direction along a level line is accepted", 1e-3, 1e-4, 0.9, {88.0, -215.6},
                ""}),
    [](const ::testing::TestParamInfo<ArgCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace
}  // namespace vexalo
