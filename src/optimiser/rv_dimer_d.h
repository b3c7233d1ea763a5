// The dimer method (coordinate codes 200 to 299). Not part of this build yet: its set-up stops
// the run with a message and its release frees the optimisation vector only.
#pragma once

namespace rivevu {

void rv_dimer_init(int icoord);
void rv_dimer_xtoi(bool& tmore_energy, bool& tconv_checked);
void rv_dimer_checkstep();
void rv_dimer_itox();
void rv_dimer_destroy();

}  // namespace rivevu
