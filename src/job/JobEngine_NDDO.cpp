// The NDDO branches of the energy and gradient tasks: build the NDDO model, read block "NDDO",
// evaluate the Hamiltonian of the method word, report in kcal/mol and, for gradients, write
// the gradient file.
#include <string>

#include "job/ComputationalData.h"
#include "job/JobEngine.h"
#include "nddo/NDDO.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

double Evaluate(const std::string& word, const InputFile& input, bool gradient,
                std::vector<Vec3D>* grad_out) {
  ComputationalData::Model model;
  model.kind = 3;
  model.derivative = gradient ? 1 : 0;
  model.nddo_method = word;
  double energy = 0.0;
  {
    ComputationalData data_of_step(model, input, true);
    mprintf("\n");
    NDDO::NDDOArgs args;
    std::vector<std::string> lines;
    if (input.GetOption("nddo", lines)) args.Set(lines);
    args.hamiltonian_name = word;
    args.calc_grad = gradient;
    NDDO nddo;
    nddo.CalcEnergyGrad(args, data_of_step);
    energy = data_of_step.nddo_energy;
    if (gradient) {
      const std::string file = RunStatus::GetJobName() + "-grad.xyz";
      char comment[256];
      std::snprintf(comment, sizeof(comment),
                    "Energy = %.8f kcal/mol; Gradient in kcal/mol/Angstrom", energy);
      data_of_step.mol_all.ExportPropertiesInXYZ(data_of_step.nddo_gradient.data(), comment,
                                                 false, file.c_str());
      *grad_out = data_of_step.nddo_gradient;
    }
  }
  return energy;
}

}  // namespace

void JobEngine::EnergyOfNDDOModel(const std::string& word, const InputFile& input) {
  const double energy = Evaluate(word, input, false, nullptr);
  mprintf("Final total energy: %20.8f %s\n", energy, "kcal/mol");
  data[0] = energy;
  mprintf("\n");
}

void JobEngine::GradientOfNDDOModel(const std::string& word, const InputFile& input) {
  const std::string file = RunStatus::GetJobName() + "-grad.xyz";
  const double energy = Evaluate(word, input, true, &vec_data[0]);
  mprintf("Final total energy: %20.8f %s\n", energy, "kcal/mol");
  mprintf("Final total gradients have been exported to \"%s\".\n", file.c_str());
  data[0] = energy;
  mprintf("\n");
}

}  // namespace vexalo
