// Second derivatives of a named functional for the response kernel: the summed libxc records in
// the polarized layouts.
#include <xc.h>

#include <algorithm>
#include <vector>

#include "dft/XCFunctional.h"

namespace vexalo {

namespace {

constexpr int FamilyLDA = 1;
constexpr int FamilyGGA = 2;
constexpr int FamilyHybridGGA = 32;

// Adds one libxc record to the running totals. The libxc calls overwrite their output arrays, so
// each record is evaluated into zeroed scratch vectors and then summed. Each point holds 2 vrho, 3
// vsigma, 3 v2rho2, 6 v2rhosigma and 6 v2sigma2 entries.
void AddDerivatives(const xc_func_type& func, int np, const double* rho, const double* sigma,
                    double* vrho, double* vsigma, double* v2rho2, double* v2rhosigma,
                    double* v2sigma2) {
  const size_t n = static_cast<size_t>(np);
  const int family = func.info->family;
  if (family == FamilyLDA) {
    std::vector<double> vr(2 * n, 0.0), f(3 * n, 0.0);
    xc_lda_vxc_fxc(&func, n, rho, vr.data(), f.data());
    for (size_t i = 0; i < 2 * n; ++i) vrho[i] += vr[i];
    for (size_t i = 0; i < 3 * n; ++i) v2rho2[i] += f[i];
  } else if (family == FamilyGGA || family == FamilyHybridGGA) {
    // A null vsigma skips the whole gradient record, its density derivatives included.
    if (!vsigma) return;
    std::vector<double> vr(2 * n, 0.0), vs(3 * n, 0.0), f(3 * n, 0.0), frs(6 * n, 0.0),
        fss(6 * n, 0.0);
    xc_gga_vxc_fxc(&func, n, rho, sigma, vr.data(), vs.data(), f.data(), frs.data(), fss.data());
    for (size_t i = 0; i < 2 * n; ++i) vrho[i] += vr[i];
    for (size_t i = 0; i < 3 * n; ++i) {
      vsigma[i] += vs[i];
      v2rho2[i] += f[i];
    }
    for (size_t i = 0; i < 6 * n; ++i) {
      v2rhosigma[i] += frs[i];
      v2sigma2[i] += fss[i];
    }
  }
  // Meta-GGA records are not evaluated here; the second SCF engine refuses them.
}

}  // namespace

void XCFunctional::CalcVXCFXC(int np, const double* rho, const double* sigma, const double*,
                              const double*, double* vrho, double* vsigma, double* v2rho2,
                              double* v2rhosigma, double* v2sigma2) const {
  // With no points the outputs are left as they were, not zeroed.
  if (np <= 0) return;
  const size_t n = static_cast<size_t>(np);
  // The totals must start at zero because AddDerivatives accumulates.
  std::fill(vrho, vrho + 2 * n, 0.0);
  std::fill(v2rho2, v2rho2 + 3 * n, 0.0);
  // vsigma alone decides for all three gradient arrays: when it is given, v2rhosigma and v2sigma2
  // must be valid too.
  if (vsigma) {
    std::fill(vsigma, vsigma + 3 * n, 0.0);
    std::fill(v2rhosigma, v2rhosigma + 6 * n, 0.0);
    std::fill(v2sigma2, v2sigma2 + 6 * n, 0.0);
  }
  // Separate exchange and correlation records and a combined one go through the same sum, so
  // whichever are present add up in the same arrays.
  if (HasX) AddDerivatives(FuncX, np, rho, sigma, vrho, vsigma, v2rho2, v2rhosigma, v2sigma2);
  if (HasC) AddDerivatives(FuncC, np, rho, sigma, vrho, vsigma, v2rho2, v2rhosigma, v2sigma2);
  if (HasXC) AddDerivatives(FuncXC, np, rho, sigma, vrho, vsigma, v2rho2, v2rhosigma, v2sigma2);
}

}  // namespace vexalo
