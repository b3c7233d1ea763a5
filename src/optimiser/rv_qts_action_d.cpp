// The discretised Euclidean action of the instanton path and its gradient. The images are one
// half of a closed path, so every inner interval is traversed twice and the two end intervals
// weigh the potential of the end images only:
//   S = sum_{i=2..N} |y_i - y_{i-1}|^2 / dtau(i) + sum_{i=1..N} V_i (dtau(i) + dtau(i+1)).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// The list is taken by value, so sorting it leaves the caller's path order intact. An even count
// averages the two middle values, so 1, 2, 4, 9 gives 3; an empty list gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  if (n == 0) return 0.0;
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The tunnelling-energy estimates along the path, written to "etunnel"; returns their median.
double WriteTunnellingEnergies(const std::vector<double>& deltay, double ev) {
  const int32_t n = neb.nimage;
  const Array<double>& dtau = qts.dtau;
  // In imaginary time the conserved energy is potential minus kinetic. Half of S_0 is the kinetic
  // part summed over the closed path, so dividing by beta_hbar gives the time average.
  const double eavg = (qts.S_pot - 0.5 * qts.S_0) / beta_hbar;
  std::vector<double> r(static_cast<size_t>(n) + 1, 0.0);  // r[i]: distance of image i
  for (int32_t i = 2; i <= n; ++i) r[i] = r[i - 1] + std::sqrt(deltay[i - 1]);
  const double length = r[n];
  auto d = [&](int32_t i) { return deltay[static_cast<size_t>(i)]; };  // deltay(i), 1-based
  std::FILE* f = std::fopen("etunnel", "w");
  // The null checks let the estimates be computed and returned even when the file cannot be
  // opened.
  auto pair = [f](double a, double b) {
    if (f != nullptr) std::fprintf(f, "%s%s\n", qts_format_real(a).c_str(), qts_format_real(b).c_str());
  };
  auto text = [f](const char* t) {
    if (f != nullptr) std::fprintf(f, "%s\n", t);
  };
  text("#r(iimage), tunnelling energy");
  pair(0.0, eavg);
  pair(length, eavg);
  text("");
  text("# Average energy");
  // One estimate per interval, placed at its midpoint: mean potential of the two ends minus half
  // the squared velocity. With d = 0.04 and dtau = 2 the kinetic term is 0.5 * 0.04 / 4 = 0.005.
  for (int32_t i = 1; i < n; ++i)
    pair(r[i] + 0.5 * std::sqrt(d(i)),
         0.5 * (neb.ene(i) + neb.ene(i + 1)) - 0.5 * d(i) / (dtau(i + 1) * dtau(i + 1)));
  text("");
  text("# geometric mean");
  std::vector<double> approx;
  // End images are left out because the estimate multiplies the speeds of the intervals on both
  // sides.
  for (int32_t i = 2; i < n; ++i) {
    approx.push_back(neb.ene(i) - 0.5 * std::sqrt(d(i - 1) * d(i)) / (dtau(i + 1) * dtau(i)));
    pair(r[i], approx.back());
  }
  const double et = Median(approx);
  std::printf("Tunnelling energy %15.7E%15.7E (average along the path)\n", et, et * ev);
  text("");
  text("# arithmetic mean");
  // Here the kinetic term uses the mean of the two distances squared over the mean of the two
  // squared intervals, which reduces to the factor 0.25.
  for (int32_t i = 2; i < n; ++i) {
    const double s = std::sqrt(d(i - 1)) + std::sqrt(d(i));
    pair(r[i], neb.ene(i) - 0.25 * s * s / (dtau(i) * dtau(i) + dtau(i + 1) * dtau(i + 1)));
  }
  text("");
  text("#r(iimage), tunnelling energy: median of geometric mean");
  pair(0.0, et);
  pair(length, et);
  text("");
  if (f != nullptr) std::fclose(f);
  return et;
}

}  // namespace

void qts_gradient_etos(double* grad_action) {
  const int32_t n = neb.nimage, v = neb.varperimage;
  double hartree = 0.0, echarge = 0.0;
  rv_constants_get("HARTREE", hartree);
  rv_constants_get("ECHARGE", echarge);
  const double ev = hartree / echarge;
  const Array<double>& dtau = qts.dtau;
  const double* y = glob.icoords.data();
  const double* g = glob.igradient.data();

  // Seeds the reference gradients for the image Hessian updates, on the first cycle only.
  if (stat.ncycle == 1 && qts.needupdate) {
    if (qts.hessian_mode == 33) {
      for (int32_t j = 1; j <= n; ++j)
        for (int32_t k = 1; k <= v; ++k) qts.oldgradient(k, j) = g[(j - 1) * v + k - 1];
    } else if (qts.hessian_mode == 31) {
      // Every image gets the gradient of the path's middle: image 3 of 5, or the mean of images 2
      // and 3 of 4.
      for (int32_t j = 1; j <= n; ++j)
        for (int32_t k = 1; k <= v; ++k) {
          const int32_t m = (n + 1) / 2;
          qts.oldgradient(k, j) = n % 2 == 1
                                      ? g[(m - 1) * v + k - 1]
                                      : 0.5 * (g[(n / 2 - 1) * v + k - 1] + g[(n / 2) * v + k - 1]);
        }
    }
  }

  // deltay[i] (1-based): squared distance of images i and i+1; deltay(nimage) = 0.
  std::vector<double> deltay(static_cast<size_t>(n) + 1, 0.0);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t c = neb.cstart(i) - 1;
    // The 0 offsets at the path ends are placeholders; the branches below never read through them.
    const int32_t p = i > 1 ? neb.cstart(i - 1) - 1 : 0;
    const int32_t q = i < n ? neb.cstart(i + 1) - 1 : 0;
    for (int32_t k = 0; k < v; ++k) {
      double a;
      if (i == 1) {
        a = 2.0 * (y[c + k] / dtau(2) - y[q + k] / dtau(2)) + g[c + k] * (dtau(1) + dtau(2));
      } else if (i < n) {
        a = 2.0 * (y[c + k] * (1.0 / dtau(i) + 1.0 / dtau(i + 1)) - y[p + k] / dtau(i) -
                   y[q + k] / dtau(i + 1)) +
            g[c + k] * (dtau(i) + dtau(i + 1));
      } else {
        a = 2.0 * (y[c + k] / dtau(n) - y[p + k] / dtau(n)) + g[c + k] * (dtau(n) + dtau(n + 1));
      }
      // The same division by beta_hbar is applied to the action Hessian and to the energy given to
      // the convergence test, so the three stay consistent.
      grad_action[c + k] = a / beta_hbar;
      // Skipping the last image keeps deltay(nimage) at 0, which the sums below rely on.
      if (i < n) deltay[static_cast<size_t>(i)] += (y[q + k] - y[c + k]) * (y[q + k] - y[c + k]);
    }
  }

  double length = 0.0;
  for (int32_t i = 1; i <= n; ++i) length += std::sqrt(deltay[static_cast<size_t>(i)]);
  // Displaced paths of the mode rotation leave the stored action terms as they were for the path
  // itself.
  if (qts.status == 1) {
    double s0 = 0.0, spot = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      // The factor 2 counts the way out and back, so S_ins takes only half of S_0.
      s0 += 2.0 * deltay[static_cast<size_t>(i)] / dtau(i + 1);
      spot += neb.ene(i) * (dtau(i) + dtau(i + 1));
    }
    qts.S_0 = s0;
    qts.S_pot = spot;
    qts.S_ins = 0.5 * s0 + spot;
    if (printl > 3) {
      std::printf("Euclidean action in  Hartree   and      eV\n");
      std::printf("Total action      %15.7E%15.7E\n", qts.S_ins, qts.S_ins * ev);
      std::printf("S_0               %15.7E%15.7E\n", qts.S_0, qts.S_0 * ev);
      std::printf("S_pot             %15.7E%15.7E\n", qts.S_pot, qts.S_pot * ev);
      std::printf("Total path length %15.7E\n", length);
    }
  }
  if (length < 1.0e-7 && printl >= 0)
    std::printf("Warning: Path is collapsed to a point, rate not well-defined.\n");
  if (printf_level > 3) qts.etunnel = WriteTunnellingEnergies(deltay, ev);
}

}  // namespace rivevu
