// Initial guesses: core Hamiltonian and superposition of atomic densities.
#include <memory>

#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "job/ComputationalData.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void SelfConsistentField::SetInitialGuess(const SCFArgs& args, const SCFGuess& guess,
                                          ComputationalData& data) {
  timeval start{}, end{};
  RunStatus::GetTime(start);
  const bool p = VerbosePrint;
  if (data.wavefunction.IsSCFResult && NumPHOBoundaryAtoms == 0 && !args.UseTSO && !args.UseBLE) {
    lmprintf(p, "Initial guess: Projected from a previous calculation ...\n");
    RunStatus::ErrorTerminate(
        "The projection of a previous wave function is not available in this version. (in %s at "
        "line %d, %s)",
        VEXALO_WHERE);
  }
  switch (guess.GuessType) {
    case SCFGuess::HCore:
      lmprintf(p, "Initial guess: Diagonalization of the core matrix ...\n");
      GenerateCoreGuess(data);
      break;
    case SCFGuess::AtmDen:
      lmprintf(p, "Initial guess: Superposition of atomic densities ...\n");
      if (data.mol_qm.GetNumAtoms() == 1) {
        lmprintf(p, " This is an atom, so still use diagonalization of the core matrix ...\n");
        GenerateCoreGuess(data);
      } else {
        GenerateSuperpositionOfAtomicDensitiesGuess(data);
      }
      break;
    case SCFGuess::FragDen:
      lmprintf(p, "Initial guess: Superposition of molecular fragments ...\n");
      RunStatus::ErrorTerminate(
          "The fragment-density guess is not available in this version. (in %s at line %d, %s)",
          VEXALO_WHERE);
    case SCFGuess::MWFN:
      lmprintf(p, "Initial guess: Read from %s ...\n", guess.FileName.c_str());
      RunStatus::ErrorTerminate(
          "Reading .mwfn files is not available in this version. (in %s at line %d, %s)",
          VEXALO_WHERE);
    case SCFGuess::InternalData:
      lmprintf(p, "Initial guess: Densities are given by internal data ...\n");
      InternalDataGuess(data);
      break;
    default:
      RunStatus::ErrorTerminate(
          "Initial guess type %d is not available in this version. (in %s at line %d, %s)",
          guess.GuessType, VEXALO_WHERE);
  }
  lmprintf(p, " Guess energy: %.8f Hartree\n", LastSCFEnergy);
  const int n = NumBasisFunctions;
  for (Eigen::MatrixXd* m : {&PrevBuildDensityAlpha, &PrevBuildDensityBeta, &CoulombSumAlpha,
                             &CoulombSumBeta, &ExchangeSumAlpha, &ExchangeSumBeta})
    m->setZero(n, n);
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start, seconds);
  lmprintf(p, " done (%.3f seconds)\n", seconds);
  lmprintf(p, "\n");
}

void SelfConsistentField::GenerateCoreGuess(const ComputationalData&) {
  FockMatrixAlpha = CoreHamiltonian;
  if (SCFType == U) FockMatrixBeta = CoreHamiltonian;
  XCEnergy = 0.0;
  DiagonalizeFockMatrices();
  NormalizeMOs();
  CalcDensityMatrices();
  CalcEnergies();
  LastSCFEnergy = SCFEnergy;
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

void SelfConsistentField::InternalDataGuess(const ComputationalData& data) {
  // The orbitals of the model's last SCF results; the guess energy stays at zero.
  MOCoefficientsAlpha = data.scf_results.mo_coefficients_alpha;
  if (SCFType == U) MOCoefficientsBeta = data.scf_results.mo_coefficients_beta;
  CalcDensityMatrices();
}

void SelfConsistentField::GenerateSuperpositionOfAtomicDensitiesGuess(const ComputationalData& data) {
  LastSCFEnergy = 0.0;
  int offset = 0;
  const auto& symbols = data.mol_qm.GetSymbols();
  const auto& coords = data.mol_qm.GetCRTcoordsAngstrom();
  for (int i = 0; i < data.mol_qm.GetNumAtoms(); ++i) {
    InputFile input = *data.input;
    input.SetOption("mol", {Format("%3s %10.8f %10.8f %10.8f\n", symbols[i].c_str(), coords[i].x,
                                   coords[i].y, coords[i].z)});
    input.SetOption("task", {"energy " + MethodName});
    std::vector<std::string> lines;
    if (input.GetOption("basinfo", lines)) {
      std::vector<std::string> kept;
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
    args.SCFType = 1;
    args.Temperature = 100.0;
    args.MethodName = MethodName;
    SCFGuess guess;
    scf->CalcEnergy(args, guess, *atom);
    SuperposeFragmentDensities(offset, false, args, *atom);
    offset += atom->num_basis;
    if (atom->eri_matrix) atom->eri_matrix->Forget();
  }
  LastMaxDensity = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
}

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
    if (fragment_unrestricted) a = r.density_alpha + r.density_beta;
    else a = r.density_alpha;
  } else if (fragment_unrestricted) {
    a = swap ? r.density_beta : r.density_alpha;
    b = swap ? r.density_alpha : r.density_beta;
  } else {
    a = 0.5 * r.density_alpha;
    b = 0.5 * r.density_alpha;
  }
  DensityMatrixAlpha = BuildDensityAlpha;
  if (SCFType == U) DensityMatrixBeta = BuildDensityBeta;
}

}  // namespace vexalo
