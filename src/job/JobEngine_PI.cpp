// The "pi" task: the path-integral options come first; a step without a method word analyses
// the log of an earlier free-energy run, any other step builds the model of its method word
// (quietly) and runs path-integral Monte Carlo or free-energy perturbation on it.
#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "pi/PathIntegral.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void JobEngine::DoPI(const std::vector<std::string>& words, const InputFile& input) {
  PathIntegral pi;
  PathIntegral::PIArgs args;
  args.Setup(input);
  if (words.size() < 2) {
    mprintf("enable pifep analysis: %d\n", args.pifep_analysis ? 1 : 0);
    if (args.pifep_analysis) {
      mprintf("\n");
      mprintf("Task: Perform PI-FEP analysis for file: %s\n", args.log_fn.c_str());
      mprintf("\n");
      pi.Run_PIFEP_Analysis(args);
    }
    return;
  }
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  // PIMC always needs gradients (the higher-order actions and the virial estimator use them).
  model.derivative = args.pifep && args.action == 0 ? 0 : 1;
  std::string qm, mm;
  if (IsCHARMM(word)) {
    model.kind = 1;
  } else if (IsSCF(word)) {
    model.kind = 0;
    model.scf_method = word;
  } else if (IsQMMM(word, qm, mm)) {
    model.kind = 2;
    model.scf_method = qm;
  } else if (IsNDDO(word)) {
    model.kind = 3;
    model.nddo_method = word;
  } else if (IsNDDOMM(word, qm, mm)) {
    model.kind = 4;
    model.nddo_method = qm;
  } else if (IsXTB(word)) {
    model.kind = 5;
  } else if (IsXTBMM(word)) {
    model.kind = 6;
  } else {
    RunStatus::ErrorTerminate("Invalid method: \"%s\". (in %s at line %d, %s)", word.c_str(), VEXALO_WHERE);
  }

  ComputationalData data_of_step(model, input, false);
  if (args.pifep) args.SetAtomLists(data_of_step.mol_all.GetNumAtoms());
  std::vector<std::string> lines;
  if (model.kind == 0 || model.kind == 2) {
    mprintf("\n");
    args.scf_args = SCFArgs();
    args.scf_args.PrintLevel = 2;
    if (input.GetOption("scf", lines)) args.scf_args.Set(lines);
    args.scf_args.MethodName = model.scf_method;
    args.scf_guess = SCFGuess();
    if (input.GetOption("scfguess", lines)) args.scf_guess.Set(lines);
  } else if (model.kind == 3 || model.kind == 4) {
    args.nddo_args = NDDO::NDDOArgs();
    if (input.GetOption("nddo", lines)) args.nddo_args.Set(lines);
    args.nddo_args.hamiltonian_name = model.nddo_method;
    args.nddo_args.calc_grad = true;
    mprintf("\n");
  } else if (model.kind == 5 || model.kind == 6) {
    // The model has read its "xtb" block while it was built.
    mprintf("\n");
  }
  const char* run = args.pifep ? "PI-FEP" : "PIMC";
  switch (model.kind) {
    case 1:
      mprintf("\n");
      mprintf("Task: Perform %s simulation with CHARMM force field.\n", run);
      break;
    case 0:
      mprintf("\n");
      mprintf("Task: Perform %s simulation with self-consistent field method.\n", run);
      break;
    case 2:
      mprintf("\n");
      mprintf("Task: Perform %s simulation with self-consistent field and CHARMM force field.\n", run);
      break;
    case 3:
      if (!args.pifep) mprintf("WARNING: PI-NDDO results have not been tested\n");
      mprintf("Task: Perform %s simulation with NDDO method.\n", run);
      break;
    case 4:
      mprintf("WARNING: PI-NDDOMM results have not been tested\n");
      mprintf("Task: Perform %s simulation with NDDO MM method.\n", run);
      break;
    case 5:
      mprintf("Task: Perform %s simulation with xTB method.\n", run);
      break;
    case 6:
      mprintf("Task: Perform %s simulation with xTB method and CHARMM force field.\n", run);
      break;
  }
  mprintf("\n");
  if (args.pifep) pi.Run_FEP(args, data_of_step);
  else pi.Run(args, data_of_step);
}

}  // namespace vexalo
