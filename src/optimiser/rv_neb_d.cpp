// The band is not built yet; its entries stop the run, its release is safe on the fatal path.
#include "optimiser/rv_neb_d.h"

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {
[[noreturn]] void NotAvailable() { rv_fail("NEB is not available in this version"); }
}  // namespace

void rv_neb_init(int32_t, int32_t) { NotAvailable(); }
void rv_neb_xtoi(bool&, int32_t&) { NotAvailable(); }
void rv_neb_checkstep() { NotAvailable(); }
void rv_neb_itox(int32_t&) { NotAvailable(); }

void rv_neb_destroy() {
  if (glob.icoords.allocated()) deallocate_r1(glob.icoords);
  if (glob.igradient.allocated()) deallocate_r1(glob.igradient);
  if (glob.step.allocated()) deallocate_r1(glob.step);
  if (glob.iweight.allocated()) deallocate_r1(glob.iweight);
}

}  // namespace rivevu
