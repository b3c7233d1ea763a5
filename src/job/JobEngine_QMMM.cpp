// The SCF/CHARMM branch of the gradient task: the SCF of the embedded QM region with its
// gradient, then the QM/MM total, whose gradient covers every atom of the system.
#include <cstdio>

#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Builds the model, converges the SCF, takes the SCF gradient and lets the model form the QM/MM
// total from them. The model exists only inside the inner block, so the energy is copied to a
// local and the gradient to vec_data[0] before it is destroyed.
void JobEngine::GradientOfQMMMModel(const std::string& qm, const InputFile& input) {
  mprintf("Task: Compute single point energy and gradient with self-consistent field and CHARMM force field.\n");
  mprintf("\n");
  const std::string file = RunStatus::GetJobName() + "-grad.xyz";
  ComputationalData::Model model;
  model.kind = 2;
  model.derivative = 1;
  model.scf_method = qm;
  double energy = 0.0;
  {
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    SCFArgs args;
    std::vector<std::string> lines;
    if (input.GetOption("scf", lines)) args.Set(lines);
    // Set after the "scf" block has been read, so the method word of the task line wins over
    // anything the block put there.
    args.MethodName = qm;
    SCFGuess guess;
    if (input.GetOption("scfguess", lines)) guess.Set(lines);
    SelfConsistentField scf;
    scf.CalcEnergy(args, guess, data_of_step);
    data_of_step.eri_matrix->Forget();
    scf.CalcGrad(args, data_of_step);
    // Needs the SCF energy and gradient computed above; qmmm_energy and qmmm_grad are read only
    // after this call.
    data_of_step.CalcQMMMEnergyGrad();
    energy = data_of_step.qmmm_energy;
    // Both checks run before the result is stored in vec_data[0] or written to the gradient file.
    CheckFiniteEnergy(energy);
    CheckFiniteGradient(data_of_step.qmmm_grad);
    vec_data[0] = data_of_step.qmmm_grad;
    char comment[256];
    std::snprintf(comment, sizeof(comment), "Energy = %.8f Hartree; Gradient in Hartree/Bohr", energy);
    data_of_step.mol_all.ExportPropertiesInXYZ(data_of_step.qmmm_grad.data(), comment, false, file.c_str());
  }
  mprintf("Final total energy: %20.8f %s\n", energy, "Hartree");
  mprintf("Final total gradients have been exported to \"%s\".\n", file.c_str());
  data[0] = energy;
  mprintf("\n");
}

}  // namespace vexalo
