// Step formation over the optimiser codes, its set-up, restart and queries, and the store of a
// transition-state estimate (geometry, mode, energy) that is handed to the host when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_hessian_d.h"

namespace rivevu {

void rv_formstep();
void rv_formstep_init(bool& needhessian);
void rv_formstep_destroy();
void rv_formstep_restart();
void rv_formstep_get_ra(const std::string& label, int32_t n, double* array, bool& ok);
void rv_formstep_get_logical(const std::string& label, bool& value);
void rv_formstep_set_tsmode(int32_t n, int32_t mode, const double* values);

// "path_tsmode.xyz" while the main cycle has it open (file print level above 2, writing
// process): each hand-over of a transition mode adds the mode as one frame.
inline std::FILE* tsmode_trajectory = nullptr;

// Module state of the step former.
struct formstep_module {
  int32_t cgstep = 0;
  double fricm = 0.0;
  bool needhessian = false;
  Array<double> oldcoords;
  Array<double> oldg1;
  double energy = 0.0;
  bool tenergy = false;
  Array<double> tscoords;
  Array<double> tsmode_r;
  bool tsc_ok = false;
  bool tsm_ok = false;
};

inline formstep_module rv_formstep_module;

// Set-up and tear-down of the micro-iterations (rv_microiter_d.cpp), which rv_formstep_init and
// rv_formstep_destroy call when micro-iterations are switched on.
void rv_microiter_init();
void rv_microiter_destroy();

}  // namespace rivevu
