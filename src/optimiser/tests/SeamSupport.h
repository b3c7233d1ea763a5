// Two crossing model surfaces of the seam-search tests: shifted harmonic wells of one atom in
// the plane, whose seam minimum is known in closed form.
#pragma once

#include <cstdint>

namespace rivevu_test {

// E1 = k/2 |r|^2 and E2 = k/2 |r - b|^2 + c in the plane (Hartree, Angstrom), b = (1, 0.5),
// k = 0.2, c = 0.02. Equal curvatures make the seam E1 = E2 the line n.r = d with n = k b and
// d = c + k |b|^2 / 2 = 0.145; the lowest point of E1 on it is r* = (d / |n|^2) n = (0.58, 0.29)
// with E1 = E2 = 0.04205.
constexpr double kK = 0.2, kBx = 1.0, kBy = 0.5, kC = 0.02;
constexpr double kSeamX = 0.58, kSeamY = 0.29, kSeamEnergy = 0.04205;

inline void TwoWells(const double* x, double* e, double* g, double* coupling, int32_t nvar) {
  const double dx = x[0] - kBx, dy = x[1] - kBy;
  e[0] = 0.5 * kK * (x[0] * x[0] + x[1] * x[1]);
  e[1] = 0.5 * kK * (dx * dx + dy * dy) + kC;
  for (int32_t i = 0; i < 2 * nvar; ++i) g[i] = 0.0;
  g[0] = kK * x[0];
  g[1] = kK * x[1];
  g[nvar] = kK * dx;
  g[nvar + 1] = kK * dy;
  for (int32_t i = 0; i < nvar; ++i) coupling[i] = 0.0;
}

}  // namespace rivevu_test
