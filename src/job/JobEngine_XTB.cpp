// The xTB and xTB/CHARMM branches of the energy and gradient tasks: build the model, run the
// tight-binding single point (for xTB/CHARMM in the field of the MM charges, then the total of
// the whole system), report in Hartree and, for gradients, write the gradient file.
#include <cmath>
#include <cstdio>
#include <string>

#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

double Evaluate(int kind, const InputFile& input, bool gradient, bool finite_differences,
                std::vector<Vec3D>* grad_out) {
  ComputationalData::Model model;
  model.kind = kind;
  model.derivative = gradient ? 1 : 0;
  model.finite_differences = finite_differences;
  double energy = 0.0;
  {
    ComputationalData data_of_step(model, input, true);
    data_of_step.CalcXTBEnergyGrad();
    if (kind == 6) data_of_step.CalcXTBMMEnergyGrad();
    energy = kind == 6 ? data_of_step.xtbmm_energy : data_of_step.xtb_energy;
    JobEngine::CheckFiniteEnergy(energy);
    if (gradient) {
      const std::vector<Vec3D>& g = kind == 6 ? data_of_step.xtbmm_gradient : data_of_step.xtb_gradient;
      JobEngine::CheckFiniteGradient(g);
      const std::string file = RunStatus::GetJobName() + "-grad.xyz";
      char comment[256];
      std::snprintf(comment, sizeof(comment), "Energy = %.8f Hartree; Gradient in Hartree/Bohr", energy);
      data_of_step.mol_all.ExportPropertiesInXYZ(g.data(), comment, false, file.c_str());
      *grad_out = g;
    }
  }
  return energy;
}

}  // namespace

void JobEngine::EnergyOfXTBModel(int kind, const InputFile& input, bool finite_differences) {
  const double energy = Evaluate(kind, input, false, finite_differences, nullptr);
  mprintf("Final total energy: %20.8f %s\n", energy, "Hartree");
  data[0] = energy;
  mprintf("\n");
}

void JobEngine::GradientOfXTBModel(int kind, const InputFile& input, bool finite_differences) {
  const std::string file = RunStatus::GetJobName() + "-grad.xyz";
  const double energy = Evaluate(kind, input, true, finite_differences, &vec_data[0]);
  mprintf("Final total energy: %20.8f %s\n", energy, "Hartree");
  mprintf("Final total gradients have been exported to \"%s\".\n", file.c_str());
  data[0] = energy;
  mprintf("\n");
}

}  // namespace vexalo
