// The settings and counter report of a run, above print level 0 (the program itself runs at
// print level 0, where a call only flushes standard output so that the order of lines holds).
// The main cycle calls it at the start of a run, before an evaluation failure is reported and
// at the end, so the counters read zero the first time and the run's totals the last.
#include <cstdio>

#include "optimiser/rv_global_module_d.h"

namespace rivevu {

void rv_report(logical restarted) {
  if (printl > 0) {
    std::printf("\n");
    if (glob.iopt == 11) {
      std::printf(" Optimisation algorithm: no optimisation, just calculate the\n");
      std::printf("     Hessian and thermal corrections\n");
    }
    const bool micro = glob.imicroiter > 0;
    if (micro) {
      std::printf(" Variables in inner (macroiterative) region %d\n", glob.nicore);
      std::printf(" Max no. of microiterative steps per macro step %d\n", glob.max_micro);
    }
    std::printf(restarted ? " This run has been restarted from files.\n"
                          : " This run has not been restarted.\n");
    if (glob.dump > 0)
      std::printf(" Restart information is written every %d steps\n", glob.dump);
    else
      std::printf(" No restart information is written\n");
    if (micro) {
      std::printf(" Number of macroiterative steps %d\n", stat.ncycle);
      std::printf(" Number of accepted macroiterative steps %d\n", stat.naccepted);
      std::printf(" Number of microiterative steps %d\n", stat.nmicro);
      std::printf(" Number of accepted microiterative steps %d\n", stat.nmicro_accepted);
    } else {
      std::printf(" Number of steps %d\n", stat.ncycle);
      std::printf(" Number of accepted steps %d\n", stat.naccepted);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace rivevu
