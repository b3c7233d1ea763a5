// The MM model end to end: "energy charmm" and "grad charmm" with the cutoff scheme and with
// particle-mesh Ewald, the gradient file, the library folder, and the set-up messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Harness.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

std::string Input(const std::string& tasks, const std::string& xyz, const std::string& charmm) {
  return "task\n" + tasks + "end\nmol\n " + kData + xyz + "\nend\ncharmm\n" + charmm + "end\n";
}

std::string NMABlock(const std::string& extra = "") {
  return " topology " + kData + "nma.psf\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\n" +
         extra;
}

// The numbers printed after each occurrence of `label`.
std::vector<double> NumbersAfter(const std::string& text, const std::string& label) {
  std::vector<double> out;
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    out.push_back(std::strtod(text.c_str() + at + label.size(), nullptr));
  return out;
}

}  // namespace

// Reference: OpenMM 7.7 (CharmmPsfFile, CharmmParameterSet, NoCutoff, Reference platform) on the
// same files (the parameter file without its CMAP and NBFIX sections): potential energy
// -26.7262878702 kcal/mol; gradient = minus its forces, kcal/mol/Angstrom.
TEST(CharmmModel, EnergyAndGradientOfNMA) {
  RunResult run = RunTarnu(Input(" energy charmm\n grad CHARMM\n", "nma.xyz", NMABlock()));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Compute single point energy with CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Task: Compute single point energy and gradient with CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Read topology: " + kData + "nma.psf\n # of atoms:          12\n # of bond terms:     11\n"
                      " # of angle terms:    18\n # of dihedral terms: 16\n # of improper terms: 2\n"));
  EXPECT_TRUE(run.Has("Read CHARMM force field parameters: " + kData + "nma.prm\n"));
  EXPECT_TRUE(run.Has("Build CHARMM potential ... done ("));
  EXPECT_TRUE(run.Has(" 1-4 scaling factor:                         1.00000000\n"
                      " Cutoff for nonbonded interactions:          15.00000000 Angstrom\n"
                      " Switch distance for nonbonded interactions: 16.00000000 Angstrom\n"
                      " Switch and shift function for nonbonded interactions are turned off.\n"
                      "The periodic boundary condition is turned off.\n"
                      "The Coulombic interaction calculation scheme: Cutoff\n"));
  EXPECT_TRUE(run.Has("CHARMM energies\n===============\nBond energy:          "));
  EXPECT_TRUE(run.Has("---------------------------------------------------\nCHARMM energy:        "));
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  ASSERT_EQ(finals.size(), 2u);
  for (double e : finals) EXPECT_NEAR(e, -26.7262878702, 2e-6);
  EXPECT_TRUE(run.Has(" kcal/mol\nFinal total gradients have been exported to \"job-grad.xyz\".\n"));
  std::vector<double> bonds = NumbersAfter(run.output, "Bond energy:          ");
  ASSERT_EQ(bonds.size(), 2u);
  EXPECT_NEAR(bonds[0], 0.5853876210183581, 1e-6);
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  std::istringstream file(run.ReadFile("job-grad.xyz"));
  int n = 0;
  file >> n;
  ASSERT_EQ(n, 12);
  std::string line;
  std::getline(file, line);
  std::getline(file, line);
  EXPECT_EQ(line.rfind("Energy = -26.72628", 0), 0u) << line;
  EXPECT_NE(line.find(" kcal/mol; Gradient in kcal/mol/Angstrom"), std::string::npos) << line;
  const double ref[12][3] = {
      {-13.62790286, -6.23322997, -3.95058611}, {-12.36236148, 6.36620279, 3.56150131},
      {8.62412738, -5.56074403, -6.62168864},   {7.10126384, -2.21064699, 9.55195425},
      {-1.62613919, -11.27990795, -14.36648515}, {6.61511699, 9.69082764, 5.00392233},
      {11.44175998, 8.37021589, 14.48019028},   {-3.24062158, -0.33437864, -3.35699208},
      {13.59721644, 11.28218039, -6.15174103},  {-5.19053606, -12.33539480, 1.50146231},
      {-7.42350613, 1.55396460, -8.17787535},   {-3.90841733, 0.69091107, 8.52633788}};
  for (int i = 0; i < 12; ++i) {
    std::string symbol;
    double g[3];
    file >> symbol >> g[0] >> g[1] >> g[2];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g[c], ref[i][c], 2e-6) << i << " " << c;
  }
}

// Reference: GROMACS 2022.5 double precision on the same 216 waters (see the force-field
// tests): bond 239.814197132282, angle 148.964465497447, LJ 115.284698043044,
// Coulomb (SR + recip.) 269.551407783745 kJ/mol; PME order 4, 32^3, rc 0.9 nm, LJ truncated.
TEST(CharmmModel, ParticleMeshEwaldWaterBox) {
  RunResult run = RunTarnu(
      Input(" energy charmm\n", "water216.xyz",
            " topology " + kData + "water216.psf\n parameters Water_TIP3P.PRM\n rcutoff 9\n rswitch 9\n"
            " use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n pmek 32 32 32\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Read CHARMM force field parameters: Water_TIP3P.PRM\n"));
  EXPECT_TRUE(run.Has("The periodic boundary condition is turned on:\n"
                      " LX:            18.60000 Angstrom   =         1.86000 nm\n"));
  EXPECT_TRUE(run.Has(" Volume:      6434.85600 Angstrom^3 =         6.43486 nm^3\n"));
  EXPECT_TRUE(run.Has("The Coulombic interaction calculation scheme: Particle mesh Ewald\n"
                      " Number of Grids: 32 x 32 x 32\n"));
  std::vector<double> c = NumbersAfter(run.output, "Coulombic energy:     ");
  std::vector<double> lj = NumbersAfter(run.output, "Lennard-Jones energy: ");
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(lj.size(), 1u);
  EXPECT_NEAR(c[0], 269.551407783745 / 4.184, 1e-4 * 64.4);
  EXPECT_NEAR(lj[0], 115.284698043044 / 4.184, 1e-4 * 27.6);
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_NEAR(finals[0], (239.814197132282 + 148.964465497447 + 115.284698043044 + 269.551407783745) / 4.184,
              1e-4);
}

TEST(CharmmModel, PrintCharmmListsTheSetUp) {
  RunResult run = RunTarnu(Input(" energy charmm\n", "nma.xyz", NMABlock()) + "output\n print_charmm\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Atoms: 12\n"));
  EXPECT_TRUE(run.Has("Improper terms: 2\n"));
}

struct SetupCase {
  const char* tasks;
  const char* xyz;
  std::string block;
  std::string message;
};

class CharmmModelMessages : public ::testing::TestWithParam<SetupCase> {};

TEST_P(CharmmModelMessages, StopWithTheirMessage) {
  const SetupCase& c = GetParam();
  RunResult run = RunTarnu(Input(c.tasks, c.xyz, c.block));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: " + c.message)) << run.output;
}

const std::string kWater = " topology " + kData + "water216.psf\n parameters " + kData + "water.prm\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CharmmModelMessages,
    ::testing::Values(
        SetupCase{" energy charmm\n", "nma.xyz", " parameters x.prm\n", "Cannot open PSF file \"\"."},
        SetupCase{" energy charmm\n", "nma.xyz",
                  " topology " + kData + "nma.psf\n parameters no_such.prm\n",
                  "Cannot open CHARMM parameter file \""},
        SetupCase{" energy charmm\n", "water64.xyz", kWater,
                  "The PSF file and coordinates are inconsistent so CHARMM force field cannot be built."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 0.5 0.5 0.5\n",
                  "The simulation box volume is 0.12500 Angstrom^3, which is too small."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 40 40 40\n rcutoff 15\n rswitch 16\n",
                  "If PBC is turned on, switch distance (16.00000) must be smaller than the cutoff distance (15.00000)."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 30 31 30\n rcutoff 15.5\n",
                  "The box length (30.00000) must be greater than twice the cutoff distance (15.50000*2 = 31.00000)."},
        SetupCase{" energy charmm\n", "water216.xyz", kWater + " electrostatic pme\n rcutoff 9\n rswitch 8\n",
                  "For non-periodic systems, particle mesh Ewald scheme cannot be used."},
        SetupCase{" grad charmm\n", "water216.xyz", kWater + " use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n rcutoff 7.5\n rswitch 7\n",
                  "The cutoff radius of PME is 7.500, but it should be greater than 8.000."}),
    [](const ::testing::TestParamInfo<SetupCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.message);
    });

TEST(CharmmModel, BoxOfTwiceTheCutoffPasses) {
  RunResult run = RunTarnu(Input(" energy charmm\n", "water216.xyz",
                                 kWater + " use_pbc\n lbox 30 30 30\n rcutoff 15\n rswitch 12\n"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST(CharmmModel, ThreadCountChangesOnlyTheLastBits) {
  const std::string input =
      Input(" grad charmm\n", "water216.xyz",
            kWater + " use_pbc\n lbox 18.6 18.6 18.6\n electrostatic pme\n pmek 24 24 24\n rcutoff 9\n rswitch 7.5\n");
  RunResult one = RunTarnu(input, {"-n", "1"});
  RunResult four = RunTarnu(input, {"-n", "4"});
  ASSERT_EQ(one.exit_code, 0) << one.output;
  ASSERT_EQ(four.exit_code, 0) << four.output;
  std::vector<double> a = NumbersAfter(one.output, "Final total energy: ");
  std::vector<double> b = NumbersAfter(four.output, "Final total energy: ");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(a[0], b[0], 2e-8);
  std::istringstream ga(one.ReadFile("job-grad.xyz")), gb(four.ReadFile("job-grad.xyz"));
  std::string la, lb;
  std::getline(ga, la);
  std::getline(gb, lb);
  std::getline(ga, la);
  std::getline(gb, lb);
  std::string sa, sb;
  double va[3], vb[3];
  int lines = 0;
  while (ga >> sa >> va[0] >> va[1] >> va[2] && gb >> sb >> vb[0] >> vb[1] >> vb[2]) {
    ++lines;
    // Printed with 8 decimals: at most a difference in the last printed digit.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(va[c], vb[c], 2e-8);
  }
  EXPECT_EQ(lines, 648);
}

TEST(CharmmModel, ParameterFilesAreReadAndPrintedInOrder) {
  RunResult run = RunTarnu(Input(" energy charmm\n", "nma.xyz",
                                 " topology " + kData + "nma.psf\n parameters water_tip3p.prm\n"
                                 " parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Read CHARMM force field parameters: water_tip3p.prm, " + kData + "nma.prm\n"));
  std::vector<double> finals = NumbersAfter(run.output, "Final total energy: ");
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_NEAR(finals[0], -26.7262878702, 2e-6);
}
