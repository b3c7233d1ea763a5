// The interface between the coordinate layer and the HDLC residues (hybrid delocalised internal
// coordinates): residues from the per-atom codes, their set-up, counts, weights, rebuild and
// release, and the transforms of one structure to and from the optimisation vector.
#pragma once

#include <cstdint>

namespace rivevu {

void rv_hdlc_init(int32_t nat, const int32_t* atom_spec, int32_t icoord, int32_t ncons,
                  const int32_t* icons, int32_t nconn, const int32_t* iconn);
void rv_hdlc_get_nivar(int32_t region, int32_t& nivar);
void rv_hdlc_create(int32_t nat, int32_t nicore, const int32_t* atom_spec, const int32_t* micspec,
                    const int32_t* znuc, int32_t nframe, const double* xcoords,
                    const double* weight);
void rv_hdlc_getweight(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                       const double* weight, double* iweight);
void rv_hdlc_xtoi(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                  const double* xcoords, const double* xgradient, double* icoords,
                  double* igradient);
// A Cartesian Hessian (3 nat square) at xcoords in the optimisation vector (nivar square,
// column-major), the vector laid out as rv_hdlc_xtoi lays out the gradient.
void rv_hdlc_hessian_xtoi(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                          const double* xcoords, const double* xhessian, double* ihessian);
void rv_hdlc_itox(int32_t nat, int32_t nivar, int32_t nicore, const int32_t* micspec,
                  const double* icoords, double* xcoords, bool& tback_ok);
void rv_hdlc_reset();
void rv_hdlc_destroy();

}  // namespace rivevu
