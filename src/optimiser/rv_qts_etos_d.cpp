// The Hessian of the discretised Euclidean action of the closed path (2 nimage images in a
// ring, the second half mirroring the first), assembled from the image Hessians on its diagonal
// blocks and brought into the form weighted by the imaginary-time share of every image.
#include <cmath>
#include <cstddef>

#include "optimiser/rv_qts_d.h"

namespace rivevu {

void qts_hessian_etos(const int32_t& mode, const int32_t& nimage, const int32_t& varperimage,
                      const double* dtau, double* total_hessian) {
  const int32_t n = varperimage, m = 2 * nimage * varperimage;
  const auto H = [&](int32_t r, int32_t c) -> double& {
    return total_hessian[static_cast<size_t>(r - 1) + static_cast<size_t>(c - 1) * m];
  };
  const auto tau = [&](int32_t i) { return dtau[i - 1]; };
  if (mode == 1 || mode == 2) {
    for (int32_t i = 1; i <= nimage; ++i) {
      const int32_t p0 = (i - 1) * n, q0 = (2 * nimage - i) * n;
      const double w = 0.5 * (tau(i + 1) + tau(i));
      for (int32_t b = 1; b <= n; ++b)
        for (int32_t a = 1; a <= n; ++a) {
          H(p0 + a, p0 + b) *= w;
          H(q0 + a, q0 + b) *= w;
        }
    }
    for (int32_t i = 1; i <= nimage; ++i)
      for (int32_t a = 1; a <= n; ++a) {
        const int32_t p = (i - 1) * n + a, q = (2 * nimage - i) * n + a;
        const double kin = 1.0 / tau(i) + 1.0 / tau(i + 1);
        H(p, p) += kin;
        H(q, q) += kin;
        H(p + n, p) = H(p, p + n) = -1.0 / tau(i + 1);
        if (q + n <= m)
          H(q + n, q) = H(q, q + n) = -1.0 / tau(i);
        else
          H(a, q) = H(q, a) = -1.0 / tau(1);
      }
  }
  if (mode == 2 || mode == 3) {
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t i = 1; i <= nimage; ++i) {
        const double s = std::sqrt(0.5 * (tau(i + 1) + tau(i)));
        for (int32_t a = 1; a <= n; ++a) {
          const int32_t p = (i - 1) * n + a, q = (2 * nimage - i) * n + a;
          for (int32_t k = 1; k <= m; ++k) {
            if (pass == 0) {
              H(p, k) /= s;
              H(q, k) /= s;
            } else {
              H(k, p) /= s;
              H(k, q) /= s;
            }
          }
        }
      }
  }
}

}  // namespace rivevu
