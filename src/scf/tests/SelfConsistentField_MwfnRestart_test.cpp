// A restart from the .mwfn file of a converged SCF: at most two iterations, and the energy of
// the first SCF to 1e-9 (compared in the process, not through the 8 printed decimals), for a
// restricted and an unrestricted state.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "TestGeometry.h"
#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

struct RestartCase {
  std::string name;
  std::string scf_lines;
};

class MwfnRestart
    : public tarnu_test::InScratchDirectory<::testing::TestWithParam<RestartCase>> {
 protected:
  MwfnRestart() : InScratchDirectory("scf-restart-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

// Runs one SCF energy on a fresh model and returns its energy; `iterations` from the log.
double Energy(const std::string& text, const SCFGuess& guess, int& iterations,
              Wavefunction* keep = nullptr) {
  InputFile input = tarnu_test::InputFromText(text);
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.PrintLevel = 1;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(args, guess, data); });
  iterations = -1;
  const size_t at = out.find("SCF has converged in ");
  EXPECT_NE(at, std::string::npos) << out;
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at + std::string("SCF has converged in ").size(), "%d", &iterations);
  if (keep) *keep = data.wavefunction;
  return scf.SCFEnergy;
}

TEST_P(MwfnRestart, ConvergesAtOnceToTheSameEnergy) {
  const std::string text =
      "mol\n O 0 0 0.1173\n H 0 0.7572 -0.4692\n H 0 -0.7572 -0.4692\nend\nbasis\n " + DataDir() +
      "basis/6-31g*\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\n" +
      GetParam().scf_lines + "end\n";
  int first_iterations = 0, iterations = 0;
  Wavefunction converged;
  const double first = Energy(text, SCFGuess(), first_iterations, &converged);
  MWFN::Write("converged.mwfn", "converged", converged);
  SCFGuess guess;
  guess.GuessType = SCFGuess::MWFN;
  guess.FileName = "converged.mwfn";
  const double restart = Energy(text, guess, iterations);
  EXPECT_GE(iterations, 1);
  EXPECT_LE(iterations, 2);
  EXPECT_NEAR(restart, first, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(States, MwfnRestart,
                         ::testing::Values(RestartCase{"water RHF", ""},
                                           RestartCase{"water cation UHF", " charge 1\n spin2p1 2\n"}),
                         [](const ::testing::TestParamInfo<RestartCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
}  // namespace vexalo
