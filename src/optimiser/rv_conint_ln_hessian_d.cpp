// The Hessian of the Lagrange-Newton search: an n x n block over the internal coordinates,
// bordered by the gradient difference and the coupling of the cycle (the derivatives of the
// gradient by the two multipliers), with a zero block for the multipliers. The coordinate block
// is updated from cycle to cycle from the gradient of the Lagrangian; when no usable block
// exists it is made anew as the identity or by finite differences of the mean gradient.
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"

namespace rivevu {

namespace {

// Kept between calls: cleared by every update, so a finite-difference block is always whole.
bool fracrecalc = false;

// The coordinate block (leading n x n part of glob.ihessian) as a matrix of its own, and back.
std::vector<double> TakeBlock(int32_t n) {
  std::vector<double> block(static_cast<size_t>(n) * n);
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i)
      block[static_cast<size_t>(i - 1) + static_cast<size_t>(j - 1) * n] = glob.ihessian(i, j);
  return block;
}

void PutBlock(int32_t n, const std::vector<double>& block) {
  for (int32_t j = 1; j <= n; ++j)
    for (int32_t i = 1; i <= n; ++i)
      glob.ihessian(i, j) = block[static_cast<size_t>(i - 1) + static_cast<size_t>(j - 1) * n];
}

// The border of this cycle's gradient difference and coupling, the zero multiplier block, and
// the matrix print.
void Border(int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    glob.ihessian(i, n + 1) = glob.ihessian(n + 1, i) = conint.igraddiff(i);
    glob.ihessian(i, n + 2) = glob.ihessian(n + 2, i) = conint.icoupling(i);
  }
  for (int32_t i = n + 1; i <= n + 2; ++i)
    for (int32_t j = n + 1; j <= n + 2; ++j) glob.ihessian(i, j) = 0.0;
  if (printl > 5) {
    std::printf("Lagrange-Newton Hessian:\n");
    for (int32_t i = 1; i <= glob.nivar; ++i)
      for (int32_t j = 1; j <= glob.nivar; ++j) {
        std::printf("%10.5f", glob.ihessian(i, j));
        if (j % 12 == 0 || j == glob.nivar) std::printf("\n");
      }
  }
}

}  // namespace

void rv_conint_make_ln_hess(bool& evaluate_again, bool& converged) {
  hessian_module& hm = rv_hessian;
  const int32_t n = glob.nivar - 2;
  const size_t un = static_cast<size_t>(n);
  std::vector<double> updgradient(conint.igradmean.data(), conint.igradmean.data() + un);
  std::vector<double> updgradientold(conint.oldigradmean.data(), conint.oldigradmean.data() + un);
  // The gradient of the Lagrangian, where the mode is the same now and at the reference point.
  if (conint.extrapolatable && conint.oldextrapolatable) {
    const double m1 = glob.icoords(n + 1), m2 = glob.icoords(n + 2);
    for (int32_t i = 1; i <= n; ++i) {
      updgradient[i - 1] += m1 * conint.igraddiff(i) + m2 * conint.icoupling(i);
      updgradientold[i - 1] += m1 * conint.oldigraddiff(i) + m2 * conint.oldicoupling(i);
    }
  }
  std::vector<double> block = TakeBlock(n);
  bool present = glob.havehessian != 0;
  bool updated = false;
  rv_hessian_update(n, glob.icoords.data(), hm.oldc.data(), updgradient.data(),
                    updgradientold.data(), block.data(), present, fracrecalc, updated);
  PutBlock(n, block);
  glob.havehessian = present;
  if (present) {
    if (printl > 5) {
      rv_conint_print_vector("Hessian update gradient 1:", updgradient.data(),
                             static_cast<int32_t>(updgradient.size()));
      rv_conint_print_vector("Hessian update gradient 2:", updgradientold.data(),
                             static_cast<int32_t>(updgradientold.size()));
    }
    Border(n);
    return;
  }
  if (!hm.fd_hess_running) {
    convergence_test(stat.ncycle, false, converged);
    if (converged) return;
    if (glob.inithessian == 4) {
      glob.ihessian.fill(0.0);
      for (int32_t i = 1; i <= n; ++i) glob.ihessian(i, i) = 1.0;
      glob.havehessian = 1;
    }
    if (glob.inithessian == 0) rv_fail("External Hessian is incompatible with Lagrange-Newton");
  }
  if (!glob.havehessian) {
    // From the mean gradient, also with the extrapolatable functions.
    block = TakeBlock(n);
    present = false;
    evaluate_again =
        rv_finite_difference_step(n, fracrecalc, conint.igradmean.data(), block.data(), present);
    PutBlock(n, block);
    glob.havehessian = present;
  }
  if (!glob.havehessian) return;
  Border(n);
}

}  // namespace rivevu
