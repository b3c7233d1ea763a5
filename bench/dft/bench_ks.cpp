// One SCF energy of an input file with the method word of the environment variable METHOD
// ("hf" or a functional name), the way an energy step computes it; for timing whole
// Hartree-Fock and Kohn-Sham calculations.
//   METHOD=b3lyp bench-ks job.inp -n 8
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "system/ComputationalData.h"
#include "system/InputFile.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

using namespace vexalo;

int main(int argc, char** argv) {
  const char* method = std::getenv("METHOD");
  std::string name = RunStatus::Start(argc, argv);
  InputFile input(name);
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = Parser::ToLowerCase(method ? method : "hf");
  timeval start{}, end{};
  RunStatus::GetTime(start);
  ComputationalData data(model, input, true);
  SCFArgs args;
  std::vector<std::string> lines;
  if (input.GetOption("scf", lines)) args.Set(lines);
  SCFGuess guess;
  lines.clear();
  if (input.GetOption("scfguess", lines)) guess.Set(lines);
  args.MethodName = model.scf_method;
  SelfConsistentField scf;
  scf.CalcEnergy(args, guess, data);
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start, seconds);
  mprintf("Final total energy: %20.8f Hartree\n", data.scf_results.scf_energy);
  mprintf("Model and SCF: %.3f seconds\n", seconds);
  return RunStatus::NormalTerminate();
}
