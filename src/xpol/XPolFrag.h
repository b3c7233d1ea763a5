// One fragment of an X-Pol calculation: a contiguous run of atoms of the driver's atom array
// with everything the semi-empirical engine computes for it. Quantum fragments (the QM atoms)
// have orbitals, integrals and an SCF; point-charge fragments (the MM atoms) only charges and
// a gradient.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Dense>

#include "scf/DIIS.h"
#include "xpol/XPolOverlap.h"
#include "xpol/XPolUtil.h"

class XPolAtom;

class XPolFrag {
 public:
  XPolAtom* atoms = nullptr;
  double* mulliken_charges = nullptr;
  double* charges = nullptr;
  double* qmmm_fock = nullptr;
  double* hcore = nullptr;
  double* density = nullptr;
  double* density_old = nullptr;
  double* fock_alpha_old = nullptr;
  double* fock_beta_old = nullptr;
  double* density_alpha_old = nullptr;
  double* density_beta_old = nullptr;
  double* fock_alpha = nullptr;
  double* fock_beta = nullptr;
  double* density_alpha = nullptr;
  double* density_beta = nullptr;
  double* coef_alpha = nullptr;
  double* coef_beta = nullptr;
  double* orb_energy_alpha = nullptr;
  double* orb_energy_beta = nullptr;
  double* hcore_deriv = nullptr;
  double* fock_deriv = nullptr;
  double* fock_alpha_deriv = nullptr;
  double* fock_beta_deriv = nullptr;
  double** dist = nullptr;
  double** grad = nullptr;
  double** grad_elec = nullptr;
  double** grad_core = nullptr;
  double** grad_disp = nullptr;
  double** grad_qmmm = nullptr;
  // Pair integrals and their three derivatives, row p pointing at the (products of A) x
  // (products of B) block of pair p, all blocks in one store.
  double** two_elec = nullptr;
  double*** two_elec_deriv = nullptr;
  std::unique_ptr<double[]> pair_store;
  std::vector<double*> pair_deriv_rows;
  // Each pair's overlap derivative sums, from the exponentials of the set-up.
  std::vector<XPolOverlapSums> pair_ovl_sums;
  double* elem_s_exp = nullptr;
  double* elem_p_exp = nullptr;
  double**** ovl_params[12] = {};
  Eigen::MatrixXd fock_alpha_m, density_alpha_m, fock_beta_m, density_beta_m;
  vexalo::DIIS diis_alpha, diis_beta;
  // Extrapolation work: the DIIS solutions are the packed Fock triangles, and the error vectors
  // hold each commutator F P - P F below its diagonal only, scaled so that their dot products
  // equal those of the full commutator matrices of both spins (the commutator is
  // antisymmetric). While the two spins are bitwise equal (a closed shell) one spin is stored
  // and the beta history is the alpha one; if the spins part, the stored errors are widened
  // to both spins and the beta history starts as a copy of the alpha one.
  Eigen::MatrixXd diis_fock, commutator;
  Eigen::VectorXd diis_error;
  bool diis_one_spin = true;
  XPolEigenWork eigen_work, eigen_work_beta;
  std::vector<double> density_work;
  double density_thresh = 1e-6;
  bool print_details = true;
  bool print_essentials = true;
  double e_disp = 0.0, e_elec = 0.0, e_core = 0.0, e_isol = 0.0;
  double e_atom = 0.0;
  double charge_scale = 1.0;
  double density_change = 0.0;
  double dipole[3] = {0.0, 0.0, 0.0};
  double box[3] = {1e10, 1e10, 1e10};
  double box_inv[3] = {1e-10, 1e-10, 1e-10};
  int max_iter = 10;
  int first_atom = 0;
  int num_sys_atoms = 0;
  int num_atoms = 0;
  int num_orbs = 0;
  int num_pairs = 0;
  int num_tri = 0;
  int charge = 0;
  int mult = 0;
  int num_beta = 0;
  int num_alpha = 0;
  int hamiltonian = 1;
  int* atom_orbs = nullptr;
  int* atom_first_orb = nullptr;
  int elem_index[128];
  int num_elems = 0;
  bool use_hcore = false;
  bool use_damping = false;
  bool use_diis = true;

  XPolFrag();
  ~XPolFrag();
  XPolFrag(const XPolFrag&) = delete;
  XPolFrag& operator=(const XPolFrag&) = delete;

  void Setup0(XPolAtom* atoms, int num_sys_atoms, int first, int last);
  void Setup(XPolAtom* atoms, int num_sys_atoms, int first, int last);
  // Densities and Fock matrices of a new SCF start: from the core-Hamiltonian orbitals, or
  // from the atomic occupations; the extrapolation history is cleared.
  void InitialGuess(bool from_core_hamiltonian);
  void Prism(double* v) const;

  // SCF
  double ConvergeUHF(bool add_embedding, bool unused);
  const char* ExtrapolateFockMatrices();
  // Whether the last ConvergeUHF reached its threshold with a finite change.
  bool Converged() const;

  // Occupation test of a converged SCF. The SCF fills the lowest orbitals of its own Fock
  // matrices, but the energy of an empty orbital includes the repulsion of the electron it
  // would receive: moving one electron from the highest occupied orbital of a spin to the
  // lowest empty one of that spin, with every orbital kept, can still lower the energy. Such a
  // state is not the aufbau ground state of the Hamiltonian.
  struct OccupationSwap {
    bool lowers = false;
    bool alpha = true;       // the spin of the moved electron
    int from = 0, to = 0;    // 0-based orbitals
    double from_energy = 0.0, to_energy = 0.0;  // orbital energies, eV
    double gain = 0.0;       // energy lowering of the moved occupation, eV (positive)
  };
  OccupationSwap FindLowerOccupation();
  // A copy of the SCF solution (densities, Fock matrices, orbitals, last density change).
  struct SCFState {
    std::vector<std::vector<double>> arrays;
    double density_change = 0.0;
  };
  SCFState SaveSCFState() const;
  void RestoreSCFState(const SCFState& state);

  // Energies (eV; AtomEnergy kcal/mol)
  double ElecEnergyUHF();
  // The electronic energy of the given densities and Fock matrices (eV), the core Hamiltonian
  // and the embedding being the fragment's.
  double ElecEnergyOf(const double* p, const double* pa, const double* pb, const double* fa,
                      const double* fb) const;
  double NuclEnergy();
  double NuclEnergyPM6();
  double NitrogenPM6();
  double DispEnergy();
  double IsolEnergy();
  double AtomEnergy();

  // Gradient, charges, dipole
  void CalcGrad();
  void ElecEnergyDeriv();
  void SumGrad();
  double* Mulliken();
  void CalcCharges();
  double* DipoleMoment();

 private:
  bool point_charge_ = false;
  bool set_up_ = false;
};
