// The HDLC code's fatal exit and output flush, free routines that every HDLC module calls, and
// the residue list: destruction of one or all residues and the record of a singular G matrix.
#include "optimiser/rv_hdlc_hdlclib_d.h"

#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

void hdlc_errflag(const std::string& message, const std::string& action) {
  // Always on standard output, whatever the print level.
  std::printf("HDLC-errflag, action: %s\n", action.c_str());
  rv_fail(message);
}

void rv_flushout() { std::fflush(stdout); }

namespace {
void ReleaseIfPresent(Array<double>& a) {
  if (a.allocated()) deallocate_r1(a);
}
void ReleaseIfPresent(Array<int32_t>& a) {
  if (a.allocated()) deallocate_i1(a);
}
}  // namespace

void hdlc_destroy(residue_type& residue) {
  if (printl > 4) std::printf("Destroying HDLC residue %4d\n\n", residue.number);
  auto at_number = [](int32_t n) -> residue_type& { return hdlc.res[static_cast<size_t>(n)]; };
  if (residue.next == -1 && residue.prev == -1) {
    hdlc.first = -1;
    hdlc.last = -1;
  } else if (residue.next == -1) {
    hdlc.last = residue.prev;
    at_number(residue.prev).next = -1;
  } else if (residue.prev == -1) {
    hdlc.first = residue.next;
    at_number(residue.next).prev = -1;
  } else {
    at_number(residue.prev).next = residue.next;
    at_number(residue.next).prev = residue.prev;
  }
  ReleaseIfPresent(residue.x);
  ReleaseIfPresent(residue.y);
  ReleaseIfPresent(residue.z);
  ReleaseIfPresent(residue.iconn);
  ReleaseIfPresent(residue.ibend);
  ReleaseIfPresent(residue.irots);
  ReleaseIfPresent(residue.icons);
  ReleaseIfPresent(residue.vcons);
  ReleaseIfPresent(residue.biasv);
  matrix_destroy(residue.ut);
  matrix_destroy(residue.oldxyz);
  matrix_destroy(residue.iweight);
  hdlc.nres -= 1;
  residue.number = -1;
}

void hdlc_destroy_all(bool keep, int32_t n, int32_t* err_cnt) {
  if (printl > 1) std::printf("Destroying all HDLC residues\n\n");
  int32_t i = 1;
  while (hdlc.nres != 0 && hdlc.first > 0) {
    residue_type& r = hdlc.res[static_cast<size_t>(hdlc.first)];
    if (keep && (r.err_cnt < 2000 || r.ncons > 0) && i <= n) {
      err_cnt[i - 1] = r.err_cnt;
      ++i;
    }
    hdlc_destroy(r);
  }
}

void hdlc_report_failure(residue_type& residue, bool fail, const std::string& routine) {
  residue.valid = fail ? 0 : 1;
  if (fail && printl > 1)
    std::printf("\nG matrix linear dependent in residue %3d, routine: %s\n\n", residue.number,
                routine.c_str());
}

void vector_initialise(double* v, int32_t n, double value) {
  for (int32_t k = 0; k < n; ++k) v[k] = value;
}

}  // namespace rivevu
