// The SCF driver: construction, one complete energy, and the standard iteration loop.
#include "scf/SelfConsistentField.h"

#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFLoopSummary.h"
#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Runs one SCF energy from set-up to properties and holds the standard iteration loop. Settings,
// matrices, the one-electron part and the starting guess must be in place before an iteration
// scheme starts, since the first Fock build needs densities. The loop then alternates Fock build,
// energy, extrapolation, diagonalisation and new densities, passing state through members rather
// than return values. Entropy, printed tables, results and properties follow from the state the
// loop leaves behind.
void SelfConsistentField::CalcEnergy(const SCFArgs& args, const SCFGuess& guess,
                                     ComputationalData& data) {
  SetPrintLevel(args);
  lmprintf(VerbosePrint, " ---- Self Consistent Field Energy Begun -----------------\n");
  lmprintf(VerbosePrint, " =========================================================\n");
  lmprintf(VerbosePrint, "\n");
  SetArguments(args, guess, data);
  AllocateSpaces(data);
  TransformOneElectronMatrixToKSpace(data);
  SetInitialGuess(args, guess, data);
  // UseTSO takes precedence when both switches are set.
  if (args.UseTSO) DoTSOSCFIterations(args, data);
  else if (args.UseBLE) DoBLESCFIterations(args, guess, data);
  else DoStandardSCFIterations(args, data);
  CalcOccupationEntropy();
  PrintEnergies();
  PrintMOOccupanciesEnergies();
  if (VerbosePrint && args.PrintMO) PrintMOCoefficients();
  AssignResults(data);
  CalcSpin(args, data);
  CalcMullikenPopulations(args, data);
  CalcElectricMultipoleMoments(args, data);
  // A reference already held in memory lets the transition go ahead even when the guess file is
  // the job's own.
  if ((args.UseTSO && guess.GuessType != SCFGuess::FragDen) || args.UseBLE) {
    // The job's own wave-function file holds the current state, rewritten every iteration: as
    // the reference it would give a transition of the state to itself.
    if (!HasTSOReference && guess.FileName == RunStatus::GetJobName() + ".mwfn")
      RunStatus::Warn(
          "The reference wave function file \"%s\" is the wave-function file of this job, which "
          "holds the current state; the transition properties are not calculated.\n",
          guess.FileName.c_str());
    else
      CalcTransition(args, guess, data);
  }
  lmprintf(VerbosePrint, " ---- Self Consistent Field Energy Done ------------------\n");
  lmprintf(VerbosePrint, "\n");
}

void SelfConsistentField::DoStandardSCFIterations(const SCFArgs&, const ComputationalData& data) {
  Converged = false;
  std::string label = "guess";
  const std::string dashes(93, '-');
  if (ProgressPrint) {
    mprintf("%s\n", dashes.c_str());
    mprintf("%5s %20s %20s %11s %11s %7s %12s\n", "#it", "SCF energy", "2e energy", "|deltaE|",
            "|deltaP|", "Orbital", "Time/second");
    mprintf("%s\n", dashes.c_str());
  }
  const bool pho = NumPHOBoundaryAtoms > 0;
  // Built once, before the loop; the passes below reuse it.
  if (pho) CalcPHOTotalTransMatrix(data);
  timeval loop_start{}, row_start{}, now{};
  RunStatus::GetTime(loop_start);
  RunStatus::GetTime(row_start);
  int iterations = 0;
  for (int k = 1; k <= MaxIterations; ++k) {
    iterations = k;
    CalcFockMatrix(data);
    CalcEnergies();
    // maxCoeff needs a non-empty matrix, hence the size test. DeltaDensity is the change of this
    // one largest alpha magnitude between passes, not the largest elementwise change: 1.20 then
    // 1.25 gives 0.05.
    double m = BuildDensityAlpha.size() ? BuildDensityAlpha.cwiseAbs().maxCoeff() : 0.0;
    DeltaEnergy = std::fabs(SCFEnergy - LastSCFEnergy);
    DeltaDensity = std::fabs(m - LastMaxDensity);
    LastSCFEnergy = SCFEnergy;
    LastMaxDensity = m;
    RunStatus::GetTime(now);
    double row_seconds = 0.0;
    RunStatus::GetDuration(now, row_start, row_seconds);
    if (ProgressPrint)
      mprintf("%5d %20.8f %20.8f %11.3E %11.3E %7s %12.3f\n", k, SCFEnergy, TwoElectronEnergy,
              DeltaEnergy, DeltaDensity, label.c_str(), row_seconds);
    // Restarted after the row is printed, so a row's time covers the previous pass's
    // diagonalisation plus its own Fock build.
    RunStatus::GetTime(row_start);
    if (pho) {
      // The orbitals vary in the PHO active space; the auxiliary hybrids keep their electrons.
      TransFockMatrix();
      TransOverlapMatrix();
      label = ExtrapolatePHOFockMatrices();
      DiagonalizePHOFockMatrices();
      NormalizePHOMOs();
      CalcPHODensityMatrices();
      TransDensitiesMatricesBack();
    } else {
      // The label is printed by the next pass, beside the energy of the densities this step leads
      // to; row 1 therefore shows "guess".
      label = ExtrapolateFockMatrices();
      DiagonalizeFockMatrices();
      NormalizeMOs();
      CalcDensityMatrices();
    }
    ExportWavefunction(data);
    // Both tests are strict and must hold together: with limits of 1e-6, changes of 4e-7 and 3e-6
    // keep iterating. The densities are already one step newer than the energy tested.
    if (EnergyCov > DeltaEnergy && DensityCov > DeltaDensity) {
      Converged = true;
      if (pho) {
        // Canonical orbitals of the full AO Fock matrix for the output, with the PHO density
        // kept.
        CalcFockMatrix(data);
        // Brings the energy up to the latest densities, so it can differ slightly from the last
        // table row.
        CalcEnergies();
        DiagonalizeFockMatrices();
        NormalizeMOs();
        CalcPHODensityMatrices();
        TransDensitiesMatricesBack();
      }
      break;
    }
  }
  RunStatus::GetTime(now);
  double total = 0.0;
  RunStatus::GetDuration(now, loop_start, total);
  if (ProgressPrint)
    PrintSCFLoopSummary(dashes, Converged,
                        Converged ? iterations : (MaxIterations < 1 ? 0 : MaxIterations), total,
                        data.eri_matrix);
  // With not_strict the run carries on and CalcEnergy processes the unconverged state.
  if (!Converged && !data.not_strict)
    RunStatus::ErrorTerminate(kSCFNotConvergedMessage, VEXALO_WHERE);
}

}  // namespace vexalo
