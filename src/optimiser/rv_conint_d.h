// The search for the lowest point of the seam where two electronic states cross: the check of
// its settings, the state arrays, and the objective of the penalty-function and
// gradient-projection methods, formed after every evaluation of the two states.
#pragma once

#include <cstdint>

namespace rivevu {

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

}  // namespace rivevu
