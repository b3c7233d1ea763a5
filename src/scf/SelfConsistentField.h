// The self-consistent-field engine of one energy evaluation: restricted or unrestricted
// Hartree-Fock (and the Kohn-Sham hooks), at zero or finite electronic temperature. A plain
// class whose members the aspect files (set-up, integrals, density, guess, output, properties)
// read and write directly; one object serves one evaluation.
#pragma once

#include <Eigen/Dense>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "chem/Vec3D.h"
#include "scf/DIIS.h"
#include "scf/EDIIS.h"
#include "scf/SCFOptions.h"
#include "wfn/Wavefunction.h"

namespace vexalo {

class ComputationalData;
class XCFunctional;

class SelfConsistentField {
 public:
  using SCFArgs = ::vexalo::SCFArgs;
  using SCFGuess = ::vexalo::SCFGuess;
  enum Type { R = 0, U = 1 };

  SelfConsistentField() = default;
  ~SelfConsistentField();
  SelfConsistentField(const SelfConsistentField&) = delete;
  SelfConsistentField& operator=(const SelfConsistentField&) = delete;

  // One complete SCF energy on the model; results go back into `data`.
  void CalcEnergy(const SCFArgs& args, const SCFGuess& guess, ComputationalData& data);
  void DoStandardSCFIterations(const SCFArgs& args, const ComputationalData& data);
  // The energy of the wave function the guess produces, without iterating (optionally with its
  // occupied orbitals orthonormalised first); results go back into `data`.
  void CalcEnergySpecificWavefunction(const SCFArgs& args, ComputationalData& data,
                                      const SCFGuess& guess, const bool& orthogonalise_first);
  // The analytic nuclear gradient of the state CalcEnergy has just converged on the same data
  // (built with derivatives), written to data.scf_results.gradient in hartree/bohr.
  void CalcGrad(const SCFArgs& args, ComputationalData& data);
  // Adds the continuum's part of the gradient (reaction field and cavity) for the converged
  // densities; nothing without an active continuum model.
  void CalcPCMGrad(const ComputationalData& data, std::vector<Vec3D>& gradient);

  // Set-up.
  void SetPrintLevel(const SCFArgs& args);
  void SetArguments(const SCFArgs& args, const SCFGuess& guess, const ComputationalData& data);
  void AllocateSpaces(ComputationalData& data);

  // Fock build and energy terms.
  void TransformOneElectronMatrixToKSpace(const ComputationalData& data);
  void CalcFockMatrix(const ComputationalData& data);
  void CalcJKMatrix(const ComputationalData& data);
  void CalcXCMatrix(const ComputationalData& data);
  void CalcPCMMatrix(const ComputationalData& data);
  // Computes (or keeps) the surface integrals of the model's current cavity; false when they
  // would exceed their memory limit.
  bool StorePCMIntegrals(const ComputationalData& data);
  void CalcEnergies();
  std::string ExtrapolateFockMatrices();
  void DiagonalizeFockMatrices();

  // Densities and occupations.
  void CalcDensityMatrices();
  void CalcDensityMatrices0K();
  void CalcDensityMatricesNon0K();
  void CalcDensityMatricesCore();
  void NormalizeMOs();
  void OrthogonalizeMOs();
  void CalcOccupationEntropy();

  // Guesses.
  void SetInitialGuess(const SCFArgs& args, const SCFGuess& guess, ComputationalData& data);
  void GenerateCoreGuess(const ComputationalData& data);
  void InternalDataGuess(const ComputationalData& data);
  void GenerateSuperpositionOfAtomicDensitiesGuess(const ComputationalData& data);
  void SuperposeFragmentDensities(int offset, bool swap, const SCFArgs& fragment_args,
                                  const ComputationalData& fragment);
  // One converged SCF per fragment of BlockFragments, their densities placed on the fragments'
  // basis functions and their orbitals in the fragments' MO columns (the guess is not read).
  void GenerateSuperpositionOfMolecularFragmentsGuess(const SCFGuess& guess,
                                                      const ComputationalData& data);
  // Densities from the orbitals of the model's previous wave function, projected onto the
  // current basis (the args are not read).
  void GenerateProjectionGuess(const SCFArgs& args, const ComputationalData& data);

  // Blocks of fragments: checks BlockFragments against the molecule and the basis and fills the
  // block counts, basis ranges, MO column offsets and selection spaces; stops on a bad entry.
  void SetBlockLocalizationFromFragments(const ComputationalData& data);
  void PrintFragmentConfiguration() const;
  // Blocks of basis functions (entries: electrons, 2S+1, functions) and of reference orbitals
  // (entries: electrons, 2S+1, alpha orbitals, beta orbitals); checked like the fragments.
  void SetBlockLocalizationFromBasisDecomposition(
      const std::vector<std::tuple<int, int, std::vector<int>>>& entries,
      const ComputationalData& data);
  void SetBlockLocalizationFromOrbitals(
      const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries,
      const ComputationalData& data);
  void PrintBasisConfiguration(
      const std::vector<std::tuple<int, int, std::vector<int>>>& entries) const;
  void PrintOrbitalConfiguration(
      const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries) const;
  // The electron split of one block (appended to the block counts) and the per-block work
  // arrays of the constrained iterations.
  void AppendBlockElectrons(int electrons, int spin2p1, int block, bool fragment);
  void FinishBlockElectrons();
  void AllocateBlockWorkArrays();

  // The block-localised (TSO) iterations: orbitals confined to their block's expansion vectors,
  // each block holding its own electrons.
  void CalcBlockOverlapMatrices();
  void CalcBlockDensityMatrices();
  void DiagonalizeBlockLocalizedFockMatrices();
  void DoTSOSCFIterations(const SCFArgs& args, const ComputationalData& data);
  // The iterations of TSO (excitation false) and BLE (true): BLE forms the densities after each
  // diagonalisation, with the excited blocks keeping the orbitals that resemble their chosen
  // configuration.
  void RunBlockLocalizedIterations(const ComputationalData& data, bool excitation);
  // The density of the determinant of the non-orthogonal occupied columns `c` (n x N, block
  // after block with `counts` columns each) in the metric `s`, and each block's share of it.
  static void CalcDeterminantDensities(const Eigen::MatrixXd& c, const Eigen::MatrixXd& s,
                                       const std::vector<int>& counts, Eigen::MatrixXd& p,
                                       std::vector<Eigen::MatrixXd>& blocks, const char* spin);

  // Block-localised excitation (BLE): orbital blocks from a reference, and "ble" entries (block
  // number as given, alpha positions, beta positions) that choose the occupied orbitals of the
  // excited blocks.
  using BLEEntries = std::vector<std::tuple<int, std::vector<int>, std::vector<int>>>;
  void SetBlockLocalizationExcitationFromOrbitals(
      const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries,
      const BLEEntries& ble, const ComputationalData& data);
  void PrintExcitationConfiguration(
      const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries,
      const BLEEntries& ble) const;
  void CalcBLEinitialDensityMatrices(const BLEEntries& ble);
  void CalcBLEDensityMatrices(const BLEEntries& ble);
  void BuildBLEDensities();
  void DoBLESCFIterations(const SCFArgs& args, const SCFGuess& guess, const ComputationalData& data);
  // The orbital blocks from the reference wave function in TSOReference: each block's listed
  // reference orbitals, brought into the current basis, become its expansion vectors and its
  // starting orbitals.
  void GenerateTSOReadGuess(const SCFGuess& guess, const SCFArgs& args, const ComputationalData& data);
  // The same for a BLE calculation, whose blocks are read in the same way.
  void GenerateBLEReadGuess(const SCFGuess& guess, const SCFArgs& args, const ComputationalData& data);
  // The reference made first: a TSO SCF of the fragments of the guess, written to the guess
  // file and kept in `data`, then read as above.
  void GenerateTSOGuess(const SCFGuess& guess, const SCFArgs& args, ComputationalData& data);

  // Two basis sets: block pairs from every block of A to every block of B at i * nbB + j with
  // their (index in A, index in B) tables, and the A x B integrals over them (order 0: the
  // overlap; `out` holds one zeroed A x B matrix per operator component on entry).
  void CalcGTOPairDataTwoBasis(const BasisSetData& a, const BasisSetData& b,
                               std::vector<GTOPairData>& pairs, BasisSetData::AngularType type) const;
  void BuildTwoIndexTables(int i, int j, GTOPairData& pair, const BasisSetData& a,
                           const BasisSetData& b, BasisSetData::AngularType type) const;
  void CalcOverlapABTwoBasis(const BasisSetData& a, const BasisSetData& b,
                             std::vector<GTOPairData>& pairs, BasisSetData::AngularType type,
                             int order, std::vector<Eigen::MatrixXd>& out) const;

  // Results and output.
  void PrintEnergies() const;
  void PrintMOOccupanciesEnergies() const;
  void PrintMOCoefficients() const;
  void PrintMOCoefficientsCore(const Eigen::VectorXd& occupations, const Eigen::VectorXd& energies,
                               const Eigen::MatrixXd& coefficients) const;
  void AssignResults(ComputationalData& data) const;
  void ExportWavefunction(const ComputationalData& data) const;

  // Properties.
  void CalcSpin(const SCFArgs& args, ComputationalData& data);
  void CalcMullikenPopulations(const SCFArgs& args, ComputationalData& data);
  void CalcElectricMultipoleMoments(const SCFArgs& args, ComputationalData& data);
  // Transition properties between the reference state of the guess's file and the current one.
  void CalcTransition(const SCFArgs& args, const SCFGuess& guess, ComputationalData& data);
  // Electrostatic potential of the nuclei and the current electron density at `point` (Bohr),
  // in atomic units.
  double CalcESP(const Vec3D& point, const ComputationalData& data) const;

  // Print switches and counts.
  bool VerbosePrint = false;
  bool ProgressPrint = false;
  int NumElectrons = 0;
  int Spin2p1 = 0;
  int NumAlphaElectrons = 0;
  int NumBetaElectrons = 0;
  int NumBasisFunctions = 0;
  Type SCFType = R;
  double Temperature = 0.0;

  // Convergence settings.
  int MaxIterations = 0;
  double EnergyCov = 0.0;
  double DensityCov = 0.0;
  bool UseDIIS = false;
  double SchwarzTolerance = 0.0;
  bool UseDamping = false;
  double DampingFactor = 0.0;

  // Energy terms and iteration state (Hartree).
  double KineticEnergy = 0.0;
  double ElectronNuclearEnergy = 0.0;
  double PseudoPotentialEnergy = 0.0;
  double CoulombEnergy = 0.0;
  double ExchangeEnergy = 0.0;
  double XCEnergy = 0.0;
  double PCMEnergy = 0.0;
  double NuclearRepulsionEnergy = 0.0;
  double SCFEnergy = 0.0;
  bool Converged = false;
  double DispersionEnergy = 0.0;
  double TwoElectronEnergy = 0.0;
  double CoulombEnergyAlpha = 0.0, CoulombEnergyBeta = 0.0;
  double ExchangeEnergyAlpha = 0.0, ExchangeEnergyBeta = 0.0;
  double FermiLevel = 0.0;
  double OccupationEntropy = 0.0;
  double LastSCFEnergy = 0.0;
  double LastMaxDensity = 0.0;
  double DeltaEnergy = 0.0;
  double DeltaDensity = 0.0;
  // Block-localised SCF: the largest element of the blocks' orbital gradients (the commutators
  // of the projected Fock matrices with the occupied projectors), zero at a stationary point.
  double BlockOrbitalGradient = 0.0;

  // Matrices (n x n) and vectors (n), over the non-orthogonal basis functions.
  Eigen::MatrixXd OverlapMatrix, KineticMatrix, NuclearAttractionMatrix, ECPMatrix, PCMMatrix,
      CoreHamiltonian;
  Eigen::MatrixXd XCMatrixAlpha, XCMatrixBeta;
  Eigen::MatrixXd CoulombMatrixAlpha, CoulombMatrixBeta;
  Eigen::MatrixXd ExchangeMatrixAlpha, ExchangeMatrixBeta;
  Eigen::MatrixXd FockMatrixAlpha, FockMatrixBeta;
  Eigen::MatrixXd MOCoefficientsAlpha, MOCoefficientsBeta;
  Eigen::VectorXd MOEnergiesAlpha, MOEnergiesBeta;
  Eigen::VectorXd OccupanciesAlpha, OccupanciesBeta;
  Eigen::MatrixXd PrevBuildDensityAlpha, PrevBuildDensityBeta;
  Eigen::MatrixXd CoulombSumAlpha, CoulombSumBeta, ExchangeSumAlpha, ExchangeSumBeta;
  Eigen::MatrixXd DeltaDensityAlpha, DeltaDensityBeta;
  Eigen::MatrixXd CoulombIncrementAlpha, CoulombIncrementBeta, ExchangeIncrementAlpha,
      ExchangeIncrementBeta;
  Eigen::MatrixXd XCWorkMatrixAlpha, XCWorkMatrixBeta;
  Eigen::MatrixXd CoulombNewAlpha, CoulombNewBeta, ExchangeNewAlpha, ExchangeNewBeta;
  Eigen::MatrixXd DensityMatrixAlpha, DensityMatrixBeta;
  Eigen::MatrixXd BuildDensityAlpha, BuildDensityBeta;

  // Extrapolators and functional.
  DIIS DIISAlpha, DIISBeta;
  EDIIS EDIISAlpha, EDIISBeta;
  std::string MethodName;
  bool IsKohnSham = false;
  bool UseExactExchange = false;
  bool UseDensityGradients = false;
  bool UseKineticDensity = false;
  double ExxCoeff = 0.0;
  XCFunctional* Functional = nullptr;

  // Set by the atomic-density guess on its nested atom SCFs: orbitals of equal energy share
  // their electrons evenly, so an open shell stays spherically averaged and the atom converges.
  bool AverageDegenerateOccupations = false;
  // Whether this SCF rewrites the job's .mwfn file; off for the SCFs that only serve another
  // one (the per-atom SCFs of the atomic-density guess).
  bool WriteWavefunctionFile = true;

  // The continuum: attraction integrals of the kept block pairs (rows, by pair and element) at
  // every surface point (columns), computed at the first Fock build of the geometry's cavity
  // and reused by the later ones; empty when they would not fit in their memory limit.
  Eigen::MatrixXd PCMPointIntegrals;
  std::vector<Vec3D> PCMIntegralPoints;
  std::vector<int> PCMIntegralPairs;
  double PCMIntegralMemoryLimit = 2.0 * 1024 * 1024 * 1024;  // bytes

  // Boundary atoms treated with projected hybrid orbitals (none in a pure QM model).
  int NumPHOBoundaryAtoms = 0;

  // Projected hybrid orbitals at QM/MM boundaries. The PHO space replaces each boundary
  // carbon's functions in place by its minimal basis, rotated into one active hybrid (towards
  // the QM side) and three auxiliary hybrids (towards the MM neighbours) with fixed
  // occupations; the SCF is variational in the active space, the PHO space without the
  // auxiliary hybrids. PHOTotalTransMatrix C (AO x PHO) = projection P * hybrids H * the
  // orthogonalisation O against the auxiliary hybrids.
  int NumBoundaryAtomFuncs = 0, NumBoundaryMinimalFuncs = 0;
  int NumNonBoundaryFuncs = 0, NumPHOFuncs = 0, NumPHOActiveFuncs = 0;
  int NumPHOAlpha = 0, NumPHOBeta = 0;
  std::vector<int> BoundaryFuncStarts, BoundaryPHOFuncStarts;
  std::vector<double> PHOAuxOccupations;  // three equal entries per boundary atom
  // The active PHO indices ascending, then the auxiliary ones; PHO indices with the four
  // hybrid positions of every boundary atom at -1; the auxiliary indices.
  std::vector<int> PHOActiveFirstOrder, PHONonHybridFuncs, PHOAuxFuncs;
  Eigen::MatrixXd PHOHybridTransMatrix, PHOProjectionTransMatrix, PHOOrthTransMatrix,
      PHOTotalTransMatrix;
  // Per iteration: PHO-space overlap and Fock matrices, active-space orbitals, densities.
  Eigen::MatrixXd PHOOverlap, PHOFockAlpha, PHOFockBeta;
  Eigen::MatrixXd PHOMOCoeffAlpha, PHOMOCoeffBeta;
  Eigen::VectorXd PHOMOEnergyAlpha, PHOMOEnergyBeta, PHOMOOccAlpha, PHOMOOccBeta;
  Eigen::MatrixXd PHOActiveDensityAlpha, PHOActiveDensityBeta, PHODensityAlpha, PHODensityBeta;
  // Gradient: per gradient atom (the QM atoms, then the three MM neighbours of each boundary
  // atom) and component, the derivatives of H (nine per boundary atom, neighbour then
  // component), of S' = (PH)^T S (PH), of O, of C and of the PHO overlap C^T S C.
  std::vector<Eigen::MatrixXd> PHOHybridTransMatrixDerivs, PHOHybridOverlapDerivs,
      PHOOrthTransMatrixDerivs, PHOTotalTransMatrixDerivs, PHOOverlapDerivs;
  Eigen::MatrixXd PHOEnergyWeightedDensity;
  std::vector<Vec3D> PHOModifiedGrad;  // one entry per gradient atom

  void CalcPHOTotalTransMatrix(const ComputationalData& data);
  Eigen::Matrix4d CalcPHOHybridTransMatrix(Vec3D boundary, std::vector<Vec3D> neighbours,
                                           BasisSetData::AngularType type, int k);
  static void CrossProduct(const Vec3D& a, const Vec3D& b, Vec3D& c);
  static Eigen::MatrixXd CalcPHOProjectionTransMatrix(const Eigen::MatrixXd& overlapAA,
                                                      const Eigen::MatrixXd& overlapAB);
  void RemoveBoundariesOverlap(Eigen::MatrixXd& overlap) const;
  // One boundary atom alone: of the n PHO functions (columns of projection * hybrid, over nbf AO
  // functions with the overlap `overlap`), the last num_aux are the auxiliary hybrids and the
  // one before them the active hybrid; out (n x n) orthogonalises each of the first
  // n - num_aux - 1 against the auxiliary hybrids and keeps it normalised.
  static void CalcPHOOrthTransMatrix(const Eigen::MatrixXd& projection,
                                     const Eigen::MatrixXd& hybrid,
                                     const Eigen::MatrixXd& overlap, Eigen::MatrixXd& out, int nbf,
                                     int num_aux, int n);
  // The derivatives of one boundary atom's hybrid matrix with respect to its three neighbours
  // (unit vectors b, distances r, the sign applied to the normal), appended for atom k.
  void CalcPHOHybrdiTransMatrixGrad(const Vec3D b[3], const double r[3], double sign,
                                    BasisSetData::AngularType type, int k);
  void TransFockMatrix();
  void TransOverlapMatrix();
  std::string ExtrapolatePHOFockMatrices();
  void DiagonalizePHOFockMatrices();
  void NormalizePHOMOs();
  void CalcPHODensityMatrices();
  void CalcPHODensityMatrices0K();
  void CalcPHODensityMatricesCore();
  void TransDensitiesMatricesBack();
  void CalcPHOOrthTransMatrixGrad(const ComputationalData& data);
  void CalcPHOTotalTransMatrixGrad(const ComputationalData& data);
  void CalcPHOWmHO();
  void ClacPHOModifiedGrad(const ComputationalData& data);
  // The AO overlap derivatives of the QM atoms with the blocks between two boundary atoms
  // zeroed, as the PHO overlap sees them.
  std::vector<Eigen::MatrixXd> PHOAOOverlapDerivs;

  // Blocks of the fragment guess: one per fragment, its orbitals spanned by the basis functions
  // on its atoms.
  struct BlockFragment {
    std::vector<int> atoms;  // 0-based QM-atom indices
    int spin2p1 = 1;         // signed: negative puts the unpaired electrons in beta
    int charge = 0;
  };
  std::vector<BlockFragment> BlockFragments;
  int NumBlocks = 0;
  std::vector<int> BlockNumElectrons, BlockNumAlphaElectrons, BlockNumBetaElectrons;
  std::vector<int> BlockNumBasisFunctions;
  // Per block, inclusive (first, last) basis-function ranges, one per atom of a fragment in the
  // order of its atom list ((-1, -1) for an atom without functions).
  std::vector<std::vector<std::pair<int, int>>> BlockBasisRanges;
  std::vector<int> BlockOrbitalOffsets;  // first MO column of each block
  int BlockNumAlphaElectronsTotal = 0, BlockNumBetaElectronsTotal = 0;
  // Per block, n x m vectors spanning the block, and the block's MO coefficients over them.
  std::vector<Eigen::MatrixXd> BlockSpaceAlpha, BlockSpaceBeta;
  std::vector<Eigen::MatrixXd> BlockMOCoefficientsAlpha, BlockMOCoefficientsBeta;
  // Per block: overlaps of its expansion vectors (m x m), its share of the AO density (n x n),
  // its occupied projector over its expansion vectors (m x m), and its DIIS histories.
  std::vector<Eigen::MatrixXd> BlockOverlapAlpha, BlockOverlapBeta;
  std::vector<Eigen::MatrixXd> BlockDensityAlpha, BlockDensityBeta;
  std::vector<Eigen::MatrixXd> BlockLocalDensityAlpha, BlockLocalDensityBeta;
  std::vector<DIIS> BlockDIISAlpha, BlockDIISBeta;
  // Per block: the number of iterations in a row whose error grew and restarted the DIIS
  // histories; at its limit the histories are no longer restarted in this SCF.
  std::vector<int> BlockDIISRestartRun;
  // The reference wave function an orbital-reading guess read, kept for the transition
  // properties: the file may be the job's own, which this SCF rewrites.
  Wavefunction TSOReference;
  bool HasTSOReference = false;
  // BLE: per block, the reference occupations over its expansion vectors (fixed at set-up) and
  // the occupied positions of the last density build.
  std::vector<Eigen::VectorXd> BLEReferenceOccAlpha, BLEReferenceOccBeta;
  std::vector<std::vector<int>> BLEOccupiedAlpha, BLEOccupiedBeta;
  BLEEntries BLEEntriesInUse;  // the "ble" entries of the running loop
};

}  // namespace vexalo
