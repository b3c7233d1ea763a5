// NOSI transition properties: transition dipoles from the lowest state, oscillator strengths,
// the results table and the job's spectrum file.
#include <cstdio>

#include "nosi/NOSI.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

void NOSI::CalcOscillatorStrength() {
  const int n = num_configurations;
  // The printed dipole columns carry a fixed scale; the strengths use the unscaled values.
  constexpr double kDipoleScale = 1.41632088;
  Eigen::MatrixXd D = Eigen::MatrixXd::Zero(3, n);
  for (int i = 0; i < 3; ++i) {
    const Eigen::MatrixXd T =
        state_coefficients.transpose() * dipole_matrices[i] * state_coefficients;
    for (int k = 0; k < n; ++k) {
      oscillator_strengths(k) += 2.0 / 3.0 * T(k, 0) * (T(k, 0) * excitation_energies(k));
      D(i, k) = kDipoleScale * T(k, 0);
    }
  }
  lmprintf(true, "NOSI Results\n");
  lmprintf(true, "------------\n");
  const char* header = "%8s %15s %15s %15s %9s %9s %9s\n";
  lmprintf(true, header, "State", "NOSI Energies", "Excited Energy", "Osc. Str.", "DX", "DY", "DZ");
  lmprintf(true, header, "", "(Hartree)", "(eV)", "", "(a.u.)", "(a.u.)", "(a.u.)");
  for (int k = 0; k < n; ++k) {
    excitation_energies(k) = state_energies(k) - state_energies(0);
    lmprintf(true, "%8d %15.8f %15.8f %15.8f %9.5f %9.5f %9.5f\n", k, state_energies(k),
             excitation_energies(k) * 27.21, oscillator_strengths(k), D(0, k), D(1, k), D(2, k));
  }
  lmprintf(true, "\n");

  const std::string name = RunStatus::GetJobName() + "-spectrum.txt";
  // A spectrum of values that are not finite numbers is no result: the file of an earlier run
  // stays as it was (state 0 is the reference of the excitation energies).
  for (int k = 0; k < n; ++k)
    CheckFiniteSpectrumState(name, k, state_energies(k), oscillator_strengths(k), VEXALO_WHERE);
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f)
    RunStatus::ErrorTerminate(
        "Cannot open file \"%s\" to export spectrum data. (in %s at line %d, %s)", name.c_str(),
        VEXALO_WHERE);
  std::fprintf(f, "%5s %15s %9s %9s %9s %9s %9s\n", "#", "Energy/Hartree", "dE/eV", "Osc.Str.",
               "DX/a.u.", "DY/a.u.", "DZ/a.u.");
  for (int k = 1; k < n; ++k)
    std::fprintf(f, "%5d %15.8f %9.3f %9.5f %9.5f %9.5f %9.5f\n", k, state_energies(k),
                 (state_energies(k) - state_energies(0)) * Constants::HartreeToeV,
                 oscillator_strengths(k), D(0, k), D(1, k), D(2, k));
  CloseResultFile(f, name, "spectrum data", VEXALO_WHERE);
  mprintf("Spectrum data has been exported to \"%s\".\n", name.c_str());
  mprintf("\n");
}

}  // namespace vexalo
