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

// The pi task on NDDO/CHARMM words: the model is built quietly, the untested-results warning
// and the task sentence follow, and the first evaluation (the first bead set for PIMC, the
// classical configuration for PI-FEP) stops at the NDDO/MM total after the NDDO step.
struct PathIntegralCase {
  const char* name;
  const char* task;
  const char* block;     // the path-integral block
  const char* sentence;  // the warning and the task sentence
  const char* reached;   // printed by the engine before its first evaluation
};

class NddoMMPathIntegral : public ::testing::TestWithParam<PathIntegralCase> {};

TEST_P(NddoMMPathIntegral, WarnsThenStopsAtTheFirstEvaluation) {
  const PathIntegralCase& c = GetParam();
  // PI-FEP reads its classical configurations from the fixture's own geometry (one frame).
  std::string block = c.block;
  const size_t traj = block.find("TRAJECTORY");
  if (traj != std::string::npos) block.replace(traj, 10, kData + "water20.xyz");
  std::string input = Input(c.task);
  input.replace(input.find("md\n"), std::string::npos, block);
  RunResult run = RunTarnu(input);
  EXPECT_EQ(run.exit_code, 1);
  const size_t sentence = run.output.find(c.sentence);
  const size_t reached = run.output.find(c.reached);
  const size_t nddo = run.output.find("SCF energy (E):");
  const size_t stop = run.output.find("Error occurs: IMOMM is not supported in NDDO/MM calculations YET.");
  ASSERT_NE(sentence, std::string::npos) << run.output;
  ASSERT_NE(stop, std::string::npos) << run.output;
  EXPECT_LT(sentence, reached);
  EXPECT_LT(reached, nddo);
  EXPECT_LT(nddo, stop);
  // One NDDO step only: the run stops at its first total.
  EXPECT_EQ(run.output.find("SCF energy (E):", nddo + 1), std::string::npos) << run.output;
  // The model is built with its details off.
  EXPECT_FALSE(run.Has("# of MM atoms:")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    All, NddoMMPathIntegral,
    ::testing::Values(
        PathIntegralCase{"PIMC", "pi pm3/charmm",
                         "pimc\n num_blocks 2\n blocks_to_equiv 1\n steps_per_block 2\n num_beads 4\n temp 300\nend\n",
                         "\nWARNING: PI-NDDOMM results have not been tested\n"
                         "Task: Perform PIMC simulation with NDDO MM method.\n\n",
                         "Each atom is discretised into 4 beads using staging sampling method.\n"},
        PathIntegralCase{"PIFEP", "pi AM1/CHARMM",
                         "pifep\n classical_coord_file TRAJECTORY\n num_pifep_samples 2\n num_beads 4\n temp 300\n"
                         " isotope_indices 2-3\n isotope_num 2 2\nend\n",
                         "\nWARNING: PI-NDDOMM results have not been tested\n"
                         "Task: Perform PI-FEP simulation with NDDO MM method.\n\n",
                         "# of classical configuration: 1\n"}),
    [](const ::testing::TestParamInfo<PathIntegralCase>& info) { return std::string(info.param.name); });

TEST(NddoMMModel, HybridOrbitalBoundaryIsRefusedAtSetUp) {
  RunResult run = RunTarnu(Input("energy pm3/charmm", " qm_region 1-3\n link pho\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: PHO can only work with DFT/MM.")) << run.output;
  EXPECT_FALSE(run.Has("SCF energy (E):"));
}

}  // namespace
