// Helpers for the tests of the instanton code: the library's records back to their state at
// program start, and arrays sized afresh.
#pragma once

#include <cstdint>

#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu_test {

// Leaves the records as at program start when it goes out of scope.
struct ResetInstantonRecords {
  ~ResetInstantonRecords() {
    rivevu::glob = rivevu::glob_type();
    rivevu::neb = rivevu::neb_type();
    rivevu::qts = rivevu::qts_type();
    rivevu::stat = rivevu::stat_type();
    rivevu::printl = 0;
    rivevu::printf_level = 0;
    rivevu::beta_hbar = 0.0;
    rivevu::pi = 0.0;
    rivevu::taskfarm_mode = 1;
    Host().Reset();
  }
};

inline void Fresh(rivevu::Array<double>& a, int32_t n1, int32_t n2 = 1, int32_t n3 = 1) {
  a.Release();
  a.Acquire(n1, n2, n3);
}

}  // namespace rivevu_test
