// GTO derivative builder: first derivatives from raised and lowered blocks.
#include "basis/GTODerivative.h"

namespace vexalo {

// Combines raised and lowered blocks into x, y and z derivatives, one Cartesian component at a
// time. Components run with lx falling, then ly falling, so the neighbours of each one are found
// by index arithmetic.
void GTODerivative::BuildFirstDerivA(int l, int nOuter, int nInner, double const* up,
                                     double const* down, double* dX, double* dY, double* dZ) {
  const int n = (l + 1) * (l + 2) / 2;
  const int nUp = (l + 2) * (l + 3) / 2;
  const int nDown = l * (l + 1) / 2;
  for (int o = 0; o < nOuter; ++o) {
    const double* u = up + static_cast<long>(o) * nUp * nInner;
    const double* d = down ? down + static_cast<long>(o) * nDown * nInner : nullptr;
    double* x = dX + static_cast<long>(o) * n * nInner;
    double* y = dY + static_cast<long>(o) * n * nInner;
    double* z = dZ + static_cast<long>(o) * n * nInner;
    int c = 0;
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly, ++c) {
        const int lz = l - lx - ly;
        // A component sits at c = s(s+1)/2 + lz. Raising y or z therefore adds s + 1 or s + 2,
        // lowering them subtracts s or s + 1, and x keeps c. For py, c = s = 1: raising y reads
        // entry 3 (yy), lowering it entry 0.
        const int s = ly + lz;
        for (int i = 0; i < nInner; ++i) {
          double vx = u[c * nInner + i];
          double vy = u[(c + s + 1) * nInner + i];
          double vz = u[(c + s + 2) * nInner + i];
          if (lx > 0) vx -= lx * d[c * nInner + i];
          if (ly > 0) vy -= ly * d[(c - s) * nInner + i];
          if (lz > 0) vz -= lz * d[(c - s - 1) * nInner + i];
          x[c * nInner + i] = vx;
          y[c * nInner + i] = vy;
          z[c * nInner + i] = vz;
        }
      }
  }
}

}  // namespace vexalo
