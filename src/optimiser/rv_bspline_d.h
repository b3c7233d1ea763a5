// Natural cubic splines (second derivative zero at both ends) through tabulated points, several
// functions on grids of one common size.
#pragma once

#include <cstdint>

namespace rivevu {

void spline_init(int32_t ngrid, int32_t nfunc);
void spline_create(int32_t ifunc, const double* x, const double* y);
void spline_get(int32_t ifunc, double x, double& y, double& dydx, double& d2ydx2);
void spline_destroy();

}  // namespace rivevu
