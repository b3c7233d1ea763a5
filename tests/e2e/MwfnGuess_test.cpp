// The SCF guess read from a .mwfn file: a restart from a converged file, a file of another basis
// (projected), the s/p-only Cartesian case and the files that stop the run.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_e2e::RunTarnuArgs;

namespace {

const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
const char* const kTight = "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\nend\n";

std::string Input(const std::string& basis, bool cartesian, const std::string& extra = "") {
  std::string input = std::string("task\n energy hf\nend\n") + kWater + "basis\n " + basis +
                      "\nend\n" + kTight + extra;
  if (cartesian) input += "basinfo\n angular_type cartesian\nend\n";
  return input;
}

double FinalEnergy(const RunResult& run) {
  std::smatch m;
  std::regex re("Final total energy: +(-?[0-9.]+) Hartree");
  if (!std::regex_search(run.output, m, re)) return 0.0;
  return std::stod(m[1]);
}

int Iterations(const RunResult& run) {
  std::smatch m;
  std::regex re("SCF has converged in +([0-9]+)");
  if (!std::regex_search(run.output, m, re)) return -1;
  return std::stoi(m[1]);
}

// Runs `input` as "restart.inp" in the directory of an earlier run.
RunResult RunAgain(const RunResult& first, const std::string& input) {
  std::ofstream(first.directory + "restart.inp") << input;
  return RunTarnuArgs({"restart.inp", "-n", "2"}, first.directory);
}

const char* const kGuess = "scfguess\n type mwfn\n file job.mwfn\nend\n";

struct GuessCase {
  const char* name;
  const char* first_basis;
  const char* basis;
  bool cartesian;
  int max_iterations;
  double reference;  // Psi4 1.3.2, scf_type pk, e/d_convergence 1e-10
};

class MwfnGuess : public ::testing::TestWithParam<GuessCase> {};

TEST_P(MwfnGuess, ConvergesFromTheFile) {
  const GuessCase& c = GetParam();
  RunResult first = RunTarnu(Input(c.first_basis, c.cartesian), {"-n", "2"});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(first.FileExists("job.mwfn"));
  RunResult run = RunAgain(first, Input(c.basis, c.cartesian, kGuess));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Initial guess: Read from job.mwfn ...\n"));
  EXPECT_TRUE(run.Has("Great (^ _ ^) SCF has converged"));
  const int iterations = Iterations(run);
  EXPECT_GE(iterations, 1);
  EXPECT_LE(iterations, c.max_iterations);
  // The printed energy has 8 decimals.
  EXPECT_NEAR(FinalEnergy(run), c.reference, 1e-8);
  if (std::string(c.first_basis) == c.basis) EXPECT_NEAR(FinalEnergy(run), FinalEnergy(first), 1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MwfnGuess,
    ::testing::Values(
        // The converged file of the same model: at most two iterations.
        GuessCase{"SameBasisSpherical", "6-31g*", "6-31g*", false, 2, -76.0090991085786811},
        GuessCase{"SameBasisCartesian", "6-31g*", "6-31g*", true, 2, -76.0104961696168289},
        // s and p shells only, Cartesian: the file states no type, the model's is used.
        GuessCase{"SPOnlyCartesian", "sto-3g", "sto-3g", true, 2, -74.9630631297931274},
        // A file of another basis is projected onto the current one.
        GuessCase{"ProjectedFromSTO3G", "sto-3g", "6-31g*", false, 30, -76.0090991085786811}),
    [](const ::testing::TestParamInfo<GuessCase>& info) { return std::string(info.param.name); });

TEST(MwfnGuessFails, AngularTypeOfTheFileDiffers) {
  RunResult first = RunTarnu(Input("6-31g*", false), {"-n", "2"});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  RunResult run = RunAgain(first, Input("6-31g*", true, kGuess));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("The angular momentum type is not consistent between the current (Cartesian) "
                      "and previous (spherical) SCF calculations."))
      << run.output;
}

TEST(MwfnGuessFails, MissingAndTruncatedFiles) {
  RunResult missing = RunTarnu(Input("sto-3g", false, "scfguess\n type mwfn\n file none.mwfn\nend\n"));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(missing.Has("Cannot open MWFN file \"none.mwfn\".")) << missing.output;

  RunResult first = RunTarnu(Input("sto-3g", false), {"-n", "2"});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  std::string text = first.ReadFile("job.mwfn");
  std::ofstream(first.directory + "job.mwfn") << text.substr(0, text.find("Index=         4"));
  RunResult run = RunAgain(first, Input("sto-3g", false, kGuess));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Incorrect MWFN format in \"job.mwfn\" at \"\": A real number is needed."))
      << run.output;
}

}  // namespace
