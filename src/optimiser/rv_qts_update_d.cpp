// Quasi-Newton updates of the image Hessians of an instanton path, each image from the change
// of its coordinates and potential-energy gradient since its own last successful update.
#include <cstdio>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

void rv_qts_update_hessian() {
  bool recompute = false;
  const int32_t n = neb.nimage, v = neb.varperimage;
  for (int32_t i = 1; i <= n; ++i) {
    if (printl > 3) std::printf("updating hessian %d from last step\n", i);
    const int32_t s = neb.cstart(i);
    bool have_hessian = true, updated = false;
    rv_hessian_update(v, &glob.icoords(s), &qts.oldcoords(1, i), &qts.igradient_pot(s),
                      &qts.oldgradient(1, i), &qts.vhessian(1, 1, i), have_hessian, recompute,
                      updated);
    if (updated) {
      for (int32_t k = 0; k < v; ++k) {
        qts.oldcoords(k + 1, i) = glob.icoords(s + k);
        qts.oldgradient(k + 1, i) = qts.igradient_pot(s + k);
      }
    }
  }
}

}  // namespace rivevu
