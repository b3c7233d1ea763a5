// Natural cubic splines: each function keeps its grid, values and second derivatives; a point
// outside the grid continues the cubic of the first or last interval.
#include "optimiser/rv_bspline_d.h"

#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"

namespace rivevu {

namespace {

struct SplineTable {
  bool initialised = false;
  int32_t ngrid = 0;
  int32_t nfunc = 0;
  std::vector<double> x, y, y2;  // ngrid x nfunc, column per function
  std::vector<bool> created;
};

SplineTable spline;

}  // namespace

void spline_init(int32_t ngrid, int32_t nfunc) {
  spline_destroy();
  if (static_cast<int64_t>(ngrid) * nfunc < 1 || ngrid < 1 || nfunc < 1)
    rv_fail("wrong parameters to spline_init");
  spline.ngrid = ngrid;
  spline.nfunc = nfunc;
  const size_t n = static_cast<size_t>(ngrid) * nfunc;
  spline.x.assign(n, 0.0);
  spline.y.assign(n, 0.0);
  spline.y2.assign(n, 0.0);
  spline.created.assign(nfunc, false);
  spline.initialised = true;
}

void spline_create(int32_t ifunc, const double* x, const double* y) {
  if (!spline.initialised) rv_fail("spline_create must not be called before spline_init!");
  if (ifunc < 1) rv_fail("ifunc < 1 in spline_create");
  if (ifunc > spline.nfunc) rv_fail("ifunc > nfunc in spline_create");
  const int32_t n = spline.ngrid;
  double* xs = &spline.x[static_cast<size_t>(ifunc - 1) * n];
  double* ys = &spline.y[static_cast<size_t>(ifunc - 1) * n];
  double* y2 = &spline.y2[static_cast<size_t>(ifunc - 1) * n];
  for (int32_t i = 0; i < n; ++i) {
    xs[i] = x[i];
    ys[i] = y[i];
    y2[i] = 0.0;
  }
  // Tridiagonal system of the natural spline (decomposition sweep, then back substitution).
  // Equal grid points leave a zero width here; spline_get refuses such an interval.
  std::vector<double> u(n > 0 ? n : 1, 0.0);
  for (int32_t i = 1; i + 1 < n; ++i) {
    const double h0 = xs[i] - xs[i - 1];
    const double h1 = xs[i + 1] - xs[i];
    if (h0 == 0.0 || h1 == 0.0) continue;
    const double sig = h0 / (xs[i + 1] - xs[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    const double d = (ys[i + 1] - ys[i]) / h1 - (ys[i] - ys[i - 1]) / h0;
    u[i] = (6.0 * d / (xs[i + 1] - xs[i - 1]) - sig * u[i - 1]) / p;
  }
  if (n > 0) y2[n - 1] = 0.0;
  for (int32_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  spline.created[ifunc - 1] = true;
}

void spline_get(int32_t ifunc, double x, double& y, double& dydx, double& d2ydx2) {
  if (!spline.initialised) rv_fail("spline_get must not be called before spline_init!");
  if (ifunc < 1) rv_fail("ifunc < 1 in spline_get");
  if (ifunc > spline.nfunc) rv_fail("ifunc > nfunc in spline_get");
  if (!spline.created[ifunc - 1]) {
    std::printf(" Number of spline: %d\n", ifunc);
    rv_fail("spline_get must not be called before spline_create!");
  }
  const int32_t n = spline.ngrid;
  const double* xs = &spline.x[static_cast<size_t>(ifunc - 1) * n];
  const double* ys = &spline.y[static_cast<size_t>(ifunc - 1) * n];
  const double* y2 = &spline.y2[static_cast<size_t>(ifunc - 1) * n];
  // Bisection for the interval [lo, hi]; outside the grid the end interval is continued.
  int32_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (xs[mid] > x)
      hi = mid;
    else
      lo = mid;
  }
  const double h = (n > 1) ? xs[hi] - xs[lo] : 0.0;
  if (h == 0.0) rv_fail("grid points for spline not distinct");
  const double a = (xs[hi] - x) / h;
  const double b = (x - xs[lo]) / h;
  y = a * ys[lo] + b * ys[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * h * h / 6.0;
  dydx = (ys[hi] - ys[lo]) / h - (3.0 * a * a - 1.0) / 6.0 * h * y2[lo] +
         (3.0 * b * b - 1.0) / 6.0 * h * y2[hi];
  d2ydx2 = a * y2[lo] + b * y2[hi];
}

void spline_destroy() {
  spline = SplineTable();
}

}  // namespace rivevu
