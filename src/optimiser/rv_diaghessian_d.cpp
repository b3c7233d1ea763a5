// A diagonal Hessian from one extra gradient: the first call moves every coordinate at once by
// delta against its gradient component, the second forms each diagonal element from the change
// of its own gradient component (floored at 1) and puts coordinates, energy and gradient back.
#include <cmath>
#include <cstdio>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"

namespace rivevu {

void rv_diaghessian(int32_t nvar, double& energy, double* coords, double* gradient, double* hess,
                    bool& present) {
  hessian_module& hm = rv_hessian;
  const size_t n = static_cast<size_t>(nvar);
  const double delta = std::fabs(glob.delta);
  if (!hm.fd_hess_running) {
    if (printl >= 4) std::printf(" Finite-difference calculation for a diagonal Hessian\n");
    hm.storeenergy = energy;
    for (int32_t i = 1; i <= nvar; ++i) hm.storegrad(i) = gradient[i - 1];
    for (size_t i = 0; i < n * n; ++i) hess[i] = 0.0;
    for (size_t i = 0; i < n; ++i) coords[i] -= std::copysign(delta, gradient[i]);
    hm.fd_hess_running = true;
    present = false;
    if (printl >= 4) std::printf(" Delta : %10.2E\n", glob.delta);
    return;
  }
  if (printl >= 4) {
    double norm2 = 0.0;
    for (int32_t i = 1; i <= nvar; ++i)
      norm2 += (gradient[i - 1] - hm.storegrad(i)) * (gradient[i - 1] - hm.storegrad(i));
    std::printf(" Finite-difference diagonal Hessian: 2nd point\n");
    std::printf(" Energy difference to 1st point:        %10.2E H\n", energy - hm.storeenergy);
    std::printf(" Abs. Gradient difference to 1st point: %10.2E\n", std::sqrt(norm2));
  }
  for (size_t i = 0; i < n; ++i) {
    const double g0 = hm.storegrad(static_cast<int32_t>(i + 1));
    const double d = std::copysign(delta, g0);
    double& h = hess[i + i * n];
    h = (g0 - gradient[i]) / d;
    if (h < 0.0) h = std::fabs(g0) / glob.delta;
    if (h < 1.0) h = 1.0;  // a NaN fails the comparison and passes unchanged
    coords[i] += d;
  }
  energy = hm.storeenergy;
  for (int32_t i = 1; i <= nvar; ++i) gradient[i - 1] = hm.storegrad(i);
  hm.fd_hess_running = false;
  present = true;
}

}  // namespace rivevu
