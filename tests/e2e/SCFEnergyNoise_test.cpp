// An energy threshold far below the default is met with the default screening: the energy of
// the incremental Fock build settles instead of wandering by 1e-8 Eh while the density stays.
// Acetaldehyde HF/6-31G* (spherical), energy_cov 1e-11, against NWChem 7.0.2 (bohr input with
// 1.88972612546 bohr per Angstrom, spherical 6-31G*, thresh 1e-10, tol2e 1e-14):
// -152.911337030399 Eh.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

constexpr double kNWChemAcetaldehyde = -152.911337030399;

struct ThreadCase {
  const char* name;
  const char* threads;
};

class TightEnergyThreshold : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(TightEnergyThreshold, ConvergesWithDefaultScreening) {
  const std::string input =
      "task\n energy hf\nend\nmol\n"
      " C 0.000000 0.000000 0.000000\n C 1.501000 0.000000 0.000000\n"
      " O 2.108000 1.064000 0.000000\n H 2.050000 -0.960000 0.000000\n"
      " H -0.360000 1.028000 0.000000\n H -0.360000 -0.514000 0.890000\n"
      " H -0.360000 -0.514000 -0.890000\nend\nbasis\n 6-31g*\nend\n"
      "scf\n energy_cov 1e-11\nend\n";
  RunResult run = RunTarnu(input, {"-n", GetParam().threads});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.output, m,
                                std::regex("SCF has converged in ([0-9]+) iterations")))
      << run.output;
  // Without the noise it takes 13 iterations; 128 did not suffice with it.
  EXPECT_LE(std::stoi(m[1]), 20);
  ASSERT_TRUE(std::regex_search(run.output, m,
                                std::regex("Final total energy: +(-?[0-9.]+) Hartree")));
  EXPECT_NEAR(std::stod(m[1]), kNWChemAcetaldehyde, 2e-8);
}

INSTANTIATE_TEST_SUITE_P(Threads, TightEnergyThreshold,
                         ::testing::Values(ThreadCase{"one_thread", "1"},
                                           ThreadCase{"four_threads", "4"}),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
