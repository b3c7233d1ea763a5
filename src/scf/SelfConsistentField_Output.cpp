// The energy and orbital tables, the MO coefficient listing, and the hand-over of the results
// to the model and to the job's .mwfn file.
#include <cmath>
#include <string>

#include "scf/SelfConsistentField.h"
#include "system/CodeInfo.h"
#include "model/ComputationalData.h"
#include "system/ComputationalResource.h"
#include "system/Constants.h"
#include "system/Format.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

// V/T of the SCF's state. A state built for no electrons (a charge that removes them all, or
// orbital blocks of a block-localised run that hold none) has no kinetic energy and so no such
// ratio: the step stops instead of reporting and storing a ratio that is not a number. An
// energy that is itself not finite is left to the step's own check of the energy.
double VirialQuotient(const SelfConsistentField& scf) {
  // SCFEnergy is T + V, so dividing by T and subtracting 1 leaves V/T, where V is whatever the
  // energy holds beyond the kinetic part. With E = -75.0 and T = 75.0 the quotient is -1 - 1 = -2.
  const double q = scf.SCFEnergy / scf.KineticEnergy - 1.0;
  // A block-localised run counts its electrons in the block totals, so those decide whether the
  // state is empty whenever NumBlocks is above zero.
  const int electrons = scf.NumBlocks > 0 ? scf.BlockNumAlphaElectronsTotal + scf.BlockNumBetaElectronsTotal
                                          : scf.NumAlphaElectrons + scf.NumBetaElectrons;
  // A zero kinetic energy gives an infinity, or NaN when the energy is zero too. Only the
  // combination with a finite energy and no electrons stops the run; a state that has electrons
  // gets its non-finite quotient returned, so callers must be ready for one.
  if (!std::isfinite(q) && std::isfinite(scf.SCFEnergy) && electrons == 0)
    RunStatus::ErrorTerminate(
        "The virial quotient V/T is not a finite number: the kinetic energy is %.8f Hartree, so the "
        "wave function holds no electrons. (in %s at line %d, %s)",
        scf.KineticEnergy, VEXALO_WHERE);
  return q;
}

}  // namespace

void SelfConsistentField::PrintEnergies() const {
  const bool p = ProgressPrint;
  lmprintf(p, "SCF Energies\n");
  lmprintf(p, "============\n");
  lmprintf(p, "Kinetic energy:                     %20.8f Hartree\n", KineticEnergy);
  lmprintf(p, "Electron-nuclear attraction energy: %20.8f Hartree\n", ElectronNuclearEnergy);
  lmprintf(p, "Pseudopotential energy:             %20.8f Hartree\n", PseudoPotentialEnergy);
  lmprintf(p, "Exchange-correlation energy:        %20.8f Hartree\n", XCEnergy);
  lmprintf(p, "Electron Coulomb energy:            %20.8f Hartree\n", CoulombEnergy);
  lmprintf(p, "Electron exchange energy:           %20.8f Hartree\n", ExchangeEnergy);
  lmprintf(p, "Nuclear repulsion energy:           %20.8f Hartree\n", NuclearRepulsionEnergy);
  lmprintf(p, "PCM solvation energy:               %20.8f Hartree\n", PCMEnergy);
  lmprintf(p, "Grimme dispersion energy:           %20.8f Hartree\n", DispersionEnergy);
  lmprintf(p, "----------------------------------------------------------------\n");
  lmprintf(p, "SCF energy (E):                     %20.8f Hartree\n", SCFEnergy);
  // The quotient is printed with its own sign, near -2 for a typical molecule, whereas the wave
  // function records store its negative.
  lmprintf(p, "Virial quotien (V/T):               %20.8f\n", VirialQuotient(*this));
  lmprintf(p, "\n");
}

// Reads NumBasisFunctions entries from the occupancy and energy vectors of each spin it prints, so
// those must be filled to that length beforehand.
void SelfConsistentField::PrintMOOccupanciesEnergies() const {
  const bool p = ProgressPrint;
  const int n = NumBasisFunctions;
  // The gap needs an empty orbital above the electrons; when every orbital of the spin is
  // occupied the line is left out.
  auto gap = [&](const char* label, const Eigen::VectorXd& e, int count) {
    // Orbitals count from 0 in the vector and from 1 in the label. With count = 5 and n = 7 the
    // gap is e(5) - e(4), printed as 5-6. A count of 0 would read e(-1) and a count of n would
    // read past the end. The result is a true gap only if the occupied orbitals come first in the
    // vector.
    if (count > 0 && count < n)
      lmprintf(p, label, count, count + 1, (e(count) - e(count - 1)) * Constants::HartreeToeV);
  };
  lmprintf(p, "Molecular Orbitals\n");
  lmprintf(p, "==================\n");
  lmprintf(p, "k = Gamma\n");
  // Any type other than R gets the two-spin table, while PrintMOCoefficients lists a beta set for
  // U alone.
  if (SCFType == R) {
    gap("HOMO-LUMO (%d-%d) gap: %.3f eV\n", MOEnergiesAlpha, NumAlphaElectrons);
    lmprintf(p, "%5s %13s %20s\n", "#", "Occupancies", "Energies/Hartree");
    for (int i = 0; i < n; ++i)
      lmprintf(p, "%5d %13.3f %20.8f\n", i + 1, OccupanciesAlpha(i), MOEnergiesAlpha(i));
  } else {
    // Each spin is tested on its own, so a spin without electrons loses its gap line and the other
    // spin keeps its own.
    gap("Alpha HOMO-LUMO (%d-%d) gap: %.3f eV\n", MOEnergiesAlpha, NumAlphaElectrons);
    gap("Beta HOMO-LUMO (%d-%d) gap:  %.3f eV\n", MOEnergiesBeta, NumBetaElectrons);
    lmprintf(p, "%5s %13s %20s %13s %20s\n", "", "Alpha", "Alpha", "Beta", "Beta");
    lmprintf(p, "%5s %13s %20s %13s %20s\n", "#", "Occupancies", "Energies/Hartree", "Occupancies",
             "Energies/Hartree");
    for (int i = 0; i < n; ++i)
      lmprintf(p, "%5d %13.3f %20.8f %13.3f %20.8f\n", i + 1, OccupanciesAlpha(i),
               MOEnergiesAlpha(i), OccupanciesBeta(i), MOEnergiesBeta(i));
  }
  lmprintf(p, "\n");
}

void SelfConsistentField::PrintMOCoefficients() const {
  const bool p = VerbosePrint;
  lmprintf(p, "Molecular Orbital Coefficients\n");
  lmprintf(p, "==============================\n");
  if (SCFType == U) lmprintf(p, "Alpha orbitals:\n");
  lmprintf(p, "k = Gamma\n");
  PrintMOCoefficientsCore(OccupanciesAlpha, MOEnergiesAlpha, MOCoefficientsAlpha);
  if (SCFType == U) {
    lmprintf(p, "Beta orbitals:\n");
    lmprintf(p, "k = Gamma\n");
    PrintMOCoefficientsCore(OccupanciesBeta, MOEnergiesBeta, MOCoefficientsBeta);
  }
}

// Prints one coefficient matrix with orbitals as columns and basis functions as rows. Both vectors
// need at least as many entries as the matrix has columns.
void SelfConsistentField::PrintMOCoefficientsCore(const Eigen::VectorXd& occupations,
                                                  const Eigen::VectorXd& energies,
                                                  const Eigen::MatrixXd& coefficients) const {
  // The doubled percent sign survives formatting as a single one, so this yields " %14s " as the
  // format for the row labels. The integer and real column formats below share the width 16, which
  // keeps the orbital numbers above their values.
  const std::string label = Format(" %%%ds ", 14);
  const std::string index = Format(" %%%dd ", 14);
  const std::string number = Format(" %%%dd ", 16);
  const std::string real = Format(" %%%d.8f ", 16);
  const int n = static_cast<int>(coefficients.cols());
  const int rows = static_cast<int>(coefficients.rows());
  // Orbitals are printed four to a panel, and the bound on the next line shortens the last one: 10
  // orbitals give columns 0-3, 4-7 and 8-9. A matrix without columns prints nothing.
  for (int start = 0; start < n; start += 4) {
    const int end = std::min(n, start + 4);
    mprintf(label.c_str(), "#");
    for (int j = start; j < end; ++j) mprintf(number.c_str(), j + 1);
    mprintf("\n");
    mprintf(label.c_str(), "Energy/Hartree");
    for (int j = start; j < end; ++j) mprintf(real.c_str(), energies(j));
    mprintf("\n");
    mprintf(label.c_str(), "Occupancies");
    for (int j = start; j < end; ++j) mprintf(real.c_str(), occupations(j));
    mprintf("\n");
    for (int i = 0; i < rows; ++i) {
      // Rows carry the zero-based function index, unlike the orbital numbers above them, which
      // start at 1.
      mprintf(index.c_str(), i);
      for (int j = start; j < end; ++j) mprintf(real.c_str(), coefficients(i, j));
      mprintf("\n");
    }
    mprintf("\n");
  }
}

namespace {

// Sets what both writers take from the model: basis, structure and nuclear charges. Energies,
// orbitals, occupations and densities are left to the caller.
void FillWavefunction(const ComputationalData& data, Wavefunction& wfn) {
  wfn.IsSCFResult = true;
  wfn.BasisSet = data.basis;
  wfn.AngularType = data.angular_type;
  wfn.Structure = data.mol_qm;
  // AssignResults passes the model's own long-lived wave function, so without this the charges of
  // an earlier call would stay in front of the new ones.
  wfn.NuclearCharges.clear();
  // The model keeps nuclear charges with a negative sign, as factors of the electrons' attraction;
  // a stored -8 becomes 8 here.
  for (const auto& charge : data.nuclear_charges) wfn.NuclearCharges.push_back(-std::get<0>(charge));
}

// AssignResults and ExportWavefunction both take the name from here, so they address the same
// file.
std::string WavefunctionFileName() { return RunStatus::GetJobName() + ".mwfn"; }
std::string WavefunctionTitle() { return "Generated by " + CodeInfo::GetName(); }

}  // namespace

// Copies the SCF state into the model's result record, then builds the model's wave function from
// that record, and last writes the file if one is wanted.
void SelfConsistentField::AssignResults(ComputationalData& data) const {
  ComputationalData::SCFResults& r = data.scf_results;
  r.unrestricted = SCFType != R;
  r.converged = Converged;
  r.num_alpha_electrons = NumAlphaElectrons;
  r.num_beta_electrons = NumBetaElectrons;
  r.kinetic_energy = KineticEnergy;
  r.electron_nuclear_energy = ElectronNuclearEnergy;
  r.pseudopotential_energy = PseudoPotentialEnergy;
  r.coulomb_energy = CoulombEnergy;
  r.exchange_energy = ExchangeEnergy;
  r.xc_energy = XCEnergy;
  r.nuclear_repulsion_energy = NuclearRepulsionEnergy;
  r.dispersion_energy = DispersionEnergy;
  r.scf_energy = SCFEnergy;
  r.mo_coefficients_alpha = MOCoefficientsAlpha;
  r.mo_coefficients_beta = MOCoefficientsBeta;
  r.mo_energies_alpha = MOEnergiesAlpha;
  r.mo_energies_beta = MOEnergiesBeta;
  r.occupancies_alpha = OccupanciesAlpha;
  r.occupancies_beta = OccupanciesBeta;
  // These are the BuildDensity matrices, a different pair of members from the DensityMatrix ones
  // that the continuum terms contract with.
  r.density_alpha = BuildDensityAlpha;
  r.density_beta = BuildDensityBeta;

  Wavefunction& wfn = data.wavefunction;
  // The target is itself a member of data, which works because the helper reads only other members
  // of it.
  FillWavefunction(data, wfn);
  wfn.TotalEnergy = SCFEnergy;
  // The ratio is stored as -V/T, so a quotient of -2 becomes 2. For a state without electrons this
  // call ends the run before any file is written.
  wfn.VirialRatio = -VirialQuotient(*this);
  wfn.IsUnrestricted = r.unrestricted;
  wfn.NumAlphaElectrons = r.num_alpha_electrons;
  wfn.NumBetaElectrons = r.num_beta_electrons;
  wfn.AlphaCoefficients = r.mo_coefficients_alpha;
  wfn.BetaCoefficients = r.mo_coefficients_beta;
  wfn.AlphaEnergies = r.mo_energies_alpha;
  wfn.BetaEnergies = r.mo_energies_beta;
  wfn.AlphaOccupations = r.occupancies_alpha;
  wfn.BetaOccupations = r.occupancies_beta;
  wfn.AlphaDensity = r.density_alpha;
  wfn.BetaDensity = r.density_beta;

  // The model's results and wave function are complete by now, so neither a job without a file nor
  // the non-finite exit below leaves them half filled.
  if (!WriteWavefunctionFile) return;
  const std::string file = WavefunctionFileName();
  // A wave function with values that are no finite numbers (a diverged SCF, or one stopped
  // before its first iteration) leaves the job's file as it was: the step's energy check
  // reports a diverged energy, and the file never holds such values.
  const std::string bad = MWFN::NonFiniteValue(wfn);
  // The check returns a description of the offending value, and an empty string means that every
  // value it tests is finite.
  if (!bad.empty()) {
    RunStatus::Warn("The wave function is not written to \"%s\": %s is not a finite number.\n",
                    file.c_str(), bad.c_str());
    return;
  }
  // One rank writes, since all ranks would otherwise write to the same path at once.
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(file, WavefunctionTitle(), wfn);
  lmprintf(VerbosePrint, "Write wave function information to \"%s\".\n", file.c_str());
  lmprintf(VerbosePrint, "\n");
}

// Writes the current state to the job's file without touching the model: the wave function is a
// local object filled straight from the SCF members. A field added to the wave function has to be
// set both here and in AssignResults, or the two writes will differ.
void SelfConsistentField::ExportWavefunction(const ComputationalData& data) const {
  // Leaving first spares the copies of the coefficient and density matrices when no file is
  // wanted.
  if (!WriteWavefunctionFile) return;
  Wavefunction wfn;
  FillWavefunction(data, wfn);
  wfn.TotalEnergy = SCFEnergy;
  wfn.VirialRatio = -VirialQuotient(*this);
  wfn.IsUnrestricted = SCFType != R;
  wfn.NumAlphaElectrons = NumAlphaElectrons;
  wfn.NumBetaElectrons = NumBetaElectrons;
  wfn.AlphaCoefficients = MOCoefficientsAlpha;
  wfn.BetaCoefficients = MOCoefficientsBeta;
  wfn.AlphaEnergies = MOEnergiesAlpha;
  wfn.BetaEnergies = MOEnergiesBeta;
  wfn.AlphaOccupations = OccupanciesAlpha;
  wfn.BetaOccupations = OccupanciesBeta;
  wfn.AlphaDensity = BuildDensityAlpha;
  wfn.BetaDensity = BuildDensityBeta;
  // Values that are no finite numbers are left out here silently; the result write reports them.
  if (!MWFN::NonFiniteValue(wfn).empty()) return;
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(WavefunctionFileName(), WavefunctionTitle(), wfn);
}

}  // namespace vexalo
