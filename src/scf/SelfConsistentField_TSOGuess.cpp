// The orbital-reading guesses of the block-localised SCFs (TSO and BLE): the orbitals of a
// reference wave function, brought into the current basis, become the expansion vectors of the
// orbital blocks and their starting orbitals.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

// Fills the state that the block SCF loop starts from: the expansion vectors, the full and
// block-local coefficients, and the energy and density of the previous step. GenerateTSOGuess
// first converges a separate SCF and stores its wave function in TSOReference, then hands over to
// a read guess. The read guess takes its orbitals from that member, not from the file, so
// TSOReference must be set before the call. A mismatch of angular type or orbital count ends the
// run, while a different basis only gives a warning.
void SelfConsistentField::GenerateTSOReadGuess(const SCFGuess& guess, const SCFArgs&,
                                               const ComputationalData& data) {
  const Wavefunction& reference = TSOReference;
  auto type_name = [](int t) { return t == 1 ? "spherical" : "Cartesian"; };
  if (reference.AngularType != data.angular_type)
    RunStatus::ErrorTerminate(
        "The angular momentum type is not consistent between the current (%s) and previous (%s) "
        "SCF calculations. (in %s at line %d, %s)",
        type_name(data.angular_type), type_name(reference.AngularType), VEXALO_WHERE);
  const BasisSetData::AngularType type =
      data.angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  const int n = NumBasisFunctions;
  const int b = type == BasisSetData::Spherical ? reference.BasisSet.GetNumContractedSphGTOs()
                                                : reference.BasisSet.GetNumContractedCRTGTOs();
  const Eigen::MatrixXd& alpha = reference.AlphaCoefficients;
  // A restricted reference supplies its alpha orbitals for both spins.
  const Eigen::MatrixXd& beta = reference.IsUnrestricted ? reference.BetaCoefficients : alpha;
  // The orbital lists were checked against the current basis; the reference must hold that many
  // orbitals over its own basis.
  if (alpha.rows() != b || beta.rows() != b || alpha.cols() < n || beta.cols() < n)
    RunStatus::ErrorTerminate(
        "The reference wave function in \"%s\" holds %d orbitals over %d basis functions, but "
        "the orbital blocks need %d. (in %s at line %d, %s)",
        guess.FileName.c_str(), static_cast<int>(std::min(alpha.cols(), beta.cols())), b, n,
        VEXALO_WHERE);

  // Cross overlap of the current (rows) and the reference (columns) basis functions, and the
  // projector onto the current basis, S^-1 S_AB.
  std::vector<GTOPairData> pairs;
  CalcGTOPairDataTwoBasis(data.basis, reference.BasisSet, pairs, type);
  std::vector<Eigen::MatrixXd> cross(1, Eigen::MatrixXd::Zero(n, b));
  CalcOverlapABTwoBasis(data.basis, reference.BasisSet, pairs, type, 0, cross);
  const Eigen::MatrixXd& s = data.overlap_matrix;
  // The size test must come first: the subtraction is defined only when both matrices are n by n.
  // Equal sizes can still warn, for example when the same basis sits at moved atoms.
  if (b != n || (cross[0] - s).cwiseAbs().maxCoeff() > 1e-3)
    RunStatus::Warn(
        "The basis set of the reference wave function differs from the current one; its orbitals "
        "are projected onto the current basis.\n");
  // An n by b matrix that turns a reference column into a current one; for identical bases it is
  // the identity. Projected orbitals are not renormalised here.
  const Eigen::MatrixXd projector = s.partialPivLu().solve(cross[0]);

  const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries =
      guess.OrbitalSpaces;
  MOCoefficientsAlpha = Eigen::MatrixXd::Identity(n, n);
  MOCoefficientsBeta = Eigen::MatrixXd::Identity(n, n);
  for (int k = 0; k < NumBlocks; ++k) {
    // The entries are zero-based reference columns, and their order matters:
    // CalcBlockDensityMatrices occupies the leading columns of a block. With {3, 7, 5} and two
    // alpha electrons, 3 and 7 start occupied and 5 empty.
    const std::vector<int>& la = std::get<2>(entries[k]);
    const std::vector<int>& lb = std::get<3>(entries[k]);
    const int o = BlockOrbitalOffsets[k];
    for (size_t j = 0; j < la.size(); ++j) {
      BlockSpaceAlpha[k].col(j) = projector * alpha.col(la[j]);
      MOCoefficientsAlpha.col(o + j) = BlockSpaceAlpha[k].col(j);
    }
    for (size_t j = 0; j < lb.size(); ++j) {
      BlockSpaceBeta[k].col(j) = projector * beta.col(lb[j]);
      MOCoefficientsBeta.col(o + j) = BlockSpaceBeta[k].col(j);
    }
    // Each starting orbital is itself an expansion vector, so the identity keeps the full
    // coefficients equal to expansion vectors times block coefficients.
    BlockMOCoefficientsAlpha[k].setIdentity();
    BlockMOCoefficientsBeta[k].setIdentity();
  }
  // The first row of the loop reports its energy change against this value.
  LastSCFEnergy = reference.TotalEnergy;
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

void SelfConsistentField::GenerateBLEReadGuess(const SCFGuess& guess, const SCFArgs& args,
                                               const ComputationalData& data) {
  GenerateTSOReadGuess(guess, args, data);
}

void SelfConsistentField::GenerateTSOGuess(const SCFGuess& guess, const SCFArgs& args,
                                           ComputationalData& data) {
  // The same model and input, the fragments of the guess as blocks, TSO on and BLE off.
  ComputationalData::Model model = *data.model;
  model.derivative = 0;
  auto reference = std::make_unique<ComputationalData>(model, *data.input, false);
  // Without this flag an unconverged reference run would stop the program, even where the caller
  // accepts one.
  reference->not_strict = data.not_strict;
  SCFArgs reference_args = args;
  reference_args.UseTSO = true;
  reference_args.UseBLE = false;
  SCFGuess reference_guess = guess;
  // Another guess type also keeps the nested run from entering this method again without end.
  reference_guess.GuessType = SCFGuess::FragDen;
  {
    SelfConsistentField scf;
    scf.WriteWavefunctionFile = false;
    scf.CalcEnergy(reference_args, reference_guess, *reference);
  }
  // One rank writes the file; all ranks continue from the copy in memory.
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(guess.FileName, "TSO reference", reference->wavefunction);
  lmprintf(VerbosePrint, "Write reference wave function to \"%s\".\n", guess.FileName.c_str());
  data.wavefunction = reference->wavefunction;
  TSOReference = reference->wavefunction;
  HasTSOReference = true;
  // The caller's args decide here, since reference_args has BLE switched off.
  if (args.UseBLE)
    GenerateBLEReadGuess(guess, args, data);
  else
    GenerateTSOReadGuess(guess, args, data);
}

}  // namespace vexalo
