// Quasi-Newton updates of a Hessian from the last step and gradient change: Powell's symmetric
// rank-two formula, Bofill's mix of Powell with the symmetric rank-one formula, and BFGS. Only
// the upper triangle is formed and mirrored, so the result is exactly symmetric; each formula
// maps the step s onto the gradient change y.
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lapack.h"
#include "optimiser/rv_linalg_d.h"

namespace rivevu {

namespace {

void CheckSize(int32_t nvar) {
  if (glob.icoord >= 10 && glob.icoord <= 19) {
    if (nvar != glob.nivar - 2) rv_fail("Inconsistent Lagrange-Newton nvar in rv_hessian_update");
  } else if (glob.icoord == 190) {
    return;
  } else if (glob.imicroiter > 0) {
    if (nvar != glob.nicore) rv_fail("Inconsistent microiterative nvar in rv_hessian_update");
  } else if (nvar != glob.nivar) {
    rv_fail("Inconsistent nvar in rv_hessian_update");
  }
}

}  // namespace

void rv_hessian_update(int32_t nvar, const double* coords, const double* oldcoords,
                       const double* gradient, const double* oldgradient, double* hess,
                       bool& present, bool& fracrec, bool& updated) {
  hessian_module& hm = rv_hessian;
  updated = false;
  if (!hm.fd_hess_running) fracrec = false;
  if (!present || glob.update == 0) {
    present = false;
    return;
  }
  const size_t n = static_cast<size_t>(nvar);
  if (!(glob.maxupdate > hm.iupd)) {
    present = false;
    hm.iupd = 0;
    for (size_t i = 0; i < n * n; ++i) hess[i] = -1.0;
    fracrec = false;
    return;
  }
  CheckSize(nvar);
  std::vector<double> fvec(n), step(n), tvec(n);
  for (size_t i = 0; i < n; ++i) {
    fvec[i] = gradient[i] - oldgradient[i];
    step[i] = coords[i] - oldcoords[i];
  }
  const double sd = ddot(nvar, step.data(), step.data());
  if (sd <= hm.minstep) {
    if (printl >= 2) std::printf(" Step too small. Skipping hessian update\n");
    return;
  }
  const auto H = [&](size_t i, size_t j) -> double& { return hess[i + j * n]; };
  switch (glob.update) {
    case 1:
    case 2: {
      // The residual xi = y - H s, from which both corrections are built.
      rv_matrix_multiply(nvar, 1, nvar, -1.0, hess, step.data(), 1.0, fvec.data());
      const double xi_s = ddot(nvar, fvec.data(), step.data());
      const double xi_xi = ddot(nvar, fvec.data(), fvec.data());
      const bool bofill = glob.update == 2;
      hm.iupd += 1;
      if (printl >= 3)
        std::printf(bofill ? " Updating Hessian with the Bofill update, No %5d\n"
                           : " Updating Hessian with the Powell update, No %5d\n",
                    hm.iupd);
      const double x = xi_s / sd;
      double phi = 0.0, ratio = 0.0;
      if (bofill) {
        // phi = (xi.s)^2 / ((s.s)(xi.xi)). Where xi.s or xi.xi vanishes, phi / x = xi.s / xi.xi
        // has the limit 0: the rank-one term drops out and the update is Powell's.
        if (xi_xi > 0.0) phi = x * x * sd / xi_xi;
        if (printl >= 6) std::printf(" Bof=%10.3E\n", phi);
        if (x != 0.0 && xi_xi > 0.0) ratio = phi / x;
      }
      for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j) {
          double t = fvec[j] * step[i] + fvec[i] * step[j] - step[j] * (step[i] * x);
          if (bofill) t = fvec[j] * (ratio * fvec[i]) + (1.0 - phi) * t;
          H(i, j) = H(i, j) + t / sd;
          H(j, i) = H(i, j);
        }
      break;
    }
    case 3: {
      rv_matrix_multiply(nvar, 1, nvar, 1.0, hess, step.data(), 0.0, tvec.data());
      const double a = ddot(nvar, fvec.data(), step.data());
      const double b = ddot(nvar, step.data(), tvec.data());
      // Both denominators must be non-zero for the formula to give a finite result.
      if (a == 0.0 || b == 0.0) {
        if (printl >= 2) std::printf(" Vanishing curvature. Skipping hessian update\n");
        return;
      }
      hm.iupd += 1;
      if (printl >= 3) std::printf(" Updating Hessian with the BFGS update, No %5d\n", hm.iupd);
      for (size_t i = 0; i < n; ++i)
        for (size_t j = i; j < n; ++j) {
          H(i, j) = H(i, j) + fvec[i] * fvec[j] / a - tvec[i] * tvec[j] / b;
          H(j, i) = H(i, j);
        }
      break;
    }
    default:
      hm.iupd += 1;
      std::fprintf(stderr, " Hessian update %d not implemented\n", glob.update);
      rv_fail("Hessian update error");
  }
  updated = true;
}

}  // namespace rivevu
