// The length of the track of every moving atom along the instanton path, as a report.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

// Sums the straight steps between neighbouring images, one way from first to last. An atom going
// from (0, 0, 0) to (0.3, 0.4, 0) adds 0.5 Bohr.
void report_qts_pathlength() {
  if (printl <= 3) return;
  std::vector<double> plength(static_cast<size_t>(glob.nat), 0.0);
  for (int32_t a = 1; a <= glob.nat; ++a)
    for (int32_t i = 2; i <= neb.nimage; ++i) {
      double d2 = 0.0;
      for (int32_t c = 1; c <= 3; ++c) {
        const double d = neb.xcoords(3 * (a - 1) + c, i) - neb.xcoords(3 * (a - 1) + c, i - 1);
        d2 += d * d;
      }
      plength[static_cast<size_t>(a - 1)] += std::sqrt(d2);
    }
  double ang = 0.0;
  rv_constants_get("ANG_AU", ang);
  std::printf("Atom   length of instanton path (Bohr and Ang)\n");
  for (int32_t a = 1; a <= glob.nat; ++a) {
    const double l = plength[static_cast<size_t>(a - 1)];
    // Atoms that stay practically at rest, such as frozen ones, are left out of the table.
    if (l < 1e-6) continue;
    std::printf("%6d%10.5f%10.5f\n", a, l, l * ang);
  }
}

}  // namespace rivevu
