// The transition mode of the instanton path taken as its normalised tangent: central
// differences at the inner images, half the one-sided difference at the two ends.
#include <cmath>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

void qts_tau_from_path() {
  if (glob.iopt == 13) return;
  const int32_t n = neb.nimage, v = neb.varperimage;
  std::vector<double> t(static_cast<size_t>(glob.nivar));
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t lo = neb.cstart(i > 1 ? i - 1 : 1) - 1, hi = neb.cstart(i < n ? i + 1 : n) - 1;
    for (int32_t k = 0; k < v; ++k)
      t[static_cast<size_t>(neb.cstart(i) - 1 + k)] = 0.5 * (glob.icoords(hi + k + 1) - glob.icoords(lo + k + 1));
  }
  double s = 0.0;
  for (double x : t) s += x * x;
  s = std::sqrt(s);
  // A path collapsed to one point has no direction: the previous one stays.
  if (!(s > 0.0)) return;
  for (int32_t k = 1; k <= glob.nivar; ++k) qts.tau(k) = t[static_cast<size_t>(k - 1)] / s;
}

}  // namespace rivevu
