// Harmonic thermal analysis of the Hessian at the current geometry, and the data files of a
// reactant or transition state that rate calculations read.
#pragma once

#include <cstdint>
#include <string>

namespace rivevu {

// Frequencies, zero-point energy, thermal vibrational energy and entropy of every projected
// mode at glob.temperature; at a transition state also the transition mode (printf_level > 3).
void rv_thermal();

// The reactant ("") or transition-state ("ts") data file: energy, geometry, Hessian
// eigenvalues (per electron mass) and masses (amu).
void write_qts_reactant(int32_t nat, int32_t nvar, double energy, const double* xcoords,
                        const double* eigvals, const std::string& label);
// The Hessian file of nimage images named by label ("qts_hessian_<label>.txt").
void write_qts_hessian(int32_t nat, int32_t nimage, int32_t varperimage, double temperature,
                       const double* ene, const double* xcoords, const double* hessian,
                       double etunnel, const double* dist, const std::string& label);

}  // namespace rivevu
