// The search for the lowest point of the seam where two electronic states cross: the check of
// its settings, the state arrays, and the objective of the penalty-function and
// gradient-projection methods, formed after every evaluation of the two states.
#pragma once

#include <cstdint>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

// The working data of the Lagrange-Newton method: the mean and the difference of the two state
// gradients (Cartesian and internal), the interstate coupling in internal coordinates, the
// internal vectors at the last reference point of the Hessian update, and whether the
// extrapolatable functions are in use (near the seam) now and at that point. n internal
// coordinates, without the two multipliers.
struct conint_type {
  Array<double> xgradmean;      // (3, nat)
  Array<double> igradmean;      // (n)
  Array<double> oldigradmean;   // (n)
  Array<double> xgraddiff;      // (3, nat), state 1 minus state 2
  Array<double> igraddiff;      // (n)
  Array<double> oldigraddiff;   // (n)
  Array<double> icoupling;      // (n)
  Array<double> oldicoupling;   // (n)
  logical extrapolatable = 0;
  logical oldextrapolatable = 0;
};
extern conint_type conint;

// The reports of the seam searches: a Cartesian vector three numbers to an atom, and a titled
// column of n numbers.
void rv_conint_print_atoms(const double* v);
void rv_conint_print_vector(const char* title, const double* v, int32_t n);
// Stops the run when the settings do not fit the selected method.
void rv_conint_check_consistency();
// The arrays of the two states (energies, gradients, coupling) when a method is selected.
void rv_conint_allocate_states();
void rv_conint_deallocate_states();
// The energy and gradient that the optimiser sees, from the two states.
void rv_make_conint_gradient();
void rv_make_pf_gradient();
void rv_make_gp_gradient();
// The multistate evaluation of the main cycle: the host's two states, their report and the
// objective formed from them.
void rv_conint_evaluate(int32_t iimage, int32_t& status);
// The final report of a converged multistate search.
void rv_conint_final_report();

// Lagrange-Newton: the arrays of conint and zero multipliers, at the coordinate set-up; their
// release with the coordinates.
void rv_ln_allocate();
void rv_ln_deallocate();
// The base gradients and the coupling in internal coordinates (with the structure's internal
// coordinates in glob.icoords(1..n)).
void rv_ln_xtoi();
// The internal vectors and the mode at the new reference point of the Hessian update.
void rv_ln_savegrads();
// The mean and difference of the state gradients, after each evaluation.
void rv_make_ln_gradient_pretrans();
// The gradient over the coordinates and the two multipliers, after the transformation.
void rv_make_ln_gradient_posttrans();
// The bordered Hessian of the cycle: updated, or made anew (identity or finite differences).
void rv_conint_make_ln_hess(bool& evaluate_again, bool& converged);

}  // namespace rivevu
