// The tddft step's ground state starts from the same atomic-density guess whatever the thread
// count: water PBE/STO-3G, whose oxygen atom (computed closed-shell, a partly filled p shell)
// never settles, so that its end point used to follow the rounding of the threaded sums.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

double GuessEnergy(const RunResult& run) {
  std::smatch m;
  std::regex re(" Guess energy: (-?[0-9.]+) Hartree");
  if (!std::regex_search(run.output, m, re)) return 0.0;
  return std::stod(m[1]);
}

TEST(TDDFTGuessThreads, AtomicGuessIsTheSameOnFourThreadsAsOnOne) {
  const std::string input =
      "task\n tddft pbe\nend\nmol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\n"
      "end\nbasis\n sto-3g\nend\ntddft\n num_states 1\nend\n";
  RunResult one = RunTarnu(input, {"-n", "1"});
  ASSERT_EQ(one.exit_code, 0) << one.output;
  const double reference = GuessEnergy(one);
  ASSERT_LT(reference, -74.0) << one.output;
  for (int run = 0; run < 3; ++run) {
    RunResult four = RunTarnu(input, {"-n", "4"});
    ASSERT_EQ(four.exit_code, 0) << four.output;
    EXPECT_NEAR(GuessEnergy(four), reference, 1e-8) << "run " << run;
  }
}

}  // namespace
