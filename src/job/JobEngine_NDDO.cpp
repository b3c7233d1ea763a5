// The NDDO and NDDO/CHARMM branches of the energy and gradient tasks: build the model, read
// block "NDDO", evaluate the Hamiltonian of the NDDO word (and the NDDO/MM total), report in
// kcal/mol and, for gradients, write the gradient file.
#include <cstdio>
#include <string>

#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "nddo/NDDO.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// kind 3: the NDDO model of the whole system; kind 4: the NDDO/CHARMM model, whose total adds
// the force field to the NDDO engine's energy in the field of the MM charges. `word` is the
// NDDO Hamiltonian word.
double Evaluate(int kind, const std::string& word, const InputFile& input, bool gradient,
                std::vector<Vec3D>* grad_out) {
  ComputationalData::Model model;
  model.kind = kind;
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
    data_of_step.CalcNDDOEnergyGrad(nddo, args);
    if (kind == 4) data_of_step.CalcNDDOMMEnergyGrad();
    energy = kind == 4 ? data_of_step.nddomm_energy : data_of_step.nddo_results.energy;
    JobEngine::CheckFiniteEnergy(energy);
    if (gradient) {
      const std::vector<Vec3D>& g =
          kind == 4 ? data_of_step.nddomm_gradient : data_of_step.nddo_results.gradient;
      JobEngine::CheckFiniteGradient(g);
      const std::string file = RunStatus::GetJobName() + "-grad.xyz";
      char comment[256];
      std::snprintf(comment, sizeof(comment),
                    "Energy = %.8f kcal/mol; Gradient in kcal/mol/Angstrom", energy);
      data_of_step.mol_all.ExportPropertiesInXYZ(g.data(), comment, false, file.c_str());
      *grad_out = g;
    }
  }
  return energy;
}

void ReportEnergy(double energy) {
  mprintf("Final total energy: %20.8f %s\n", energy, "kcal/mol");
  JobEngine::data[0] = energy;
  mprintf("\n");
}

void ReportGradient(double energy) {
  const std::string file = RunStatus::GetJobName() + "-grad.xyz";
  mprintf("Final total energy: %20.8f %s\n", energy, "kcal/mol");
  mprintf("Final total gradients have been exported to \"%s\".\n", file.c_str());
  JobEngine::data[0] = energy;
  mprintf("\n");
}

}  // namespace

void JobEngine::EnergyOfNDDOModel(const std::string& word, const InputFile& input) {
  ReportEnergy(Evaluate(3, word, input, false, nullptr));
}

void JobEngine::GradientOfNDDOModel(const std::string& word, const InputFile& input) {
  ReportGradient(Evaluate(3, word, input, true, &vec_data[0]));
}

void JobEngine::EnergyOfNDDOMMModel(const std::string& qm, const InputFile& input) {
  ReportEnergy(Evaluate(4, qm, input, false, nullptr));
}

void JobEngine::GradientOfNDDOMMModel(const std::string& qm, const InputFile& input) {
  ReportGradient(Evaluate(4, qm, input, true, &vec_data[0]));
}

}  // namespace vexalo
