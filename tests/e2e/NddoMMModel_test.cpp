// NDDO/CHARMM words end to end: every task that takes them builds the model and runs the NDDO
// engine in the field of the MM charges, then stops at the first NDDO/MM total, which refuses
// link-atom boundaries; the hybrid-orbital boundary is refused while the model is built.
#include <gtest/gtest.h>

#include <string>

#include "Harness.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

// Water 1 of the 20-water fixture is the QM region.
std::string Input(const std::string& task, const std::string& qmmm = " qm_region 1-3\n") {
  return "task\n " + task + "\nend\nmol\n " + kData + "water20.xyz\nend\nqmmm\n" + qmmm +
         "end\ncharmm\n topology " + kData + "water20.psf\n parameters " + kData +
         "water.prm\n rcutoff 15\n rswitch 16\nend\nmd\n num_steps 2\nend\n";
}

struct TaskCase {
  const char* task;
  const char* sentence;  // the task sentence (empty: the md task prints none)
};

class NddoMMTasks : public ::testing::TestWithParam<TaskCase> {};

TEST_P(NddoMMTasks, RunTheEngineThenRefuseLinkAtoms) {
  RunResult run = RunTarnu(Input(GetParam().task));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(GetParam().sentence)) << run.output;
  EXPECT_TRUE(run.Has("# of MM atoms: 57\n")) << run.output;
  // The polarised NDDO step comes first.
  const size_t nddo = run.output.find("SCF energy (E):");
  const size_t stop = run.output.find("Error occurs: IMOMM is not supported in NDDO/MM calculations YET.");
  ASSERT_NE(stop, std::string::npos) << run.output;
  EXPECT_LT(nddo, stop);
  EXPECT_FALSE(run.Has("Final total energy"));
}

INSTANTIATE_TEST_SUITE_P(
    All, NddoMMTasks,
    ::testing::Values(
        TaskCase{"energy pm3/charmm", "Task: Compute single point energy with NDDO MM .\n"},
        TaskCase{"grad AM1/CHARMM", "Task: Compute single point energy with NDDO MM .\n"},
        TaskCase{"numgrad mndo/charmm", "Task: Compute single point energy with NDDO MM .\n"},
        TaskCase{"opt pm6/charmm", "Task: Perform geometry optimization with NDDO and CHARMM force field method.\n"},
        TaskCase{"md rm1/charmm", ""}),
    [](const ::testing::TestParamInfo<TaskCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.task);
    });

TEST(NddoMMModel, HybridOrbitalBoundaryIsRefusedAtSetUp) {
  RunResult run = RunTarnu(Input("energy pm3/charmm", " qm_region 1-3\n link pho\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: PHO can only work with DFT/MM.")) << run.output;
  EXPECT_FALSE(run.Has("SCF energy (E):"));
}

}  // namespace
