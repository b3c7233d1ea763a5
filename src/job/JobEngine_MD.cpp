// The "md" task: the method word chooses the model kind, the model is built with gradients,
// the option blocks of that kind are read, and the molecular-dynamics driver runs on it.
#include "job/ComputationalData.h"
#include "job/JobEngine.h"
#include "md/MolecularDynamics.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void JobEngine::DoMD(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for molecular "
        "dynamics simulations. (in %s at line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  model.derivative = 1;
  MolecularDynamics md;
  MolecularDynamics::MDArgs args;
  args.Setup(input);
  args.job_name = RunStatus::GetJobName();
  std::vector<std::string> lines;
  std::string qm, mm;

  if (IsSCF(word)) {
    if (args.is_fep) {
      mprintf("Not Supported FEP-MD Simulation with self-consistent field method.\n");
      mprintf("\n");
      return;
    }
    model.kind = 0;
    model.scf_method = word;
    mprintf("Task: Perform molecular dynamics with self-consistent field method.\n");
    mprintf("\n");
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    if (input.GetOption("scf", lines)) args.scf_args.Set(lines);
    args.scf_args.MethodName = word;
    if (input.GetOption("scfguess", lines)) args.scf_guess.Set(lines);
    md.Run(args, data_of_step);
    return;
  }
  if (IsCHARMM(word)) {
    model.kind = 1;
    mprintf("Task: Perform molecular dynamics with CHARMM force field.\n");
    mprintf("\n");
    ComputationalData data_of_step(model, input, true);
    if (args.is_fep)
      md.Run_FEP(args, data_of_step);
    else
      md.Run(args, data_of_step);
    return;
  }
  // The model kinds below have no engines in this version.
  if (IsQMMM(word, qm, mm)) {
    if (args.is_fep) {
      mprintf("Not Supported FEP-MD Simulation with self-consistent field method and CHARMM force "
              "field.\n");
      mprintf("\n");
      return;
    }
    mprintf("Task: Perform molecular dynamics with self-consistent field and CHARMM force field.\n");
    mprintf("\n");
    StopUnavailable("QM/MM models are");
  }
  if (IsNDDO(word)) {
    mprintf("\n");
    StopUnavailable("NDDO methods are");
  }
  if (IsNDDOMM(word, qm, mm)) {
    mprintf("\n");
    StopUnavailable("NDDO/MM models are");
  }
  if (IsXTB(word)) {
    mprintf("Task: Perform molecular dynamics with xTB method.\n");
    mprintf("\n");
    StopUnavailable("The xTB tight-binding library is");
  }
  if (IsXTBMM(word)) {
    mprintf("Task: Perform molecular dynamics with xTB method and CHARMM force field.\n");
    mprintf("\n");
    StopUnavailable("xTB/MM models are");
  }
  if (IsExternal(word)) {
    model.kind = 7;
    mprintf("Task: Perform molecular dynamics with external method.\n");
    mprintf("\n");
    ComputationalData data_of_step(model, input, true);
    md.Run(args, data_of_step);
    return;
  }
  RunStatus::ErrorTerminate("Invalid method for molecular dynamics: \"%s\". (in %s at line %d, %s)",
                            word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
