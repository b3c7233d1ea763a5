// Step scaling. Kind 0 caps the maximum norm of the step (for the dimer only its midpoint half);
// kinds 1 and 2 cut the Euclidean length to the trust radius; kind 3 sets it to the start
// radius of the line search.
#include "optimiser/rv_scalestep_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

void rv_scalestep() {
  const int32_t nivar = glob.nivar;
  // The two Lagrange multipliers of codes 10 to 19 are scaled but not measured.
  const int32_t n = (glob.icoord >= 10 && glob.icoord <= 19) ? nivar - 2 : nivar;
  if (glob.iline == 0) {
    if (glob.icoord >= 200 && glob.icoord <= 299) {
      const int32_t h = nivar / 2;
      double m = 0.0;
      for (int32_t i = 1; i <= h; ++i) {
        glob.step(i) *= glob.scalestep;
        m = std::max(m, std::fabs(glob.step(i)));
      }
      if (m > glob.maxstep)
        for (int32_t i = 1; i <= h; ++i) glob.step(i) *= glob.maxstep / m;
      return;
    }
    for (int32_t i = 1; i <= nivar; ++i) glob.step(i) *= glob.scalestep;
    double m = 0.0;
    for (int32_t i = 1; i <= n; ++i) m = std::max(m, std::fabs(glob.step(i)));
    if (m > glob.maxstep) {
      const double f = glob.maxstep / m;
      if (printl > 3) std::printf("Scaling step back by %10.5f\n", f);
      for (int32_t i = 1; i <= nivar; ++i) glob.step(i) *= f;
    }
    return;
  }
  if (glob.iline == 1 || glob.iline == 2 || glob.iline == 3) {
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) sum += glob.step(i) * glob.step(i);
    const double length = std::sqrt(sum);
    if (glob.iline == 3) {
      for (int32_t i = 1; i <= nivar; ++i) glob.step(i) *= tr.startradius / length;
      return;
    }
    if (printl > 1) {
      std::printf(" Predicted step length %10.4E\n", length);
      std::printf(" Trust radius          %10.4E\n", tr.radius);
    }
    if (tr.radius < length)
      for (int32_t i = 1; i <= nivar; ++i) glob.step(i) *= tr.radius / length;
    for (int32_t i = 1; i <= nivar; ++i) oldgradient(i) = glob.igradient(i);
    return;
  }
  std::fprintf(stderr, " Line search %d not implemented\n", glob.iline);
  rv_fail("Line search error error");
}

void linesearch_init() {
  if (glob.imicroiter > 0) {
    trmic.startradius = std::min(0.1, glob.maxstep);
    trmic.maxradius = glob.maxstep;
    trmic.minradius = 1.0e-7;
    trmic.radius = trmic.startradius;
  }
  if (glob.iline >= 1 && glob.iline <= 3) {
    tr.startradius = std::min(0.1, glob.maxstep);
    tr.maxradius = glob.maxstep;
    tr.minradius = 1.0e-7;
    allocate_r1(oldgradient, glob.nivar);
  }
}

void linesearch_destroy() {
  if (glob.iline >= 1 && glob.iline <= 3 && oldgradient.allocated()) deallocate_r1(oldgradient);
}

}  // namespace rivevu
