// The SCF branches of the gradient and frequency tasks: one SCF energy on a model built with
// nuclear derivatives, followed by the analytic gradient.
#include <cstdio>

#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Builds the model with derivatives, converges the SCF and computes its gradient; returns the
// energy and leaves the gradient (one vector per atom, hartree/bohr) in gradient.
double SCFEnergyAndGradient(const std::string& word, const InputFile& input,
                            std::vector<Vec3D>& gradient, bool export_file,
                            const std::string& file) {
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 1;
  model.scf_method = word;
  ComputationalData data_of_step(model, input, true);
  mprintf("\n");
  SCFArgs args;
  std::vector<std::string> lines;
  if (input.GetOption("scf", lines)) args.Set(lines);
  args.MethodName = word;
  SCFGuess guess;
  if (input.GetOption("scfguess", lines)) guess.Set(lines);
  SelfConsistentField scf;
  scf.CalcEnergy(args, guess, data_of_step);
  data_of_step.eri_matrix->Forget();
  scf.CalcGrad(args, data_of_step);
  const double energy = data_of_step.scf_results.scf_energy;
  JobEngine::CheckFiniteEnergy(energy);
  gradient = data_of_step.scf_results.gradient;
  JobEngine::CheckFiniteGradient(gradient);
  if (export_file) {
    char comment[256];
    std::snprintf(comment, sizeof(comment), "Energy = %.8f Hartree; Gradient in Hartree/Bohr",
                  energy);
    data_of_step.mol_all.ExportPropertiesInXYZ(gradient.data(), comment, false, file.c_str());
  }
  return energy;
}

}  // namespace

void JobEngine::GradientOfSCFModel(const std::string& word, const InputFile& input) {
  mprintf("Task: Compute single point energy and gradient with self-consistent field method.\n");
  mprintf("\n");
  const std::string file = RunStatus::GetJobName() + "-grad.xyz";
  std::vector<Vec3D> gradient;
  const double energy = SCFEnergyAndGradient(word, input, gradient, true, file);
  vec_data[0] = gradient;
  mprintf("Final total energy: %20.8f %s\n", energy, "Hartree");
  mprintf("Final total gradients have been exported to \"%s\".\n", file.c_str());
  data[0] = energy;
  mprintf("\n");
}

void JobEngine::FrequencyOfSCFModel(const std::string& word, const InputFile& input) {
  mprintf("Task: Compute single point energy and gradient with self-consistent field method.\n");
  mprintf("\n");
  std::vector<Vec3D> gradient;
  SCFEnergyAndGradient(word, input, gradient, false, std::string());
  RunStatus::ErrorTerminate(
      "Hessian/frequency calculation is YET NOT finished for SCF method: \"%s\". (in %s at line "
      "%d, %s)",
      word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
