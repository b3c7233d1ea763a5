// The MM model's force-field build: QM charges moved out of the force field, the refusal of
// PME for the SCF/CHARMM kind, the silent evaluation without print details, and the elements of
// the coordinates against the topology's masses.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <fstream>

#include "support/InputFromText.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"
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

// One flexible TIP3P water: the given elements at its three positions and a PSF of atoms OH2,
// H1 and H2 (types OT, HT, HT) with the given masses.
struct ElementCase {
  const char* name;
  const char* elements[3];
  double masses[3];
  const char* message;  // after the file's name; empty: the force field builds
};

void PrintTo(const ElementCase& c, std::ostream* os) { *os << c.name; }

class TopologyElements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(TopologyElements, AgreeWithTheCoordinates) {
  // Earlier force-field builds of this process started OpenMP threads: the death-test child
  // re-runs the test binary rather than fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ElementCase& c = GetParam();
  const std::string psf = tarnu_test::ProcessScratchDirectory("model-mm-") + c.name + ".psf";
  {
    std::ofstream out(psf);
    out << "PSF\n\n       1 !NTITLE\n REMARKS water\n\n       3 !NATOM\n";
    const char* names[3] = {"OH2", "H1", "H2"};
    for (int i = 0; i < 3; ++i)
      out << i + 1 << " W 1 TIP3 " << names[i] << (i == 0 ? " OT " : " HT ")
          << (i == 0 ? -0.834 : 0.417) << " " << c.masses[i] << " 0\n";
    out << "\n       3 !NBOND: bonds\n1 2 1 3 2 3\n\n       1 !NTHETA: angles\n2 1 3\n\n"
           "       0 !NPHI: dihedrals\n\n       0 !NIMPHI: impropers\n\n";
  }
  const std::string text = std::string("mol\n") + c.elements[0] + " 0 0 0\n" + c.elements[1] +
                           " 0.9572 0 0\n" + c.elements[2] + " -0.24 0.9266 0\nend\ncharmm\n topology " +
                           psf + "\n parameters " + kDir + "water.prm\n rcutoff 15\n rswitch 16\nend\n";
  InputFile input = MakeInput(text);
  ComputationalData::Model model;
  model.kind = 1;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  data.BuildMolecule();
  if (*c.message) {
    EXPECT_FATAL(data.BuildWholeCHARMMForceField(),
                 std::string("Error occurs: The PSF file \"") + psf + "\" " + c.message);
  } else {
    data.BuildWholeCHARMMForceField();
    EXPECT_EQ(data.charmm.GetNumAtoms(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopologyElements,
    ::testing::Values(
        ElementCase{"StandardMasses", {"O", "H", "H"}, {15.9994, 1.008, 1.008}, ""},
        // Masses that are no element's weight: deuterium, hydrogen masses tripled with the
        // oxygen's lowered by the difference, and a massless site.
        ElementCase{"Deuterium", {"O", "H", "H"}, {15.9994, 2.014, 2.014}, ""},
        ElementCase{"RepartitionedHydrogenMasses", {"O", "H", "H"}, {11.9674, 3.024, 3.024}, ""},
        ElementCase{"MasslessSite", {"O", "H", "X"}, {15.9994, 1.008, 0.0}, ""},
        ElementCase{"DummyElementInTheCoordinates", {"O", "H", "X"}, {15.9994, 1.008, 1.008}, ""},
        // Repartitioned masses that fall on other elements' weights (hydrogens of 4.0 amu on
        // helium's, the heavy atom on beryllium's or carbon's) belong to atoms whose names and
        // types begin with their coordinate elements' symbols.
        ElementCase{"HydrogensRepartitionedToHeliumMass", {"O", "H", "H"}, {10.0154, 4.0, 4.0}, ""},
        ElementCase{"HeavyAtomRepartitionedToBerylliumMass", {"O", "H", "H"}, {9.019, 4.0, 4.0}, ""},
        ElementCase{"HeavyAtomRepartitionedToCarbonMass", {"O", "H", "H"}, {12.011, 1.008, 1.008}, ""},
        // Atoms out of order: name, type and mass all of another element.
        ElementCase{"HydrogenAndOxygenSwapped", {"H", "O", "H"}, {15.9994, 1.008, 1.008},
                    "and the coordinates are inconsistent: atom 1 is H in the coordinates, "
                    "but in the PSF file it is OH2 of type OT with mass 15.9994, the mass of O."},
        ElementCase{"CarbonInPlaceOfTheOxygen", {"C", "H", "H"}, {15.9994, 1.008, 1.008},
                    "and the coordinates are inconsistent: atom 1 is C in the coordinates, but in the PSF "
                    "file it is OH2 of type OT with mass 15.9994, the mass of O."},
        ElementCase{"OxygenInPlaceOfAHydrogen", {"O", "O", "H"}, {15.9994, 1.008, 1.008},
                    "and the coordinates are inconsistent: atom 2 is O in the coordinates, but in the PSF "
                    "file it is H1 of type HT with mass 1.0080, the mass of H."}),
    [](const ::testing::TestParamInfo<ElementCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
