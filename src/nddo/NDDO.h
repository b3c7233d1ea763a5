// The NDDO driver: turns the QM atoms of a task step (and, for NDDO/CHARMM, the CHARMM point
// charges of its environment) into one X-Pol calculation, reports it, and returns the heat of
// formation, orbitals, density and gradient.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "chem/Molecule.h"

class XPolFrag;

namespace vexalo {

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

  // The atoms of one evaluation: the QM region, and the whole system with the whole-system index
  // of every QM atom (ascending); every other atom of the whole system is a point charge, its
  // charge taken from `charges` by whole-system index (0 where the list is shorter).
  struct Region {
    const Molecule* qm = nullptr;
    const Molecule* all = nullptr;
    std::vector<int> qm_indices;
    const std::vector<double>* charges = nullptr;
  };

  // What one evaluation returns: heats in kcal/mol, energy terms in eV, the gradient in
  // kcal/mol/Angstrom with one entry per atom of the whole system (filled for gradients only).
  struct Results {
    int num_orbs = 0;
    double energy = 0.0;
    double e_elec = 0.0, e_core = 0.0, e_disp = 0.0, e_isol = 0.0;
    double e_atom = 0.0;
    Eigen::MatrixXd mo_coef;  // column j = orbital j
    Eigen::VectorXd orb_energy;
    Eigen::MatrixXd density;
    std::vector<Vec3D> gradient;
    bool converged = false;
    std::vector<int> mm_atoms;  // whole-system indices of the point charges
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

  void CalcEnergyGrad(const NDDOArgs& args, const Region& region, Results& results);
  void DefineHamlitonian(std::string word);
  void AssignResults(const Region& region, XPolFrag** frags, Results& results);
  void PrintEnergies() const;
  void PrintMOOccupanciesEnergies() const;
  void PrintMOCoefficients() const;
};

}  // namespace vexalo
