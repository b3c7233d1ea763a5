// The tabulated real-space Ewald kernel erfc(beta r)/r and its (1/r) d/dr, in the variable 1/r.
#pragma once

#include <vector>

namespace vexalo {

class RInvTable {
 public:
  void Build(double rmin, double rmax, double beta, int n);
  // x = 1/r; E = erfc(beta r)/r, G = (1/r) dE/dr.
  void Calc(double x, double& E, double& G) const;
  static void Exact(double r, double beta, double& E, double& G);

  double x_min = 0.0, x_max = 0.0, dx = 0.0, inv_dx = 0.0;
  int n = 0;
  double beta = 0.0;
  std::vector<double> E, G;
};

}  // namespace vexalo
