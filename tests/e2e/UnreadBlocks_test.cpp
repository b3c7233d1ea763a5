// Blocks of the input that no step of the run reads (a misspelled optional block) are named in
// warnings after the last step; the run still ends normally.
#include <gtest/gtest.h>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

std::string Warning(const std::string& block) {
  return " ! ! ! WARNING: Block \"" + block + "\" of the input was not read by any step of the run.\n";
}

}  // namespace

TEST(UnreadBlocks, MisspelledBlocksAreNamedAndTheRunGoesOn) {
  RunResult run = RunTarnu(
      "task\n energy hf\nend\nmol\nHe 0 0 0\nend\nbasis\n cc-pvdz\nend\n"
      "scff\n charge 1\nend\ngrimmedsp\nend\nscf\n max_it 50\nend\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(Warning("scff"))) << run.output;
  EXPECT_TRUE(run.Has(Warning("grimmedsp"))) << run.output;
  for (const char* read : {"task", "mol", "basis", "scf"}) EXPECT_FALSE(run.Has(Warning(read))) << read;
  // After the last step, before the closing banner.
  EXPECT_LT(run.output.find("Final total energy"), run.output.find(Warning("grimmedsp")));
  EXPECT_LT(run.output.find(Warning("scff")), run.output.find("Normal termination"));
}

// A block read only by a later step, or by only one of the steps, is not reported; a block no
// step of this run reads ("thermo" without a frequency step) is.
TEST(UnreadBlocks, BlocksOfLaterStepsCount) {
  RunResult run = RunTarnu(
      "task\n energy hf\n energy charmm\nend\nmol\n " + kData + "nma.xyz\nend\nbasis\n sto-3g\nend\n"
      "scf\n max_it 80\nend\ncharmm\n topology " + kData + "nma.psf\n parameters " + kData +
      "nma.prm\n rcutoff 15\n rswitch 16\nend\nthermo\n temp 300\nend\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(run.Has(Warning("charmm"))) << run.output;
  EXPECT_FALSE(run.Has(Warning("scf"))) << run.output;
  EXPECT_TRUE(run.Has(Warning("thermo"))) << run.output;
}
