// The evaluation of each main cycle, with the correction of micro cycles: the micro phase runs
// on the host's cheap kind of energy, shifted towards the full kind by the differences the
// last macro cycle measured at its structure, E_full - E_cheap and g_full - g_cheap, the
// energy carried on to first order: dE = e0 + g0 . (x - x0), dg = g0.
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_microiter_d.h"

namespace rivevu {

void rv_microiter_evaluate(bool micro, int32_t iimage, int32_t& status) {
  if (!glob.corr_fit) {
    const int32_t kind = -1;
    rv_get_gradient(&glob.nvar, glob.xcoords.data(), &glob.energy, glob.xgradient.data(), &iimage,
                    &kind, &status);
    return;
  }
  const int32_t kind = micro ? 1 : 0;
  rv_get_gradient(&glob.nvar, glob.xcoords.data(), &glob.energy, glob.xgradient.data(), &iimage,
                  &kind, &status);
  if (status != 0) return;
  const size_t n = static_cast<size_t>(glob.nvar), at = n * static_cast<size_t>(iimage - 1);
  double* x0 = glob.x0corr.data() + at;
  double* g0 = glob.g0corr.data() + at;
  const double* x = glob.xcoords.data();
  double* g = glob.xgradient.data();
  if (!micro) {
    const int32_t cheap = 1;
    double energy = 0.0;
    std::vector<double> gradient(n);
    rv_get_gradient(&glob.nvar, glob.xcoords.data(), &energy, gradient.data(), &iimage, &cheap,
                    &status);
    if (status != 0) return;
    glob.e0corr(iimage) = glob.energy - energy;
    for (size_t k = 0; k < n; ++k) {
      x0[k] = x[k];
      g0[k] = g[k] - gradient[k];
    }
    return;
  }
  double correction = glob.e0corr(iimage);
  for (size_t k = 0; k < n; ++k) {
    correction += g0[k] * (x[k] - x0[k]);
    g[k] += g0[k];
  }
  glob.energy += correction;
  if (printl > 3) std::printf(" Microiterative energy correction: %20.12E\n", correction);
}

}  // namespace rivevu
