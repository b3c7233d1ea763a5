// The task driver between the library entry and the main cycle.
#pragma once

namespace rivevu {

void rv_task();

}  // namespace rivevu
