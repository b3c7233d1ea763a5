// Solvation energies of the cavity against an independent program: NWChem 7.0.2 COSMO
// (York-Karplus Gaussian surface charges, "minbem 4" tesselation, HF/STO-3G, epsilon 78.3553,
// the same UFF radii as given here with "radius" and "rsolv 0.0") gives the difference of its
// solvated and gas-phase SCF energies. Its "screen st", (eps - 1)/eps, is the screening of
// C-PCM (and the high-epsilon limit of IEF-PCM), its "screen ks", (eps - 1)/(eps + 1/2), that
// of COSMO. The default cavity and the switching method agree within 0.1 kcal/mol.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Harness.h"
#include "support/CaseName.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::PrintedHartree;

namespace {

const char* const kWaterMol =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
const char* const kMethanolMol =
    "mol\n C -0.0465 0.6627 0.0\n O -0.0465 -0.7550 0.0\n H -1.0866 0.9752 0.0\n"
    " H 0.4371 1.0716 0.8900\n H 0.4371 1.0716 -0.8900\n H 0.8603 -1.0559 0.0\nend\n";

constexpr double kHartreePerKcal = 1.0 / 627.509474;

double FinalEnergy(const std::string& mol, const std::string& pcm) {
  RunResult run = RunTarnu("task\n energy hf\nend\n" + mol +
                               "basis\n sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\nend\n" +
                               (pcm.empty() ? "" : "pcm\n" + pcm + "end\n"),
                           {"-n", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return PrintedHartree(run.output, "Final total energy:");
}

struct NWChemCase {
  const char* name;
  const char* mol;
  const char* block;  // lines of "pcm"
  double nwchem;      // solvated minus gas-phase energy, Hartree
};

class SolvationEnergy : public ::testing::TestWithParam<NWChemCase> {};

TEST_P(SolvationEnergy, AgreesWithNWChemCOSMO) {
  const NWChemCase& c = GetParam();
  static std::map<std::string, double> gas;
  if (!gas.count(c.mol)) gas[c.mol] = FinalEnergy(c.mol, "");
  const double delta = FinalEnergy(c.mol, c.block) - gas[c.mol];
  EXPECT_NEAR(delta, c.nwchem, 0.1 * kHartreePerKcal);
}

// NWChem: water gas phase -74.9630631204, solvated -74.9689813968 (st) and -74.9689420704
// (ks); methanol gas phase -113.5466567331, solvated -113.5510172540 (st) and
// -113.5509880745 (ks).
const NWChemCase kCases[] = {
    {"water_iefpcm", kWaterMol, " solvent water\n", -0.0059182764},
    {"water_cosmo", kWaterMol, " solvent water\n model cosmo\n", -0.0058789500},
    {"water_cpcm", kWaterMol, " solvent water\n model cpcm\n", -0.0059182764},
    {"water_cosmo_switching", kWaterMol, " solvent water\n model cosmo\n tss_method switching\n",
     -0.0058789500},
    {"water_cpcm_switching", kWaterMol, " solvent water\n model cpcm\n tss_method switching\n",
     -0.0059182764},
    {"methanol_iefpcm", kMethanolMol, " solvent water\n", -0.0043605209},
    {"methanol_cosmo", kMethanolMol, " solvent water\n model cosmo\n", -0.0043313414},
    {"methanol_cpcm", kMethanolMol, " solvent water\n model cpcm\n", -0.0043605209},
};

INSTANTIATE_TEST_SUITE_P(Cavities, SolvationEnergy, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NWChemCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
