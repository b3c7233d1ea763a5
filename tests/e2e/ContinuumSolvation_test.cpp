// Continuum solvation end to end: the report of the "pcm" block for each model, tesselation
// method and radius set, the solvation energy in the SCF energy table and the sum of the
// printed terms, a faulty block, and the gradient of a solvated molecule against the
// program's numerical gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/CaseName.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::PrintedHartree;

namespace {

const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
const char* const kTight = "scf\n energy_cov 1e-10\n density_cov 1e-8\nend\n";

struct ReportCase {
  const char* name;
  const char* block;              // lines of "pcm"
  std::vector<std::string> lines;  // report lines expected
};

class SolvatedWater : public ::testing::TestWithParam<ReportCase> {};

// Every model and tesselation method runs, reports its options and gives a solvation energy
// that is part of the SCF energy. The terms of the table add up to the SCF energy (8 decimals
// each).
TEST_P(SolvatedWater, ReportsTheModelAndSolvates) {
  const ReportCase& c = GetParam();
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                               "basis\n 6-31g*\nend\n" + kTight + "pcm\n" + c.block + "end\n",
                           {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Polarized continuum model is applied.\n"));
  for (const std::string& line : c.lines) EXPECT_TRUE(run.Has(line + "\n")) << line;
  EXPECT_TRUE(std::regex_search(run.output, std::regex("Tesselate the molecule \\.\\.\\. done \\([0-9.]+ seconds\\)\n")));
  const double pcm = PrintedHartree(run.output, "PCM solvation energy:");
  EXPECT_LT(pcm, -0.002);
  EXPECT_GT(pcm, -0.03);
  double sum = 0.0;
  for (const char* term : {"Kinetic energy:", "Electron-nuclear attraction energy:",
                           "Pseudopotential energy:", "Exchange-correlation energy:",
                           "Electron Coulomb energy:", "Electron exchange energy:",
                           "Nuclear repulsion energy:", "PCM solvation energy:",
                           "Grimme dispersion energy:"})
    sum += PrintedHartree(run.output, term);
  EXPECT_NEAR(sum, PrintedHartree(run.output, "SCF energy \\(E\\):"), 6e-8);
}

const std::vector<std::string> kWaterSolvent = {
    " Solvent:                water",  "  Dielectric constant:   78.3553",
    "  Refraction index:      1.3328", "  Abraham alpha:         0.8200",
    "  Abraham beta:          0.3500", "  Abomaticity:           0.0000",
    "  Halogenicity:          0.0000", "  Macro surface tension: 0.0000",
    " Tesselation:"};

std::vector<std::string> With(std::vector<std::string> lines, std::vector<std::string> more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const ReportCase kReports[] = {
    {"defaults", " solvent water\n",
     With(kWaterSolvent, {" PCM model:              IEF-PCM", "  Method:        Swig",
                          "  Radius type:   UFF", "  Grid accuracy: 302"})},
    {"cosmo", " solvent water\n model cosmo\n",
     With(kWaterSolvent, {" PCM model:              COSMO", "  Method:        Swig"})},
    {"cpcm", " solvent water\n model cpcm\n",
     With(kWaterSolvent, {" PCM model:              C-PCM", "  Method:        Swig"})},
    {"switching", " solvent water\n tss_method switching\n",
     With(kWaterSolvent, {" PCM model:              IEF-PCM", "  Method:        Switching"})},
    {"sphere", " solvent water\n tss_method sphere\n",
     With(kWaterSolvent, {"  Method:        Sphere"})},
    {"bondi_194", " solvent water\n radius bondi\n grid_accuracy 194\n",
     With(kWaterSolvent, {"  Radius type:   Bondi", "  Grid accuracy: 194"})},
    {"user_solvent", " solvent 40.0 1.5 0.1 0.2 0.3 0.4 25.0\n model cosmo\n",
     {" Solvent:                defined by user", "  Dielectric constant:   40.0000",
      "  Refraction index:      1.5000", "  Macro surface tension: 25.0000"}},
};

INSTANTIATE_TEST_SUITE_P(Models, SolvatedWater, ::testing::ValuesIn(kReports),
                         [](const ::testing::TestParamInfo<ReportCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

// Water's electrostatic solvation energy: NWChem 7.0.2 COSMO (HF/6-31G*, spherical, epsilon
// 78.3553, its default radii and charge scaling) gives -0.0130540 Hartree (-8.19 kcal/mol)
// between the solvated and the gas-phase SCF energies; the models here use other radii and are
// expected in the same band of a few kcal/mol, not at the same number.
TEST(ContinuumSolvation, WaterSolvationEnergyIsInNWChemsBand) {
  RunResult gas = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                               "basis\n 6-31g*\nend\n" + kTight, {"-n", "2"});
  ASSERT_EQ(gas.exit_code, 0) << gas.output;
  EXPECT_TRUE(gas.Has("No polarized continuum model is applied.\n"));
  EXPECT_EQ(PrintedHartree(gas.output, "PCM solvation energy:"), 0.0);
  for (const char* model : {"iefpcm", "cosmo"}) {
    RunResult wet = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                                 "basis\n 6-31g*\nend\n" + kTight + "pcm\n solvent water\n model " +
                                 model + "\nend\n", {"-n", "2"});
    ASSERT_EQ(wet.exit_code, 0) << wet.output;
    const double delta = PrintedHartree(wet.output, "Final total energy:") -
                         PrintedHartree(gas.output, "Final total energy:");
    EXPECT_LT(delta, -0.0130540 * 0.5) << model;
    EXPECT_GT(delta, -0.0130540 * 1.5) << model;
  }
}

// A block without a "solvent" line reports the model with an empty solvent and zero numbers
// and solvates nothing.
TEST(ContinuumSolvation, BlockWithoutSolventLeavesTheModelInactive) {
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                           "basis\n sto-3g\nend\npcm\n model cosmo\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" PCM model:              COSMO\n Solvent:                \n"
                      "  Dielectric constant:   0.0000\n"));
  EXPECT_EQ(PrintedHartree(run.output, "PCM solvation energy:"), 0.0);
}

TEST(ContinuumSolvation, FaultyBlockStopsBeforeTheSCF) {
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                           "basis\n sto-3g\nend\npcm\n solvent heavy water\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: The solvent name \"heavy water\" is not supported."))
      << run.output;
  EXPECT_FALSE(run.Has("Self Consistent Field Energy Begun"));
}

// "grad" with a continuum: the analytic gradient against the forward differences of "numgrad"
// (1e-5 Angstrom, whose truncation error limits the agreement to a few 1e-6 Hartree/Bohr).
TEST(ContinuumSolvation, GradientAgreesWithTheNumericalGradient) {
  RunResult run = RunTarnu(
      "task\n numgrad hf\n grad hf\nend\nmol\n O 0.01 0.02 0.1173\n H 0.03 0.7572 -0.4692\n"
      " H -0.02 -0.7172 -0.4892\nend\nbasis\n sto-3g\nend\n"
      "scf\n energy_cov 1e-11\n density_cov 1e-9\n schwarz 1e-14\nend\n"
      "pcm\n solvent water\n model cosmo\nend\n",
      {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  size_t at = run.output.find("Numeric gradients with dr = 1.0000000E-05:\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream numeric(run.output.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(numeric, line);
  std::istringstream analytic(run.ReadFile("job-grad.xyz"));
  for (int k = 0; k < 2; ++k) std::getline(analytic, line);
  for (int a = 0; a < 3; ++a) {
    std::getline(numeric, line);
    std::istringstream row(line);
    int index;
    std::string symbol, symbol2;
    double n[6], g[3];
    row >> index >> symbol >> n[0] >> n[1] >> n[2] >> n[3] >> n[4] >> n[5];
    std::getline(analytic, line);
    std::istringstream grow(line);
    grow >> symbol2 >> g[0] >> g[1] >> g[2];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[c + 3], g[c], 2e-5) << a << " " << c;
  }
}

}  // namespace
