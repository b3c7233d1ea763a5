// The coordinate layer: the dispatch by coordinate code between the optimisation vector and the
// Cartesian structure, and the Cartesian coordinates with frozen atoms and components.
#pragma once

#include <cstdint>

namespace rivevu {

void rv_coords_init();
void rv_coords_destroy();
void rv_coords_xtoi(bool& tmore_energy, bool& tconv_checked, int32_t& iimage);
void rv_coords_itox(int32_t& iimage);
// A Cartesian Hessian (nvar x nvar) into glob.ihessian in the internal coordinates of glob.
void rv_coords_hessian_xtoi(int32_t nvar, const double* xhessian);
void rv_cartesian_hessian_xtoi(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                               const double* xhessian, double* ihessian);

void rv_direct_xtoi(int32_t nvar, int32_t nivar, int32_t nicore, const double* xcoords,
                    const double* xgradient, double* icoords, double* igradient);
void rv_direct_itox(int32_t nvar, int32_t nivar, int32_t nicore, const double* icoords,
                    double* xcoords, bool& tback_ok);
void rv_direct_get_nivar(int32_t region, int32_t& nivar);

void rv_cartesian_get_nivar(int32_t region, int32_t& nivar);
void rv_cartesian_xtoi(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                       const double* xcoords, const double* xgradient, double* icoords,
                       double* igradient);
void rv_cartesian_itox(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                       const double* icoords, double* xcoords);
// A gradient of one structure back to Cartesian components: frozen components zero, free ones
// multiplied by the square root of the atom's mass when the coordinates are mass-weighted.
void rv_cartesian_gradient_itox(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                                const double* igradient, double* xgradient);

// Re-weights a mass-weighted Hessian of the Cartesian path coordinates (nivar x nivar, in
// place) from the masses mass_in to mass_out (per atom, one common unit).
void rv_re_mass_weight_hessian(int32_t nat, int32_t nivar, const double* mass_in,
                               const double* mass_out, double* ihessian);

// Moves coords2 rigidly onto coords1 (3 x nat each): centres matched, then the best proper
// rotation with equal weights; one frozen atom becomes the pivot.
void rv_cartesian_align(int32_t nat, const double* coords1, double* coords2);
// Removes the mean x, y and z component of a Cartesian dimer direction.
void rv_coords_tranrot(int32_t nvar, double* vector);

}  // namespace rivevu
