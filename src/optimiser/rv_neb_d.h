// The nudged elastic band (coordinate codes 100 to 199). Not part of this build yet: its set-up
// stops the run with a message and its release frees the optimisation vector only.
#pragma once

#include <cstdint>

namespace rivevu {

void rv_neb_init(int32_t nimage, int32_t icoord);
void rv_neb_xtoi(bool& tmore_energy, int32_t& iimage);
void rv_neb_checkstep();
void rv_neb_itox(int32_t& iimage);
void rv_neb_destroy();

}  // namespace rivevu
