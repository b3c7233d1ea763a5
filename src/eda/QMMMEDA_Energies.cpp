// The runs of the solute-solvent decomposition: the solute in the gas phase, the solute in the
// field of the MM atoms with its gas-phase and with its optimised orbitals, and the
// Lennard-Jones energy among the MM atoms alone. Each run builds its model from a rewritten copy
// of the task's input; each SCF starts from the orbitals of the stage before it.
#include <cmath>
#include <memory>

#include "eda/EnergyDecomposition_Run.h"
#include "eda/QMMMEDA.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/Constants.h"
#include "system/Format.h"
#include "system/mprintf.h"

namespace vexalo {

void QMMMEDA::GasPhaseEnergy(const ComputationalData& data) {
  EDAStageClock clock;
  InputFile input = *data.input;
  std::vector<std::string> mol;
  const auto& symbols = data.mol_qm.GetSymbols();
  const auto& coords = data.mol_qm.GetCRTcoordsAngstrom();
  for (int a = 0; a < data.mol_qm.GetNumAtoms(); ++a)
    mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[a].c_str(), coords[a].x,
                         coords[a].y, coords[a].z));
  input.SetOption("mol", mol);
  input.SetOption("task", {"energy " + data.model->scf_method});
  ComputationalData::Model model = *data.model;
  model.kind = 0;
  model.derivative = 0;
  ComputationalData gas(model, input, true);
  SelfConsistentField scf;
  if (phase == 0) {
    std::vector<std::string> lines;
    if (input.GetOption("scf", lines)) scf_args.Set(lines);
    scf_args.MethodName = data.model->scf_method;
    // The type is settled before the first run, as the eda task does for complexes, so an
    // open-shell solute carries its beta orbitals from run to run.
    if (scf_args.SCFType == 2) {
      int electrons = -scf_args.Charge;
      for (const auto& c : gas.nuclear_charges) electrons += static_cast<int>(std::lround(-std::get<0>(c)));
      const int spin = scf_args.Spin2p1 != SCFArgs::UnsetSpin2p1 ? scf_args.Spin2p1
                                                                 : (electrons % 2 == 0 ? 1 : 2);
      scf_args.SCFType = spin != 1 ? 1 : 0;
    }
    SCFGuess guess;
    if (input.GetOption("scfguess", lines)) guess.Set(lines);
    mprintf("\n@EDA: Solute energy with optimized wavefunction in gas phase.\n\n");
    scf.CalcEnergy(scf_args, guess, gas);
    gas_energy = gas.scf_results.scf_energy;
    gas_alpha = gas.scf_results.mo_coefficients_alpha;
    if (scf_args.SCFType == 1) gas_beta = gas.scf_results.mo_coefficients_beta;
  } else {
    SCFGuess guess;
    guess.GuessType = SCFGuess::InternalData;
    gas.scf_results.mo_coefficients_alpha = solution_alpha;
    if (scf_args.SCFType == 1) gas.scf_results.mo_coefficients_beta = solution_beta;
    mprintf("\n@EDA: Solute energy with perturbated wavefunction in gas phase.\n\n");
    scf.CalcEnergySpecificWavefunction(scf_args, gas, guess, true);
    distortion_energy[current_job] = gas.scf_results.scf_energy;
  }
  if (gas.eri_matrix) gas.eri_matrix->Forget();
}

void QMMMEDA::SolutionEnergy(const ComputationalData& data) {
  const int j = current_job;
  InputFile input = *data.input;
  input.SetOption("task", {"energy " + scf_args.MethodName + "/charmm"});
  if (j > 0) {
    std::vector<std::string> charmm;
    input.GetOption("charmm", charmm);
    charmm.push_back(job_lines[j]);
    input.SetOption("charmm", charmm);
  }
  ComputationalData::Model model = *data.model;
  model.kind = 2;
  model.derivative = 0;
  model.scf_method = scf_args.MethodName;
  SCFGuess guess;
  guess.GuessType = SCFGuess::InternalData;
  for (int pass = 1; pass <= 2; ++pass) {
    EDAStageClock clock;
    ComputationalData solution(model, input, true);
    solution.scf_results.mo_coefficients_alpha = gas_alpha;
    if (scf_args.SCFType == 1) solution.scf_results.mo_coefficients_beta = gas_beta;
    SelfConsistentField scf;
    if (pass == 1) {
      mprintf("\n@EDA: Solute energy with unperturbated wavefunction in solution phase.\n\n");
      scf.CalcEnergySpecificWavefunction(scf_args, solution, guess, true);
    } else {
      mprintf("\n@EDA: Solute energy with optimized wavefunction in solution phase.\n\n");
      scf.CalcEnergy(scf_args, guess, solution);
    }
    if (solution.eri_matrix) solution.eri_matrix->Forget();
    solution.CalcQMMMEnergyGrad();
    // The model's correction also takes away the solute's own force-field energy (its bonded
    // terms and the Lennard-Jones among its atoms). That strain is no part of the interaction
    // with the solvent, so it is added back: what stays is the energy of the QM nuclei in the
    // field of the MM charges and the boundary restraints.
    const double correction =
        solution.qmmm_correction + Constants::kcalpmolToHartree * solution.qm_mm_energy;
    if (pass == 1) {
      vertical_qm_energy[j] = solution.scf_results.scf_energy;
      vertical_correction[j] = correction;
      continue;
    }
    if (j == 0) {
      double bond, angle, dihedral, improper, coulomb, lj;
      solution.charmm_qm.GetEnergyComponents(bond, angle, dihedral, improper, coulomb, lj);
      qm_lj_energy = lj;
    }
    solution_qm_energy[j] = solution.scf_results.scf_energy;
    solution_correction[j] = correction;
    all_lj_energy[j] = solution.charmm_energy_terms[5];
    mm_lj_energy[j] = MMvdWEnergy(solution);
    solution_alpha = solution.scf_results.mo_coefficients_alpha;
    if (scf_args.SCFType == 1) solution_beta = solution.scf_results.mo_coefficients_beta;
  }
}

double QMMMEDA::MMvdWEnergy(const ComputationalData& solution) {
  InputFile input = *solution.input;
  input.SetOption("task", {"energy charmm"});
  std::vector<std::string> charmm;
  input.GetOption("charmm", charmm);
  std::string zero = "zero_charge_atoms ";
  for (const auto& entry : solution.qm_region) zero += std::to_string(entry.first + 1) + " ";
  charmm.push_back(zero);
  input.SetOption("charmm", charmm);
  ComputationalData::Model model = *solution.model;
  model.kind = 1;
  model.derivative = 0;
  ComputationalData mm(model, input, true);
  mm.CalcCHARMMEnergyGrad();
  return mm.charmm_energy_terms[5];
}

}  // namespace vexalo
