// Multistate DFT: a handful of single-determinant configurations of one molecule (ground state,
// high-spin state, single and double excitations), each from its own SCF with constrained orbital
// blocks or built from the ground-state orbitals without SCF, stored as .mwfn files and coupled
// by non-orthogonal state interaction.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <utility>
#include <vector>

#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;
class Molecule;
class Wavefunction;

class MSDFT {
 public:
  // Whether the atoms of `file` are atoms first .. first + n - 1 of `mol` (n the file's atom
  // count), elements and positions, to the eight decimals of a .mwfn file.
  static bool HoldsAtoms(const Molecule& file, const Molecule& mol, int first);
  // The options of block "msdft"; orbital numbers are stored 0-based.
  struct MSDFTArgs {
    MSDFTArgs();
    // Parses the block's lines, one keyword per line; every error stops the run.
    void Set(const std::vector<std::string>& lines);
    // One split line "keyword ranges : ranges": the ranges before the colon are appended to
    // `first`, those after it to `second`.
    static void ParseList(std::vector<std::string> words, std::vector<int>& first,
                          std::vector<int>& second);

    int reference;     // 0 low_spin (ground state), 1 high_spin
    int optimization;  // 0 tso, 1 none
    std::vector<std::vector<int>> neno_active;
    std::vector<std::vector<int>> neno_core;
    std::vector<int> single_ex_from, single_ex_to;
    std::vector<int> double_ex_from, double_ex_to;
    std::vector<int> a_single_ex_from, a_single_ex_to;
    std::vector<int> b_single_ex_from, b_single_ex_to;
    std::vector<int> atob_from, atob_to;
    std::vector<int> btoa_from, btoa_to;
    std::vector<std::string> files;
    std::vector<int> mo_reorder_alpha, mo_reorder_beta;
    SCFArgs scf_args;
    SCFGuess scf_guess;
  };

  MSDFT() = default;
  ~MSDFT() = default;

  // Checks the options and runs the driver the block asks for.
  void DO_MSDFT(const MSDFTArgs& args, ComputationalData& data) const;
  // Every configuration by its own SCF, the excited ones under the orbital-block constraint.
  void Run(const MSDFTArgs& args, ComputationalData& data) const;
  // The ground state by SCF, every excited configuration from its orbitals by occupations only.
  void RunUnoptimized(const MSDFTArgs& args, ComputationalData& data) const;

  // Configurations of active spaces: by constrained SCF, or from the ground-state orbitals.
  void RunNeNo(const MSDFTArgs& args, ComputationalData& data) const;
  void RunNeNo0(const MSDFTArgs& args, ComputationalData& data) const;

  // The multistate energy decomposition of a dimer from its diabatic wave function and those of
  // its fragments: local and charge-transfer configurations, their coupling, and the report.
  void RunMSEDA(const MSDFTArgs& args, ComputationalData& data) const;

  // Stops the run unless every excitation goes from an orbital the ground state occupies (nAlpha
  // alpha and nBeta beta electrons; both spins for a double excitation) to one it leaves empty.
  void CheckExcitations(const MSDFTArgs& args, int nAlpha, int nBeta, int nOrb) const;

  // Block lists of the constrained SCF guess (alpha block 1, alpha block 2, beta block 1, beta
  // block 2), built from 0-based orbital numbers; see the source for the layout.
  void SingleExcitationIndices(int nAlpha, int nOrb, int fromIdx, int toIdx,
                               std::vector<int>& mixedAlpha1, std::vector<int>& mixedAlpha2,
                               std::vector<int>& tripletAlpha1, std::vector<int>& tripletAlpha2,
                               std::vector<int>& mixedBeta1, std::vector<int>& mixedBeta2,
                               std::vector<int>& tripletBeta1, std::vector<int>& tripletBeta2,
                               const std::vector<int>& fromList,
                               const std::vector<int>& toList) const;
  void DoubleExcitationIndices(int nAlpha, int nOrb, int fromIdx, int toIdx,
                               std::vector<int>& alpha1, std::vector<int>& alpha2,
                               std::vector<int>& beta1, std::vector<int>& beta2,
                               const std::vector<int>& fromList,
                               const std::vector<int>& toList) const;
  // The blocks of an active-space configuration: `common` holds the orbitals occupied in both
  // spins, `map` the active orbitals, and the four position lists the active positions occupied
  // or kept empty per spin.
  void NeNoExcitationIndices(int nOrb, std::vector<int>& alpha1, std::vector<int>& alpha2,
                             std::vector<int>& beta1, std::vector<int>& beta2,
                             std::vector<int> common, std::vector<int> map,
                             std::vector<int> alphaOcc, std::vector<int> betaOcc,
                             std::vector<int> alphaEmpty, std::vector<int> betaEmpty) const;
  void ExcitationIndicesShift(int shift, std::vector<int>& l1, std::vector<int>& l2,
                              std::vector<int>& l3, std::vector<int>& l4, std::vector<int>& l5,
                              std::vector<int>& l6, std::vector<int>& l7,
                              std::vector<int>& l8) const;
  // Writes the wave function of `file` with its coefficient columns permuted (entry i of an
  // order is the new position of orbital i) to `reorderedFile`; `file` itself is left as it is,
  // so a rerun permutes the same orbitals again. Returns the file the excited configurations
  // start from: `file` when no order is given, else `reorderedFile`.
  std::string ReorderMO(const std::string& file, const std::string& reorderedFile,
                        const std::vector<int>& alphaOrder,
                        const std::vector<int>& betaOrder, int angularType = 1) const;

  // One configuration: reuses `file` when it holds a wave function of this molecule, geometry
  // and basis set, otherwise runs the SCF and writes the file. Returns its energy (Hartree).
  double CalcEnergyAndWavefunction(const SCFArgs& args, const SCFGuess& guess,
                                   ComputationalData& data, const std::string& file,
                                   const std::string& title) const;
  void CalcGroundState(SCFArgs& args, SCFGuess& guess, ComputationalData& data,
                       const std::string& file) const;
  void CalcHighSpinState(SCFArgs& args, SCFGuess& guess, ComputationalData& data,
                         const std::string& file) const;
  void CalcExcitedState(SCFArgs& args, SCFGuess& guess, ComputationalData& data,
                        const std::string& file, const std::string& guessFile, int numElectrons,
                        std::vector<int>& alpha1, std::vector<int>& alpha2,
                        std::vector<int>& beta1, std::vector<int>& beta2) const;
  // Couples the configurations: a pair (A, A) is a configuration alone, a pair (A, B) couples A
  // with its spin-flipped copy, B being their high-spin reference.
  void CalcNOSI(std::vector<std::pair<std::string, std::string>> list,
                ComputationalData& data) const;
  // The SCF energy expression of the determinant given by the orbitals and occupations, with
  // the functional and thresholds of the options' SCF, over the molecule and basis of `data`.
  // Why the configuration `stored`, read from its file, cannot stand for the state an SCF with
  // `args` would give on `data` (another molecule, geometry, basis set, electron counts, or an
  // energy its orbitals do not give in this run's model); empty when it can be reused.
  std::string StaleConfiguration(const Wavefunction& stored, const SCFArgs& args,
                                 ComputationalData& data) const;
  double CalcEnergyUnoptimized(Eigen::MatrixXd& alphaCoefficients,
                               Eigen::MatrixXd& betaCoefficients,
                               Eigen::VectorXd& alphaOccupations, Eigen::VectorXd& betaOccupations,
                               const MSDFTArgs& args, ComputationalData& data) const;

 private:
  // The ground state (`<job>-gs.mwfn`) and the high-spin state (`highSpinFile`) by SCF, their
  // electron counts and the reference orbitals the excited configurations start from (the
  // ground or high-spin file, or their re-ordered copy); `options` and `guess` are the run's.
  std::string GroundAndHighSpinStates(const MSDFTArgs& args, ComputationalData& data,
                                      SCFArgs& options, SCFGuess& guess,
                                      const std::string& highSpinFile, int& nAlpha,
                                      int& nBeta) const;
  // Stops the run unless every entry of `list` (0-based) lies within [low, high]; `what` says
  // which orbitals those are.
  static void CheckOrbitalRange(const std::vector<int>& list, const char* key, int low, int high,
                                const char* what);
  // The ground state of an unoptimised run: its SCF (or stored file), the orbitals `w` the
  // configurations are built from (re-ordered when the options say so) and the line comparing
  // the SCF energy with the energy recomputed from them, printed with `compare` (two numbers).
  // Returns the file of the ground configuration.
  std::string UnoptimizedGroundState(const MSDFTArgs& args, ComputationalData& data,
                                     Wavefunction& w, const char* compare) const;
  // Writes the determinant of the orbitals of `w` with occupations `a` and `b` to `file` and
  // returns its energy.
  double WriteUnoptimized(const std::string& file, const std::string& title,
                          const Wavefunction& w, Eigen::VectorXd& a, Eigen::VectorXd& b,
                          const MSDFTArgs& args, ComputationalData& data) const;
};

}  // namespace vexalo
