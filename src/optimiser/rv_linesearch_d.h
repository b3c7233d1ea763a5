// Step acceptance after each evaluation: the energy and gradient-projection trust-radius tests
// of macro steps, the energy test and step cap of micro steps, and the secant line search.
// A rejected step is shortened by the test itself, which moves the coordinates back.
#pragma once

#include <cstdint>

#include "optimiser/rv_scalestep_d.h"

namespace rivevu {

// Energy test under the trust radius tr (iline 1).
void test_acceptance();
// Gradient-projection test under the trust radius tr (iline 2).
void test_acceptance_g();
// Energy test of a micro step over its n variables, under the trust radius trmic; leave_micro
// asks the main cycle to return to macro steps when that radius is exhausted.
void test_acceptance_microiter(int32_t n, double energy, const double* gradient,
                               const double* oldgradient_, bool have_old_energy, double& old_energy,
                               double* step, double* icoords, logical& accepted, bool& leave_micro);
// Caps a micro step of n variables at trmic's radius.
void rv_scalestep_microiter(int32_t n, double* step);
// One trial point of the secant line search along glob.step (iline 3).
void linesearch();

// Scalings of the line search: the current and the previous trial point.
struct linesearch_module {
  double alpha = 0.0;
  double oldalpha = 0.0;
};
inline linesearch_module rv_linesearch;

}  // namespace rivevu
