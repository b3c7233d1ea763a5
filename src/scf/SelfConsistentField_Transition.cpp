// Transition properties between a reference state read from a wave-function file and the
// current state: transition dipole and oscillator strength, the quadrupole and magnetic-dipole
// corrections, from the transition density of the two determinants.
#include <cmath>

#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "scf/TraceOfProduct.h"
#include "system/Constants.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "wfn/DeterminantOperator.h"
#include "wfn/MWFN.h"
#include "wfn/Wavefunction.h"

namespace vexalo {

void SelfConsistentField::CalcTransition(const SCFArgs&, const SCFGuess& guess,
                                         ComputationalData& data) {
  const bool p = ProgressPrint;
  lmprintf(p, "TSO Transition\n");
  lmprintf(p, "==============\n");
  // The reference the guess read, when it kept one; else the guess file as it is now.
  Wavefunction reference;
  if (HasTSOReference) reference = TSOReference;
  else MWFN::Read(guess.FileName, reference, data.angular_type);
  // The two determinants are compared function by function: the reference must be expanded in
  // the current basis.
  const int n = NumBasisFunctions;
  if (reference.AlphaCoefficients.rows() != n ||
      (reference.IsUnrestricted && reference.BetaCoefficients.rows() != n))
    RunStatus::ErrorTerminate(
        "The reference wave function in \"%s\" has %d basis functions, but the current "
        "calculation has %d. (in %s at line %d, %s)",
        guess.FileName.c_str(), static_cast<int>(reference.AlphaCoefficients.rows()), n,
        VEXALO_WHERE);
  const double e_ref = reference.TotalEnergy;
  const double e = data.scf_results.scf_energy;
  lmprintf(p, "Reference wave function read from: %s\n", guess.FileName.c_str());
  lmprintf(p, "Reference energy:  %20.8f Hartree\n", e_ref);
  lmprintf(p, "Current energy:    %20.8f Hartree\n", e);
  lmprintf(p, "E(Current)-E(Ref): %20.8f eV\n", (e - e_ref) * Constants::HartreeToeV);

  Eigen::MatrixXd T;
  DeterminantOperator::CalcTransitionDensity(reference, data.wavefunction, data.overlap_matrix, T);
  const double de = e - e_ref;
  const auto& m = data.multipole_matrices;
  auto component = [&](int c) { return c < static_cast<int>(m.size()) ? TraceOfProduct(T, m[c]) : 0.0; };
  double mu[3];
  for (int k = 0; k < 3; ++k) mu[k] = component(1 + k);
  const double mu2 = mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2];
  const double f = 2.0 / 3.0 * de * mu2;
  const double d = Constants::EBohrToDebye;
  lmprintf(p, "Transition dipole moment (Debye): %9.5f %9.5f %9.5f\n", mu[0] * d, mu[1] * d,
           mu[2] * d);
  lmprintf(p, "Oscillator strength:              %9.5f\n", f);

  lmprintf(p, "Higher order corrections:\n");
  double q[6];  // xx, xy, xz, yy, yz, zz
  for (int k = 0; k < 6; ++k) q[k] = component(4 + k);
  const double c2 = Constants::SpeedOfLight * Constants::SpeedOfLight;
  const double fq = (q[1] * q[1] + q[2] * q[2] + q[4] * q[4]) * de * de * de / (6.0 * c2);
  const double da = Constants::EBohr2ToDebyeAngstrom;
  lmprintf(p, "Transition quadrupole moment (Debye*Angstrom):\n");
  lmprintf(p, " Qxx: %9.5f; Qyy: %9.5f; Qzz: %9.5f\n", q[0] * da, q[3] * da, q[5] * da);
  lmprintf(p, " Qxy: %9.5f; Qxz: %9.5f; Qyz: %9.5f\n", q[1] * da, q[2] * da, q[4] * da);
  lmprintf(p, "Quadrupole correction to oscillator strength: %8.5E\n", fq);

  double l[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < 3 && k < static_cast<int>(data.angular_momentum_matrices.size()); ++k)
    l[k] = TraceOfProduct(T, data.angular_momentum_matrices[k]);
  const double fm = (l[0] * l[0] + l[1] * l[1] + l[2] * l[2]) * de / (6.0 * c2);
  lmprintf(p, "Transition angular momentum (au): %9.5f %9.5f %9.5f\n", l[0], l[1], l[2]);
  lmprintf(p, "Magnetic dipole correction to oscillator strength: %8.5E\n", fm);
  lmprintf(p, "\n");
}

}  // namespace vexalo
