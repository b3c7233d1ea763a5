// The Hessian state: what the step former's set-up gives it for each optimiser code and Hessian
// source, and what its tear-down frees.
#include <gtest/gtest.h>

#include <string>

#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"

namespace {

using rivevu::glob;
using rivevu::rv_hessian;

// Runs the step former's set-up and then its tear-down on a system of four variables, once for
// each row of the table at the end, and checks the shared records glob and rv_hessian after both
// calls. A row pairs an optimiser code and a Hessian source with the outcomes expected from them.
// Because the records are global, the test first rebuilds both and then plants stale values, so
// that a planted field the set-up fails to write is noticed.
struct SetupCase {
  const char* name;
  int32_t iopt;
  int32_t inithessian;
  bool needhessian;
  bool twopoint;
  bool tsvector;
};

class HessianStateSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(HessianStateSetup, FieldsAfterSetupAndRelease) {
  const SetupCase& c = GetParam();
  glob = rivevu::glob_type();
  rv_hessian = rivevu::hessian_module();
  glob.nivar = 4;
  glob.nicore = 4;
  glob.iopt = c.iopt;
  glob.inithessian = c.inithessian;
  glob.soft = 0.005;
  glob.minstep = 1e-5;
  glob.lbfgs_memory = 5;
  glob.havehessian = 1;
  // None of these four equals the value expected later (false, 0, 1 and 0), so each check needs a
  // write by the set-up; iupd is compared only where a Hessian is needed.
  rv_hessian.fd_hess_running = true;
  rv_hessian.follow = 7;
  rv_hessian.tsmode = 3;
  rv_hessian.iupd = 9;
  // Starts as the opposite of the expected answer, so a call that leaves its argument alone fails.
  bool need = !c.needhessian;
  rivevu::rv_formstep_init(need);
  EXPECT_EQ(need, c.needhessian);
  EXPECT_FALSE(rv_hessian.fd_hess_running);
  EXPECT_EQ(rv_hessian.soft, 0.005);
  EXPECT_EQ(rv_hessian.minstep, 1e-5);
  // Expected true in the rows with inithessian 0 or 2, even for iopt 3, which gets no Hessian.
  EXPECT_EQ(rv_hessian.twopoint, c.twopoint);
  EXPECT_EQ(rv_hessian.follow, 0);
  EXPECT_EQ(rv_hessian.tsmode, 1);
  EXPECT_EQ(rv_hessian.tsvector.allocated(), c.tsvector);
  if (c.tsvector) {
    EXPECT_EQ(rv_hessian.tsvector.size(), 4u);
    EXPECT_FALSE(rv_hessian.tsvectorset);
  }
  EXPECT_EQ(glob.ihessian.allocated(), c.needhessian);
  if (c.needhessian) {
    EXPECT_EQ(rv_hessian.nihvar, 4);
    EXPECT_EQ(rv_hessian.numfd, 4);
    EXPECT_EQ(rv_hessian.iupd, 0);
    EXPECT_EQ(glob.havehessian, 0);
    EXPECT_EQ(glob.ihessian.size(), 16u);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(glob.ihessian.data()[i], 0.0);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(rv_hessian.oldc(i), 0.0);
    EXPECT_EQ(rv_hessian.oldgrad.size(), 4u);
    EXPECT_EQ(rv_hessian.storegrad.size(), 4u);
    EXPECT_EQ(rv_hessian.eigval.size(), 4u);
    EXPECT_EQ(rv_hessian.eigvec.size(), 16u);
  }
  // The set-up has left 0 here if a Hessian is needed; raising it again ties the final check to
  // the tear-down.
  glob.havehessian = 1;
  rivevu::rv_formstep_destroy();
  EXPECT_FALSE(glob.ihessian.allocated());
  EXPECT_FALSE(rv_hessian.oldc.allocated());
  EXPECT_FALSE(rv_hessian.oldgrad.allocated());
  EXPECT_FALSE(rv_hessian.storegrad.allocated());
  EXPECT_FALSE(rv_hessian.eigval.allocated());
  EXPECT_FALSE(rv_hessian.eigvec.allocated());
  EXPECT_FALSE(rv_hessian.tsvector.allocated());
  if (c.needhessian) {
    EXPECT_EQ(glob.havehessian, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, HessianStateSetup,
    ::testing::Values(SetupCase{"lbfgs_needs_none", 3, 2, false, true, false},
                      SetupCase{"step_size_test", 9, 1, true, false, false},
                      SetupCase{"prfo_host_hessian", 10, 0, true, true, true},
                      SetupCase{"prfo_one_point", 10, 1, true, false, true},
                      SetupCase{"thermal_two_point", 11, 2, true, true, false},
                      SetupCase{"instanton_diagonal", 12, 3, true, false, false},
                      SetupCase{"newton_unit", 20, 4, true, false, false},
                      SetupCase{"lagrange_newton_file", 40, 5, true, false, false}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

}  // namespace
