// The partitioned rational-function step of the transition-state search: in the eigenbasis of
// the Hessian, the transition mode is maximised with the closed-form shift
// lp = (b + sqrt(b^2 + 4 g^2)) / 2 and the other modes are minimised with a shift l below their
// lowest eigenvalue, the fixed point of l = sum g_i^2 / (l - b_i); soft modes are left out.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lapack.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// Settings of the shift search; the instanton path switches them to tighter values for the
// rest of the run.
struct PrfoSettings {
  double tol = 1e-6;      // convergence of the shift iteration
  double bracket = 1e-4;  // below this lowest eigenvalue the shift is bracketed
  double delta = 0.05;    // first trial distance below it, and the bracketing step
  int32_t maxit = 100;
  double big = 1000.0;    // -big: lower end of the first bracket
  bool dbg = true;        // the shift and step-length lines at every print level
};
PrfoSettings prfo;

// The transition mode among the eigenvectors by the mode-following setting.
void ChooseTransitionMode(int32_t n) {
  hessian_module& hm = rv_hessian;
  const auto overlap = [&](int32_t i) {
    return std::fabs(ddot(n, &hm.eigvec.data()[static_cast<size_t>(i - 1) * n], hm.tsvector.data()));
  };
  switch (hm.follow) {
    case 0:
      hm.tsmode = 1;
      return;
    case 1:
      rv_fail("Hessian mode following 1 not implemented");
    case 2:
    case 3:
      break;
    default:
      std::fprintf(stderr, " Wrong setting of follow:%5d\n", hm.follow);
      rv_fail("Hessian mode following wrong");
  }
  if (!hm.tsvectorset) {
    for (int32_t k = 1; k <= n; ++k) hm.tsvector(k) = hm.eigvec(k, 1);
    hm.tsvectorset = true;
    return;
  }
  double best = overlap(hm.tsmode);
  int32_t candidate = hm.tsmode;
  if (printl >= 4) std::printf(" Overlap of current TS mode with previous one %6.3f\n", best);
  for (int32_t i = 1; i <= n; ++i) {
    if (i == hm.tsmode) continue;
    const double o = overlap(i);
    if (o > best) {
      if (printl >= 6)
        std::printf(" Overlap of mode%4d with  TS-vector is %6.3f, larger than TS-mode%6.3f\n", i,
                    o, best);
      best = o;
      candidate = i;
    }
  }
  if (candidate != hm.tsmode) {
    if (printl >= 2) std::printf(" Switching TS mode from mode%4d to mode%4d\n", hm.tsmode, candidate);
    hm.tsmode = candidate;
    if (printl >= 4) std::printf(" Overlap of current TS mode with previous one %6.3f\n", best);
  }
  if (hm.follow == 3)
    for (int32_t k = 1; k <= n; ++k) hm.tsvector(k) = hm.eigvec(k, hm.tsmode);
}

}  // namespace

void rv_prfo_step(int32_t n, const double*, const double* gradient, const double* hess,
                  double* step) {
  hessian_module& hm = rv_hessian;
  const int32_t nzero = glob.nzero;
  const bool qts = glob.icoord == 190;
  if (qts) {
    prfo.tol = 1e-13;
    prfo.bracket = 1e-6;
    prfo.delta = 0.001;
    prfo.maxit = 1000;
  }
  if (!glob.havehessian) rv_fail("No Hessian present in P-RFO");
  rv_matrix_diagonalise(n, hess, hm.eigval.data(), hm.eigvec.data());
  if (printl >= 2) {
    std::printf(" Eigenvalues of the Hessian:\n");
    for (int32_t i = 1; i <= n; ++i) {
      std::printf("%10.4f", hm.eigval(i));
      if (i % 9 == 0 || i == n) std::printf("\n");
    }
  }
  ChooseTransitionMode(n);
  const int32_t ts = hm.tsmode;
  const double* vts = &hm.eigvec.data()[static_cast<size_t>(ts - 1) * n];
  if (glob.massweight && !qts && printl >= 2) rv_print_wavenumber(hm.eigval(ts), true);
  rv_formstep_set_tsmode(n, 11, vts);

  std::vector<double> ug(n), ev2(n, 0.0);
  std::vector<bool> skipmode(n);
  for (int32_t i = 1; i <= n; ++i)
    ug[i - 1] = ddot(n, &hm.eigvec.data()[static_cast<size_t>(i - 1) * n], gradient);
  const double b = hm.eigval(ts), g = ug[ts - 1];
  const double lambdap = 0.5 * (b + std::sqrt(b * b + 4.0 * g * g));
  if (prfo.dbg || printl >= 2)
    std::printf(" Lambda for maximising TS mode:     %12.4E Eigenvalue:%12.4E\n", lambdap, b);
  if (glob.imicroiter > 0 && nzero > 0 && printl >= 2) {
    std::printf(" Warning: nzero > 0 is not appropriate for microiterative optimisation\n");
    std::printf(" nzero=0 recommended to allow core region to rotate/translate in environment.\n");
  }

  // Soft modes: at most nzero of them are left out.
  double crit = hm.soft;
  int32_t nsoft = 0;
  for (int32_t i = 1; i <= n; ++i)
    if (i != ts && std::fabs(hm.eigval(i)) < crit) {
      ++nsoft;
      ev2[i - 1] = std::fabs(hm.eigval(i));
    }
  if (nsoft > nzero) {
    for (int32_t r = 0; r < nsoft - nzero; ++r) {
      int32_t imax = 0;
      for (int32_t i = 1; i < n; ++i)
        if (ev2[i] > ev2[imax]) imax = i;
      crit = ev2[imax];
      ev2[imax] = 0.0;
    }
    if (printl >= 4) std::printf(" Criterion for soft modes tightened to %12.4E\n", crit);
    nsoft = 0;
    for (int32_t i = 1; i <= n; ++i)
      if (i != ts && std::fabs(hm.eigval(i)) < crit) {
        ++nsoft;
        if (printl >= 4) std::printf(" Mode %4d considered soft\n", i);
      }
  }
  if (nsoft > 0 && printl >= 2) std::printf(" Ignoring %3d soft modes\n", nsoft);

  // Every mode other than the transition mode soft (a single variable among them): there is
  // no lowest eigenvalue taking part, and the shift of the other modes is the fixed point 0.
  double blow = DBL_MAX;
  bool have_blow = false;
  for (int32_t i = 1; i <= n; ++i) {
    skipmode[i - 1] = !(i != ts && std::fabs(hm.eigval(i)) >= crit);
    if (!skipmode[i - 1] && !have_blow) {
      blow = hm.eigval(i);
      have_blow = true;
    }
  }

  double lambda = 0.0, upper = 0.0, lower = 0.0;
  if (blow < prfo.bracket) {
    lambda = blow - prfo.delta;
    upper = blow;
    lower = -prfo.big;
  }
  bool error = false;
  for (int32_t it = 1; it <= prfo.maxit; ++it) {
    double f = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      if (skipmode[i - 1] || !(std::fabs(lambda - hm.eigval(i)) > 1e-14)) continue;
      f += ug[i - 1] * ug[i - 1] / (lambda - hm.eigval(i));
    }
    if (std::fabs(f - lambda) < prfo.tol) {
      if (lambda > blow) {
        std::printf(" Lambda > lowest non-TS eigenvalue, bad Hessian?\n");
        error = true;
      }
      if (lambda > 0.0 && blow > 0.0) {
        std::printf(" Lambda and lowest non-TS eigenvalue >0. Bad Hessian?\n");
        std::printf(" Lambda: %g\n", lambda);
      }
      if (!error && prfo.dbg) std::printf(" Lambda converged in %d iterations\n", it);
      break;
    }
    if (blow < prfo.bracket) {
      if (lambda > f) upper = lambda;
      if (f > lambda) lower = lambda;
      lambda = lower > -prfo.big ? 0.5 * (upper + lower) : lambda - prfo.delta;
    } else {
      lambda = f;
    }
  }
  if (error) rv_fail("P-RFO error");
  if (prfo.dbg || printl >= 2) std::printf(" Lambda for minimising other modes: %12.4E\n", lambda);

  for (int32_t i = 1; i <= n; ++i) step[i - 1] = 0.0;
  const double threshold = qts ? 1e-10 : 1e-5;
  for (int32_t i = 1; i <= n; ++i) {
    double& u = ug[i - 1];
    const double e = hm.eigval(i);
    if (i == ts) {
      u = std::fabs(lambdap - e) < 1e-5 ? 1.0 : u / (e - lambdap);
    } else if (skipmode[i - 1]) {
      if (printl >= 4)
        std::printf(" Mode %4d ignored, as |eigenvalue| %10.3E < soft =%10.3E\n", i, e, crit);
      continue;
    } else if (std::fabs(lambda - e) < threshold) {
      std::printf(" WARNING: lam-eigval(ivar) small for non-TS mode! %d !\n", i);
      u = -1.0 / e;
    } else {
      u = u / (e - lambda);
    }
    if (printl >= 6) std::printf(" Mode %4d Length %10.3E\n", i, u);
    const double* v = &hm.eigvec.data()[static_cast<size_t>(i - 1) * n];
    for (int32_t k = 0; k < n; ++k) step[k] -= u * v[k];
  }
  if (prfo.dbg || printl >= 2)
    std::printf(" P-RFO step length:                 %12.4E\n", std::sqrt(ddot(n, step, step)));
}

}  // namespace rivevu
