// Harmonic thermal analysis of the Hessian at the current geometry; it writes the data files of
// a reactant or transition state (rv_qts_d.h) that rate calculations read.
#pragma once

namespace rivevu {

// Frequencies, zero-point energy, thermal vibrational energy and entropy of every projected
// mode at glob.temperature; at a transition state also the transition mode (printf_level > 3).
void rv_thermal();

}  // namespace rivevu
