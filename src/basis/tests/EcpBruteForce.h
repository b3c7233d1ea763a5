// An independent reference for pseudopotential integrals: direct quadrature in spherical
// coordinates about the potential's centre (composite Gauss-Legendre in r and cos(theta),
// uniform in phi), with the angular projections onto explicit real spherical harmonics.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <vector>

#include "basis/PseudoPotential.h"
#include "chem/Vec3D.h"

namespace vexalo {
namespace testing_support {

// Computes <a| V |b> by summing over a product grid: radial panels, Gauss nodes in cos(theta) and
// equally spaced phi. At each radius the potential is evaluated once, while the points of the
// sphere build up the plain angular integral of a times b and the projections of a and b onto the
// harmonics of each l. These are then combined with the local and projected radial values,
// weighted, and added to the result. The quadrature rule and the harmonics hold no state that
// changes between calls.
struct GaussLegendre {
  std::vector<double> x, w;  // on [-1, 1]
  explicit GaussLegendre(int n) {
    // The nodes are the eigenvalues of the symmetric tridiagonal Jacobi matrix of the Legendre
    // polynomials. Each weight is 2, the length of [-1, 1], times the squared first component of
    // the normalised eigenvector. For n = 2 the off-diagonal entry is 1/sqrt(3), giving nodes
    // -0.577 and 0.577 with weight 1 each.
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n);
    for (int k = 1; k < n; ++k) J(k, k - 1) = J(k - 1, k) = k / std::sqrt(4.0 * k * k - 1.0);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(J);
    for (int i = 0; i < n; ++i) {
      x.push_back(es.eigenvalues()(i));
      const double v = es.eigenvectors()(0, i);
      w.push_back(2.0 * v * v);
    }
  }
};

// Real spherical harmonics for l = 0..3 at the unit vector (x, y, z): any orthonormal set
// serves, since only sums over m enter.
inline std::vector<double> RealHarmonics(int l, double x, double y, double z) {
  const double pi = M_PI;
  switch (l) {
    case 0: return {0.5 / std::sqrt(pi)};
    case 1: {
      const double c = std::sqrt(3.0 / (4 * pi));
      return {c * x, c * y, c * z};
    }
    case 2: {
      const double c = std::sqrt(15.0 / (4 * pi));
      return {c * x * y, c * y * z, c * x * z, std::sqrt(5.0 / (16 * pi)) * (3 * z * z - 1),
              std::sqrt(15.0 / (16 * pi)) * (x * x - y * y)};
    }
    default: {
      return {std::sqrt(35.0 / (32 * pi)) * y * (3 * x * x - y * y),
              std::sqrt(105.0 / (4 * pi)) * x * y * z,
              std::sqrt(21.0 / (32 * pi)) * y * (5 * z * z - 1),
              std::sqrt(7.0 / (16 * pi)) * z * (5 * z * z - 3),
              std::sqrt(21.0 / (32 * pi)) * x * (5 * z * z - 1),
              std::sqrt(105.0 / (16 * pi)) * z * (x * x - y * y),
              std::sqrt(35.0 / (32 * pi)) * x * (x * x - 3 * y * y)};
    }
  }
}

// funcA(point, values) fills the na values of the bra functions at a point, funcB likewise.
// Returns <a| V |b> as [na][nb].
inline std::vector<double> BruteForceEcp(
    const PseudoPotential& pp, int na, int nb,
    const std::function<void(double, double, double, double*)>& funcA,
    const std::function<void(double, double, double, double*)>& funcB) {
  static const GaussLegendre radialRule(12), thetaRule(48);
  const int numPhi = 64, numPanels = 28;
  const double rMax = 14.0;
  const Vec3D& C = pp.GetCenter();
  const int F = pp.GetMaxL();
  std::vector<double> out(na * nb, 0.0), va(na), vb(nb);
  std::vector<std::vector<double>> projA(F), projB(F);
  for (int panel = 0; panel < numPanels; ++panel)
    for (size_t ir = 0; ir < radialRule.x.size(); ++ir) {
      const double h = rMax / numPanels;
      // Maps a node from [-1, 1] into its panel of width 14 / 28 = 0.5; in panel 0 a node at 0
      // would land on r = 0.25.
      const double r = h * (panel + 0.5 * (radialRule.x[ir] + 1.0));
      // Only the panel's dr is in this weight. No r * r factor is applied in this function, so the
      // values from pp.Calc enter as the whole radial factor.
      const double wr = 0.5 * h * radialRule.w[ir];
      double local;
      std::vector<double> proj(F);
      pp.Calc(1, &r, &local, F > 0 ? proj.data() : nullptr);
      std::vector<double> angular(na * nb, 0.0);
      for (int l = 0; l < F; ++l) {
        // The projections belong to one radius and must restart from zero, because their products
        // are formed before the radial sum.
        projA[l].assign(na * (2 * l + 1), 0.0);
        projB[l].assign(nb * (2 * l + 1), 0.0);
      }
      for (size_t it = 0; it < thetaRule.x.size(); ++it) {
        const double ct = thetaRule.x[it], st = std::sqrt(1 - ct * ct);
        for (int ip = 0; ip < numPhi; ++ip) {
          const double phi = 2 * M_PI * ip / numPhi;
          const double ux = st * std::cos(phi), uy = st * std::sin(phi), uz = ct;
          // Integrating over cos(theta) absorbs the sin(theta) of the surface element, so the
          // weights of one sphere add up to 2 * 2 pi = 4 pi.
          const double w = thetaRule.w[it] * 2 * M_PI / numPhi;
          funcA(C.x + r * ux, C.y + r * uy, C.z + r * uz, va.data());
          funcB(C.x + r * ux, C.y + r * uy, C.z + r * uz, vb.data());
          for (int i = 0; i < na; ++i)
            for (int j = 0; j < nb; ++j) angular[i * nb + j] += w * va[i] * vb[j];
          for (int l = 0; l < F; ++l) {
            const std::vector<double> y = RealHarmonics(l, ux, uy, uz);
            for (int m = 0; m < 2 * l + 1; ++m) {
              for (int i = 0; i < na; ++i) projA[l][i * (2 * l + 1) + m] += w * va[i] * y[m];
              for (int j = 0; j < nb; ++j) projB[l][j * (2 * l + 1) + m] += w * vb[j] * y[m];
            }
          }
        }
      }
      for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j) {
          double v = local * angular[i * nb + j];
          // Adds the semilocal part, the sum over m of <a|lm><lm|b> for each l. With F = 0 the
          // loop is skipped and just the local term remains.
          for (int l = 0; l < F; ++l)
            for (int m = 0; m < 2 * l + 1; ++m)
              v += proj[l] * projA[l][i * (2 * l + 1) + m] * projB[l][j * (2 * l + 1) + m];
          out[i * nb + j] += wr * v;
        }
    }
  return out;
}

}  // namespace testing_support
}  // namespace vexalo
