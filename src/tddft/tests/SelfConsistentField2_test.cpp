// Ground-state energies of the response code's SCF engine against other programs, for its
// restricted, unrestricted and restricted open-shell paths and its three guesses.
// Psi4 1.3.2: scf_type pk, e/d_convergence 1e-10, ints_tolerance 1e-14, symmetry c1, no_com,
// no_reorient (DFT on a 99x590 grid, puream false for 6-31G*). NWChem 7.0: grid xfine.
#include <gtest/gtest.h>

#include <string>

#include "TDDFTRun.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

using tddft_test::JobSetup;

struct Case {
  const char* name;
  JobSetup setup;
  double energy;
  double tolerance;
};

const Case kCases[] = {
    {"RHF_atomic_density_guess", {"hf", "sto-3g", "spherical", "", "", ""}, -74.9630631298, 1e-8},
    {"RHF_core_guess", {"hf", "sto-3g", "spherical", "", "  type hcore\n", ""}, -74.9630631298, 1e-8},
    {"RHF_fragment_guess",
     {"hf", "sto-3g", "spherical", "", "  type fragden\n  fragments 1 0 3 2-3 0 1\n", ""},
     -74.9630631298, 1e-8},
    {"RHF_without_DIIS", {"hf", "sto-3g", "spherical", "  nodiis\n  max_it 300\n", "", ""},
     -74.9630631298, 1e-8},
    // Fermi-Dirac occupations at 300 K: the gap of water leaves them integral to 1e-10.
    {"RHF_Fermi_300K", {"hf", "sto-3g", "spherical", "  temp 300\n", "", ""}, -74.9630631298, 1e-8},
    // A restricted open-shell singlet is the closed shell.
    {"ROHF_singlet", {"hf", "sto-3g", "spherical", "  type ro\n", "", ""}, -74.9630631298, 1e-8},
    {"UHF_cation", {"hf", "sto-3g", "spherical", "  charge 1\n", "  type hcore\n", ""},
     -74.6559243898, 1e-8},
    {"ROHF_cation", {"hf", "sto-3g", "spherical", "  charge 1\n  type ro\n", "  type hcore\n", ""},
     -74.6539121581, 1e-8},
    // The program's SG-1 grid against converged grids.
    {"RKS_B3LYP", {"b3lyp", "6-31g*", "cartesian", "", "", ""}, -76.4087379, 2e-5},
    {"RKS_PBE", {"pbe", "6-31g*", "cartesian", "", "", ""}, -76.3218582, 2e-5},
    {"RKS_Slater", {"lda", "6-31g*", "cartesian", "", "", ""}, -75.1803574, 2e-5},
    {"UKS_PBE_cation", {"pbe", "6-31g*", "cartesian", "  charge 1\n", "  type hcore\n", ""},
     -75.8677251, 3e-5},
    {"UKS_B3LYP_cation", {"b3lyp", "6-31g*", "cartesian", "  charge 1\n", "  type hcore\n", ""},
     -75.9529521, 3e-5},
};

class GroundState : public tddft_test::ScratchDirectory,
                    public ::testing::WithParamInterface<Case> {};

TEST_P(GroundState, EnergyAgrees) {
  const Case& c = GetParam();
  tddft_test::Run run(c.setup);
  run.Ground(c.setup, false);
  EXPECT_TRUE(run.data->scf_results.converged);
  EXPECT_NEAR(run.data->scf_results.scf_energy, c.energy, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(WaterAndCation, GroundState, ::testing::ValuesIn(kCases), tarnu_test::NameField<Case>);

// The iteration table: "guess" on the first row, "diag" on the second, then "diis"; with
// "nodiis" only "diag". No iterations at all: the summary reports 0 and non-convergence.
TEST_F(GroundState, OrbitalLabelsAndZeroIterations) {
  auto log_of = [](const std::string& scf) {
    JobSetup s{"hf", "sto-3g", "spherical", scf, "", ""};
    s.scf = scf;
    tddft_test::Run run(s);
    run.log = tarnu_test::CaptureStdout([&] {
      run.model.kind = 0;
      run.data = std::make_unique<ComputationalData>(run.model, run.input, false);
      SelfConsistentField2 engine;
      SelfConsistentField2::SCFArgs a;
      SelfConsistentField2::SCFGuess g;
      std::vector<std::string> lines;
      run.input.GetOption("scf", lines);
      a.Set(lines);
      engine.CalcEnergy(a, g, *run.data);
    });
    return run.log;
  };
  const std::string diis = log_of("");
  EXPECT_NE(diis.find("    1 "), std::string::npos);
  EXPECT_NE(diis.find("   guess "), std::string::npos);
  EXPECT_NE(diis.find("    diag "), std::string::npos);
  EXPECT_NE(diis.find("    diis "), std::string::npos);
  const std::string plain = log_of("  nodiis\n  max_it 300\n");
  EXPECT_EQ(plain.find("    diis "), std::string::npos);
  const std::string none = log_of("  max_it 0\n");
  EXPECT_NE(none.find(" Oop (@ o @) SCF does NOT converge in 0 iterations."), std::string::npos);
}

}  // namespace
}  // namespace vexalo
