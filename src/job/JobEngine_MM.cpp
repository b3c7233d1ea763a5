// The CHARMM branches of the energy and gradient tasks: build the MM model, evaluate it, report
// in kcal/mol and, for gradients, write the gradient file.
#include <cmath>
#include <string>

#include "job/JobEngine.h"
#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Evaluates the force field once on a freshly built kind 1 model and reports in kcal/mol, unlike
// the SCF branches, which report Hartree. Both functions leave the energy in data[0]; the gradient
// one also fills vec_data[0] and writes an xyz file named after the job.
void JobEngine::EnergyOfCHARMMModel(const InputFile& input) {
  ComputationalData::Model model;
  model.kind = 1;
  model.derivative = 0;
  double energy = 0.0;
  {
    ComputationalData data_of_step(model, input, true);
    data_of_step.CalcCHARMMEnergyGrad();
    energy = data_of_step.charmm_energy;
  }
  CheckFiniteEnergy(energy);
  mprintf("Final total energy: %20.8f %s\n", energy, "kcal/mol");
  data[0] = energy;
  mprintf("\n");
}

void JobEngine::GradientOfCHARMMModel(const InputFile& input) {
  ComputationalData::Model model;
  model.kind = 1;
  model.derivative = 1;
  const std::string file = RunStatus::GetJobName() + "-grad.xyz";
  double energy = 0.0;
  {
    ComputationalData data_of_step(model, input, true);
    data_of_step.CalcCHARMMEnergyGrad();
    energy = data_of_step.charmm_energy;
    // Both checks run before the export and before vec_data[0] is replaced.
    CheckFiniteEnergy(energy);
    CheckFiniteGradient(data_of_step.charmm_gradient);
    char comment[256];
    std::snprintf(comment, sizeof(comment), "Energy = %.8f kcal/mol; Gradient in kcal/mol/Angstrom",
                  energy);
    data_of_step.mol_all.ExportPropertiesInXYZ(data_of_step.charmm_gradient.data(), comment, false,
                                               file.c_str());
    // The gradient is copied out while the model still exists, because data_of_step ends with this
    // block. DoNumFreq takes its plus and minus gradients from this slot.
    vec_data[0] = data_of_step.charmm_gradient;
  }
  mprintf("Final total energy: %20.8f %s\n", energy, "kcal/mol");
  mprintf("Final total gradients have been exported to \"%s\".\n", file.c_str());
  data[0] = energy;
  mprintf("\n");
}

}  // namespace vexalo
