// The block-localised (TSO) SCF from the input file: two waters 100 Angstrom apart (HF/STO-3G),
// one fragment each, print the block configuration, the TSO iteration table and twice the
// monomer energy (Psi4 1.3.2, HF/STO-3G, scf_type pk, e_convergence 1e-11, d_convergence 1e-9:
// -74.9630631298 per water); a restricted TSO run is refused with exit code 1. One water with a
// prepared TSO reference and its alpha HOMO -> LUMO excitation under BLE gives the
// maximum-overlap determinant of Psi4 1.3.2 (uhf, mom_start 1, mom_occ [6], mom_vir [5]:
// -74.5501504502) and the transition from the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

std::string Input(const std::string& scf_lines) {
  return "task\n energy hf\nend\nmol\n"
         " O   0.000000   0.000000   0.000000\n"
         " H   0.000000   0.757000   0.587000\n"
         " H   0.000000  -0.757000   0.587000\n"
         " O 100.000000   0.000000   0.000000\n"
         " H 100.000000   0.757000   0.587000\n"
         " H 100.000000  -0.757000   0.587000\n"
         "end\nbasis\n sto-3g\nend\n"
         "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\n" +
         scf_lines +
         "end\n"
         "scfguess\n type fragden\n frag 0 1 1-3\n frag 0 1 4-6\nend\n";
}

TEST(BlockLocalizedSCF, TwoDistantWatersConvergeUnderTheConstraint) {
  RunResult run = RunTarnu(Input(" type u\n no_scf tso\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const size_t at_config = run.output.find(
      "SCF block-localization configuration:\n"
      " Block localization is based on molecule fragmentation:\n"
      " # of blocks: 2\n");
  const std::string dashes(93, '-');
  const size_t at_table =
      run.output.find(dashes + "\n Under targeted state orbitals (TSO) constraint\n" + dashes);
  ASSERT_NE(at_config, std::string::npos) << run.output;
  ASSERT_NE(at_table, std::string::npos) << run.output;
  EXPECT_LT(at_config, at_table);
  EXPECT_TRUE(run.Has(" Great (^ _ ^) SCF has converged in ")) << run.output;
  // 2 x -74.9630631298 to 1e-6; the fragment guess prints no transition section.
  const std::string key = "Final total energy:";
  const size_t at = run.output.find(key);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_NEAR(std::strtod(run.output.c_str() + at + key.size(), nullptr), -149.9261262596, 1e-6);
  EXPECT_FALSE(run.Has("TSO Transition")) << run.output;
}

TEST(BlockLocalizedSCF, RestrictedRunIsRefused) {
  RunResult run = RunTarnu(Input(" no_scf tso\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("TSO calculations with FragDen guess must use unrestricted SCF type."))
      << run.output;
}

TEST(BlockLocalizedSCF, ExcitationFromAPreparedReference) {
  const std::string input =
      "task\n energy hf\nend\nmol\n"
      " O   0.000000   0.000000   0.000000\n"
      " H   0.000000   0.757000   0.587000\n"
      " H   0.000000  -0.757000   0.587000\n"
      "end\nbasis\n sto-3g\nend\n"
      "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\n type u\n no_scf ble\nend\n"
      "scfguess\n type tso\n frag 0 1 1-3\n orb 10 1 1-7 : 1-7\n ble 1 1-4 6 : 1-5\nend\n";
  RunResult run = RunTarnu(input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const char* in_order[] = {"BLE-SCF configuration:\n",
                            "  Block-localized Alpha occupied orbital indices: 1 2 3 4 6 \n",
                            "Write reference wave function to \"",
                            " Under Block-Localized Excitation (BLE) constraint\n",
                            " Great (^ _ ^) SCF has converged in ",
                            "TSO Transition\n",
                            "Final total energy:"};
  size_t at = 0;
  for (const char* text : in_order) {
    const size_t found = run.output.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << "\n" << run.output;
    at = found;
  }
  EXPECT_NEAR(std::strtod(run.output.c_str() + at + std::string("Final total energy:").size(), nullptr),
              -74.5501504502, 1e-6);
}

}  // namespace

// An iodine atom 100 Angstrom from a hydrogen atom, one fragment each, iodine in def2-SVP with
// its 28-electron pseudopotential: the iodine fragment holds 53 - 28 = 25 electrons, and the
// constrained energy is the sum of the two atoms' UHF energies (Psi4 1.3.2, def2-SVP with
// def2-ECP, spherical, uhf, scf_type pk, e_convergence 1e-11, d_convergence 1e-9: I doublet
// -296.6496064756, H -0.4992784057).
TEST(BlockLocalizedSCF, FragmentWithAPseudopotentialCountsItsValenceElectrons) {
  RunResult run = RunTarnu(
      "task\n energy hf\nend\nmol\n I 0.0 0.0 0.0\n H 100.0 0.0 0.0\nend\nbasis\n def2-svp\nend\n"
      "pseudopotential\n def2-ecp\nend\n"
      "scf\n type u\n no_scf tso\n energy_cov 1e-10\n density_cov 1e-8\n max_it 200\nend\n"
      "scfguess\n type fragden\n frag 0 2 1\n frag 0 -2 2\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" Block 1: \n  Charge: 0; 2S+1: 2; # of atoms: 1\n  Atom indices: 1 \n"
                      "  # electrons:       25\n  # alpha electrons: 13\n  # beta electrons:  12\n"))
      << run.output;
  const std::string key = "Final total energy:";
  const size_t at = run.output.find(key);
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_NEAR(std::strtod(run.output.c_str() + at + key.size(), nullptr), -296.6496064756 - 0.4992784057, 1e-6);
}
