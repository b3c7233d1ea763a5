// Named clocks of processor and wall-clock time for the library's main phases.
#pragma once

#include <string>

namespace rivevu {

struct time_type {
  bool running = false;
  double cpu_total = 0.0;
  double wall_total = 0.0;
  double cpu_start = 0.0;
  double wall_start = 0.0;
};

// Indexed 1 to 6: "TOTAL", "EANDG", "FORMSTEP", "COORDS", "CHECKPOINT", "XYZ".
inline time_type clock_table[7];

void time_init();
void clock_start(const std::string& name);
void clock_stop(const std::string& name);
void time_report();

}  // namespace rivevu
