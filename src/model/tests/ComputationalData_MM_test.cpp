// The MM model's force-field build: QM charges moved out of the force field, the refusal of
// PME for the SCF/CHARMM kind, and the silent evaluation without print details.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <fstream>

#include "support/InputFromText.h"
#include "support/FatalTest.h"
#include "model/ComputationalData.h"

namespace vexalo {
namespace {

// The force-field fixtures of the charmm subsystem's tests.
std::string FixtureDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("model/tests/data")) + "charmm/tests/data/";
}
const std::string kDir = FixtureDir();

InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

std::string NMAInput(const std::string& extra_charmm, const std::string& extra_blocks = "") {
  return "mol\n " + kDir + "nma.xyz\nend\ncharmm\n topology " + kDir + "nma.psf\n parameters " + kDir +
         "nma.prm\n" + extra_charmm + "end\n" + extra_blocks;
}

TEST(ComputationalDataMM, QMRegionChargesLeaveTheForceField) {
  // The methyl carbon C1 is a valid link boundary, so the regions build behind the force field.
  InputFile input = MakeInput(NMAInput(" rcutoff 15\n rswitch 16\n", "qmmm\n qm_region 1 5-12\nend\n"));
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  data.SetQMMM();
  data.BuildMolecule();
  data.BuildWholeCHARMMForceField();
  ASSERT_EQ(data.qm_mm_charges.size(), 9u);
  EXPECT_DOUBLE_EQ(std::get<0>(data.qm_mm_charges[0]), -0.27);
  EXPECT_DOUBLE_EQ(std::get<0>(data.qm_mm_charges[1]), 0.51);
  EXPECT_DOUBLE_EQ(std::get<0>(data.qm_mm_charges[2]), -0.51);
  EXPECT_EQ(data.charmm.GetCharges()[0], 0.0);
  EXPECT_EQ(data.charmm.GetCharges()[4], 0.0);
  EXPECT_EQ(data.charmm.GetCharges()[5], 0.0);
  EXPECT_DOUBLE_EQ(data.charmm.GetCharges()[1], 0.09);
  EXPECT_EQ(data.charmm_topology.GetAtoms()[4].charge, 0.0);
  EXPECT_EQ(data.charmm_gradient.size(), 12u);
}

TEST(ComputationalDataMM, PMEIsRefusedForTheSCFCHARMMKind) {
  // The force field runs OpenMP regions; a forked child of a process with OpenMP threads would
  // hang, so the child re-runs the test binary instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  omp_set_num_threads(2);
  InputFile input = MakeInput(
      NMAInput(" rcutoff 9\n rswitch 8\n use_pbc\n lbox 20 20 20\n electrostatic pme\n pmek 10 10 10\n",
               "qmmm\n qm_region 1\nend\n"));
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, true, ComputationalData::Unbuilt{});
  data.SetQMMM();
  data.BuildMolecule();
  EXPECT_FATAL_ERROR(data.BuildWholeCHARMMForceField(), "Currently, QM/MM calculation cannot combine with PME.");
  // The CHARMM kind takes the same block.
  ComputationalData::Model mm;
  mm.kind = 1;
  ComputationalData plain(mm, input, false, ComputationalData::Unbuilt{});
  plain.BuildMolecule();
  plain.BuildWholeCHARMMForceField();
  EXPECT_EQ(plain.charmm.electrostatics, 1);
}

TEST(ComputationalDataMM, NothingPrintedWithoutPrintDetails) {
  InputFile input = MakeInput(NMAInput(" rcutoff 15\n rswitch 16\n"));
  ComputationalData::Model model;
  model.kind = 1;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  ::testing::internal::CaptureStdout();
  data.BuildMolecule();
  data.BuildWholeCHARMMForceField();
  data.CalcCHARMMEnergyGrad();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  // OpenMM's potential energy for these files (see the force-field tests).
  EXPECT_NEAR(data.charmm_energy, -26.7262878702, 1e-6);
  data.print_details = true;
  ::testing::internal::CaptureStdout();
  data.CalcCHARMMEnergyGrad();
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Calculate CHARMM energy and gradient ... done ("), std::string::npos);
  EXPECT_NE(out.find("Improper energy:      "), std::string::npos);
  EXPECT_NEAR(data.charmm_energy_terms[0], 0.5853876210183581, 1e-6);
}

}  // namespace
}  // namespace vexalo
