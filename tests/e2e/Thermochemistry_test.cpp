// The thermochemistry of numfreq end to end: the energy section carries the energy of the
// step's undisplaced evaluation in Hartree (converted from kcal/mol for the NDDO kinds), and
// the totals E + ZPE, H and G are that energy plus the printed corrections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

double After(const RunResult& run, const std::string& label, size_t from = 0) {
  const size_t at = run.output.find(label, from);
  EXPECT_NE(at, std::string::npos) << label;
  return at == std::string::npos ? 0.0 : std::strtod(run.output.c_str() + at + label.size(), nullptr);
}

struct FreqCase {
  const char* name;
  const char* input;
  double to_hartree;  // unit of the step's "Final total energy"
  double reference;   // the step's energy from an independent program, Hartree
  double tolerance;
};

class Thermochemistry : public ::testing::TestWithParam<FreqCase> {};

TEST_P(Thermochemistry, TotalsAddTheStepsEnergy) {
  RunResult run = RunTarnu(GetParam().input);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string final_label = "Final total energy: ";
  const size_t last = run.output.rfind(final_label);
  ASSERT_NE(last, std::string::npos);
  const double step = After(run, final_label, last) * GetParam().to_hartree;
  const double e = After(run, "Total electronic energy                                    = ");
  EXPECT_NEAR(e, step, 1e-8);
  EXPECT_NEAR(e, GetParam().reference, GetParam().tolerance);
  const double zpe = After(run, "Vibrational zero point energy (ZPE):                       = ");
  const double dh = After(run, "Thermal correction to enthalpy (dH = dU + kB*T)            = ");
  const double dg = After(run, "Thermal correction to Gibss free energies (dG = dH - T*dS) = ");
  EXPECT_GT(zpe, 0.01);
  EXPECT_NEAR(After(run, "Sum of electronic and zero point energies (E + ZPE)        = "), e + zpe, 2e-8);
  EXPECT_NEAR(After(run, "Sum of electronic and thermal enthalpies (H = E + dH)      = "), e + dh, 2e-8);
  EXPECT_NEAR(After(run, "Sum of electronic and thermal free energies (G = E + dG)   = "), e + dg, 2e-8);
}

// References: Psi4 1.3.2 RHF/STO-3G at its optimised water, -74.965901192 Hartree; MOPAC
// 22.0.6 PM3 1SCF NOMM PRECISE, -53.0760 kcal/mol, which this engine's six-Gaussian overlaps
// meet within 0.1 kcal/mol (1.6e-4 Hartree).
INSTANTIATE_TEST_SUITE_P(
    Kinds, Thermochemistry,
    ::testing::Values(
        FreqCase{"HartreeFock",
                 "task\n numfreq hf\nend\nmol\n O 0.0 0.0 0.1505348272\n H 0.0 0.7580806840 -0.4852674136\n"
                 " H 0.0 -0.7580806840 -0.4852674136\nend\nbasis\n sto-3g\nend\n"
                 "scf\n energy_cov 1e-10\n density_cov 1e-8\nend\n",
                 1.0, -74.965901192, 1e-7},
        FreqCase{"PM3",
                 "task\n numfreq pm3\nend\nmol\n O 0.000000 0.000000 0.120112\n H 0.000000 0.755079 -0.474803\n"
                 " H 0.000000 -0.755079 -0.474803\nend\nNDDO\n print_level printnone\nend\n",
                 1.0 / 627.50947, -53.0760 / 627.50947, 1.6e-4}),
    [](const ::testing::TestParamInfo<FreqCase>& info) { return std::string(info.param.name); });

}  // namespace
