// One process, one task farm: every parallel operation leaves the local values as the totals.
#include "optimiser/rv_serial_d.h"

namespace rivevu {

void rv_make_taskfarm(const int32_t&) {}
void rv_mpi_abort() {}
void rv_tasks_int_sum(int32_t*, int32_t) {}
void rv_tasks_real_sum(double*, int32_t) {}

}  // namespace rivevu
