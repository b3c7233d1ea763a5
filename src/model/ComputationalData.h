// The assembled model of one task step: the model choice, the input it is built from, the
// molecules, the basis set and everything the engines derive from the geometry, and the
// results the engines write back. Members are public and read and written directly by the
// engines. The constructor builds the model of the kind the step asked for.
#pragma once

#include <Eigen/Dense>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "basis/PseudoPotentialData.h"
#include "charmm/CHARMMParameterFiles.h"
#include "charmm/CHARMMPotential.h"
#include "charmm/MolecularMechanicsTopology.h"
#include "chem/Molecule.h"
#include "geom/IMOMMEngine.h"
#include "nddo/NDDO.h"
#include "pcm/PolarizedContinuumModel.h"
#include "dft/XCMatrix.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/NuclearRepulsion.h"
#include "system/InputFile.h"
#include "wfn/Wavefunction.h"
#include "xtb/xTBPotential.h"

namespace vexalo {

class ComputationalData {
 public:
  // The method choice of a step, filled field by field by a task handler.
  struct Model {
    int kind = 0;        // 0 SCF, 1 CHARMM, 2 SCF/CHARMM, 3 NDDO, 4 NDDO/CHARMM, 5 xTB,
                         // 6 xTB/CHARMM, 7 external
    int derivative = 0;  // 0 energies; 1 energies and nuclear gradients
    // The evaluation is one point of a numerical derivative: the xTB kinds then converge their
    // SCC at the tight accuracy a difference quotient needs and evaluate in the turned frame
    // (xTBPotential::xTBArgs).
    bool finite_differences = false;
    std::string scf_method;
    std::string nddo_method;
  };

  // The record of the last SCF of the model.
  struct SCFResults {
    bool unrestricted = false;
    bool converged = false;
    int num_alpha_electrons = 0;
    int num_beta_electrons = 0;
    double kinetic_energy = 0.0;
    double electron_nuclear_energy = 0.0;
    double pseudopotential_energy = 0.0;
    double coulomb_energy = 0.0;
    double exchange_energy = 0.0;
    double xc_energy = 0.0;
    double nuclear_repulsion_energy = 0.0;
    double dispersion_energy = 0.0;
    double scf_energy = 0.0;
    Eigen::MatrixXd mo_coefficients_alpha, mo_coefficients_beta;
    Eigen::VectorXd mo_energies_alpha, mo_energies_beta;
    Eigen::VectorXd occupancies_alpha, occupancies_beta;
    Eigen::MatrixXd density_alpha, density_beta;
    std::vector<Vec3D> gradient;  // QM region, Hartree/Bohr
    // Written by the response code's ground-state engine: open shell (U or RO), its type
    // (0 R, 1 U, 2 RO), 2S+1, and the Coulomb, exchange (scaled, with its sign) and
    // exchange-correlation matrices of the last Fock build.
    bool open_shell = false;
    int scf_type = 0;
    int spin2p1 = 1;
    Eigen::MatrixXd coulomb_alpha, coulomb_beta, exchange_alpha, exchange_beta;
    Eigen::MatrixXd vxc_alpha, vxc_beta;
  };

  // Builds the whole model of the step's kind.
  ComputationalData(const Model& model, const InputFile& input, bool print_details);
  // Only the origin set: the caller runs the builders it needs (the option parsers alone).
  struct Unbuilt {};
  ComputationalData(const Model& model, const InputFile& input, bool print_details, Unbuilt)
      : model(&model), input(&input), print_details(print_details) {}
  ~ComputationalData() {
    delete eri_matrix;
    delete xc_matrix;
    // Every model of a numerical-derivative task builds its own library handles.
    xtb.FinalizexTBEnvironment();
  }
  ComputationalData(const ComputationalData&) = delete;
  ComputationalData& operator=(const ComputationalData&) = delete;

  // Block "output": report switches and the strictness of the basis check.
  void SetPrintDetails();
  // Block "basinfo": angular type, linear-dependence threshold, ghost atoms.
  void SetBasisSetInfo();
  // Block "qmmm": QM region and boundary treatment.
  void SetQMMM();

  // Model builders, in the order the quantum-chemical kind runs them.
  void BuildQuantumChemistryModel();
  void BuildMolecule();
  void SetQMRegionToAllAtoms();
  void BuildQuantumChemicalMolecule();
  void BuildBasisSet();
  void BuildPseudoPotential();
  void CheckBasisSanity();
  void BuildPointElectricField();
  void SetGhostAtoms();
  // The electrons an SCF of the QM region with `charge` holds: those of the neutral molecule
  // less the charge, the ghost atoms' electrons, three per projected-hybrid boundary atom and
  // the pseudopotential cores (64 bits, so that any int charge is counted without overflow).
  long long NumSCFElectrons(int charge) const;
  void CalcGTOPairData();
  void CalcNuclearRepulsion();
  void CalcPolynomialMatrices(int order, const Vec3D& origin);
  void CalcElectronNuclearAttractionMatrix();
  void CalcPseudopotentialEnergyMatrix();
  void CalcCoreMatrix();
  void CalcSchwarzEstimates();
  void BuildDFTGrids();
  void BiuldPolarizedContinuumModel();
  // Builds the cavity of the continuum model for the QM-region atoms where they are now.
  void TesselatePolarizedContinuumModel();

  // The external kind (only molecular dynamics evaluates it): the whole-system molecule alone.
  void BuildExternalModel();

  // Moves every atom of the whole system to `coordinates` (Angstrom, "mol" block order) and
  // rebuilds what the model derives from the geometry; `print_details` becomes the model's
  // report switch from now on.
  void UpdateMolCoordsAngstrom(const std::vector<Vec3D>& coordinates, bool print_details);

  // While set, every model built afterwards requires its SCF to converge, whatever "output"
  // says about strictness: the finite-difference tasks set it so that no unconverged energy or
  // gradient enters a difference quotient.
  static bool scf_must_converge;

  // The NDDO model: the whole system is the QM region, handed to the NDDO engine as mol_nddo.
  void BuildNDDOModel();
  // One evaluation of the NDDO and NDDO/CHARMM kinds by the driver nddo: the QM region mol_nddo
  // in the field of the MM charges of the whole system; writes the nddo_* results and mm_atoms.
  void CalcNDDOEnergyGrad(NDDO& nddo, const NDDO::NDDOArgs& args);
  // What the NDDO model rebuilds after mol_all has moved: the QM region (all atoms), mol_qm
  // and its copy mol_nddo.
  void UpdateNDDOModel();

  // The NDDO/CHARMM model: the QM region of block "qmmm" in the field of the MM charges, and
  // its total with the whole-system force field (kcal/mol).
  void BuildNDDOCHARMMModelModel();
  void UpdateNDDOCHARMMModel();
  void CalcNDDOMMEnergyGrad();
  void CalcNDDOMMCorrection();

  // The MM model: the whole-system CHARMM force field and its evaluation.
  void BuildCHARMMModel();
  void BuildWholeCHARMMForceField();
  void CalcCHARMMEnergyGrad();

  // The SCF/CHARMM model: QM region, boundary, embedding charges and the QM/MM total.
  void BuildQuantumChemistryCHARMMModel();
  void BuildQMMMRegions();
  void BuildMMRegionCHARMMElectricField();
  void BuildQMRegionCHARMMElectricField();
  void CalcQMMMEnergyGrad();
  void CalcQMMMCorrection();
  void CalcPolarizedQMGrads();
  void CalcIMOMMConstraintTerms();
  void CalcPHOBoundaryConstraintTerms();

  // The xTB and xTB/CHARMM models: the QM region through the tight-binding wrapper and, for
  // xTB/CHARMM, the total of the whole system.
  void BuildXTBModel();
  void BuildXTBMMModel();
  void BuildXTBPotential();
  void CalcXTBEnergyGrad();
  void CalcXTBMMEnergyGrad();
  void CalcXTBMMCorrection();

  // The molecule that free-energy-perturbation dynamics integrates: the whole system, or with
  // `leave_out` the whole system without the atoms numbered (1-based) in `atom_numbers`;
  // fep_atom_indices holds the 0-based whole-system index of each of its atoms.
  void BuildmolFEP(std::vector<int> atom_numbers, bool leave_out);

  const Model* model;
  const InputFile* input;

  Molecule mol_qm;   // QM region
  Molecule mol_all;  // whole system of block "mol"
  Molecule mol_fep;  // atoms integrated by free-energy-perturbation dynamics
  std::vector<int> fep_atom_indices;

  ElectronRepulsionMatrix* eri_matrix = nullptr;  // owned; replaced at every geometry
  XCMatrix* xc_matrix = nullptr;                  // owned; replaced at every geometry
  PolarizedContinuumModel pcm;                    // cavity rebuilt at every geometry

  BasisSetData basis;
  int angular_type = 1;  // 1 spherical, 0 Cartesian
  double linear_dependence = 1e-8;
  int num_basis = 0;
  std::vector<GTOPairData> pair_data;  // blocks i >= j at i(i+1)/2 + j
  PseudoPotentialData ecp_data;
  PointChargeList nuclear_charges;     // -(Z - core electrons), Bohr; 0 for ghost atoms
  PointChargeList mm_point_charges;    // embedding charges of an MM environment
  std::vector<int> ghost_atoms;        // 0-based, ascending, without repeats
  int ghost_electrons = 0;
  std::vector<int> pho_atoms;          // QM/MM boundary atoms with projected hybrid orbitals
  // Per boundary atom of pho_atoms: the atom alone (at its position when the regions were
  // built), in the job's basis and in the minimal basis its hybrids are made of.
  std::vector<Molecule> pho_molecules;
  std::vector<BasisSetData> pho_basis;
  std::vector<BasisSetData> pho_min_basis;

  double nuclear_repulsion_energy = 0.0;
  bool dispersion_applied = false;
  double dispersion_energy = 0.0;
  std::vector<Vec3D> nuclear_repulsion_gradient;  // per QM atom, with derivative 1
  std::vector<Vec3D> dispersion_gradient;

  std::vector<Eigen::MatrixXd> multipole_matrices;       // 1, x, y, z, xx, xy, xz, yy, yz, zz
  std::vector<Eigen::MatrixXd> differential_matrices;    // same component order
  std::vector<Eigen::MatrixXd> angular_momentum_matrices;
  Eigen::MatrixXd overlap_matrix;
  Eigen::MatrixXd kinetic_matrix;
  Eigen::MatrixXd attraction_matrix;
  Eigen::MatrixXd pseudopotential_matrix;
  Eigen::MatrixXd core_matrix;
  // With derivative 1: entry 3a + k is the derivative with respect to coordinate k of QM atom a.
  std::vector<std::vector<Eigen::MatrixXd>> differential_matrix_derivatives;
  std::vector<Eigen::MatrixXd> overlap_matrix_derivatives;
  std::vector<Eigen::MatrixXd> kinetic_matrix_derivatives;
  std::vector<Eigen::MatrixXd> attraction_matrix_derivatives;
  std::vector<Eigen::MatrixXd> pseudopotential_matrix_derivatives;
  std::vector<Eigen::MatrixXd> core_matrix_derivatives;

  SCFResults scf_results;
  // Ground-state energy followed by the excited-state energies of the last TDDFT run, Hartree.
  std::vector<double> state_energies;
  Wavefunction wavefunction;

  // CHARMM, whole system: kcal/mol and kcal/mol/Angstrom, one gradient entry per atom of mol_all.
  MolecularMechanicsTopology charmm_topology;
  CHARMMParameterFiles charmm_files;
  CHARMMPotential charmm;
  double charmm_energy_terms[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // bond angle dihedral improper Coulomb LJ
  double charmm_energy = 0.0;
  std::vector<Vec3D> charmm_gradient;
  // The CHARMM charges of the QM-region atoms (positions unused), in QM-region order.
  PointChargeList qm_mm_charges;

  // (QM atom index, (MM neighbour, ...) list), filled by "qmmm" and the QM/MM set-up.
  std::vector<std::pair<int, std::vector<std::pair<int, std::vector<int>>>>> qm_region;

  // NDDO results (written by the NDDO driver): kcal/mol and kcal/mol/Angstrom at the boundary,
  // eV for the energy terms; the gradient has one entry per atom of mol_all and is kept from the
  // last gradient evaluation.
  Molecule mol_nddo;          // copy of mol_qm for the NDDO engine
  NDDO::Results nddo_results;
  double nddomm_correction = 0.0;
  std::vector<Vec3D> nddomm_correction_gradient;
  double nddomm_energy = 0.0;
  std::vector<Vec3D> nddomm_gradient;

  // QM/MM partition and totals. Energies in Hartree unless marked; whole-system gradients in
  // Hartree/Bohr with one entry per atom of mol_all.
  std::vector<int> mm_atoms;  // whole-system indices of the MM atoms the QM region sees
  IMOMMEngine imomm_engine;   // link records, indices are positions in qm_region
  MolecularMechanicsTopology top_qm;
  CHARMMPotential charmm_qm;  // bonded and Lennard-Jones terms of the QM region alone
  double qm_mm_energy = 0.0;  // kcal/mol
  std::vector<Vec3D> qm_mm_grad;  // kcal/mol/Angstrom, by position in qm_region
  double qmmm_correction = 0.0;
  std::vector<Vec3D> qmmm_correction_grad;
  std::vector<Vec3D> polarized_qm_grad;
  double qmmm_energy = 0.0;
  std::vector<Vec3D> qmmm_grad;

  // Tight binding: energies in Hartree, gradients in Hartree/Bohr. xtb_gradient has one entry
  // per QM-region atom, the xTB/MM gradients one per atom of mol_all.
  xTBPotential xtb;
  double xtb_energy = 0.0;
  std::vector<Vec3D> xtb_gradient;
  double xtbmm_correction = 0.0;
  std::vector<Vec3D> xtbmm_correction_gradient;
  double xtbmm_energy = 0.0;
  std::vector<Vec3D> xtbmm_gradient;

  bool not_strict = false;
  int boundary_kind = 1;  // 1 IMOMM link atoms, 0 projected hybrid orbitals
  bool print_details = false;
  bool print_gto_shell = false;
  bool print_gto_block = false;
  bool print_pp = false;
  bool print_charmm = false;
  int max_num_atoms_print = 1000;
};

}  // namespace vexalo
