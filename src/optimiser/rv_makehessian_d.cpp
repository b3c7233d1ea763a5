// The Hessian of the cycle: the present one is kept up to date by an update; when none is valid
// a new one comes from the host, a unit matrix, finite differences or a diagonal estimate. A
// finite-difference Hessian is built over several passes of the main cycle, one displaced
// evaluation each, which the main cycle makes as ordinary energy evaluations.
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"
#include "optimiser/rv_time_d.h"

namespace rivevu {

namespace {

void PrintEigenvalues(int32_t n) {
  if (printl > 3 || (printl > 1 && glob.iopt == 11)) {
    std::printf("\n Hessian eigenvalues:\n");
    for (int32_t i = 1; i <= n; ++i) {
      std::printf("%9.5f", rv_hessian.eigval(i));
      if (i % 12 == 0 || i == n) std::printf("\n");
    }
  }
}

// The Hessian of one structure from "qts_hessian.txt", scaled by the atomic mass unit in
// electron masses; the file's coordinates replace the Cartesian coordinates of glob.
void ReadHessianFile() {
  const int32_t n = glob.nivar;
  int32_t nimage = 1;
  double energy = 0.0, etunnel = 0.0;
  double dist[2] = {0.0, 0.0};
  std::vector<double> mass(static_cast<size_t>(glob.nat));
  bool ok = false;
  read_qts_hessian(glob.nat, nimage, n, glob.temperature, &energy, glob.xcoords.data(),
                   glob.ihessian.data(), etunnel, dist, mass.data(), "", ok);
  if (!ok) rv_fail("Reading Hessian from file failed");
  if (nimage != 1) rv_fail("Hessian must contain one image");
  double amu = 0.0;
  rv_constants_get("AMU", amu);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i) glob.ihessian(i, j) *= amu;
  rv_matrix_diagonalise(n, glob.ihessian.data(), rv_hessian.eigval.data(),
                        rv_hessian.eigvec.data());
  PrintEigenvalues(n);
  glob.havehessian = 1;
}

}  // namespace

bool rv_finite_difference_step(int32_t n, bool fracrec, double* gradient, double* hess,
                               bool& present) {
  // Every finite difference divides by the displacement.
  if (glob.delta == 0.0) rv_fail("Finite-difference displacement delta must not be zero");
  if (glob.inithessian == 3)
    rv_diaghessian(n, glob.energy, glob.icoords.data(), gradient, hess, present);
  else
    rv_fdhessian(n, fracrec, glob.energy, glob.icoords.data(), gradient, hess, present);
  const bool displaced = rv_hessian.fd_hess_running;
  if (displaced) {
    int32_t iimage = 1;
    clock_start("COORDS");
    rv_coords_itox(iimage);
    clock_stop("COORDS");
  }
  return displaced;
}

void rv_makehessian(bool& trerun_energy, bool& tconverged) {
  hessian_module& hm = rv_hessian;
  if (glob.imicroiter == 2) return;
  if (glob.icoord >= 10 && glob.icoord <= 19) {
    if (glob.imicroiter > 0) rv_fail("microiterative LN not implemented");
    rv_conint_make_ln_hess(trerun_energy, tconverged);
    return;
  }
  if (glob.icoord == 190) {
    if (glob.imicroiter > 0) rv_fail("microiterative qts not implemented");
    rv_qts_get_hessian(trerun_energy);
    qts_hessian_etos_halfpath();
    return;
  }
  if (glob.inithessian == 5) {
    if (glob.imicroiter > 0) rv_fail("microiterative qts not implemented");
    ReadHessianFile();
    return;
  }
  const int32_t n = hm.nihvar;
  bool present = glob.havehessian != 0;
  bool updated = false;
  rv_hessian_update(n, glob.icoords.data(), hm.oldc.data(), glob.igradient.data(),
                    hm.oldgrad.data(), glob.ihessian.data(), present, hm.fracrec, updated);
  glob.havehessian = present;
  if (present) return;

  if (!hm.fd_hess_running) {
    if (glob.iopt != 11 && glob.iopt != 12) {
      convergence_test(stat.ncycle, true, tconverged);
      if (tconverged) return;
    }
    if (glob.inithessian == 4) {
      glob.ihessian.fill(0.0);
      for (int32_t i = 1; i <= n; ++i) glob.ihessian(i, i) = 1.0;
      present = true;
    } else if (glob.inithessian == 0) {
      if (glob.imicroiter > 0) rv_fail("inithessian = 0 with microiterative opt not yet implemented");
      std::vector<double> xhessian(static_cast<size_t>(glob.nvar) * glob.nvar, 0.0);
      int32_t status = 1;
      rv_get_hessian(&glob.nvar, glob.xcoords.data(), xhessian.data(), &status);
      if (status == 0) {
        if (printl > 3) std::printf(" Analytic hessian calculated\n");
        clock_start("COORDS");
        rv_coords_hessian_xtoi(glob.nvar, xhessian.data());
        clock_stop("COORDS");
        present = true;
      } else if (printl > 1) {
        std::printf(" External Hessian not available, using two point FD.\n");
      }
    }
  }
  if (!present)
    trerun_energy = rv_finite_difference_step(n, hm.fracrec, glob.igradient.data(),
                                              glob.ihessian.data(), present);
  glob.havehessian = present;
  if (!present) return;
  if (printl > 5 || (printl > 1 && glob.iopt == 11)) {
    std::printf("\n Symmetrised Hessian matrix (RI-VEVU coordinates):\n");
    rv_matrix_print(n, n, glob.ihessian.data());
  }
  rv_matrix_diagonalise(n, glob.ihessian.data(), hm.eigval.data(), hm.eigvec.data());
  PrintEigenvalues(n);
}

}  // namespace rivevu
