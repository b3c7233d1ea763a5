// Non-orthogonal state interaction: configurations given as single determinants with their own,
// mutually non-orthogonal occupied orbitals are coupled through their Hamiltonian and overlap
// matrices into states, energies and oscillator strengths.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <utility>
#include <vector>

namespace vexalo {

class ComputationalData;
class InputFile;
class Wavefunction;

class NOSI {
 public:
  // The options of one run, from the input block "NOSI" and its configuration sub-blocks.
  struct NOSIArgs {
    NOSIArgs();
    // Reads the lines of block "NOSI"; the configuration lists come from the sub-block that
    // dets_type names.
    void Set(const std::vector<std::string>& lines, const InputFile& input);
    // Reads the named configuration sub-block, when the input has one.
    void SubArgSet(const InputFile& input, const std::string& name);

    int alpha_elec;  // gmsblw only; -1 until the sub-block gives it
    int beta_elec;
    double zero_threshold;
    double schwarz_threshold;
    std::string xc_functional;
    int dets_type;            // 0 mwfn, 1 gmsblw, 2 none given
    int offdiag_correlation;  // 0 overlap_weighted, 1 energy_weighted
    std::vector<std::string> files;
    std::vector<std::string> spin_flip_files;
    // Per triplet or quartet line: the high-spin reference file, then the configuration names.
    std::vector<std::vector<std::string>> spin_groups;
  };

  // The whole run: set-up, matrix elements, states and transition properties.
  void DoNOSI(const NOSIArgs& args, const ComputationalData& data);

  void TransformOneElectronMatrixToKSpace(const ComputationalData& data);
  void SetArguments(const NOSIArgs& args, const ComputationalData& data);
  void ReadGAMESSDeterminants(const NOSIArgs& args);
  void AllocateSpaces();

  // Matrix elements between the configurations (overlap, Hamiltonian, dipoles).
  void CalcNonorthHamiltonMatrix(const ComputationalData& data);
  // Corresponding orbitals of the pair (I, J): singular values, vanishing indices and the
  // pair's (reduced) overlap; bi and bj are written only for unrestricted runs.
  void CalcTransformedMO(int I, int J, Eigen::MatrixXd& ai, Eigen::MatrixXd& aj,
                         Eigen::MatrixXd& bi, Eigen::MatrixXd& bj);
  double CalcOneElecOperator(int I, int J, const Eigen::MatrixXd& ai, const Eigen::MatrixXd& aj,
                             const Eigen::MatrixXd& bi, const Eigen::MatrixXd& bj,
                             const Eigen::MatrixXd& op);
  double CalcTwoElecEnergy(int I, int J, const Eigen::MatrixXd& ai, const Eigen::MatrixXd& aj,
                           const Eigen::MatrixXd& bi, const Eigen::MatrixXd& bj,
                           const ComputationalData& data);
  void CalcTwoElecEnergycore(const Eigen::MatrixXd& pa, const Eigen::MatrixXd& pb,
                             const ComputationalData& data, bool off_diagonal);

  // States: the generalised eigenproblem of the corrected Hamiltonian and the overlap.
  void DiagonalizeNonorthHamiltonMatrix();
  void TDF();
  void OrthoNormalizeMOs();
  // Gives the second member of every two-member spin group the phase in which it has a positive
  // overlap with the first member's spin-flipped image.
  void AlignSpinFlipPartners();
  // Gives every member of a spin group of three to five the phase in which the group's
  // high-spin combination has the signs that the fitted couplings of `TDF` assume: members
  // 0, 1 and 2 of a three-member group enter it as + + -, the members of larger groups all
  // with +. The combination is found from the high-spin reference itself, with one alpha
  // electron lowered to beta; groups without a stored reference are left as they are.
  void AlignSpinGroupMembers();
  // Appends the occupied orbitals of a spin group's high-spin reference to
  // `spin_group_references` (occupations 1 of a spin, 2 of both).
  void AddSpinGroupReference(const Wavefunction& w);

  // a diag(w) b^T with w = 1/sigma for the non-vanishing singular values, else 0.
  Eigen::MatrixXd CalcTransitionDensityMatrix(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                                              const Eigen::VectorXd& sigma) const;
  void CalcOscillatorStrength();

  Eigen::MatrixXd hamiltonian;
  Eigen::MatrixXd overlap;
  Eigen::MatrixXd state_coefficients;
  Eigen::VectorXd state_energies;
  std::vector<Eigen::MatrixXd> alpha_occupied_mos;
  std::vector<Eigen::MatrixXd> beta_occupied_mos;
  std::vector<Eigen::MatrixXd> dipole_matrices;
  Eigen::VectorXd oscillator_strengths;
  Eigen::VectorXd excitation_energies;
  Eigen::VectorXd alpha_singular_values, beta_singular_values;
  std::vector<int> alpha_zero_indices, beta_zero_indices;
  double pair_overlap = 0.0;
  int num_alpha_electrons = 0, num_beta_electrons = 0, num_configurations = 0,
      num_basis_functions = 0;
  double schwarz_threshold = 0.0, zero_threshold = 0.0;
  int spin_alignment = 0;  // 0 restricted, 1 unrestricted
  int offdiag_correlation = 0;
  // Per configuration: its name and its reference total energy (Hartree).
  std::vector<std::pair<std::string, double>> configurations;
  // Per spin group: the configuration indices and the high-spin reference energy.
  std::vector<std::pair<std::vector<int>, double>> spin_groups;
  // Per spin group: the occupied alpha and beta orbitals of its high-spin reference (empty when
  // it was not read).
  std::vector<std::pair<Eigen::MatrixXd, Eigen::MatrixXd>> spin_group_references;
  Eigen::MatrixXd ao_overlap;
  Eigen::MatrixXd core_hamiltonian;
  Eigen::MatrixXd j_alpha, j_beta, k_alpha, k_beta;
  double nuclear_repulsion = 0.0;

 private:
  // Appends the spin-flipped copy of the configuration just loaded when the options list it.
  void AppendSpinFlipped(const NOSIArgs& args, const std::string& name, double energy);
  // Configurations whose energies are to be taken from the computed diagonal (data files carry
  // none).
  bool energies_from_diagonal_ = false;
};

}  // namespace vexalo
