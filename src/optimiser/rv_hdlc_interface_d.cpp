// HDLC residues are not built yet: every entry that would need them stops the run with one
// message, while the release routines, which the fatal-error path calls, do nothing.
#include "optimiser/rv_hdlc_interface_d.h"

#include "optimiser/ri-vevu_d.h"

namespace rivevu {

namespace {
[[noreturn]] void NotAvailable() { rv_fail("HDLC internal coordinates are not available in this version"); }
}  // namespace

void rv_hdlc_init(int32_t, const int32_t*, int32_t, int32_t, const int32_t*, int32_t,
                  const int32_t*) {
  NotAvailable();
}
void rv_hdlc_get_nivar(int32_t, int32_t&) { NotAvailable(); }
void rv_hdlc_create(int32_t, int32_t, const int32_t*, const int32_t*, const int32_t*, int32_t,
                    const double*, const double*) {
  NotAvailable();
}
void rv_hdlc_getweight(int32_t, int32_t, int32_t, const int32_t*, const double*, double*) {
  NotAvailable();
}
void rv_hdlc_xtoi(int32_t, int32_t, int32_t, const int32_t*, const double*, const double*, double*,
                  double*) {
  NotAvailable();
}
void rv_hdlc_itox(int32_t, int32_t, int32_t, const int32_t*, const double*, double*, bool&) {
  NotAvailable();
}
void rv_hdlc_reset() { NotAvailable(); }
void rv_hdlc_destroy() {}

}  // namespace rivevu
