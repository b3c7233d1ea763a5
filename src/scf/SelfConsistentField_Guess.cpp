// Initial guesses: core Hamiltonian, superposition of atomic densities, and the projection of
// the wave function a previous SCF on the same model left or a .mwfn file holds.
#include <algorithm>
#include <cmath>
#include <memory>

#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "model/ComputationalData.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

// Gives an SCF its starting point, as densities or as orbitals, with the guess energy kept in
// LastSCFEnergy. SetInitialGuess chooses one route, and a stored SCF result can take precedence
// over the requested type. The atomic route runs a separate SCF for each atom and places the
// densities as diagonal blocks, while the projection route carries occupied orbitals over from
// another basis through the cross overlap. Whichever route ran, the history of the incremental
// Coulomb and exchange build is cleared at the end, so the guess must be complete before the first
// Fock build.
void SelfConsistentField::SetInitialGuess(const SCFArgs& args, const SCFGuess& guess,
                                          ComputationalData& data) {
  timeval start{}, end{};
  RunStatus::GetTime(start);
  const bool p = VerbosePrint;
  if (args.UseTSO && guess.GuessType != SCFGuess::FragDen && guess.GuessType != SCFGuess::Bas &&
      guess.GuessType != SCFGuess::MWFN && guess.GuessType != SCFGuess::TSO)
    RunStatus::ErrorTerminate(
        "TSO calculation must use \"fragden\", \"bas\", \"mwfn\", or \"tso\" as initial guess. (in "
        "%s at line %d, %s)",
        VEXALO_WHERE);
  // A result held in data.wavefunction wins over guess.GuessType, so a later SCF on the same model
  // does not use the requested guess. With PHO boundary atoms, TSO or BLE the switch decides even
  // when such a result exists.
  if (data.wavefunction.IsSCFResult && NumPHOBoundaryAtoms == 0 && !args.UseTSO && !args.UseBLE) {
    lmprintf(p, "Initial guess: Projected from a previous calculation ...\n");
    GenerateProjectionGuess(args, data);
  } else {
    switch (guess.GuessType) {
      case SCFGuess::HCore:
        lmprintf(p, "Initial guess: Diagonalization of the core matrix ...\n");
        GenerateCoreGuess(data);
        break;
      case SCFGuess::AtmDen:
        lmprintf(p, "Initial guess: Superposition of atomic densities ...\n");
        // The SCFs started by the other branch hold a single atom themselves, so this test also
        // ends the recursion should they ask for the same guess.
        if (data.mol_qm.GetNumAtoms() == 1) {
          lmprintf(p, " This is an atom, so still use diagonalization of the core matrix ...\n");
          GenerateCoreGuess(data);
        } else {
          GenerateSuperpositionOfAtomicDensitiesGuess(data);
        }
        break;
      case SCFGuess::FragDen:
        lmprintf(p, "Initial guess: Superposition of molecular fragments ...\n");
        GenerateSuperpositionOfMolecularFragmentsGuess(guess, data);
        break;
      case SCFGuess::MWFN:
        lmprintf(p, "Initial guess: Read from %s ...\n", guess.FileName.c_str());
        if (args.UseTSO || args.UseBLE) {
          // The file goes into TSOReference rather than data.wavefunction, and the break below
          // skips the projection, which reads the latter.
          MWFN::Read(guess.FileName, TSOReference, data.angular_type);
          HasTSOReference = true;
          if (args.UseBLE)
            GenerateBLEReadGuess(guess, args, data);
          else
            GenerateTSOReadGuess(guess, args, data);
          break;
        }
        // A file of s and p shells only does not state its angular type: it is the model's.
        MWFN::Read(guess.FileName, data.wavefunction, data.angular_type);
        GenerateProjectionGuess(args, data);
        break;
      case SCFGuess::Bas:
        // Every block starts from its own functions, in the order listed, with its orbitals
        // over them as identities: the starting orbitals stay inside their blocks, and the
        // first DIIS error measures the first Fock matrix (a zero error would be taken as
        // exact and the extrapolation would keep returning that matrix).
        lmprintf(p, "Initial guess: Decomposition of basis function space ...\n");
        MOCoefficientsAlpha = Eigen::MatrixXd::Identity(NumBasisFunctions, NumBasisFunctions);
        for (int b = 0; b < NumBlocks; ++b) {
          MOCoefficientsAlpha.middleCols(BlockOrbitalOffsets[b], BlockNumBasisFunctions[b]) =
              BlockSpaceAlpha[b];
          // Without arguments setIdentity keeps the present size, so the block matrices must have
          // been sized before this point.
          BlockMOCoefficientsAlpha[b].setIdentity();
          BlockMOCoefficientsBeta[b].setIdentity();
        }
        MOCoefficientsBeta = MOCoefficientsAlpha;
        break;
      case SCFGuess::TSO:
        if (!args.UseTSO && !args.UseBLE)
          RunStatus::ErrorTerminate(
              "TSO guess can only be used for TSO calculations. (in %s at line %d, %s)",
              VEXALO_WHERE);
        lmprintf(p, "Initial guess: Prepare TSO initial guess ...\n");
        GenerateTSOGuess(guess, args, data);
        break;
      case SCFGuess::InternalData:
        lmprintf(p, "Initial guess: Densities are given by internal data ...\n");
        InternalDataGuess(data);
        break;
      default:
        RunStatus::ErrorTerminate(
            "Initial guess type %d is not available in this version. (in %s at line %d, %s)",
            guess.GuessType, VEXALO_WHERE);
    }
  }
  lmprintf(p, " Guess energy: %.8f Hartree\n", LastSCFEnergy);
  const int n = NumBasisFunctions;
  // With zero previous densities, the first CalcJKMatrix sees a change equal to the whole build
  // density and adds it to empty sums. Values kept from an earlier SCF would end up in the new
  // totals.
  for (Eigen::MatrixXd* m : {&PrevBuildDensityAlpha, &PrevBuildDensityBeta, &CoulombSumAlpha,
                             &CoulombSumBeta, &ExchangeSumAlpha, &ExchangeSumBeta})
    m->setZero(n, n);
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start, seconds);
  lmprintf(p, " done (%.3f seconds)\n", seconds);
  lmprintf(p, "\n");
}

// Diagonalises the bare core Hamiltonian in place of a Fock matrix, then follows the usual order:
// orbitals, normalisation, densities, energies. CalcEnergies adds XCEnergy as a stored number and
// nothing here evaluates the functional, so it is set to zero first.
void SelfConsistentField::GenerateCoreGuess(const ComputationalData&) {
  FockMatrixAlpha = CoreHamiltonian;
  if (SCFType == U) FockMatrixBeta = CoreHamiltonian;
  XCEnergy = 0.0;
  DiagonalizeFockMatrices();
  NormalizeMOs();
  CalcDensityMatrices();
  CalcEnergies();
  LastSCFEnergy = SCFEnergy;
  // Eigen's maxCoeff needs at least one element, hence the size test.
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

void SelfConsistentField::InternalDataGuess(const ComputationalData& data) {
  // The orbitals of the model's last SCF results; the guess energy stays at zero.
  const int n = NumBasisFunctions;
  auto fits = [n](const Eigen::MatrixXd& c) { return c.rows() == n && c.cols() == n; };
  // The beta orbitals are checked for an unrestricted run only, since a restricted one takes just
  // the alpha set. Both dimensions must equal n, so results with fewer orbitals than basis
  // functions are refused as well.
  if (!fits(data.scf_results.mo_coefficients_alpha) ||
      (SCFType == U && !fits(data.scf_results.mo_coefficients_beta)))
    RunStatus::ErrorTerminate(
        "The guess from internal data needs MO coefficients over the %d basis functions of the "
        "model, but none of that size are stored. (in %s at line %d, %s)",
        n, VEXALO_WHERE);
  MOCoefficientsAlpha = data.scf_results.mo_coefficients_alpha;
  if (SCFType == U) MOCoefficientsBeta = data.scf_results.mo_coefficients_beta;
  CalcDensityMatrices();
}

// Atom i fills the diagonal block that starts at the summed basis sizes of the atoms before it:
// with 5 and 2 functions, the blocks cover indices 0-4 and 5-6. This relies on the molecule's
// basis functions being ordered atom by atom, in the order of mol_qm. Blocks between atoms are not
// written here.
void SelfConsistentField::GenerateSuperpositionOfAtomicDensitiesGuess(const ComputationalData& data) {
  LastSCFEnergy = 0.0;
  int offset = 0;
  const auto& symbols = data.mol_qm.GetSymbols();
  const auto& coords = data.mol_qm.GetCRTcoordsAngstrom();
  for (int i = 0; i < data.mol_qm.GetNumAtoms(); ++i) {
    // Working on a copy keeps the user's other input blocks, while mol, task and basinfo are
    // replaced for this atom alone.
    InputFile input = *data.input;
    input.SetOption("mol", {Format("%3s %10.8f %10.8f %10.8f\n", symbols[i].c_str(), coords[i].x,
                                   coords[i].y, coords[i].z)});
    input.SetOption("task", {"energy " + MethodName});
    std::vector<std::string> lines;
    if (input.GetOption("basinfo", lines)) {
      std::vector<std::string> kept;
      // The test ignores case, and substr(0, 5) is valid for shorter or empty lines too. Extra
      // functions in an atom's set-up would enlarge num_basis and shift the blocks of the atoms
      // after it.
      for (const std::string& line : lines)
        if (Parser::ToLowerCase(line.substr(0, 5)) != "ghost") kept.push_back(line);
      input.SetOption("basinfo", kept);
    }
    ComputationalData::Model model = *data.model;
    model.kind = 0;
    model.derivative = 0;
    auto atom = std::make_unique<ComputationalData>(model, input, false);
    atom->not_strict = true;
    auto scf = std::make_unique<SelfConsistentField>();
    scf->AverageDegenerateOccupations = true;
    scf->WriteWavefunctionFile = false;
    SCFArgs args;
    args.PrintLevel = 2;
    args.Spin2p1 = SCFArgs::UnsetSpin2p1;
    // A nonzero value makes SuperposeFragmentDensities read both spin densities of the atom: it
    // sums them for a restricted molecule and keeps them apart for an unrestricted one.
    args.SCFType = 1;
    args.Temperature = 100.0;
    args.MethodName = MethodName;
    SCFGuess guess;
    scf->CalcEnergy(args, guess, *atom);
    SuperposeFragmentDensities(offset, false, args, *atom);
    // Advance only after the densities are placed, because the offset must still point at this
    // atom's first function during that call.
    offset += atom->num_basis;
    if (atom->eri_matrix) atom->eri_matrix->Forget();
  }
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

// Overwrites the diagonal block of one fragment and adds its energy to LastSCFEnergy, which the
// caller must have reset. The beta block is formed in a restricted run too, so BuildDensityBeta
// needs its full size there as well.
void SelfConsistentField::SuperposeFragmentDensities(int offset, bool swap,
                                                     const SCFArgs& fragment_args,
                                                     const ComputationalData& fragment) {
  const int m = fragment.num_basis;
  const auto& r = fragment.scf_results;
  const bool fragment_unrestricted = fragment_args.SCFType != 0;
  LastSCFEnergy += r.scf_energy;
  auto a = BuildDensityAlpha.block(offset, offset, m, m);
  auto b = BuildDensityBeta.block(offset, offset, m, m);
  if (SCFType == R) {
    // A restricted SCF keeps the total density in the alpha matrix, so both spins of the fragment
    // are summed into it.
    if (fragment_unrestricted) a = r.density_alpha + r.density_beta;
    else a = r.density_alpha;
  } else if (fragment_unrestricted) {
    // With swap set, the fragment's spins trade places: one with 2 alpha and 0 beta electrons then
    // contributes 0 alpha and 2 beta.
    a = swap ? r.density_beta : r.density_alpha;
    b = swap ? r.density_alpha : r.density_beta;
  } else {
    // The fragment's alpha matrix holds its total density, so each spin gets half: a doubly
    // occupied orbital gives one electron to either side.
    a = 0.5 * r.density_alpha;
    b = 0.5 * r.density_alpha;
  }
  DensityMatrixAlpha = BuildDensityAlpha;
  if (SCFType == U) DensityMatrixBeta = BuildDensityBeta;
}

// Expresses the previous occupied orbitals in the current basis, normalises them and fills them
// with the current electron numbers. The projected orbitals are local; what remains for the SCF is
// the densities, the energy and LastMaxDensity.
void SelfConsistentField::GenerateProjectionGuess(const SCFArgs&, const ComputationalData& data) {
  const Wavefunction& previous = data.wavefunction;
  auto type_name = [](int t) { return t == 1 ? "spherical" : "Cartesian"; };
  if (previous.AngularType != data.angular_type)
    RunStatus::ErrorTerminate(
        "The angular momentum type is not consistent between the current (%s) and previous (%s) "
        "SCF calculations. (in %s at line %d, %s)",
        type_name(data.angular_type), type_name(previous.AngularType), VEXALO_WHERE);
  const BasisSetData::AngularType type =
      data.angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  const int n = NumBasisFunctions;
  const int b = type == BasisSetData::Spherical ? previous.BasisSet.GetNumContractedSphGTOs()
                                                : previous.BasisSet.GetNumContractedCRTGTOs();
  // Cross overlap of the current (rows) and the previous (columns) basis functions.
  std::vector<GTOPairData> pairs;
  CalcGTOPairDataTwoBasis(data.basis, previous.BasisSet, pairs, type);
  std::vector<Eigen::MatrixXd> cross(1, Eigen::MatrixXd::Zero(n, b));
  CalcOverlapABTwoBasis(data.basis, previous.BasisSet, pairs, type, 0, cross);
  // Projector onto the current basis: S^-1 S_AB.
  const Eigen::MatrixXd& s = data.overlap_matrix;
  // Solving S X = S_AB avoids forming the inverse. If both bases are identical, S_AB equals S and
  // X is the identity, so the orbitals pass through unchanged.
  const Eigen::MatrixXd projector = s.partialPivLu().solve(cross[0]);

  auto project = [&](const Eigen::MatrixXd& previous_mo, int occupied, Eigen::MatrixXd& c) {
    // Columns that receive no projected orbital stay unit vectors. If the previous run had 5 alpha
    // electrons and this one has 6, the sixth occupied column is the plain basis function with
    // index 5.
    c = Eigen::MatrixXd::Identity(n, n);
    // Coefficients that do not match the previous basis size, such as an absent beta set, leave
    // the identity in place.
    if (previous_mo.rows() != b) return;
    const int m = std::min({occupied, static_cast<int>(previous_mo.cols()), n});
    if (m <= 0) return;
    c.leftCols(m) = projector * previous_mo.leftCols(m);
  };
  Eigen::MatrixXd ca, cb;
  project(previous.AlphaCoefficients, previous.NumAlphaElectrons, ca);
  project(previous.BetaCoefficients, previous.NumBetaElectrons, cb);
  // A restricted previous result has one set of orbitals, so both spins start from it.
  if (SCFType == U && !previous.IsUnrestricted) cb = ca;

  Eigen::VectorXd occ_alpha = Eigen::VectorXd::Zero(n), occ_beta = Eigen::VectorXd::Zero(n);
  if (SCFType == R) {
    // Two electrons per orbital put the total density into the alpha matrix. The min keeps head()
    // within the vector if there are more electrons than functions.
    occ_alpha.head(std::min(NumAlphaElectrons, n)).setConstant(2.0);
  } else {
    occ_alpha.head(std::min(NumAlphaElectrons, n)).setConstant(1.0);
    occ_beta.head(std::min(NumBetaElectrons, n)).setConstant(1.0);
  }
  // Each orbital normalised in the current metric; no further orthogonalisation.
  auto normalize = [&](Eigen::MatrixXd& c) {
    const Eigen::MatrixXd sc = s * c;
    for (int j = 0; j < n; ++j) c.col(j) /= std::sqrt(c.col(j).dot(sc.col(j)));
  };
  normalize(ca);
  if (SCFType == U) normalize(cb);
  // Although the orbitals may overlap, each has unit norm, so the trace of P S still equals the
  // sum of the occupations: 5 orbitals at 2.0 give 10 electrons.
  DensityMatrixAlpha = ca * occ_alpha.asDiagonal() * ca.transpose();
  BuildDensityAlpha = DensityMatrixAlpha;
  if (SCFType == U) {
    DensityMatrixBeta = cb * occ_beta.asDiagonal() * cb.transpose();
    BuildDensityBeta = DensityMatrixBeta;
  }
  // This is the energy stored with the previous wave function, not one evaluated for the projected
  // density.
  LastSCFEnergy = previous.TotalEnergy;
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

}  // namespace vexalo
