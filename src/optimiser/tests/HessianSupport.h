// Helpers of the Hessian tests: the Mueller-Brown surface with its analytic Hessian, a Hessian
// state of a given size set up as the step former does it, and small dense algebra done in the
// test itself (independent of the library's own routines).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"

namespace rivevu_test {

// Mueller-Brown energy at (x, y); gradient and Hessian (2 x 2, column by column) when asked.
inline double MuellerBrown2(double x, double y, double* g, double* h) {
  static const double A[4] = {-200, -100, -170, 15}, a[4] = {-1, -1, -6.5, 0.7},
                      b[4] = {0, 0, 11, 0.6}, c[4] = {-10, -10, -6.5, 0.7},
                      x0[4] = {1, 0, -0.5, -1}, y0[4] = {0, 0.5, 1.5, 1};
  double e = 0.0, gx = 0.0, gy = 0.0, hxx = 0.0, hxy = 0.0, hyy = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double dx = x - x0[k], dy = y - y0[k];
    const double t = A[k] * std::exp(a[k] * dx * dx + b[k] * dx * dy + c[k] * dy * dy);
    const double px = 2 * a[k] * dx + b[k] * dy, py = b[k] * dx + 2 * c[k] * dy;
    e += t;
    gx += t * px;
    gy += t * py;
    hxx += t * (px * px + 2 * a[k]);
    hxy += t * (px * py + b[k]);
    hyy += t * (py * py + 2 * c[k]);
  }
  if (g) g[0] = gx, g[1] = gy;
  if (h) h[0] = hxx, h[1] = hxy, h[2] = hxy, h[3] = hyy;
  return e;
}

// One atom on the Mueller-Brown surface, z ignored (the host freezes it).
inline double MuellerBrownAtom(const double* p, double* g, int32_t) {
  const double e = MuellerBrown2(p[0], p[1], g, nullptr);
  g[2] = 0.0;
  return e;
}

// The host's Cartesian Hessian of that atom (3 x 3).
inline bool MuellerBrownAtomHessian(const double* p, double* h, int32_t) {
  double h2[4];
  MuellerBrown2(p[0], p[1], nullptr, h2);
  for (int i = 0; i < 9; ++i) h[i] = 0.0;
  h[0] = h2[0], h[1] = h2[1], h[3] = h2[2], h[4] = h2[3];
  return true;
}

// The Hessian state and glob arrays for n internal variables, as the step former's set-up
// leaves them for a Hessian-based optimiser.
inline void SetUpHessianState(int32_t n) {
  using namespace rivevu;
  glob = glob_type();
  rv_hessian = hessian_module();
  glob.nivar = n;
  glob.nicore = n;
  glob.nvar = n;
  glob.update = 1;
  glob.maxupdate = 50;
  glob.delta = 0.01;
  rv_hessian.nihvar = n;
  rv_hessian.numfd = n;
  rv_hessian.minstep = 1e-5;
  rv_hessian.soft = 0.005;
  rv_hessian.tsmode = 1;
  allocate_r2(glob.ihessian, n, n);
  glob.ihessian.fill(0.0);
  for (Array<double>* a : {&rv_hessian.oldc, &rv_hessian.oldgrad, &rv_hessian.storegrad,
                           &rv_hessian.eigval, &rv_hessian.tsvector}) {
    allocate_r1(*a, n);
    a->fill(0.0);
  }
  allocate_r2(rv_hessian.eigvec, n, n);
  rv_hessian.eigvec.fill(0.0);
}

// Frees what SetUpHessianState allocated, so that a later run of the library can set up its own.
inline void ReleaseHessianState() {
  rivevu::rv_hessian = rivevu::hessian_module();
  rivevu::glob = rivevu::glob_type();
  rivevu::printl = 0;
}

// Tests that set up the Hessian state by hand release it when they end.
class HessianStateTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseHessianState(); }
};

template <typename Param>
class HessianStateParamTest : public ::testing::TestWithParam<Param> {
 protected:
  void TearDown() override { ReleaseHessianState(); }
};

// y = A x for a column-major n x n matrix.
inline std::vector<double> Apply(const std::vector<double>& a, const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<double> y(n, 0.0);
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i) y[i] += a[i + j * n] * x[j];
  return y;
}

inline double Dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

}  // namespace rivevu_test
