// The Hessian of the Euclidean action over the half path, from the potential Hessians of the
// images: block (i,i) = [(dtau(i) + dtau(i+1)) V_i + c_i I] / beta_hbar with c_1 = 2/dtau(2),
// c_N = 2/dtau(N), c_i = 2/dtau(i) + 2/dtau(i+1) otherwise, and blocks (i,i+1), (i+1,i) =
// -2/dtau(i+1) I / beta_hbar; the step former keeps every other element zero.
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

void qts_hessian_etos_halfpath() {
  const int32_t n = neb.varperimage, nimage = neb.nimage;
  Array<double>& h = glob.ihessian;
  qts.first_hessian = 0;
  for (int32_t i = 1; i <= nimage; ++i) {
    const int32_t c = neb.cstart(i) - 1;
    const double weight = qts.dtau(i) + qts.dtau(i + 1);
    for (int32_t b = 1; b <= n; ++b)
      for (int32_t a = 1; a <= n; ++a) h(c + a, c + b) = qts.vhessian(a, b, i) * weight;
  }
  for (int32_t j = 1; j <= nimage; ++j) {
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t g = (j - 1) * n + k;
      if (j == 1)
        h(g, g) += 2.0 / qts.dtau(2);
      else if (j == nimage)
        h(g, g) += 2.0 / qts.dtau(nimage);
      else
        h(g, g) += 2.0 * (1.0 / qts.dtau(j) + 1.0 / qts.dtau(j + 1));
      if (g + n <= glob.nivar) {
        h(g, g + n) = -2.0 / qts.dtau(j + 1);
        h(g + n, g) = -2.0 / qts.dtau(j + 1);
      }
    }
  }
  for (int32_t j = 1; j <= glob.nivar; ++j)
    for (int32_t i = 1; i <= glob.nivar; ++i) h(i, j) /= beta_hbar;
  glob.havehessian = 1;
  write_qts_hessian(glob.nat, nimage, n, glob.temperature, neb.ene.data(), neb.xcoords.data(),
                    qts.vhessian.data(), qts.etunnel, qts.dist.data(), "intermediate");
}

}  // namespace rivevu
