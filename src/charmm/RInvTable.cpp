// The tabulated real-space Ewald kernel: nodes and quadratic interpolation.
#include "charmm/RInvTable.h"

#include <cmath>

namespace vexalo {

void RInvTable::Exact(double r, double beta, double& e, double& g) {
  e = std::erfc(beta * r) / r;
  // The derivative of erfc(beta r)/r divided by r once more, reusing the e just set.
  g = (-(2.0 * beta / std::sqrt(M_PI)) * std::exp(-beta * beta * r * r) - e) / (r * r);
}

void RInvTable::Build(double rmin, double rmax, double b, int count) {
  beta = b;
  n = count;
  x_min = 1.0 / (rmax + 0.01);
  // An rmin below 0.5 gets the same end as 0.5, 1/0.49; Calc sends shorter distances to Exact.
  x_max = rmin >= 0.5 ? 1.0 / (rmin - 0.01) : 2.0408163265306123;
  // The last node, n - 1, therefore lies one dx short of x_max.
  dx = (x_max - x_min) / n;
  inv_dx = 1.0 / dx;
  nodes.assign(2 * static_cast<size_t>(n), 0.0);
#pragma omp parallel for schedule(static)
  for (int k = 0; k < n; ++k) {
    double x = x_min + k * dx;
    Exact(1.0 / x, beta, nodes[2 * k], nodes[2 * k + 1]);
  }
}

}  // namespace vexalo
