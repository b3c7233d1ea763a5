// Point-charge attraction integrals of a QM atom's orbital products.
#include <cmath>

#include "xpol/XPolAtom.h"
#include "xpol/XPolQMMM.h"
#include "xpol/XPolTwoElectron.h"

// Works in bohr and eV inside, with each product modelled by point charges on the local axis. Atom
// b matters only for the PMO hydrogen test.
void XPolQMMMMultipoleLocalFrame(const XPolAtom* a, const XPolAtom* b, double r, double* ints,
                                 double* derivs) {
  constexpr double kA = 1.0 / 0.52917720859;
  const double R = r * kA;
  const double r0 = a->rho0, r1 = a->rho1, r2 = a->rho2, d1 = a->dd, d2 = a->qq;
  // 1/sqrt(x^2 + c^2) and its derivative with respect to R where x depends on R as x = R + s.
  auto inv = [](double x, double c) { return 1.0 / std::sqrt(x * x + c * c); };
  auto dinv = [](double x, double c) {
    const double w = x * x + c * c;
    return -x / (w * std::sqrt(w));
  };
  const double ss = 27.2114 * inv(R, r0);
  const double dss = 27.2114 * dinv(R, r0);
  ints[0] = ss;
  if (derivs) derivs[0] = dss * kA;
  // Entries 1 to 3 are left unset for an atom with s alone.
  if (a->num_orbs <= 1) return;
  // The s-sigma dipole is two half charges, 27.2114 / 2 each, at d1 on either side.
  const double ssig = 13.6057 * (inv(R + d1, r1) - inv(R - d1, r1));
  const double dssig = 13.6057 * (dinv(R + d1, r1) - dinv(R - d1, r1));
  // The charges 1/4, -1/2, 1/4 sum to zero, so at long range the value tends to ss.
  double sigsig = ss + 6.80285 * (inv(R + 2 * d2, r2) + inv(R - 2 * d2, r2)) - 13.6057 * inv(R, r2);
  double dsigsig =
      dss + 6.80285 * (dinv(R + 2 * d2, r2) + dinv(R - 2 * d2, r2)) - 13.6057 * dinv(R, r2);
  // The pi charges sit 2 d2 off the axis. That distance does not depend on R, so it joins r2 in
  // one constant and dinv still applies.
  const double c = std::sqrt(4 * d2 * d2 + r2 * r2);
  double pipi = ss + 13.6057 * (inv(R, c) - inv(R, r2));
  double dpipi = dss + 13.6057 * (dinv(R, c) - dinv(R, r2));
  const bool pmo_h = a->atomic_num == 1 && b->atomic_num == 1 &&
                     ((a->hamiltonian == XPOL_PMO && b->hamiltonian == XPOL_PMO) ||
                      (a->hamiltonian == XPOL_PMOW && b->hamiltonian == XPOL_PMOW));
  if (pmo_h) {
    const double h = a->fn3[0], al = a->fn3[1];
    const double e = std::exp(-al * R * R);
    // Replaces both values computed above, so sigma and pi become equal; ssig is kept.
    sigsig = pipi = (1.0 - h * e) * ss;
    // d/dR in bohr: (1 - h e) dss + ss 2 al h R e.
    dsigsig = dpipi = (1.0 - h * e) * dss + ss * 2.0 * al * h * R * e;
  }
  ints[1] = ssig;
  ints[2] = sigsig;
  ints[3] = pipi;
  if (derivs) {
    derivs[1] = dssig * kA;
    derivs[2] = dsigsig * kA;
    derivs[3] = dpipi * kA;
  }
}

void XPolQMMMRotateIntsMonopole(int norbs, const double* sep, const double* ints, double* out) {
  if (norbs <= 1) {
    out[0] = -ints[0];
    return;
  }
  // A direction of -1 asks for the values, k for the frame derivative. The sign flip turns
  // repulsion into the attraction of an electron.
  XPolRotateOneSide(sep, ints, out, -1);
  for (int k = 0; k < 10; ++k) out[k] = -out[k];
}

void XPolQMMMRotateDerivsMonopole(int norbs, const double* sep, const double* ints, double* out,
                                  int k) {
  if (norbs <= 1) {
    out[0] = 0.0;
    return;
  }
  XPolRotateOneSide(sep, ints, out, k);
  for (int i = 0; i < 10; ++i) out[i] = -out[i];
  // The s s product has no direction, so turning the frame cannot change it.
  out[0] = 0.0;
}
