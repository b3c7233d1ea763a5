// A Cartesian Hessian in the optimiser's internal coordinates. Both transforms are linear maps
// T of the gradient (g_int = T g_x), so the Hessian becomes T H T^T (without the term of the
// coordinates' second derivatives). The Cartesian map drops frozen components and divides by
// the square roots of the masses when mass-weighted; the HDLC map is (G^-1 B) per residue
// (rv_hdlc_hessian_xtoi). An instanton path takes the action Hessian of its images instead.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_interface_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

namespace {

// ihessian = T xhessian T^T with T (nivar x nvar) given column by column: column k is the
// internal gradient of the unit Cartesian gradient along component k.
void Congruence(int32_t nvar, int32_t nivar, const std::vector<double>& t, const double* xhessian,
                double* ihessian) {
  std::vector<double> th(static_cast<size_t>(nivar) * nvar), tt(static_cast<size_t>(nvar) * nivar);
  for (int32_t i = 0; i < nivar; ++i)
    for (int32_t k = 0; k < nvar; ++k)
      tt[k + static_cast<size_t>(i) * nvar] = t[i + static_cast<size_t>(k) * nivar];
  rv_matrix_multiply(nivar, nvar, nvar, 1.0, t.data(), xhessian, 0.0, th.data());
  rv_matrix_multiply(nivar, nivar, nvar, 1.0, th.data(), tt.data(), 0.0, ihessian);
}

}  // namespace

void rv_cartesian_hessian_xtoi(int32_t nat, int32_t nivar, int32_t nicore, bool massweight,
                               const double* xhessian, double* ihessian) {
  const int32_t nvar = 3 * nat;
  std::vector<double> t(static_cast<size_t>(nivar) * nvar, 0.0);
  if (!glob.atoms_input) {
    for (int32_t k = 0; k < nvar && k < nivar; ++k) t[k + static_cast<size_t>(k) * nivar] = 1.0;
  } else {
    // Where each internal variable comes from, read off the coordinate transform itself: the
    // component numbers as coordinates, unit gradients for the mass factors.
    std::vector<double> index(nvar), ones(nvar, 1.0), from(nivar), factor(nivar), scratch(nivar);
    for (int32_t k = 0; k < nvar; ++k) index[k] = k;
    rv_cartesian_xtoi(nat, nivar, nicore, false, index.data(), ones.data(), from.data(),
                      factor.data());
    if (massweight)
      rv_cartesian_xtoi(nat, nivar, nicore, true, index.data(), ones.data(), scratch.data(),
                        factor.data());
    for (int32_t p = 0; p < nivar; ++p) {
      const int32_t k = static_cast<int32_t>(std::lround(from[p]));
      t[p + static_cast<size_t>(k) * nivar] = massweight ? factor[p] : 1.0;
    }
  }
  Congruence(nvar, nivar, t, xhessian, ihessian);
}

void rv_coords_hessian_xtoi(int32_t nvar, const double* xhessian) {
  const int32_t code = glob.icoord;
  if (code == 0) {
    rv_cartesian_hessian_xtoi(nvar / 3, glob.nivar, glob.nicore, glob.massweight, xhessian,
                              glob.ihessian.data());
  } else if (code >= 1 && code <= 4) {
    rv_hdlc_hessian_xtoi(nvar / 3, glob.nivar, glob.nicore, glob.micspec.data(),
                         glob.xcoords.data(), xhessian, glob.ihessian.data());
  } else if (code == 190) {
    // An instanton path: the Hessian of the action over the half path is assembled from the
    // image Hessians that the instanton code holds; the Cartesian Hessian is not used.
    qts_hessian_etos_halfpath();
  } else {
    std::fprintf(stderr, " Hessian transformation for coordinate type %d not implemented\n", code);
    rv_fail("Hessian transformation error");
  }
}

}  // namespace rivevu
