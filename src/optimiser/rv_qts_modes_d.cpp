// The spectrum of the action Hessian of the closed instanton path: a table of its lowest
// eigenvalues with wavenumbers and overlap with the path tangent, warnings when it does not
// separate into one negative, nzero+1 zero and positive modes, the mode files, half the log of
// the product of the non-zero eigenvalues (with the image-rotation mode recognised among the
// positive ones) and the effective mass of the tunnelling motion.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// Writes mode (nvar2 values, 2 nimage segments) frame by frame in Cartesian form.
void WriteModeFile(const std::string& name, const double* mode) {
  const std::string path = glob.ntasks > 1 ? "../" + name : name;
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) rv_fail("Error opening " + path + " for writing");
  const int32_t n = neb.varperimage;
  std::vector<double> xmode(3 * static_cast<size_t>(glob.nat), 0.0);
  for (int32_t j = 1; j <= 2 * neb.nimage; ++j) {
    rv_cartesian_itox(glob.nat, n, n, glob.massweight, mode + static_cast<size_t>(j - 1) * n, xmode.data());
    write_xyz(f, glob.nat, glob.znuc.data(), xmode.data());
  }
  std::fclose(f);
}

}  // namespace

double analyse_qts_modes(const int32_t& nvar2, const double* evals_hess, const double* evecs_hess,
                         const double* vec0) {
  const int32_t z = glob.nzero, n = neb.varperimage;
  const auto lam = [&](int32_t k) { return evals_hess[k - 1]; };
  const auto vec = [&](int32_t k) { return evecs_hess + static_cast<size_t>(k - 1) * nvar2; };
  const auto proj = [&](int32_t k) {
    double d = 0.0;
    for (int32_t i = 0; i < nvar2; ++i) d += vec(k)[i] * vec0[i];
    return d * d;
  };
  double amu = 0.0, cm = 0.0;
  rv_constants_get("AMU", amu);
  rv_constants_get("CM_INV_FOR_AMU", cm);
  if (printl > 3) {
    std::printf("Eigenvalues of the qTS Hessian\n");
    std::printf("Number    Eigenvalue      Wave Number        Projection onto tangent\n");
    for (int32_t k = 1; k <= std::min(nvar2, 15); ++k) {
      const double nu = std::copysign(cm * std::sqrt(std::fabs(amu * lam(k))), lam(k) < 0.0 ? -1.0 : 1.0);
      std::printf("%6d %18.9E  %10.3f cm^-1 %5.3f%s\n", k, lam(k), nu, proj(k),
                  k >= 2 && k <= z + 2 ? ", treated as zero" : "");
    }
  }
  // A spectrum too short for a negative, the zero and a positive mode has nothing to compare.
  const bool separable = z + 3 <= nvar2;
  if (printl > 1 && separable) {
    if (std::fabs(lam(1) / lam(2)) < 10.0) {
      std::printf("Warning: negative eigenvalue and the lowest zero eigenvalue differ by less than a factor of 10\n");
      std::printf("  Factor by which they differ%10.5f\n", lam(1) / lam(2));
    }
    if (std::fabs(lam(z + 3) / lam(z + 2)) < 10.0) {
      std::printf("Warning: first positive eigenvalue and highest zero eigenvalue differ by less than a factor of 10\n");
      std::printf("  Factor by which they differ%10.5f\n", lam(z + 3) / lam(z + 2));
    }
  }
  if (printf_level > 3 && glob.iproc == 0) {
    for (int32_t k = 1; k <= std::min(nvar2, 9); ++k)
      WriteModeFile("qtsmode0" + std::to_string(k) + ".xyz", vec(k));
    WriteModeFile("qtsmode_vec0.xyz", vec0);
  }
  double lnprod = std::log(std::fabs(lam(1)));
  for (int32_t k = z + 3; k <= nvar2; ++k) lnprod += std::log(std::fabs(lam(k)));
  lnprod *= 0.5;
  double largest = 0.0;
  for (int32_t k = 2; k <= z + 2; ++k) largest = std::max(largest, proj(k));
  if (largest < 0.1 && separable) {
    for (int32_t k = z + 3; k <= nvar2; ++k) {
      const double pk = proj(k);
      if (pk <= 0.8) continue;
      if (printl > 1) {
        std::printf("Warning: Mode%4d appears to be the mode responsible for image rotation.%10.5f\n", k, pk);
        std::printf("Treating that as zero instead of mode%3d\n", z + 2);
      }
      lnprod += -0.5 * std::log(std::fabs(lam(k))) + 0.5 * std::log(std::fabs(lam(z + 2)));
      break;
    }
  }
  if (printl > 1) {
    std::vector<double> xmode(3 * static_cast<size_t>(glob.nat), 0.0);
    double sum_inv = 0.0, sum_norm = 0.0;
    for (int32_t i = 1; i <= neb.nimage; ++i) {
      const double* seg = vec(1) + static_cast<size_t>(i - 1) * n;
      rv_cartesian_itox(glob.nat, n, n, glob.massweight, seg, xmode.data());
      int32_t c = 0;
      double inv = 0.0, norm = 0.0;
      for (int32_t a = 1; a <= glob.nat; ++a) {
        const double* xa = &xmode[3 * static_cast<size_t>(a - 1)];
        if (xa[0] * xa[0] + xa[1] * xa[1] + xa[2] * xa[2] <= 1e-20) continue;
        // An image whose moving atoms hold fewer variables than three each is left out.
        if (c + 3 > n) {
          c = -1;
          break;
        }
        c += 3;
        const double t = seg[c - 3] * seg[c - 3] + seg[c - 2] * seg[c - 2] + seg[c - 1] * seg[c - 1];
        inv += t / glob.mass(a);
        norm += t;
      }
      if (c != n) continue;
      sum_inv += inv;
      sum_norm += norm;
      std::printf("Effective mass at image %5d:     %17.10E amu\n", i, norm / inv / amu);
    }
    if (sum_inv > 0.0) std::printf("Effective mass of whole path       %17.10E amu\n", sum_norm / sum_inv / amu);
  }
  return lnprod;
}

}  // namespace rivevu
