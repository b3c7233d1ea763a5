// The population-based global search of the optimiser library: the stochastic search
// (optimiser code 51), which samples a population in a shrinking box around the best structure
// found so far, and the genetic algorithm (code 52), which breeds and mutates a population
// drawn around the start structure, with their checkpoint file "rv_parallel_opt.chk". The main
// cycle hands the whole run to rv_parallel_opt for the codes 50 to 59.
#pragma once

#include <cstdint>

namespace rivevu {

void rv_parallel_opt(bool restarted, bool& converged);

// The local clock as year, month, day, difference from UTC in minutes, hour, minute, second,
// millisecond: the seed of the search's random stream. Replaceable, so that a search can be
// repeated with a fixed seed; null restores the system clock.
using PoClock = void (*)(int32_t time_data[8]);
void rv_po_set_clock(PoClock clock);

}  // namespace rivevu
