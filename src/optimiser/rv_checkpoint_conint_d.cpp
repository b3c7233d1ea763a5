// Checkpoint file of the Lagrange-Newton search, "rv_conint.chk": its base gradients, their
// values at the last reference point of the Hessian update and the extrapolatable-mode flags.
// The penalty-function and gradient-projection methods keep nothing beyond the global file.
#include <cstdio>
#include <string>

#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {

constexpr const char* kConintFile = "rv_conint.chk";

}  // namespace

void rv_checkpoint_conint_write() {
  if (glob.imultistate != 3) return;
  checkpoint_create(kConintFile);
  write_separator("LN data");
  CheckpointRecord r;
  r.put(conint.xgradmean);
  r.put(conint.igradmean);
  r.put(conint.oldigradmean);
  r.put(conint.xgraddiff);
  r.put(conint.oldigraddiff);
  r.put(conint.icoupling);
  r.put(conint.oldicoupling);
  r.put_l(conint.extrapolatable);
  r.put_l(conint.oldextrapolatable);
  checkpoint_write(r);
  write_separator("END LN data");
  checkpoint_close();
}

void rv_checkpoint_conint_read(bool& tok) {
  if (glob.imultistate >= 0 && glob.imultistate <= 2) {
    tok = true;
    return;
  }
  tok = false;
  if (glob.imultistate != 3) return;
  if (!checkpoint_open_for_reading(kConintFile)) return;
  read_separator("LN data", tok);
  if (!tok) return;
  tok = checkpoint_read_data(
      "Error reading conint checkpoint file", "Error (EOF) reading conint checkpoint file",
      "LN data", [](CheckpointRecord& r) {
        return r.take(conint.xgradmean) && r.take(conint.igradmean) &&
               r.take(conint.oldigradmean) && r.take(conint.xgraddiff) &&
               r.take(conint.oldigraddiff) && r.take(conint.icoupling) &&
               r.take(conint.oldicoupling) && r.take_l(conint.extrapolatable) &&
               r.take_l(conint.oldextrapolatable);
      });
  if (!tok) return;
  read_separator("END LN data", tok);
  if (!tok) return;
  checkpoint_close();
}

}  // namespace rivevu
