// The dimer method (coordinate codes 200 to 299): a midpoint and an endpoint at the distance
// delta along a unit axis; the axis is turned towards the lowest curvature between translation
// steps, and the midpoint moves uphill along the axis and downhill across it. The optimisation
// vector holds the midpoint in its first half and the axis part (length delta) in its second.
#pragma once

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

struct dimer_type {
  int32_t varperimage = 0;
  int32_t coreperimage = 0;
  int32_t status = 0;  // next evaluation: 1 midpoint, 2 endpoint, 3 rotated trial endpoint
  int32_t mode = 0;
  double delta = 0.0;
  double emid = 0.0;
  double curve = 0.0;
  double rottol = 0.0;
  Array<double> xdir;  // Cartesian endpoint minus midpoint
  Array<double> xmid;  // Cartesian midpoint
  Array<double> rotgrad, rotstep, axis, theta, grad1;  // (varperimage)
  logical lsrot = 0;
  logical extrapolate = 0;
  int32_t nrot = 0;
  int32_t rotmax = 0;
  double phi = 0.0;
  double dcdphi = 0.0;
  logical curve_measured = 0;  // a rotation phase has ended in this search
};

inline dimer_type dimer;

void rv_dimer_init(int icoord);
void rv_dimer_xtoi(bool& tmore_energy, bool& tconv_checked);
void rv_dimer_checkstep();
void rv_dimer_itox();
void rv_dimer_destroy();

void rv_dimer_was_midpoint(bool& needenergy, bool& convtested);
void rv_dimer_was_g1(bool extrapolated, bool& finished);
void rv_dimer_was_g1prime(bool& converged, double& trial_angle);
void rv_dimer_extrapolate_gradient(int32_t n, double trial_angle, double new_angle,
                                   const double* grad0, const double* grad1, double* grad1prime);

}  // namespace rivevu
