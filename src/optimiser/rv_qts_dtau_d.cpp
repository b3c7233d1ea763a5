// Imaginary-time intervals fitted to a given instanton path: with the images fixed, the
// intervals minimise the squared in-plane action gradient of every image (along the segment
// arriving at it, eL, and perpendicular to it within the plane of its two segments, eP), while
// the total time dtau(1) + 2 (dtau(2) + ... + dtau(N)) + dtau(N+1) stays beta_hbar.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"

namespace rivevu {

namespace {

// Solves a least-squares problem for the time intervals with L-BFGS. The path is first reduced to
// a few numbers per image: segment length, the cosine between its two segments, and the gradient
// along and across the arriving one. Each iteration then forms the residuals and their derivatives
// from these, asks for a step, shortens it to keep the intervals positive and restores the total
// time. The work is done on a local copy of qts.dtau, which is written back at the end.
bool Finite(double v) { return std::fabs(v) < std::numeric_limits<double>::max(); }

double Norm(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x * x;
  return std::sqrt(s);
}

}  // namespace

void qts_get_dtau() {
  const int32_t n = neb.nimage, nv = neb.varperimage;
  if (printl > 3) std::printf("Generating an optimal set of dtau to keep the path as it is!\n");
  auto x = [&](int32_t i, int32_t k) { return glob.icoords(neb.cstart(i) + k); };
  auto g = [&](int32_t i, int32_t k) { return glob.igradient(neb.cstart(i) + k); };
  // Work arrays indexed from 1.
  std::vector<double> dist(n + 2, 0.0), gradleft(n + 1, 0.0), alpha(n + 1, 0.0),
      gradperp(n + 1, 0.0);
  // Entry i is the length of the segment from image i - 1 to image i. Entries 1 and n + 1 stay
  // zero, so the missing segments beyond the two ends add nothing to the residuals.
  for (int32_t i = 2; i <= n; ++i) {
    double s = 0.0;
    for (int32_t k = 0; k < nv; ++k) s += (x(i - 1, k) - x(i, k)) * (x(i - 1, k) - x(i, k));
    dist[i] = std::sqrt(s);
  }
  std::vector<double> vec(nv), vecp(nv);
  if (n >= 2) {
    // Image 1 has no arriving segment, so its gradient is projected on the leaving one instead.
    for (int32_t k = 0; k < nv; ++k) vec[k] = x(2, k) - x(1, k);
    const double u = Norm(vec);
    if (u > 0.0) {
      double s = 0.0;
      for (int32_t k = 0; k < nv; ++k) s += g(1, k) * vec[k] / u;
      gradleft[1] = s;
    }
  }
  for (int32_t i = 2; i <= n; ++i) {
    for (int32_t k = 0; k < nv; ++k) {
      vec[k] = x(i, k) - x(i - 1, k);
      // The last image has no leaving segment; the zero vector sends it into the branch that drops
      // the perpendicular part.
      vecp[k] = i < n ? x(i + 1, k) - x(i, k) : 0.0;
    }
    const double lv = Norm(vec);
    if (lv > 0.0) {
      double s = 0.0;
      for (int32_t k = 0; k < nv; ++k) {
        vec[k] /= lv;
        s += g(i, k) * vec[k];
      }
      gradleft[i] = s;
    } else {
      for (double& v : vec) v = 0.0;
    }
    const double lp = Norm(vecp);
    if (lp == 0.0) {
      alpha[i] = 1.0;
      gradperp[i] = 0.0;
      continue;
    }
    double c = 0.0;
    for (int32_t k = 0; k < nv; ++k) {
      vecp[k] /= lp;
      c += vecp[k] * vec[k];
    }
    // Rounding can lift the cosine of a straight stretch just above 1, and the later square root
    // of 1 - alpha^2 would then be NaN.
    alpha[i] = c > 1.0 ? 1.0 : c;
    // Removing the part along the arriving segment leaves the in-plane perpendicular: for vec =
    // (1, 0) and vecp = (0.6, 0.8), c is 0.6 and (0, 0.8) remains, whose length is the sine of the
    // angle.
    for (int32_t k = 0; k < nv; ++k) vecp[k] -= c * vec[k];
    const double lr = Norm(vecp);
    if (lr == 0.0) {
      alpha[i] = 1.0;
      gradperp[i] = 0.0;
      continue;
    }
    double s = 0.0;
    for (int32_t k = 0; k < nv; ++k) s += g(i, k) * vecp[k] / lr;
    gradperp[i] = s;
  }
  alpha[1] = 1.0;
  gradperp[1] = 0.0;
  gradperp[n] = 0.0;

  std::vector<double> dtau(n + 1), dfdd(n + 1), oldgrad(n + 1), last(n + 1);
  for (int32_t j = 1; j <= n + 1; ++j) dtau[j - 1] = qts.dtau(j);
  auto tau = [&](int32_t j) { return dtau[j - 1]; };
  std::vector<double> sgradp(n + 1), sgrado(n + 1);
  rv_lbfgs_init(n + 1, 20);
  bool converged = false;
  for (int32_t it = 1; it <= 1000; ++it) {
    double f = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double s1a = std::sqrt(1.0 - alpha[i] * alpha[i]);
      // The gradient share must balance the difference of the two spring terms. With both lengths
      // 1, alpha = 1 and intervals 1 and 2, the residual is 3 gradleft + 1, which vanishes at
      // gradleft = -1/3.
      sgradp[i] = gradleft[i] * (tau(i) + tau(i + 1)) +
                  2.0 * (dist[i] / tau(i) - dist[i + 1] * alpha[i] / tau(i + 1));
      sgrado[i] = gradperp[i] * (tau(i) + tau(i + 1)) - 2.0 * dist[i + 1] * s1a / tau(i + 1);
      f += sgradp[i] * sgradp[i] + sgrado[i] * sgrado[i];
    }
    if (f < 1e-14) {
      converged = true;
      break;
    }
    // A NaN fails the comparison inside Finite, so it is caught here along with infinities.
    if (!Finite(f)) {
      if (printl > 1) {
        for (int32_t i = 1; i <= n; ++i) {
          std::printf("%d %.17g %.17g %.17g %.17g\n", i, dist[i], alpha[i],
                      std::sqrt(1.0 - alpha[i] * alpha[i]), tau(i));
          std::printf("%d %.17g %.17g\n", i, gradleft[i], gradperp[i]);
        }
      }
      rv_fail("Objective function is NaN");
    }
    for (int32_t j = 1; j <= n + 1; ++j) {
      // Interval j appears in two images: it is the arriving interval of image j and the leaving
      // one of image j - 1. The first and last intervals therefore have only one contribution.
      double d = 0.0;
      const double t2 = tau(j) * tau(j);
      if (j <= n)
        d += 2.0 * sgrado[j] * gradperp[j] + 2.0 * sgradp[j] * (gradleft[j] - 2.0 * dist[j] / t2);
      if (j >= 2)
        d += 2.0 * sgradp[j - 1] * (gradleft[j - 1] + 2.0 * alpha[j - 1] * dist[j] / t2) +
             2.0 * sgrado[j - 1] *
                 (gradperp[j - 1] + 2.0 * std::sqrt(1.0 - alpha[j - 1] * alpha[j - 1]) * dist[j] / t2);
      dfdd[j - 1] = d;
    }
    // The proposed step is returned in oldgrad; dtau itself changes only after the step has been
    // checked and shortened.
    rv_lbfgs_step(dtau.data(), dfdd.data(), oldgrad.data());
    bool bad = false;
    for (int32_t j = 1; j <= n + 1; ++j)
      if (!Finite(oldgrad[j - 1])) {
        std::printf("Step direction component %d is NaN\n", j);
        bad = true;
      }
    if (bad) {
      for (int32_t j = 1; j <= n + 1; ++j)
        std::printf("%d %.17g %.17g %.17g\n", j, dtau[j - 1], dfdd[j - 1], oldgrad[j - 1]);
      break;
    }
    // The whole step is halved, which keeps its direction, until no interval would fall below
    // 1e-10. An interval of 1 with step -1.5 needs one halving and ends at 0.25.
    for (int32_t h = 0; h < 50; ++h) {
      double m = dtau[0] + oldgrad[0];
      for (int32_t j = 1; j <= n; ++j) m = std::min(m, dtau[j] + oldgrad[j]);
      if (!(m < 1e-10)) break;
      for (double& o : oldgrad) o *= 0.5;
      std::printf("reducing step size in iteration %d\n", it);
    }
    for (int32_t j = 1; j <= n + 1; ++j)
      if (!Finite(oldgrad[j - 1])) std::printf("Step direction component %d is NaN after shortening\n", j);
    double total = 0.0;
    for (int32_t j = 1; j <= n + 1; ++j) {
      dtau[j - 1] += oldgrad[j - 1];
      total += dtau[j - 1];
    }
    // Inner intervals are passed twice on the closed path, so they are added a second time.
    for (int32_t j = 2; j <= n; ++j) total += dtau[j - 1];
    // Ends lose s and inner intervals s/2, which count double, so the excess is removed exactly.
    // For n = 3 and an excess of 0.4, s is 0.1: the ends give 0.2 and the two inner intervals 2 x
    // 0.05 each, together 0.4.
    const double s = (total - beta_hbar) / (n + 1);
    dtau[0] -= s;
    dtau[n] -= s;
    for (int32_t j = 2; j <= n; ++j) dtau[j - 1] -= 0.5 * s;
  }
  rv_lbfgs_destroy();
  if (!converged) std::printf("Severe warning: Loop for finding dtau not converged\n");
  // The last intervals are stored even when the loop ended without convergence, which only prints
  // a warning.
  for (int32_t j = 1; j <= n + 1; ++j) qts.dtau(j) = dtau[j - 1];
}

}  // namespace rivevu
