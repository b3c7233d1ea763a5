// The ground-state SCF engine of the response code: Hartree-Fock or Kohn-Sham (LDA and GGA),
// restricted, unrestricted or restricted open-shell, with Fermi-Dirac occupations at a finite
// electronic temperature. It reads its own "scf" and "scfguess" dialects, builds its Fock
// matrices incrementally through the uncached Coulomb/exchange build, and leaves the ground
// state in the SCF results record of the model object, where the response code reads it.
#pragma once

#include <Eigen/Dense>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dft/XCFunctional.h"
#include "scf/DIIS.h"

namespace vexalo {

class ComputationalData;

class SelfConsistentField2 {
 public:
  struct SCFArgs {
    static constexpr int UnsetSpin2p1 = -1;
    int print_level = 0;  // 0 details and essentials, 1 essentials, 2 nothing
    int charge = 0;
    int spin2p1 = UnsetSpin2p1;
    double temp = 0.0;  // Kelvin
    int type = 3;       // 0 R, 1 U, 2 RO, 3 automatic
    int max_it = 128;
    double energy_cov = 1e-6;
    double density_cov = 1e-8;
    bool use_diis = true;
    double schwarz = 1e-10;  // negative: no screening
    bool print_mo = false;
    std::string method = "hf";
    void Set(const std::vector<std::string>& lines);
  };

  struct SCFGuess {
    int type = 1;  // 0 HCore, 1 AtmDen, 2 FragDen
    std::vector<std::pair<int, int>> fragment_states;  // (charge, 2S+1)
    std::vector<std::pair<int, int>> fragment_ranges;  // 1-based (first, last) atoms
    void Set(const std::vector<std::string>& lines);
  };

  SelfConsistentField2() = default;
  ~SelfConsistentField2() = default;
  SelfConsistentField2(const SelfConsistentField2&) = delete;
  SelfConsistentField2& operator=(const SelfConsistentField2&) = delete;

  // The whole ground-state calculation; the results go to data.scf_results.
  void CalcEnergy(const SCFArgs& args, const SCFGuess& guess, ComputationalData& data);

  void SetPrintLevel(const SCFArgs& args);
  void SetArguments(const SCFArgs& args, const ComputationalData& data);
  void AllocateSpaces(ComputationalData& data);
  void TransformOneElectronMatrixToKSpace(const ComputationalData& data);

  void SetInitialGuess(const SCFArgs& args, const SCFGuess& guess, const ComputationalData& data);
  void GenerateCoreGuess(const ComputationalData& data);
  void GenerateSuperpositionOfAtomicDensitiesGuess(const ComputationalData& data);
  void GenerateSuperpositionOfMolecularFragmentsGuess(const SCFGuess& guess,
                                                      const ComputationalData& data);
  void SuperposeFragmentDensities(int offset, bool flip, const SCFArgs& part_args,
                                  const ComputationalData& part_data);

  // Returns whether the iterations converged.
  bool DoSCFIterations(const SCFArgs& args, const ComputationalData& data);
  void CalcFockMatrix(const ComputationalData& data);
  void CalcJKMatrix(const ComputationalData& data);
  void CalcXCMatrix(const ComputationalData& data);
  void RestrictedOpenShellFockMatrix();
  std::string ExtrapolateFockMatrices();
  void DiagonalizeFockMatrices();
  void NormalizeMOs();
  void CalcDensityMatrices();
  void CalcDensityMatrices0K();
  void CalcDensityMatricesNon0K();
  void CalcDensityMatricesCore();
  void CalcEnergies();
  void CalcOccupationEntropy();

  void PrintEnergies() const;
  void PrintMOOccupanciesEnergies() const;
  void PrintMOCoefficients() const;
  void PrintMOCoefficientsCore(const Eigen::VectorXd& occupations,
                               const Eigen::VectorXd& energies,
                               const Eigen::MatrixXd& coefficients) const;
  void AssignResults(ComputationalData& data) const;

  bool print_details = true;
  bool print_essentials = true;

  int num_electrons = 0, spin2p1 = 1, num_alpha = 0, num_beta = 0, num_basis = 0;
  int type = 0;  // 0 R, 1 U, 2 RO
  double temperature = 0.0;
  int max_it = 0;
  double energy_cov = 0.0, density_cov = 0.0;
  bool use_diis = true;
  double schwarz = 0.0;
  bool converged = false;

  double e_kinetic = 0.0, e_nuclear_attraction = 0.0, e_pseudopotential = 0.0, e_coulomb = 0.0,
         e_exchange = 0.0, e_xc = 0.0, e_nuclear_repulsion = 0.0, e_scf = 0.0,
         e_two_electron = 0.0;
  double e_coulomb_alpha = 0.0, e_coulomb_beta = 0.0, e_exchange_alpha = 0.0,
         e_exchange_beta = 0.0;
  double chemical_potential = 0.0, entropy = 0.0;
  double e_previous = 0.0, max_density_previous = 0.0, delta_e = 0.0, delta_p = 0.0;

  Eigen::MatrixXd overlap, kinetic, nuclear_attraction, pseudopotential, core_hamiltonian;
  Eigen::MatrixXd vxc_alpha, vxc_beta, coulomb_alpha, coulomb_beta, exchange_alpha,
      exchange_beta, fock_alpha, fock_beta;
  Eigen::MatrixXd mo_alpha, mo_beta;
  Eigen::VectorXd mo_energy_alpha, mo_energy_beta, occupation_alpha, occupation_beta;
  Eigen::MatrixXd density_alpha, density_beta;
  Eigen::MatrixXd built_density_alpha, built_density_beta;
  Eigen::MatrixXd coulomb_sum_alpha, coulomb_sum_beta, exchange_sum_alpha, exchange_sum_beta;
  DIIS diis_alpha, diis_beta;

  std::string method;
  bool is_kohn_sham = false, needs_exact_exchange = true, is_gga = false, is_meta_gga = false;
  double exact_exchange_coefficient = 1.0;
  std::unique_ptr<XCFunctional> functional;
};

}  // namespace vexalo
