// The NDDO driver: turns the QM atoms of a task step (and, for NDDO/CHARMM, the CHARMM point
// charges of its environment) into one X-Pol calculation, reports it, and writes the heat of
// formation, orbitals, density and gradient back into the step's computational data.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

class XPolFrag;

namespace vexalo {

class ComputationalData;

class NDDO {
 public:
  // Options of block "NDDO".
  struct NDDOArgs {
    std::string hamiltonian_name;  // the method word; set by the caller
    bool print_details = false;
    bool print_essentials = true;
    bool use_hcore = false;
    bool print_mo = false;
    int charge = 0;
    int spin2p1 = 0;  // 0: derived from the electron count
    bool calc_grad = false;  // set by the caller
    double density_cov = 1e-9;
    int max_it = 150;

    NDDOArgs() = default;
    void Set(const std::vector<std::string>& lines);
  };

  int charge = 0;
  int spin2p1 = 0;
  int num_qm_atoms = 0;
  int num_mm_charges = 0;
  int homo = 0;
  int num_orbs = 0;
  int num_atoms = 0;
  int num_frags = 0;
  int max_it = 150;
  bool calc_grad = false, use_hcore = false, print_details = false, print_essentials = true;
  double e_elec = 0.0, e_core = 0.0, e_disp = 0.0;  // eV
  double e_total = 0.0, e_atom = 0.0;               // kcal/mol
  double e_isol = 0.0;                              // eV
  double charge_scale = 1.0;
  double qmmm_cutoff = 100000.0;
  double density_cov = 1e-9;
  int hamiltonian = 1;
  Eigen::MatrixXd mo_coef;
  Eigen::VectorXd orb_energy;
  Eigen::VectorXd occupation;
  Eigen::MatrixXd density;

  NDDO() = default;

  void CalcEnergyGrad(const NDDOArgs& args, ComputationalData& data);
  void DefineHamlitonian(std::string word);
  void AssignResults(ComputationalData& data, XPolFrag** frags);
  void PrintEnergies() const;
  void PrintMOOccupanciesEnergies() const;
  void PrintMOCoefficients() const;
};

}  // namespace vexalo
