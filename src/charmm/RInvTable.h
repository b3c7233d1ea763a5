// The tabulated real-space Ewald kernel erfc(beta r)/r and its (1/r) d/dr, in the variable 1/r.
#pragma once

#include <vector>

namespace vexalo {

class RInvTable {
 public:
  void Build(double rmin, double rmax, double beta, int n);
  // x = 1/r; E = erfc(beta r)/r, G = (1/r) dE/dr.
  inline void Calc(double x, double& E, double& G) const;
  inline int Node(double x) const;
  inline void Interpolate(double x, int k, double& E, double& G) const;
  inline void InterpolateValues(double x, int k, double e0, double g0, double e1, double g1,
                                double e2, double g2, double& E, double& G) const;
  static void Exact(double r, double beta, double& E, double& G);

  double x_min = 0.0, x_max = 0.0, dx = 0.0, inv_dx = 0.0;
  int n = 0;
  double beta = 0.0;
  // E and G of node k at 2k and 2k + 1: the three nodes of an interpolation share cache lines.
  std::vector<double> nodes;
};

// The first of the three nodes that interpolate at x (k, k+1, k+2), or -1 when x lies outside
// the table's range.
inline int RInvTable::Node(double x) const {
  const double t = (x - x_min) * inv_dx;
  const int k = static_cast<int>(t);
  return (k + 2 >= n) | (k < 0) ? -1 : k;
}

// Quadratic interpolation through the nodes k, k+1, k+2 (Neville's form), from their values
// E and G (e0, g0 of node k, then k+1 and k+2), wherever they were read from.
inline void RInvTable::InterpolateValues(double x, int k, double e0, double g0, double e1,
                                         double g1, double e2, double g2, double& e,
                                         double& g) const {
  const double x1 = x_min + (k + 1) * dx, x2 = x_min + (k + 2) * dx;
  const double a = (x1 - x) * inv_dx, b = (x2 - x) * inv_dx;
  double p01 = e1 + a * (e0 - e1);
  double p12 = e2 + b * (e1 - e2);
  e = p12 + 0.5 * b * (p01 - p12);
  p01 = g1 + a * (g0 - g1);
  p12 = g2 + b * (g1 - g2);
  g = p12 + 0.5 * b * (p01 - p12);
}

inline void RInvTable::Interpolate(double x, int k, double& e, double& g) const {
  const double* T = nodes.data() + 2 * k;
  InterpolateValues(x, k, T[0], T[1], T[2], T[3], T[4], T[5], e, g);
}

// The direct formulas outside the table's range of r.
inline void RInvTable::Calc(double x, double& e, double& g) const {
  const int k = Node(x);
  if (k < 0) {
    Exact(1.0 / x, beta, e, g);
    return;
  }
  Interpolate(x, k, e, g);
}

}  // namespace vexalo
