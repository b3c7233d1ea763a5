// The tabulated real-space Ewald kernel erfc(beta r)/r and its (1/r) d/dr, in the variable 1/r.
#pragma once

#include <vector>

namespace vexalo {

class RInvTable {
 public:
  void Build(double rmin, double rmax, double beta, int n);
  // x = 1/r; E = erfc(beta r)/r, G = (1/r) dE/dr.
  inline void Calc(double x, double& E, double& G) const;
  static void Exact(double r, double beta, double& E, double& G);

  double x_min = 0.0, x_max = 0.0, dx = 0.0, inv_dx = 0.0;
  int n = 0;
  double beta = 0.0;
  std::vector<double> E, G;
};

// Quadratic interpolation through the nodes k, k+1, k+2 (Neville's form); the direct formulas
// below the table's range of r.
inline void RInvTable::Calc(double x, double& e, double& g) const {
  const double t = (x - x_min) * inv_dx;
  const int k = static_cast<int>(t);
  if (k + 2 >= n || k < 0) {
    Exact(1.0 / x, beta, e, g);
    return;
  }
  const double x1 = x_min + (k + 1) * dx, x2 = x_min + (k + 2) * dx;
  const double a = (x1 - x) * inv_dx, b = (x2 - x) * inv_dx;
  const double* T = E.data() + k;
  double p01 = T[1] + a * (T[0] - T[1]);
  double p12 = T[2] + b * (T[1] - T[2]);
  e = p12 + 0.5 * b * (p01 - p12);
  const double* D = G.data() + k;
  p01 = D[1] + a * (D[0] - D[1]);
  p12 = D[2] + b * (D[1] - D[2]);
  g = p12 + 0.5 * b * (p01 - p12);
}

}  // namespace vexalo
