// The fragment-density guess from the input file: the water dimer (HF/6-31G) with two frag
// lines prints its block configuration and one line per fragment and converges to the dimer's
// energy (Psi4 1.3.2, scf_type pk, e_convergence 1e-11, d_convergence 1e-9: -151.9797610271);
// a bad fragment entry ends the run with its message and exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

std::string Input(const std::string& frag_lines) {
  return "task\n energy hf\nend\nmol\n"
         " O  -1.551007  -0.114520   0.000000\n"
         " H  -1.934259   0.762503   0.000000\n"
         " H  -0.599677   0.040712   0.000000\n"
         " O   1.350625   0.111469   0.000000\n"
         " H   1.680398  -0.373741  -0.758561\n"
         " H   1.680398  -0.373741   0.758561\n"
         "end\nbasis\n 6-31g\nend\n"
         "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\nend\n"
         "scfguess\n type fragden\n" +
         frag_lines + "end\n";
}

TEST(FragmentGuess, WaterDimerRunsFromItsMonomers) {
  RunResult run = RunTarnu(Input(" frag 0 1 1-3\n frag 0 1 4-6\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string config =
      "SCF block-localization configuration:\n"
      " Block localization is based on molecule fragmentation:\n"
      " # of blocks: 2\n"
      " Block 1: \n"
      "  Charge: 0; 2S+1: 1; # of atoms: 3\n"
      "  Atom indices: 1 2 3 \n"
      "  # electrons:       10\n"
      "  # alpha electrons: 5\n"
      "  # beta electrons:  5\n"
      "  # basis functions: 13\n"
      " Block 2: \n"
      "  Charge: 0; 2S+1: 1; # of atoms: 3\n"
      "  Atom indices: 4 5 6 \n";
  const size_t at_config = run.output.find(config);
  const size_t at_guess = run.output.find(
      "Initial guess: Superposition of molecular fragments ...\n"
      " Fragment   1: ... done\n"
      " Fragment   2: ... done\n"
      " Guess energy: ");
  ASSERT_NE(at_config, std::string::npos) << run.output;
  ASSERT_NE(at_guess, std::string::npos) << run.output;
  EXPECT_LT(at_config, at_guess);
  EXPECT_TRUE(run.Has("Final total energy:        -151.97976103 Hartree")) << run.output;
}

TEST(FragmentGuess, BadFragmentStopsTheRun) {
  RunResult run = RunTarnu(Input(" frag 0 1 1-3\n frag 0 1 3-6\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Some atoms, like 3, belong to different fragments, which is not allowed."))
      << run.output;
}

}  // namespace
