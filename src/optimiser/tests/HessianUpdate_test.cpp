// Hessian updates: Powell, Bofill and BFGS against their closed forms evaluated here, the
// secant condition H s = y, exact symmetry, the skip and discard rules and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "UnitTestSupport.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
// Drives rv_hessian_update with small hand-made systems and compares the matrix, the three flags,
// the update counter and the printed text with values worked out in the test. Most tests go
// through SetUpHessianState first, because the routine takes its formula, limits and counter from
// glob and rv_hessian rather than from its arguments; settings that differ from the defaults must
// therefore follow that call. RunUpdate wraps one call on the shared 4 x 4 data, and ClosedForm
// gives the reference matrix for the same data. The fixtures reset the global records and the
// print level after each test.
class HessianUpdate : public rivevu_test::HessianStateTest {};
using rivevu_test::Apply;
using rivevu_test::Dot;
using rivevu_test::FailureOf;

constexpr int32_t kN = 4;
// Symmetric, stored column by column: element (i, j) counted from 0 is at i + 4 * j, so index 1 is
// below the diagonal and index 4 is its mirror image.
const std::vector<double> kH0 = {4.0, 1.0, 0.0, 0.5, 1.0, 3.0, 0.2, 0.0,
                                 0.0, 0.2, 2.0, 0.1, 0.5, 0.0, 0.1, 1.0};
const std::vector<double> kOld = {0.3, -0.2, 0.1, 0.0}, kOldGrad = {0.4, 0.1, -0.3, 0.2};
// Chosen so that no formula degenerates: y.s = 0.0572 and s.Hs = 0.04192 are the BFGS divisors,
// and the squared step 0.0138 lies well above the minstep of 1e-5.
const std::vector<double> kStep = {0.1, -0.05, 0.02, 0.03}, kDgrad = {0.5, -0.1, 0.08, 0.02};

struct Updated {
  std::vector<double> hess;
  bool present, fracrec, updated;
  std::string out;
};

// The matrix is taken by value, so kH0 survives and the updated copy comes back in the result. The
// flag fracrec enters as true and updated as false, which makes a change of either visible. The
// print level is left as the caller set it, since SetUpHessianState does not touch it.
Updated RunUpdate(int32_t formula, std::vector<double> hess, bool present = true) {
  rivevu_test::SetUpHessianState(kN);
  glob.update = formula;
  std::vector<double> x(kN), g(kN);
  // The routine receives points and gradients, not differences; it has to recover kStep and kDgrad
  // by subtraction, so comparisons with the closed forms need a tolerance for rounding.
  for (int i = 0; i < kN; ++i) x[i] = kOld[i] + kStep[i], g[i] = kOldGrad[i] + kDgrad[i];
  Updated r{std::move(hess), present, true, false, ""};
  r.out = tarnu_test::CaptureStdout([&] {
    rv_hessian_update(kN, x.data(), kOld.data(), g.data(), kOldGrad.data(), r.hess.data(),
                      r.present, r.fracrec, r.updated);
  });
  return r;
}

// The closed forms, with s the step, y the gradient change and xi = y - H s.
std::vector<double> ClosedForm(int32_t formula) {
  const std::vector<double>& s = kStep;
  const std::vector<double>& y = kDgrad;
  const std::vector<double> hs = Apply(kH0, s);
  std::vector<double> xi(kN), h = kH0;
  for (int i = 0; i < kN; ++i) xi[i] = y[i] - hs[i];
  const double ss = Dot(s, s), xs = Dot(xi, s), xx = Dot(xi, xi);
  const double phi = xs * xs / (ss * xx);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) {
      // Each of the three corrections maps s onto xi, which is why they all meet H s = y. For
      // Powell the two xs terms cancel after multiplication by s and xi remains.
      const double powell = (xi[i] * s[j] + s[i] * xi[j]) / ss - xs * s[i] * s[j] / (ss * ss);
      double d = powell;
      // Bofill mixes the rank-one term xi xi / xs with Powell by the weight phi. For the shared
      // data xs = 0.01528, ss = 0.0138 and xx = 0.027194, so phi is about 0.622.
      if (formula == 2) d = phi * xi[i] * xi[j] / xs + (1.0 - phi) * powell;
      if (formula == 3) d = y[i] * y[j] / Dot(y, s) - hs[i] * hs[j] / Dot(s, hs);
      h[i + kN * j] += d;
    }
  return h;
}

struct FormulaCase {
  const char* name;
  int32_t update;
  const char* line;
};

class HessianUpdateFormula : public rivevu_test::HessianStateParamTest<FormulaCase> {};

TEST_P(HessianUpdateFormula, MeetsSecantConditionAndClosedForm) {
  const FormulaCase& c = GetParam();
  printl = 3;
  // A lower triangle that disagrees with the upper one: the result mirrors the upper triangle.
  std::vector<double> start = kH0;
  // Changes element (1, 0) only; its mirror (0, 1) at index 4 stays 1.0. This start is used in the
  // second run below, not in the comparison with the closed form.
  start[1] = 7.0;
  Updated r = RunUpdate(c.update, kH0);
  printl = 0;
  EXPECT_TRUE(r.updated);
  EXPECT_TRUE(r.present);
  EXPECT_FALSE(r.fracrec);
  EXPECT_EQ(rv_hessian.iupd, 1);
  // The whole output must be this one line, ending in the update count padded to five characters;
  // the count is 1 because the set-up starts a fresh state.
  EXPECT_EQ(r.out, std::string(c.line) + "    1\n");
  const std::vector<double> hs = Apply(r.hess, kStep);
  for (int i = 0; i < kN; ++i) EXPECT_NEAR(hs[i], kDgrad[i], 1e-12) << i;
  const std::vector<double> expected = ClosedForm(c.update);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) {
      // Symmetry is compared exactly, without a tolerance, unlike the closed form on the next
      // line.
      EXPECT_EQ(r.hess[i + kN * j], r.hess[j + kN * i]);
      EXPECT_NEAR(r.hess[i + kN * j], expected[i + kN * j], 1e-12);
    }
  const Updated mirrored = RunUpdate(c.update, start);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j) EXPECT_EQ(mirrored.hess[i + kN * j], mirrored.hess[j + kN * i]);
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, HessianUpdateFormula,
    ::testing::Values(FormulaCase{"powell", 1, " Updating Hessian with the Powell update, No "},
                      FormulaCase{"bofill", 2, " Updating Hessian with the Bofill update, No "},
                      FormulaCase{"bfgs", 3, " Updating Hessian with the BFGS update, No "}),
    [](const ::testing::TestParamInfo<FormulaCase>& info) { return std::string(info.param.name); });

TEST_F(HessianUpdate, BofillFactorIsItsClosedForm) {
  // The factor is printed at this level but not at 3, where the formula test expects the single
  // update line and nothing else.
  printl = 6;
  const Updated r = RunUpdate(2, kH0);
  printl = 0;
  const std::vector<double> hs = Apply(kH0, kStep);
  std::vector<double> xi(kN);
  for (int i = 0; i < kN; ++i) xi[i] = kDgrad[i] - hs[i];
  const double phi = std::pow(Dot(xi, kStep), 2) / (Dot(kStep, kStep) * Dot(xi, xi));
  const size_t at = r.out.find(" Bof=");
  ASSERT_NE(at, std::string::npos) << r.out;
  // Skips the five characters of the label and reads the number after it. The tolerance is
  // relative, about 3e-4 here, because the printed value is rounded.
  EXPECT_NEAR(std::atof(r.out.c_str() + at + 5), phi, 5e-4 * phi);
  EXPECT_GT(phi, 0.0);
  EXPECT_LT(phi, 1.0);
}

TEST_F(HessianUpdate, ResidualFreeBofillStepLeavesTheHessian) {
  // y = H s exactly: xi vanishes, the factor has no value, and the correction is zero.
  rivevu_test::SetUpHessianState(2);
  glob.update = 2;
  // H s = (2 * 0.5, 3 * 0.25) = (1.0, 0.75), which is the new gradient. These numbers are exact in
  // binary, so xi is exactly zero and the matrix can be compared with ==. The call still counts as
  // an update.
  std::vector<double> h = {2.0, 0.0, 0.0, 3.0};
  const double old[2] = {0.0, 0.0}, x[2] = {0.5, 0.25}, og[2] = {0.0, 0.0}, g[2] = {1.0, 0.75};
  bool present = true, fracrec = false, updated = false;
  rv_hessian_update(2, x, old, g, og, h.data(), present, fracrec, updated);
  EXPECT_TRUE(updated);
  EXPECT_EQ(h, (std::vector<double>{2.0, 0.0, 0.0, 3.0}));
}

TEST_F(HessianUpdate, BfgsWithoutCurvatureIsSkipped) {
  // y.s = 0: the formula has no finite value; the Hessian stays and no update is counted.
  rivevu_test::SetUpHessianState(2);
  glob.update = 3;
  printl = 2;
  std::vector<double> h = {1.0, 0.0, 0.0, 1.0};
  const double old[2] = {0.0, 0.0}, x[2] = {1.0, 0.0}, og[2] = {0.0, 0.0}, g[2] = {0.0, 1.0};
  // Enters as true so that the skip has to clear it; present must survive, since the old Hessian
  // remains usable.
  bool present = true, fracrec = false, updated = true;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { rv_hessian_update(2, x, old, g, og, h.data(), present, fracrec, updated); });
  EXPECT_EQ(out, " Vanishing curvature. Skipping hessian update\n");
  EXPECT_FALSE(updated);
  EXPECT_TRUE(present);
  EXPECT_EQ(rv_hessian.iupd, 0);
  EXPECT_EQ(h, (std::vector<double>{1.0, 0.0, 0.0, 1.0}));
}

TEST_F(HessianUpdate, SkipAndDiscardRules) {
  printl = 2;
  // No Hessian: nothing changes but the flags.
  Updated r = RunUpdate(1, kH0, false);
  EXPECT_FALSE(r.present);
  EXPECT_FALSE(r.updated);
  EXPECT_FALSE(r.fracrec);
  EXPECT_EQ(r.hess, kH0);
  // Updates switched off: the Hessian is to be rebuilt, untouched.
  r = RunUpdate(0, kH0);
  EXPECT_FALSE(r.present);
  EXPECT_EQ(r.hess, kH0);
  EXPECT_EQ(r.out, "");
  // A step whose squared length equals minstep is skipped, with its message.
  rivevu_test::SetUpHessianState(kN);
  // The squared step is 0.5 * 0.5 = 0.25, exact in binary, so this tests the boundary itself:
  // equality counts as too small.
  rv_hessian.minstep = 0.25;
  std::vector<double> h = kH0, x = {0.5, 0.0, 0.0, 0.0}, zero(kN, 0.0);
  bool present = true, fracrec = true, updated = true;
  // With this flag set fracrec keeps its true, whereas the first call of this test turned it to
  // false.
  rv_hessian.fd_hess_running = true;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { rv_hessian_update(kN, x.data(), zero.data(), x.data(), zero.data(), h.data(), present, fracrec, updated); });
  EXPECT_EQ(out, " Step too small. Skipping hessian update\n");
  EXPECT_FALSE(updated);
  EXPECT_TRUE(present);
  EXPECT_TRUE(fracrec);  // a finite-difference run is in progress
  EXPECT_EQ(rv_hessian.iupd, 0);
  EXPECT_EQ(h, kH0);
  printl = 0;
}

TEST_F(HessianUpdate, DiscardsAfterMaxupdateUpdates) {
  rivevu_test::SetUpHessianState(kN);
  glob.update = 3;
  // Calls one and two raise iupd to 1 and 2; the third finds the limit reached and discards
  // instead of updating, overwriting the matrix with -1 and returning the counter to 0.
  glob.maxupdate = 2;
  std::vector<double> h = kH0, x(kN), g(kN);
  for (int i = 0; i < kN; ++i) x[i] = kOld[i] + kStep[i], g[i] = kOldGrad[i] + kDgrad[i];
  bool present = true, fracrec = false, updated = false;
  // The same pair twice: the routine keeps no memory of it, so both calls update.
  for (int call = 1; call <= 2; ++call) {
    rv_hessian_update(kN, x.data(), kOld.data(), g.data(), kOldGrad.data(), h.data(), present,
                      fracrec, updated);
    EXPECT_TRUE(updated);
    EXPECT_EQ(rv_hessian.iupd, call);
  }
  fracrec = true;
  rv_hessian_update(kN, x.data(), kOld.data(), g.data(), kOldGrad.data(), h.data(), present,
                    fracrec, updated);
  EXPECT_FALSE(updated);
  EXPECT_FALSE(present);
  EXPECT_FALSE(fracrec);
  EXPECT_EQ(rv_hessian.iupd, 0);
  for (double v : h) EXPECT_EQ(v, -1.0);
  // A limit of zero discards at the first call. Both present and h must be restored beforehand,
  // because the previous call cleared the flag and left -1 everywhere.
  glob.maxupdate = 0;
  present = true;
  h = kH0;
  rv_hessian_update(kN, x.data(), kOld.data(), g.data(), kOldGrad.data(), h.data(), present,
                    fracrec, updated);
  EXPECT_FALSE(present);
  for (double v : h) EXPECT_EQ(v, -1.0);
}

struct FailureCase {
  const char* name;
  int32_t icoord, nivar, imicroiter, nicore, update;
  const char* message;
};

// Each row puts its sizes into glob after the set-up for four variables, while the call keeps
// passing four.
class HessianUpdateFailure : public rivevu_test::HessianStateParamTest<FailureCase> {};

TEST_P(HessianUpdateFailure, Message) {
  const FailureCase& c = GetParam();
  std::string message;
  rivevu_test::SetUpHessianState(kN);
  glob.update = c.update;
  glob.icoord = c.icoord;
  glob.nivar = c.nivar;
  glob.imicroiter = c.imicroiter;
  glob.nicore = c.nicore;
  std::vector<double> h = kH0, x(kN), g(kN);
  for (int i = 0; i < kN; ++i) x[i] = kOld[i] + kStep[i], g[i] = kOldGrad[i] + kDgrad[i];
  bool present = true, fracrec = false, updated = false;
  message = FailureOf([&] {
    rv_hessian_update(kN, x.data(), kOld.data(), g.data(), kOldGrad.data(), h.data(), present,
                      fracrec, updated);
  });
  glob = glob_type();
  EXPECT_EQ(message, c.message);
}

// The first row has nivar equal to the four passed and fails only under icoord 12; the last has
// the same sizes with icoord 0, passes the size checks and fails at the choice of formula.
INSTANTIATE_TEST_SUITE_P(
    Messages, HessianUpdateFailure,
    ::testing::Values(
        FailureCase{"lagrange_newton_size", 12, kN, 0, kN, 1,
                    "Inconsistent Lagrange-Newton nvar in rv_hessian_update"},
        FailureCase{"microiterative_size", 0, 6, 1, 3, 1,
                    "Inconsistent microiterative nvar in rv_hessian_update"},
        FailureCase{"plain_size", 0, 5, 0, 5, 1, "Inconsistent nvar in rv_hessian_update"},
        FailureCase{"unknown_formula", 0, kN, 0, kN, 7, "Hessian update error"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
