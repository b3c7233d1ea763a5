// The "opt" task: the method word chooses the model kind, the model is built with gradients,
// the option blocks of that kind are read, and the geometry search runs on it.
#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "job/JobEngine_SCFModel.h"
#include "md/GeometryOptimization.h"
#include "nddo/NDDO.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void JobEngine::DoOpt(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for geometry "
        "optimizations. (in %s at line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  model.derivative = 1;
  GeometryOptimization optimizer;
  GeometryOptimization::GeoOptArgs args;
  std::vector<std::string> lines;
  if (input.GetOption("opt", lines)) args.Set(lines);
  args.opt_file = RunStatus::GetJobName() + "-opt.xyz";
  args.traj_file = RunStatus::GetJobName() + "-opt-traj.xyz";

  std::string qm, mm;
  // The SCF and SCF/CHARMM kinds: the model, then the "scf" and "scfguess" blocks for the SCF of
  // every cycle (method: the SCF word).
  auto run_scf_kind = [&](int kind, const std::string& method) {
    RunDriverOnSCFModel(model, kind, method, input, args, optimizer);
  };
  if (IsSCF(word)) {
    mprintf("Task: Perform geometry optimization with self-consistent field method.\n");
    mprintf("\n");
    run_scf_kind(0, word);
    return;
  }
  if (IsCHARMM(word)) {
    model.kind = 1;
    mprintf("Task: Perform geometry optimization with CHARMM force field.\n");
    mprintf("\n");
    ComputationalData data_of_step(model, input, true);
    optimizer.Run(args, data_of_step);
    return;
  }
  if (IsQMMM(word, qm, mm)) {
    mprintf("Task: Perform geometry optimization with self-consistent field and CHARMM force field.\n");
    mprintf("\n");
    run_scf_kind(2, qm);
    return;
  }
  // The NDDO and NDDO/CHARMM kinds: block "scf" is not read; the NDDO word names the
  // Hamiltonian whatever block "NDDO" says.
  auto run_nddo_kind = [&](int kind, const std::string& method) {
    model.kind = kind;
    model.nddo_method = method;
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    if (input.GetOption("nddo", lines)) args.nddo_args.Set(lines);
    args.nddo_args.hamiltonian_name = method;
    args.nddo_args.calc_grad = true;
    optimizer.Run(args, data_of_step);
  };
  if (IsNDDO(word)) {
    mprintf("Task: Perform geometry optimization with NDDO method.\n");
    mprintf("\n");
    run_nddo_kind(3, word);
    return;
  }
  if (IsNDDOMM(word, qm, mm)) {
    mprintf("Task: Perform geometry optimization with NDDO and CHARMM force field method.\n");
    mprintf("\n");
    run_nddo_kind(4, qm);
    return;
  }
  // The xTB kinds read their "xtb" block while the model is built; no engine block follows.
  auto run_xtb_kind = [&](int kind) {
    model.kind = kind;
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    optimizer.Run(args, data_of_step);
  };
  if (IsXTB(word)) {
    mprintf("Task: Perform geometry optimization with xTB method.\n");
    mprintf("\n");
    run_xtb_kind(5);
    return;
  }
  if (IsXTBMM(word)) {
    mprintf("Task: Perform geometry optimization with xTB method and CHARMM force field.\n");
    mprintf("\n");
    run_xtb_kind(6);
    return;
  }
  RunStatus::ErrorTerminate("Invalid method for geometry optimization: \"%s\". (in %s at line %d, %s)",
                            word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
