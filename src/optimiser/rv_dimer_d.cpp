// The dimer method is not built yet; its entries stop the run, its release is safe on the
// fatal path.
#include "optimiser/rv_dimer_d.h"

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {
[[noreturn]] void NotAvailable() { rv_fail("Dimer method is not available in this version"); }
}  // namespace

void rv_dimer_init(int) { NotAvailable(); }
void rv_dimer_xtoi(bool&, bool&) { NotAvailable(); }
void rv_dimer_checkstep() { NotAvailable(); }
void rv_dimer_itox() { NotAvailable(); }

void rv_dimer_destroy() {
  if (glob.icoords.allocated()) deallocate_r1(glob.icoords);
  if (glob.igradient.allocated()) deallocate_r1(glob.igradient);
  if (glob.step.allocated()) deallocate_r1(glob.step);
  if (glob.iweight.allocated()) deallocate_r1(glob.iweight);
}

}  // namespace rivevu
