// Print switches, electron counts, spin treatment, method and convergence settings of one SCF,
// and the sizing of every matrix of the engine.
#include <cstdlib>

#include "dft/XCFunctional.h"
#include "scf/SelfConsistentField.h"
#include "model/ComputationalData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Turns the parsed options and the molecule into the state of one SCF: print switches, electron
// counts, spin treatment, functional, thresholds and block localization, followed by zeroed
// matrices. SetArguments checks the input as it goes and ends the run on a combination it cannot
// treat. It has to run before AllocateSpaces, which takes its dimension from NumBasisFunctions.
// The engine owns Functional through a raw pointer, released here and before each replacement.
SelfConsistentField::~SelfConsistentField() { delete Functional; }

// Level 0 prints everything, 1 only progress and 2 nothing; another value leaves both switches as
// they were.
void SelfConsistentField::SetPrintLevel(const SCFArgs& args) {
  switch (args.PrintLevel) {
    case 0: VerbosePrint = true; ProgressPrint = true; break;
    case 1: VerbosePrint = false; ProgressPrint = true; break;
    case 2: VerbosePrint = false; ProgressPrint = false; break;
    default: break;
  }
}

void SelfConsistentField::SetArguments(const SCFArgs& args, const SCFGuess& guess,
                                       const ComputationalData& data) {
  // Needed only for the error text; the count that is used comes from NumSCFElectrons.
  const int neutral = data.mol_qm.GetNumElectrons();
  NumPHOBoundaryAtoms = static_cast<int>(data.pho_atoms.size());
  // Electron counts in 64 bits first: any int charge and multiplicity can be checked without
  // overflow.
  const long long electrons = data.NumSCFElectrons(args.Charge);
  if (electrons < 0)
    RunStatus::ErrorTerminate(
        "The charge (%d) exceeds the number of electrons of the neutral molecule (%d). (in %s at "
        "line %d, %s)",
        args.Charge, neutral, VEXALO_WHERE);
  // More electrons than the alpha and beta orbitals can hold: refused as below, before the
  // count is narrowed to int.
  if (electrons > 2LL * data.num_basis)
    RunStatus::ErrorTerminate(
        "The number of basis functions (%d) is too small to describe the molecule. (in %s at line "
        "%d, %s)",
        data.num_basis, VEXALO_WHERE);
  NumElectrons = static_cast<int>(electrons);
  // A first, wide range test that also keeps extreme negative values away from std::abs below. For
  // 10 electrons it admits -21 to 21; the tighter limit follows from the beta count.
  if (args.Spin2p1 < -2 * NumElectrons - 1 || args.Spin2p1 > 2 * NumElectrons + 1)
    RunStatus::ErrorTerminate("The spin multiplicity (%d) is too large. (in %s at line %d, %s)",
                              args.Spin2p1, VEXALO_WHERE);

  Temperature = args.Temperature;
  Spin2p1 = std::abs(args.Spin2p1);
  SCFType = args.SCFType == 1 ? U : R;
  // Without a given multiplicity the lowest one that fits is taken: 1 for 10 electrons, 2 for 9.
  if (args.Spin2p1 == SCFArgs::UnsetSpin2p1) Spin2p1 = (NumElectrons % 2) + 1;
  // Type 2 leaves the choice to the multiplicity, so this must follow the line that settles
  // Spin2p1. Singlets become restricted, all others unrestricted.
  if (args.SCFType == 2) SCFType = Spin2p1 == 1 ? R : U;
  // The electron count and 2S+1 must differ in parity: 10 electrons can form a singlet or triplet
  // but not a doublet.
  if (NumElectrons % 2 == Spin2p1 % 2)
    RunStatus::ErrorTerminate(
        "The number of electrons (%d) cannot lead to the given spin multiplicity (%d). (in %s at "
        "line %d, %s)",
        NumElectrons, Spin2p1, VEXALO_WHERE);
  if (Spin2p1 > 1 && SCFType == R)
    RunStatus::ErrorTerminate(
        "Cannot perform a restricted SCF calculation for the given spin multiplicity (%d). (in %s "
        "at line %d, %s)",
        Spin2p1, VEXALO_WHERE);
  // Spin2p1 - 1 is the excess of alpha electrons, so 9 electrons with multiplicity 2 give (9 + 2 -
  // 1) / 2 = 5 alpha and 4 beta. The parity test above makes the division exact.
  NumAlphaElectrons = (NumElectrons + Spin2p1 - 1) / 2;
  NumBetaElectrons = NumElectrons - NumAlphaElectrons;
  NumBasisFunctions = data.num_basis;
  // Catches multiplicities that passed the wide test: 10 electrons with 13 would need 11 alpha and
  // -1 beta electrons.
  if (NumBetaElectrons < 0)
    RunStatus::ErrorTerminate("The spin multiplicity (%d) is too large. (in %s at line %d, %s)",
                              Spin2p1, VEXALO_WHERE);
  // Alpha is the larger count at this point, so testing it alone covers both spins.
  if (NumAlphaElectrons > NumBasisFunctions)
    RunStatus::ErrorTerminate(
        "The number of basis functions (%d) is too small to describe the molecule. (in %s at line "
        "%d, %s)",
        NumBasisFunctions, VEXALO_WHERE);
  // A negative multiplicity asks for the excess in beta: -2 with 9 electrons ends as 4 alpha and 5
  // beta. The swap comes last because the checks above assume alpha is not the smaller count.
  if (args.Spin2p1 < 0) std::swap(NumAlphaElectrons, NumBetaElectrons);

  MethodName = args.MethodName;
  // Only the exact text "hf" selects Hartree-Fock; any other name is passed to XCFunctional.
  if (MethodName == "hf") {
    IsKohnSham = false;
    UseExactExchange = true;
    UseDensityGradients = false;
    UseKineticDensity = false;
    ExxCoeff = 1.0;
    lmprintf(VerbosePrint, "A Hartree-Fock SCF calculation is required.\n");
  } else {
    // Releases the functional of an earlier call, so the engine can be set up again with another
    // method.
    delete Functional;
    // The functional is created for one spin treatment, so SCFType has to be final before this
    // line.
    Functional = new XCFunctional(MethodName, SCFType == R ? XCFunctional::Unpolarized
                                                           : XCFunctional::Polarized);
    IsKohnSham = true;
    UseExactExchange = Functional->NeedHartreeExchange();
    ExxCoeff = Functional->GetExxCoeff();
    UseDensityGradients = Functional->NeedDensityGradients();
    UseKineticDensity = Functional->NeedKineticsDensity();
    lmprintf(VerbosePrint, "A Kohn-Sham SCF calculation is required.\n");
    lmprintf(VerbosePrint, " Exchange-correlation functional: %s\n",
             Parser::ToUpperCase(MethodName).c_str());
    // UseExactExchange decides the word "hybrid", which the LDA line does not print.
    const char* hybrid = UseExactExchange ? "hybrid " : "";
    if (!UseDensityGradients)
      lmprintf(VerbosePrint, "  which is a local density approximation (LDA) functional.\n");
    else if (UseKineticDensity)
      lmprintf(VerbosePrint,
               "  which is a %smeta-generalized gradient approximation (meta-GGA) functional.\n",
               hybrid);
    else
      lmprintf(VerbosePrint, "  which is a %sgeneralized gradient approximation (GGA) functional.\n",
               hybrid);
    lmprintf(VerbosePrint, " Exact Hartree exchange coefficient: %.8f\n", ExxCoeff);
    lmprintf(VerbosePrint, " References:\n");
    const std::vector<std::string>& refs = Functional->GetReferences();
    for (size_t i = 0; i < refs.size(); ++i)
      lmprintf(VerbosePrint, "  [%d] %s\n", static_cast<int>(i + 1), refs[i].c_str());
  }
  if (NumPHOBoundaryAtoms > 0)
    lmprintf(VerbosePrint,
             "Projected hybrid orbital (PHO) is turned on to tread QM/MM boundary covalent bonds.\n");

  lmprintf(VerbosePrint, "\n");
  lmprintf(VerbosePrint, "SCF Structure:\n");
  lmprintf(VerbosePrint, " # of electrons:       %d\n", NumElectrons);
  lmprintf(VerbosePrint, " # of alpha electrons: %d\n", NumAlphaElectrons);
  lmprintf(VerbosePrint, " # of beta electrons:  %d\n", NumBetaElectrons);
  lmprintf(VerbosePrint, " 2S+1:                 %d\n", args.Spin2p1);
  lmprintf(VerbosePrint, " Spin alignment:       %s\n", SCFType == R ? "Restricted" : "Unrestricted");
  lmprintf(VerbosePrint, " Temperature:          %.8f Kelvin\n", Temperature);
  lmprintf(VerbosePrint, " # of basis functions: %d\n", NumBasisFunctions);
  lmprintf(VerbosePrint, "\n");

  MaxIterations = args.MaxIterations;
  EnergyCov = args.EnergyCov;
  DensityCov = args.DensityCov;
  UseDIIS = args.UseDIIS;
  SchwarzTolerance = args.SchwarzTolerance;
  UseDamping = args.UseDamping;
  DampingFactor = args.DampingFactor;
  lmprintf(VerbosePrint, "SCF convergence conditions:\n");
  lmprintf(VerbosePrint, " Max # of iterations:           %d\n", MaxIterations);
  lmprintf(VerbosePrint, " Energy convergence threshold:  %.1E\n", EnergyCov);
  lmprintf(VerbosePrint, " Density convergence threshold: %.1E\n", DensityCov);
  lmprintf(VerbosePrint, " DIIS convergence acceleration: %s\n", UseDIIS ? "Yes" : "No");
  lmprintf(VerbosePrint, " Density damping:               %s\n", UseDamping ? "Yes" : "No");
  lmprintf(VerbosePrint, " Damping factor:                %.3E\n", DampingFactor);
  lmprintf(VerbosePrint, " Schwarz tolerance:             %.3E\n", SchwarzTolerance);
  if (SchwarzTolerance < 0)
    lmprintf(VerbosePrint, " A negative Schwarz tolerance means no screening will be used.\n");

  // The constrained variants (TSO, BLE) and the fragment and basis guesses set up their blocks
  // here. BLE needs the orbital blocks of a reference: with any other guess it would run
  // without blocks, on an empty occupied space.
  if (args.UseBLE && guess.GuessType != SCFGuess::MWFN && guess.GuessType != SCFGuess::TSO)
    RunStatus::ErrorTerminate(
        "BLE calculation must use \"mwfn\" or \"tso\" as initial guess. (in %s at line %d, %s)",
        VEXALO_WHERE);
  // BLE builds its blocks here, apart from the chain on the guess type below. The TSO branch of
  // that chain excludes BLE, so the same orbital spaces are not set up a second time as a plain
  // TSO run.
  if (args.UseBLE) {
    if (SCFType == R)
      RunStatus::ErrorTerminate(guess.GuessType == SCFGuess::MWFN
                                    ? "BLE calculations with MWFN guess must use unrestricted SCF "
                                      "type. (in %s at line %d, %s)"
                                    : "TSO calculations with TSO guess must use unrestricted SCF "
                                      "type. (in %s at line %d, %s)",
                                VEXALO_WHERE);
    lmprintf(VerbosePrint, "BLE-SCF configuration:\n");
    lmprintf(VerbosePrint, " Subspace partition is based on orbital decomposition from file: %s\n",
             guess.FileName.c_str());
    SetBlockLocalizationExcitationFromOrbitals(guess.OrbitalSpaces, guess.BLEBlocks, data);
    PrintExcitationConfiguration(guess.OrbitalSpaces, guess.BLEBlocks);
  }
  const bool tso = args.UseTSO;
  if (tso && NumPHOBoundaryAtoms > 0)
    RunStatus::ErrorTerminate(
        "Currently, TSO cannot work together with PHO. (in %s at line %d, %s)", VEXALO_WHERE);
  if (tso && !data.ghost_atoms.empty())
    RunStatus::ErrorTerminate("Currently, TSO cannot work with ghost atoms. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  // Has an effect only when TSO is requested, so a fragment guess without the constraint may stay
  // restricted. The message must hold the three format fields that VEXALO_WHERE fills.
  auto require_unrestricted = [&](const char* message) {
    if (tso && SCFType == R) RunStatus::ErrorTerminate(message, VEXALO_WHERE);
  };
  if (guess.GuessType == SCFGuess::FragDen) {
    require_unrestricted(
        "TSO calculations with FragDen guess must use unrestricted SCF type. (in %s at line %d, "
        "%s)");
    // The fragment guess needs the fragment blocks, with or without the constraint.
    BlockFragments.clear();
    // Copies each parsed tuple into a named record. The spin keeps its sign, unlike Spin2p1 of the
    // whole molecule, and the list must be complete before the localization is set from it.
    for (const auto& entry : guess.Fragments) {
      BlockFragment f;
      f.charge = std::get<0>(entry);
      f.spin2p1 = std::get<1>(entry);
      f.atoms = std::get<2>(entry);
      BlockFragments.push_back(f);
    }
    SetBlockLocalizationFromFragments(data);
    PrintFragmentConfiguration();
  } else if (guess.GuessType == SCFGuess::Bas) {
    // Basis spaces only make sense as a constraint, so this guess without TSO ends the run.
    if (!tso)
      RunStatus::ErrorTerminate(
          "\"Bas\" option can only be used for TSO calculations. (in %s at line %d, %s)",
          VEXALO_WHERE);
    lmprintf(VerbosePrint, "SCF block-localization configuration:\n");
    lmprintf(VerbosePrint, " Block localization is based on basis function decomposition:\n");
    SetBlockLocalizationFromBasisDecomposition(guess.BasisSpaces, data);
    PrintBasisConfiguration(guess.BasisSpaces);
  } else if (guess.GuessType == SCFGuess::MWFN && tso) {
    require_unrestricted(
        "TSO calculations with MWFN guess must use unrestricted SCF type. (in %s at line %d, %s)");
    lmprintf(VerbosePrint, "TSO-SCF configuration:\n");
    lmprintf(VerbosePrint, " Subspace partition is based on orbital decomposition from file: %s\n",
             guess.FileName.c_str());
    // Reached only with TSO on. An MWFN guess without it matches no branch of this chain and needs
    // no blocks.
    SetBlockLocalizationFromOrbitals(guess.OrbitalSpaces, data);
    PrintOrbitalConfiguration(guess.OrbitalSpaces);
  } else if (guess.GuessType == SCFGuess::TSO && !args.UseBLE) {
    if (!tso)
      RunStatus::ErrorTerminate(
          "TSO guess can only be used for TSO calculations. (in %s at line %d, %s)", VEXALO_WHERE);
    require_unrestricted(
        "TSO calculations with TSO guess must use unrestricted SCF type. (in %s at line %d, %s)");
    lmprintf(VerbosePrint, "TSO-SCF configuration:\n");
    lmprintf(VerbosePrint,
             " Subspace partition is based on orbital decomposition from preset "
             "block-localization configuration.\n");
    // Uses the same routine as the MWFN case; the two differ in where the reference orbitals come
    // from, not in how the spaces are defined.
    SetBlockLocalizationFromOrbitals(guess.OrbitalSpaces, data);
    PrintOrbitalConfiguration(guess.OrbitalSpaces);
  }

  NuclearRepulsionEnergy = data.nuclear_repulsion_energy;
  DispersionEnergy = data.dispersion_energy;
  // Both energies restart at zero, so no value of an earlier run enters the first energy
  // comparison.
  LastSCFEnergy = 0.0;
  SCFEnergy = 0.0;
}

// Gives every matrix in the list its n by n size and clears old contents, whatever size it had
// before. Beta matrices are sized in restricted runs too. Each matrix takes 8 n^2 bytes, about 8
// MB for 1000 basis functions. The PHO matrices are not in the list and get their sizes where they
// are computed.
void SelfConsistentField::AllocateSpaces(ComputationalData&) {
  const int n = NumBasisFunctions;
  for (Eigen::MatrixXd* m :
       {&OverlapMatrix, &KineticMatrix, &NuclearAttractionMatrix, &ECPMatrix, &PCMMatrix,
        &CoreHamiltonian, &XCMatrixAlpha, &XCMatrixBeta, &CoulombMatrixAlpha, &CoulombMatrixBeta,
        &ExchangeMatrixAlpha, &ExchangeMatrixBeta, &FockMatrixAlpha, &FockMatrixBeta,
        &MOCoefficientsAlpha, &MOCoefficientsBeta, &PrevBuildDensityAlpha, &PrevBuildDensityBeta,
        &CoulombSumAlpha, &CoulombSumBeta, &ExchangeSumAlpha, &ExchangeSumBeta, &DeltaDensityAlpha,
        &DeltaDensityBeta, &CoulombIncrementAlpha, &CoulombIncrementBeta, &ExchangeIncrementAlpha,
        &ExchangeIncrementBeta, &XCWorkMatrixAlpha, &XCWorkMatrixBeta, &CoulombNewAlpha,
        &CoulombNewBeta, &ExchangeNewAlpha, &ExchangeNewBeta, &DensityMatrixAlpha,
        &DensityMatrixBeta, &BuildDensityAlpha, &BuildDensityBeta})
    m->setZero(n, n);
  // Orbital energies and occupations have one entry per basis function, matching the columns of
  // the coefficient matrices.
  for (Eigen::VectorXd* v : {&MOEnergiesAlpha, &MOEnergiesBeta, &OccupanciesAlpha, &OccupanciesBeta})
    v->setZero(n);
}

}  // namespace vexalo
