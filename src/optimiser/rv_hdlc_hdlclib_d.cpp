// The HDLC code's fatal exit and output flush, free routines that every HDLC module calls.
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

void hdlc_errflag(const std::string& message, const std::string& action) {
  // Always on standard output, whatever the print level.
  std::printf("HDLC-errflag, action: %s\n", action.c_str());
  rv_fail(message);
}

void rv_flushout() { std::fflush(stdout); }

}  // namespace rivevu
