// The finite-difference step-size test through the main cycle: nine central differences of
// the first gradient component on a surface whose central difference is known exactly, the
// order of the evaluated points, the table and the lines by print level, and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Host;

// E = k x^2 / 2 + c x^4 / 4 + y^2: the central difference of g_x over +-d at x0 is exactly
// k + 3 c x0^2 + c d^2.
constexpr double kK = 2.0, kC = 50.0, kX0 = 0.3;
// The gradient is the exact derivative of the returned energy. Since ((x + d)^3 - (x - d)^3) / 2d
// = 3 x^2 + d^2, the central difference at 0.3 is 2 + 13.5 + 50 d^2.
double Quartic(const double* p, double* g, int32_t) {
  const double x = p[0], y = p[1];
  g[0] = kK * x + kC * x * x * x;
  g[1] = 2.0 * y;
  g[2] = 0.0;
  return 0.5 * kK * x * x + 0.25 * kC * x * x * x * x + y * y;
}

// The order matters: the index links each displacement to its pair of points and to its table row.
const double kDeltas[9] = {1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 1e-2, 2e-2, 5e-2};

// Runs the whole optimiser once on the quartic at the given print level and returns its stdout.
// The failure text is dropped when no pointer is passed.
std::string RunTest(int32_t level, std::string* message = nullptr) {
  rivevu_test::HostSettings s;
  s.start = {kX0, 0.1, 0.0};
  s.codes = {-4};
  s.printl = level;
  s.extra = [](const rivevu_test::ParamArgs& a) { a.I(14) = 9; };
  std::string m;
  const std::string out = tarnu_test::CaptureStdout([&] { m = rivevu_test::RunOptimiser(s, Quartic); });
  if (message) *message = m;
  return out;
}

// The 19 evaluations are the start point plus two for each of nine displacements, all within one
// cycle. Point 2i + 1 lies at +d and 2i + 2 at -d, both measured from the start and not from the
// previous point.
TEST(StepSizeTest, NineCentralDifferencesAndTheirTable) {
  std::string message;
  const std::string out = RunTest(2, &message);
  ASSERT_EQ(message, "");
  const auto& ev = Host().evaluated;
  ASSERT_EQ(ev.size(), 19u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(ev[2 * i + 1][0], kX0 + kDeltas[i], 1e-15) << i;
    EXPECT_NEAR(ev[2 * i + 2][0], kX0 - kDeltas[i], 1e-15) << i;
    EXPECT_EQ(ev[2 * i + 1][1], 0.1);
  }
  EXPECT_EQ(rivevu::stat.ncycle, 1);
  EXPECT_EQ(rivevu::stat.nenergy, 19);
  EXPECT_TRUE(Host().conv.empty());  // no optimisation under this code
  const size_t head = out.find(" Delta    First diagonal element of the Hessian\n");
  ASSERT_NE(head, std::string::npos) << out;
  const char* p = out.c_str() + out.find('\n', head) + 1;
  // Each row holds two numbers. strtod skips leading blanks and leaves end behind the second one,
  // so end + 1 steps over the newline.
  for (int i = 0; i < 9; ++i) {
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    const double est = std::strtod(end, &end);
    EXPECT_NEAR(d, kDeltas[i], 1e-12);
    // For d = 0.05 the expected value is 15.5 + 0.125 = 15.625. The quadratic error in d is part
    // of the expectation, so the tolerance can be tight.
    EXPECT_NEAR(est, kK + 3 * kC * kX0 * kX0 + kC * kDeltas[i] * kDeltas[i], 1e-9) << i;
    p = end + 1;
  }
}

// Expected number of occurrences of each kind of line at one print level. The 18 is two points for
// each of nine displacements; the separate estimate line comes only 8 times.
struct LevelCase {
  const char* name;
  int32_t printl;
  size_t tables, differences, calculations, estimates;
};

class StepSizeTestPrint : public ::testing::TestWithParam<LevelCase> {};

TEST_P(StepSizeTestPrint, LinesByPrintLevel) {
  const LevelCase& c = GetParam();
  const std::string out = RunTest(c.printl);
  // The searched texts keep their line end or colon, so the table heading is not counted as an
  // estimate line.
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" Delta    First diagonal element of the Hessian\n"), c.tables);
  EXPECT_EQ(count(" Energy difference to midpoint:        "), c.differences);
  EXPECT_EQ(count(" Delta :                               "), c.differences);
  EXPECT_EQ(count(" Finite-difference Hessian test calculation "), c.calculations);
  EXPECT_EQ(count(" First diagonal element of the Hessian: "), c.estimates);
}

INSTANTIATE_TEST_SUITE_P(Levels, StepSizeTestPrint,
                         ::testing::Values(LevelCase{"level_1", 1, 0, 0, 0, 0},
                                           LevelCase{"level_2", 2, 1, 0, 0, 0},
                                           LevelCase{"level_3", 3, 1, 18, 0, 0},
                                           LevelCase{"level_4", 4, 1, 18, 18, 8}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, hence
                           // names such as level_1.
                           return std::string(info.param.name);
                         });

class StepSizeTestDirect : public rivevu_test::HessianStateTest {};

// A fresh glob has no Hessian set up, which triggers the first failure. The state must then be
// built before imicroiter is set, or the same check would stop the second call too.
TEST_F(StepSizeTestDirect, Failures) {
  glob = glob_type();
  bool rerun = false;
  EXPECT_EQ(FailureOf([&] { rv_test_delta(rerun); }),
            "Hessian module must be initiated when rv_test_delta is called");
  rivevu_test::SetUpHessianState(2);
  glob.imicroiter = 1;
  EXPECT_EQ(FailureOf([&] { rv_test_delta(rerun); }),
            "rv_test_delta not yet compatible with microiterative PRFO");
}

}  // namespace
