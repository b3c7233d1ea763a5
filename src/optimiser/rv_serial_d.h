// The single-process form of the library's parallel layer: one process forming one task farm.
#pragma once

#include <cstdint>

namespace rivevu {

void rv_make_taskfarm(const int32_t& request);
void rv_mpi_abort();
void rv_tasks_int_sum(int32_t* array, int32_t n);
void rv_tasks_real_sum(double* array, int32_t n);

}  // namespace rivevu
