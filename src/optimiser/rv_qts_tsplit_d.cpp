// The determinant factor of the tunnelling splitting: half the log of the product of the
// eigenvalue magnitudes of the instanton's open chain of images in imaginary time, its lowest
// left out, less the same for a chain with the reactant Hessian at every image. Both chains
// have equal intervals beta_hbar / (2 nimage).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"

namespace rivevu {

namespace {

// The chain matrix of the potential blocks block(i) (n x n, column by column) of every image.
template <typename Block>
void Chain(int32_t nimage, int32_t n, const std::vector<double>& tau, Block block, Array<double>& h) {
  const int32_t m = nimage * n;
  h.fill(0.0);
  for (int32_t i = 1; i <= nimage; ++i) {
    const int32_t c = (i - 1) * n;
    for (int32_t b = 1; b <= n; ++b)
      for (int32_t a = 1; a <= n; ++a) h(c + a, c + b) = 0.5 * block(i, a, b) * (tau[i - 1] + tau[i]);
  }
  for (int32_t i = 1; i <= nimage; ++i)
    for (int32_t a = 1; a <= n; ++a) {
      const int32_t r = (i - 1) * n + a;
      if (i == 1)
        h(r, r) += 1.0 / tau[i];
      else if (i == nimage)
        h(r, r) += 1.0 / tau[i - 1];
      else
        h(r, r) += 1.0 / tau[i - 1] + 1.0 / tau[i];
      if (r + n <= m) h(r, r + n) = h(r + n, r) = -1.0 / tau[i];
    }
  for (int32_t i = 1; i <= nimage; ++i) {
    const double s = std::sqrt(0.5 * (tau[i - 1] + tau[i]));
    for (int32_t a = 1; a <= n; ++a)
      for (int32_t k = 1; k <= m; ++k) h((i - 1) * n + a, k) /= s;
  }
  for (int32_t i = 1; i <= nimage; ++i) {
    const double s = std::sqrt(0.5 * (tau[i - 1] + tau[i]));
    for (int32_t a = 1; a <= n; ++a)
      for (int32_t k = 1; k <= m; ++k) h(k, (i - 1) * n + a) /= s;
  }
}

// Half the sum of ln|eigenvalue| from the first'th eigenvalue on, after the listing.
double HalfLogProduct(int32_t m, const Array<double>& evals, int32_t first, const char* title,
                      int32_t ignored) {
  if (printl >= 4) {
    std::printf(" %s%s are ignored\n", title, qts_format_int(ignored).c_str());
    for (int32_t k = 1; k <= std::min(15, m); ++k) std::printf("%6d %18.9E\n", k, evals(k));
  }
  double sum = 0.0;
  for (int32_t k = first; k <= m; ++k) sum += std::log(std::fabs(evals(k)));
  return 0.5 * sum;
}

}  // namespace

void qts_det_tsplitting(const int32_t& nimage, const int32_t& varperimage, const double* dtau_,
                        const double* total_hessian, double& det_tsplit) {
  const int32_t n = varperimage, m = nimage * n, m2 = 2 * nimage * n;
  // The path's own intervals are not used: both chains are divided evenly.
  std::vector<double> tau(dtau_, dtau_ + nimage + 1);
  for (double& t : tau) t = beta_hbar / static_cast<double>(2 * nimage);
  Array<double> hessian, evals, vectors;
  allocate_r2(hessian, m, m);
  allocate_r1(evals, m);
  allocate_r2(vectors, m, m);
  const auto release = [&] {
    deallocate_r2(hessian);
    deallocate_r1(evals);
    deallocate_r2(vectors);
  };
  Chain(nimage, n, tau,
        [&](int32_t i, int32_t a, int32_t b) {
          const int32_t c = (i - 1) * n;
          return total_hessian[static_cast<size_t>(c + a - 1) + static_cast<size_t>(c + b - 1) * m2];
        },
        hessian);
  rv_matrix_diagonalise(m, hessian.data(), evals.data(), vectors.data());
  const double ln_inst = HalfLogProduct(m, evals, glob.nzero + 2,
                                        "Eigenvalues of the linear chain for T-splittings,", glob.nzero + 1);
  det_tsplit = ln_inst;
  std::vector<double> hess_rs(static_cast<size_t>(n) * n), mass(static_cast<size_t>(glob.nat));
  int32_t images = 1;
  double scratch = 0.0, dist[2] = {0.0, 0.0};
  bool ok = false;
  read_qts_hessian(glob.nat, images, n, scratch, &scratch, glob.xcoords.data(), hess_rs.data(),
                   scratch, dist, mass.data(), "rs", ok);
  if (!ok) {
    if (printl >= 2)
      std::printf(" Warning: full reactant state Hessian not available (qts_hessian_rs.txt)\n");
    det_tsplit = 0.0;
    release();
    return;
  }
  Chain(nimage, n, tau,
        [&](int32_t, int32_t a, int32_t b) { return hess_rs[static_cast<size_t>(a - 1) + static_cast<size_t>(b - 1) * n]; },
        hessian);
  rv_matrix_diagonalise(m, hessian.data(), evals.data(), vectors.data());
  const double ln_rs = HalfLogProduct(m, evals, glob.nzero + 1,
                                      "Eigenvalues of the RS linear chain for T-splittings,", glob.nzero);
  det_tsplit = ln_inst - ln_rs;
  if (printl >= 4)
    std::printf(" Determinant for Tunnelling splitting:%s%s\n", qts_format_real(det_tsplit).c_str(),
                qts_format_real(std::exp(det_tsplit)).c_str());
  release();
}

}  // namespace rivevu
