// The block-localised (TSO) SCF from the input file: two waters 100 Angstrom apart (HF/STO-3G),
// one fragment each, print the block configuration, the TSO iteration table and twice the
// monomer energy (Psi4 1.3.2, HF/STO-3G, scf_type pk, e_convergence 1e-11, d_convergence 1e-9:
// -74.9630631298 per water); a restricted TSO run is refused with exit code 1.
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

}  // namespace
