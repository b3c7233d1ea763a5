// Shared steps of the one-electron matrices whose operator sits on a third centre (point
// charges, pseudopotentials): spherical transform of a block pair, accumulation of the value
// and the three centres' derivatives, and storage into both triangles.
#pragma once

#include <Eigen/Dense>
#include <utility>
#include <vector>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOPairData.h"

namespace vexalo {

// Values and the six derivative components (A then B) of a block pair, taken to spherical
// functions when asked; returns the arrays to read.
inline void ThreeCentreBlockToSpherical(const GTOPairData& pair, bool spherical, const double*& values,
                                        const double*& d1, double* sph, double* sph_d1) {
  if (!spherical) return;
  CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, pair.numFuncPairs,
                                                         values, sph);
  CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, 6 * pair.numFuncPairs,
                                                         d1, sph_d1);
  values = sph;
  d1 = sph_d1;
}

// Adds one third centre c to the sum of values and to the derivative matrices of centres a, b
// and c; the third centre's derivative follows from translational invariance.
inline void AddThreeCentreDerivatives(const std::vector<std::pair<int, int>>& table,
                                      const double* values, const double* d1, int a, int b, int c,
                                      double* sum, std::vector<Eigen::MatrixXd>& dV) {
  const size_t m = table.size();
  for (size_t e = 0; e < m; ++e) {
    sum[e] += values[e];
    const int mu = table[e].first, nu = table[e].second;
    for (int k = 0; k < 3; ++k) {
      const double dA = d1[k * m + e], dB = d1[(3 + k) * m + e];
      dV[3 * a + k](mu, nu) += dA;
      dV[3 * b + k](mu, nu) += dB;
      dV[3 * c + k](mu, nu) -= dA + dB;
    }
  }
}

// Writes the block pair's summed values into both triangles of V and mirrors its entries of the
// first `count` derivative matrices.
inline void StoreThreeCentreBlock(const std::vector<std::pair<int, int>>& table, const double* sum,
                                  int count, Eigen::MatrixXd& V, std::vector<Eigen::MatrixXd>& dV) {
  for (size_t e = 0; e < table.size(); ++e) {
    const int mu = table[e].first, nu = table[e].second;
    for (int x = 0; x < count; ++x) dV[x](nu, mu) = dV[x](mu, nu);
    V(mu, nu) = sum[e];
    V(nu, mu) = sum[e];
  }
}

}  // namespace vexalo
