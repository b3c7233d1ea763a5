// Mulliken populations and multipole moments printed after an SCF, against Psi4 1.3.2
// (exact integrals, energy and density converged to 1e-10, no reorientation, moments about the
// origin; Psi4's Mulliken spin is alpha minus beta, the program prints half of it).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const char* const kTight = "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\n";

// The two numbers of the Mulliken row of atom `index` (1-based).
bool MullikenRow(const std::string& out, int index, double& charge, double& spin) {
  std::smatch m;
  std::regex re("\n +" + std::to_string(index) + " +[A-Z][a-z]? +(-?[0-9.]+) +(-?[0-9.]+)\n");
  std::string::size_type at = out.find("Mulliken Populations\n");
  if (at == std::string::npos) return false;
  std::string tail = out.substr(at);
  if (!std::regex_search(tail, m, re)) return false;
  charge = std::stod(m[1]);
  spin = std::stod(m[2]);
  return true;
}

// The total of a multipole row ("Z", "XX", ...).
bool MultipoleTotal(const std::string& out, const std::string& name, double& total) {
  std::smatch m;
  std::string::size_type at = out.find("Electric Multipole Moments\n");
  if (at == std::string::npos) return false;
  std::string tail = out.substr(at);
  std::regex re("\n +" + name + " +(-?[0-9.]+) ");
  if (!std::regex_search(tail, m, re)) return false;
  total = std::stod(m[1]);
  return true;
}

struct Moment {
  const char* name;
  double value;  // Psi4, Debye or Debye*Angstrom, 4 decimals
};

struct PropertyCase {
  const char* name;
  std::string input;
  double charges[3], spins[3];  // Psi4, 5 decimals
  Moment moments[5];
};

class SCFProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(SCFProperties, AgreeWithAnIndependentProgram) {
  const PropertyCase& c = GetParam();
  RunResult run = RunTarnu(c.input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (int a = 0; a < 3; ++a) {
    double q = 0.0, s = 0.0;
    ASSERT_TRUE(MullikenRow(run.output, a + 1, q, s)) << c.name << " atom " << a + 1;
    EXPECT_NEAR(q, c.charges[a], 1e-5) << c.name << " atom " << a + 1;
    EXPECT_NEAR(s, c.spins[a], 1e-5) << c.name << " atom " << a + 1;
  }
  for (const Moment& m : c.moments) {
    double v = 0.0;
    ASSERT_TRUE(MultipoleTotal(run.output, m.name, v)) << c.name << " " << m.name;
    EXPECT_NEAR(v, m.value, 1.5e-4) << c.name << " " << m.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Psi4, SCFProperties,
    ::testing::Values(
        PropertyCase{"water_rhf_631gs_spherical",
                     std::string("task\n energy hf\nend\n"
                                 "mol\n O 0.000000 0.000000 0.117790\n"
                                 " H 0.000000 0.755453 -0.471161\n"
                                 " H 0.000000 -0.755453 -0.471161\nend\n"
                                 "basis\n 6-31g*\nend\n") +
                         kTight + "end\n",
                     {-0.89667, 0.44834, 0.44834},
                     {0.0, 0.0, 0.0},
                     {{"Z", -2.2261}, {"XX", -7.2361}, {"YY", -4.1351}, {"ZZ", -5.9547},
                      {"YZ", 0.0}}},
        PropertyCase{"nh2_uhf_631gs_cartesian",
                     std::string("task\n energy hf\nend\n"
                                 "mol\n N 0.000000 0.000000 0.000000\n"
                                 " H 0.000000 0.800000 0.600000\n"
                                 " H 0.000000 -0.800000 0.600000\nend\n"
                                 "basis\n 6-31g*\nend\nbasinfo\n angular_type cartesian\nend\n") +
                         kTight + " spin2p1 2\nend\n",
                     {-0.65877, 0.32938, 0.32938},
                     {0.5 * 1.12916, 0.5 * -0.06458, 0.5 * -0.06458},
                     {{"Z", 2.1181}, {"XX", -6.8981}, {"YY", -5.3290}, {"ZZ", -6.8876},
                      {"XY", 0.0}}}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A neutral molecule writes a net charge of 0 into its .mwfn file also when a pseudopotential
// replaces core electrons (HI, 28 on iodine) or when an atom is a ghost (its nucleus is gone and
// its electrons with it).
struct ChargeCase {
  const char* name;
  const char* input;
};

class WavefunctionFileCharge : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(WavefunctionFileCharge, IsTheNetChargeOfTheElectronsAndEffectiveNuclei) {
  const ChargeCase& c = GetParam();
  RunResult run = RunTarnu(c.input, {}, "job.inp");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run.FileExists("job.mwfn"));
  std::string mwfn = run.ReadFile("job.mwfn");
  EXPECT_NE(mwfn.find("\nCharge=     0.000000\n"), std::string::npos) << c.name << "\n"
                                                                      << mwfn.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Neutral, WavefunctionFileCharge,
    ::testing::Values(
        ChargeCase{"hi_def2_ecp",
                   "task\n energy hf\nend\nmol\n H 0.000000 0.000000 0.000000\n"
                   " I 0.000000 0.000000 1.609000\nend\nbasis\n def2-svp\nend\n"
                   "pseudopotential\n def2-ecp\nend\n"},
        ChargeCase{"water_ghost_hydrogen",
                   "task\n energy hf\nend\nmol\n O 0.000000 0.000000 0.117790\n"
                   " H 0.000000 0.755453 -0.471161\n H 0.000000 -0.755453 -0.471161\nend\n"
                   "basis\n sto-3g\nend\nbasinfo\n ghost 3\nend\nscf\n spin2p1 2\nend\n"}),
    [](const ::testing::TestParamInfo<ChargeCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Chlorine monofluoride, RHF/6-31G* with spherical d functions: both atoms' guesses come from
// open-shell atoms (a p^5 shell each). Psi4 1.3.2 (pk, converged to 1e-10): -558.816447145349.
TEST(HartreeFockSecondRow, ChlorineMonofluorideAgreesWithAnIndependentProgram) {
  RunResult run = RunTarnu(
      "task\n energy hf\nend\nmol\n Cl 0 0 0\n F 0 0 1.63\nend\nbasis\n 6-31g*\nend\n"
      "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\nend\n",
      {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::smatch m;
  std::regex re("Final total energy: +(-?[0-9.]+) Hartree");
  ASSERT_TRUE(std::regex_search(run.output, m, re));
  EXPECT_NEAR(std::stod(m[1]), -558.816447145349, 1e-8);
}

}  // namespace
