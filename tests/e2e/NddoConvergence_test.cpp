// NDDO SCF convergence end to end: an SCF that misses its threshold stops every task that
// evaluates the NDDO model, unless block "output" holds not_strict.
#include <gtest/gtest.h>

#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const char* const kWater =
    "mol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n";
const char* const kNotConverged =
    "Error occurs: SCF calculation does not converge. Tasks like geometry optimization or "
    "molecular dynamics will be ceased.";

struct TaskCase {
  const char* name;
  const char* task;
  const char* blocks;
};

class UnconvergedNddo : public ::testing::TestWithParam<TaskCase> {};

// Three iterations do not reach the 1e-9 threshold of water under PM3.
TEST_P(UnconvergedNddo, StopsTheTask) {
  RunResult run = RunTarnu(std::string("task\n ") + GetParam().task + "\nend\n" + kWater +
                           "NDDO\n max_it 3\nend\n" + GetParam().blocks);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Oop (@ o @) SCF does NOT converge in 3 iterations"));
  EXPECT_TRUE(run.Has(kNotConverged)) << run.output;
  EXPECT_FALSE(run.Has("Final total energy:"));
  EXPECT_FALSE(run.Has("Geometry optimization step 2"));
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, UnconvergedNddo,
    ::testing::Values(TaskCase{"Energy", "energy pm3", ""}, TaskCase{"Gradient", "grad pm3", ""},
                      TaskCase{"Optimisation", "opt pm3", ""},
                      TaskCase{"Dynamics", "md pm3", "md\n num_steps 2\nend\n"}),
    [](const ::testing::TestParamInfo<TaskCase>& info) { return std::string(info.param.name); });

TEST(UnconvergedNddo, NotStrictGoesOnWithTheLastState) {
  RunResult run = RunTarnu(std::string("task\n energy pm3\nend\n") + kWater +
                           "NDDO\n max_it 0\nend\noutput\n not_strict\nend\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Oop (@ o @) SCF does NOT converge in 0 iterations"));
  EXPECT_TRUE(run.Has("Final total energy:"));
}

}  // namespace
