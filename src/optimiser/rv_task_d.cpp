// Task 0 runs the main cycle once; the multi-stage tasks are not part of the program.
#include "optimiser/rv_task_d.h"

#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

void rv_task() {
  if (glob.task == 0) {
    rv_run();
    return;
  }
  std::fprintf(stderr, " Task number %d not implemented\n", glob.task);
  rv_fail("Task number error");
}

}  // namespace rivevu
