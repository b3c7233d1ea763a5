// The output side of the XAS run: oscillator strengths from the transition density of the
// ground-state and core-excited determinants, the per-element table in the log and the
// per-element comma-separated result file.
#include <cstdio>

#include "model/ComputationalData.h"
#include "system/ComputationalResource.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"
#include "wfn/DeterminantOperator.h"
#include "wfn/MWFN.h"
#include "xas/XASPredictor.h"

namespace vexalo {

namespace {

const char* const kColumns[8] = {"State",    "Energy/Hartree", "dE/eV",    "Strength",
                                 "DX/Debey", "DY/Debey",       "DZ/Debey", "Wavefunction"};

// The state's name in the first column, and the dipole as shown: the ionised lines carry their
// placeholder vector as it is, the excited lines their transition dipole in Debye.
std::string StateName(const XASPredictor::XASState& s, bool ionized) {
  return s.label + (ionized ? " 1s ionized" : " <- 1s");
}

Vec3D ShownDipole(const XASPredictor::XASState& s, bool ionized) {
  const double f = ionized ? 1.0 : Constants::EBohrToDebye;
  return Vec3D(f * s.dipole.x, f * s.dipole.y, f * s.dipole.z);
}

// Calls `line` for every state, the ionised ones first.
template <class Line>
void ForEachState(const XASPredictor::XASData& xas, Line line) {
  for (const XASPredictor::XASState& s : xas.ionized_states) line(s, true);
  for (const XASPredictor::XASState& s : xas.excited_states) line(s, false);
}

}  // namespace

double XASPredictor::CalcOscillatorStrength(const ComputationalData& data,
                                            const std::string& ground_file,
                                            const std::string& excited_file, Vec3D& dipole) const {
  Wavefunction w0, w1;
  MWFN::Read(ground_file, w0, data.angular_type);
  MWFN::Read(excited_file, w1, data.angular_type);
  Eigen::MatrixXd t;
  DeterminantOperator::CalcTransitionDensity(w0, w1, data.overlap_matrix, t);
  // mu_i = trace(T D_i) with the dipole integrals x, y, z.
  double mu[3];
  for (int i = 0; i < 3; ++i)
    mu[i] = (t.array() * data.multipole_matrices[i + 1].transpose().array()).sum();
  dipole = Vec3D(mu[0], mu[1], mu[2]);
  return 2.0 / 3.0 * (w1.TotalEnergy - w0.TotalEnergy) *
         (mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
}

void XASPredictor::PrintXASData(const std::string& symbol, const std::string& ground_file,
                                const XASData& xas) const {
  mprintf("XAS Data for %s\n", symbol.c_str());
  mprintf("==================\n");
  mprintf("%15s %15s %9s %9s %9s %9s %9s  %s\n", kColumns[0], kColumns[1], kColumns[2],
          kColumns[3], kColumns[4], kColumns[5], kColumns[6], kColumns[7]);
  mprintf("%15s %15.8f %9s %9s %9s %9s %9s  %s\n", "Ground state", xas.ground_energy, "", "", "",
          "", "", ground_file.c_str());
  ForEachState(xas, [&](const XASState& s, bool ionized) {
    const Vec3D d = ShownDipole(s, ionized);
    mprintf("%15s %15.8f %9.3f %9.5f %9.5f %9.5f %9.5f  %s\n", StateName(s, ionized).c_str(),
            s.energy, (s.energy - xas.ground_energy) * Constants::HartreeToeV, s.strength, d.x,
            d.y, d.z, s.file.c_str());
  });
}

void XASPredictor::ExportXASToFile(const XASData& xas, const std::string& file) const {
  if (ComputationalResource::GetMPIRank() != ComputationalResource::MasterRank) return;
  FILE* out = std::fopen(file.c_str(), "w");
  if (!out)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to export XAS data. (in %s at line %d, %s)",
                              file.c_str(), VEXALO_WHERE);
  std::fprintf(out, "%15s, %15s, %9s, %9s, %9s, %9s, %9s,  %s\n", kColumns[0], kColumns[1],
               kColumns[2], kColumns[3], kColumns[4], kColumns[5], kColumns[6], kColumns[7]);
  ForEachState(xas, [&](const XASState& s, bool ionized) {
    const Vec3D d = ShownDipole(s, ionized);
    std::fprintf(out, "%15s, %15.8f, %9.3f, %9.5f, %9.5f, %9.5f, %9.5f,  %s\n",
                 StateName(s, ionized).c_str(), s.energy,
                 (s.energy - xas.ground_energy) * Constants::HartreeToeV, s.strength, d.x, d.y,
                 d.z, s.file.c_str());
  });
  CloseResultFile(out, file, "XAS data", VEXALO_WHERE);
}

}  // namespace vexalo
