// Microiterative optimisation: the variables of every structure split into an inner region,
// moved by the macro steps of the main cycle, and an outer region, relaxed between two macro
// steps by micro steps of its own L-BFGS instance "microiter" under the trust radius trmic.
//
// Layout: each structure (image) is one block of varperimage variables, its coreperimage inner
// variables first, then its outperimage outer ones; the micro arrays hold the outer slices of
// the nmicimage relaxed images one after another. During a micro phase the outer slices of
// glob.step hold the sum of the micro steps taken since the macro step.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct microiter_type {
  int32_t varperimage = 0;
  int32_t coreperimage = 0;
  int32_t outperimage = 0;
  int32_t nmicvar = 0;    // outperimage * nmicimage
  int32_t nmicimage = 0;  // images whose outer region is relaxed: nimage for a band, else 1
  Array<double> icoords;      // (nmicvar)
  Array<double> igradient;    // (nmicvar)
  Array<double> step;         // (nmicvar)
  logical have_old_energy = 0;
  double old_energy = 0.0;
  Array<double> oldgradient;  // (nmicvar)
  double saved_conv_energy = 0.0;
};

inline microiter_type microiter;

void rv_microiter_init();
void rv_microiter_destroy();
// Clears the outer part of the capped macro step, so that the step moves the inner region only.
void rv_microiter_check_macrostep();
// Takes a failed macro step back: the inner region to the midpoint of the step, the outer
// region to where it stood before the step.
void rv_microiter_reset_macrostep();
void rv_microiter_enter();
void rv_microiter_itomic();
void rv_microiter_formstep();
void rv_microiter_scalestep();
void rv_microiter_step();
void rv_microiter_test_acceptance(bool& leave_micro);
void rv_microiter_convergence(bool& converged);
// The host's energy and gradient of glob.xcoords (structure iimage) for the main cycle. With
// the correction setting a macro cycle asks for the full kind (0) and then the cheap kind (1)
// at the same structure and keeps the differences; a micro cycle asks for the cheap kind and
// adds the kept energy difference, to first order in the displacement since, and the kept
// gradient difference. Without it one evaluation of the host's default kind (-1).
void rv_microiter_evaluate(bool micro, int32_t iimage, int32_t& status);

}  // namespace rivevu
