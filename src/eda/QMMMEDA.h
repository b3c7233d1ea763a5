// Energy decomposition of a solute-solvent interaction on the SCF/CHARMM model: the interaction
// of the QM solute with its MM surroundings splits into a van der Waals and an electrostatic
// part, the electrostatic part into a vertical part (gas-phase orbitals in the field of the MM
// charges) and a polarisation part, and the polarisation part into the distortion of the solute
// and the energy it gains. Further jobs, one per line of the "qmmmeda" block, switch chosen MM
// residues or atoms off and show by difference what each term owes them.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;

class QMMMEDA {
 public:
  QMMMEDA();
  ~QMMMEDA();

  // The whole analysis on the task's model (never changed).
  void CalcQMMMEDA(const ComputationalData& data);
  void SetQMMMEDArgument(const ComputationalData& data);
  // Phase 0: the SCF of the solute in the gas phase; phase 1: the gas-phase energy of the
  // solute with the orbitals it has in solution in the current job.
  void GasPhaseEnergy(const ComputationalData& data);
  // The solute in the field of the MM atoms of the current job: with its gas-phase orbitals,
  // then optimised.
  void SolutionEnergy(const ComputationalData& data);
  // The Lennard-Jones energy (kcal/mol) among the MM atoms switched on in `solution`'s input.
  double MMvdWEnergy(const ComputationalData& solution);
  void PrintQMMMEDAResults() const;

  // The terms of job j, kcal/mol: tot, vdw, ele, ver, pol, dist, gain.
  std::vector<double> Terms(int job) const;

  Eigen::MatrixXd gas_alpha, gas_beta;
  Eigen::MatrixXd solution_alpha, solution_beta;
  double gas_energy = 0.0;
  double qm_lj_energy = 0.0;  // kcal/mol
  std::vector<double> distortion_energy;
  std::vector<double> vertical_qm_energy, vertical_correction;
  std::vector<double> solution_qm_energy, solution_correction;
  std::vector<double> mm_lj_energy, all_lj_energy;  // kcal/mol
  int num_jobs = 1;
  int current_job = 0;
  int num_basis = 0;
  int phase = 0;
  SCFArgs scf_args;
  std::vector<std::string> job_lines;

  static constexpr double HartreeToKcal = 627.5095;
};

}  // namespace vexalo
