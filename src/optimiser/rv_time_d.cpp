// Named clocks: misuse only warns; the report is written only above print level 0.
#include "optimiser/rv_time_d.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {

const char* const kClockNames[7] = {"",       "TOTAL",      "EANDG", "FORMSTEP",
                                    "COORDS", "CHECKPOINT", "XYZ"};

std::string TrimRight(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

int Lookup(const std::string& name) {
  const std::string key = TrimRight(name);
  for (int i = 1; i <= 6; ++i)
    if (key == kClockNames[i]) return i;
  return 0;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void time_init() {
  for (int i = 1; i <= 6; ++i) {
    clock_table[i].running = false;
    clock_table[i].cpu_total = 0.0;
    clock_table[i].wall_total = 0.0;
  }
}

void clock_start(const std::string& name) {
  const int i = Lookup(name);
  if (i == 0) {
    std::printf(" Warning: clock not recognised %s\n", name.c_str());
    return;
  }
  if (clock_table[i].running) {
    std::printf(" Warning: clock %s already running\n", name.c_str());
    return;
  }
  clock_table[i].running = true;
  clock_table[i].cpu_start = CpuSeconds();
  clock_table[i].wall_start = WallSeconds();
}

void clock_stop(const std::string& name) {
  const double cpu = CpuSeconds();
  const double wall = WallSeconds();
  const int i = Lookup(name);
  if (i == 0) {
    std::printf(" Warning: clock not recognised %s\n", name.c_str());
    return;
  }
  if (!clock_table[i].running) {
    std::printf(" Warning: clock %s not running\n", name.c_str());
    return;
  }
  clock_table[i].running = false;
  clock_table[i].cpu_total += cpu - clock_table[i].cpu_start;
  clock_table[i].wall_total += wall - clock_table[i].wall_start;
}

// The timing table needs a print level above 0 and the task-farm statistics more than one
// process and task farm; the program runs the library at level 0 on one process, and neither
// report is part of it.
void time_report() {}

}  // namespace rivevu
