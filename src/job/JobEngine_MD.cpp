// The "md" task: the method word chooses the model kind, the model is built with gradients,
// the option blocks of that kind are read, and the molecular-dynamics driver runs on it.
#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "job/JobEngine_SCFModel.h"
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

  // The SCF and SCF/CHARMM kinds: the model, then the "scf" and "scfguess" blocks for the SCF of
  // every step (method: the SCF word).
  auto run_scf_kind = [&](int kind, const std::string& method) {
    RunDriverOnSCFModel(model, kind, method, input, args, md);
  };
  if (IsSCF(word)) {
    if (args.is_fep) {
      mprintf("Not Supported FEP-MD Simulation with self-consistent field method.\n");
      mprintf("\n");
      return;
    }
    mprintf("Task: Perform molecular dynamics with self-consistent field method.\n");
    mprintf("\n");
    run_scf_kind(0, word);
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
  if (IsQMMM(word, qm, mm)) {
    if (args.is_fep) {
      mprintf("Not Supported FEP-MD Simulation with self-consistent field method and CHARMM force "
              "field.\n");
      mprintf("\n");
      return;
    }
    mprintf("Task: Perform molecular dynamics with self-consistent field and CHARMM force field.\n");
    mprintf("\n");
    run_scf_kind(2, qm);
    return;
  }
  // The NDDO kinds print no task sentence, only its empty line, and do not consult the
  // alchemical flag: the fep types run plain dynamics.
  auto run_nddo_kind = [&](int kind, const std::string& method) {
    model.kind = kind;
    model.nddo_method = method;
    mprintf("\n");
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    if (input.GetOption("nddo", lines)) args.nddo_args.Set(lines);
    args.nddo_args.hamiltonian_name = method;
    args.nddo_args.calc_grad = true;
    md.Run(args, data_of_step);
  };
  if (IsNDDO(word)) {
    run_nddo_kind(3, word);
    return;
  }
  if (IsNDDOMM(word, qm, mm)) {
    run_nddo_kind(4, qm);
    return;
  }
  // The xTB kinds read their "xtb" block while the model is built and do not consult the
  // alchemical flag: the fep types run plain dynamics.
  auto run_xtb_kind = [&](int kind) {
    model.kind = kind;
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    md.Run(args, data_of_step);
  };
  if (IsXTB(word)) {
    mprintf("Task: Perform molecular dynamics with xTB method.\n");
    mprintf("\n");
    run_xtb_kind(5);
    return;
  }
  if (IsXTBMM(word)) {
    mprintf("Task: Perform molecular dynamics with xTB method and CHARMM force field.\n");
    mprintf("\n");
    run_xtb_kind(6);
    return;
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
