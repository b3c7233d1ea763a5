// The finite-difference step-size test: central differences of the first internal gradient
// component along the first internal coordinate for nine step sizes, one evaluation per call,
// then a table of step size against estimate; the midpoint is put back at the end.
#include <cmath>
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"

namespace rivevu {

namespace {

// Lives across calls: each entry first holds the gradient at the plus side, then the finished
// estimate.
double dder[9] = {0.0};

}  // namespace

// Each call uses the energy and gradient evaluated at the point the previous call set, then moves
// to the next point. True in trerun_energy asks for another evaluation there. A full test takes 19
// calls: the midpoint, then both sides of nine steps.
void rv_test_delta(bool& trerun_energy) {
  hessian_module& hm = rv_hessian;
  if (!hm.storegrad.allocated()) rv_fail("Hessian module must be initiated when rv_test_delta is called");
  if (glob.imicroiter > 0) rv_fail("rv_test_delta not yet compatible with microiterative PRFO");
  trerun_energy = true;
  double delta[9] = {1e-4, 2e-4, 5e-4};
  // Fills the 1, 2, 5 pattern decade by decade, up to 5e-2 in the last entry.
  for (int i = 3; i < 9; ++i) delta[i] = 10.0 * delta[i - 3];
  const int32_t nivar = glob.nivar;
  // The running flag alone tells the first call from later ones, so it must be false when a test
  // begins.
  if (!hm.fd_hess_running) {
    hm.iivar = 1;
    hm.direction = 1;
    hm.storeenergy = glob.energy;
    for (int32_t i = 1; i <= nivar; ++i) hm.storegrad(i) = glob.igradient(i);
    hm.fd_hess_running = true;
    for (double& d : dder) d = 0.0;
    glob.icoords(1) += delta[0];
  } else {
    if (printl > 3)
      std::printf(" Finite-difference Hessian test calculation %4d/%4d direction=%2d\n", hm.iivar,
                  9, hm.direction);
    if (printl > 2) {
      double norm2 = 0.0;
      for (int32_t i = 1; i <= nivar; ++i)
        norm2 += (glob.igradient(i) - hm.storegrad(i)) * (glob.igradient(i) - hm.storegrad(i));
      std::printf(" Delta :                               %10.2E\n", delta[hm.iivar - 1]);
      std::printf(" Energy difference to midpoint:        %10.2E H\n", glob.energy - hm.storeenergy);
      std::printf(" Abs. Gradient difference to midpoint: %10.2E\n", std::sqrt(norm2));
    }
    const double g = glob.igradient(1), d = delta[hm.iivar - 1];
    double& est = dder[hm.iivar - 1];
    if (hm.direction == 1) {
      est = g;
      hm.direction = -1;
      // Twice the step leads from the plus side straight to the minus side.
      glob.icoords(1) -= 2.0 * d;
    } else if (hm.iivar < 9) {
      // With d = 0.01 and gradients 0.52 and 0.48 the estimate is 0.04 / 0.02 = 2.
      est = (est - g) / (2.0 * d);
      if (printl > 3)
        std::printf(" Delta: %10.3E First diagonal element of the Hessian: %20.13E\n", d, est);
      // Returns to the midpoint first, because the next step size is measured from there.
      glob.icoords(1) += d;
      hm.direction = 1;
      hm.iivar += 1;
      glob.icoords(1) += delta[hm.iivar - 1];
    } else {
      est = (est - g) / (2.0 * d);
      glob.icoords(1) += d;
      // The last evaluation was on the minus side, so the stored energy and gradient are restored
      // to match the midpoint coordinates.
      glob.energy = hm.storeenergy;
      for (int32_t i = 1; i <= nivar; ++i) glob.igradient(i) = hm.storegrad(i);
      hm.fd_hess_running = false;
      trerun_energy = false;
      if (printl > 1) {
        std::printf(" Delta    First diagonal element of the Hessian\n");
        for (int i = 0; i < 9; ++i) std::printf("%10.3E%20.13E\n", delta[i], dder[i]);
      }
    }
  }
  bool tok = true;
  // Runs on every call, the last included, so the Cartesian coordinates follow each move of the
  // internal ones.
  rv_direct_itox(glob.nvar, nivar, glob.nicore, glob.icoords.data(), glob.xcoords.data(), tok);
  const int32_t type = glob.icoord % 10;
  if (!tok && type >= 1 && type <= 4) rv_fail("HDLC coordinate breakdown");
}

}  // namespace rivevu
