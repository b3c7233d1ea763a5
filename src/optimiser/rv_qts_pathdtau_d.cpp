// The imaginary-time intervals of the initial instanton path: equal, or shaped by the energy
// profile of the path so that an interval is as long as the classical motion in the inverted
// potential takes to cover its share of the path at the tunnelling energy, and blended with
// equal ones by glob.neb_spring.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_bspline_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_initpath_d.h"

namespace rivevu {

namespace {

// Intervals from the energy profile, scaled to the total time beta_hbar.
void EnergyIntervals(int32_t N, const QtsPathStart& s) {
  const std::vector<double>& dist = s.dist;
  if (printl >= 2) std::printf("Calculating dtau\n");
  // The profile has to cover the whole path, and the tunnelling energy is the reactant's.
  if (s.nread < N)
    rv_fail("Energy-based intervals of the initial qTS path need every image in qts_hessian.txt: "
            "set nebk to 0 for equal intervals");
  if (qts.ers <= -std::numeric_limits<double>::max())
    rv_fail("Energy-based intervals of the initial qTS path need the reactant energy of "
            "qts_reactant.txt: set nebk to 0 for equal intervals");
  const int32_t nread = s.nread;
  const double L = s.dist_read ? dist[nread + 1] : dist[nread];
  spline_init(nread, 1);
  spline_create(1, &dist[1], neb.ene.data());
  if (printl >= 2) std::printf("E_tunnel = e_RS\n");
  const double etunnel = qts.ers;
  if (printl >= 2) (QtsLine() << "E_tunnel used            " << etunnel).Print();
  if (printl >= 4) {
    for (int32_t k = 1; k <= nread; ++k) (QtsLine() << "Ene-E_tunnel:" << neb.ene(k) - etunnel << dist[k]).Print();
    (QtsLine() << "dist                          " << dist[nread + 1]).Print();
  }
  const double h = s.dist_read ? L / N : L / (N - 1);
  for (int32_t i = 1; i <= N + 1; ++i) {
    double target;
    if (s.dist_read)
      target = (i == 1 ? 0.5 : (i == N + 1 ? N - 0.5 : i - 1.0)) * L / N;
    else
      target = i == 1 ? 0.0 : (i == N + 1 ? L : (i - 1.5) * L / (N - 1));
    int32_t j = N + 1;
    for (int32_t k = 1; k <= N; ++k) {
      if (dist[k] > target) {
        j = k;
        break;
      }
    }
    double frac = 0.0, e = 0.0;
    if (j == N + 1) {
      // Beyond the last image the energy falls linearly to the turning point at dist(N+1).
      frac = (target - dist[N]) / (dist[N + 1] - dist[N]);
      e = frac * etunnel + (1.0 - frac) * neb.ene(N);
    } else if (j == 1) {
      frac = target / dist[1];
      e = frac * neb.ene(1) + (1.0 - frac) * etunnel;
    } else {
      double d1 = 0.0, d2 = 0.0;
      spline_get(1, target, e, d1, d2);
    }
    // At or below the tunnelling energy the motion has no speed: no interval.
    if (!(e - etunnel > 0.0)) {
      if (printl >= 2) {
        (QtsLine() << "Error in defining dtau: ene-etunnel < 0 for image" << i).Print();
        (QtsLine() << "dist(nimage+1) (total path length)" << dist[N + 1]).Print();
        (QtsLine() << "dist(nimage)                      " << dist[N]).Print();
        (QtsLine() << "frac" << frac).Print();
        (QtsLine() << "ene" << e).Print();
        (QtsLine() << "etunnel" << etunnel).Print();
        (QtsLine() << "target dist" << target).Print();
      }
      spline_destroy();
      rv_fail("Error in defining dtau");
    }
    qts.dtau(i) = h / std::sqrt(2.0 * (e - etunnel));
    if (printl >= 6) (QtsLine() << "iimage" << i << "dtau" << qts.dtau(i)).Print();
  }
  spline_destroy();
  double total = -qts.dtau(1) - qts.dtau(N + 1);
  for (int32_t i = 1; i <= N + 1; ++i) total += 2.0 * qts.dtau(i);
  for (int32_t i = 1; i <= N + 1; ++i) qts.dtau(i) *= beta_hbar / total;
  const double alpha = std::min(1.0, std::max(0.0, glob.neb_spring));
  for (int32_t i = 1; i <= N + 1; ++i)
    qts.dtau(i) = alpha * qts.dtau(i) + (1.0 - alpha) * beta_hbar / (2.0 * N);
  if (printl >= 2) (QtsLine() << "Alpha for setting dtau" << alpha).Print();
}

}  // namespace

void qts_initial_dtau(int32_t nimage, const QtsPathStart& s) {
  if (glob.neb_spring > 1e-20)
    EnergyIntervals(nimage, s);
  else
    for (int32_t i = 1; i <= nimage + 1; ++i) qts.dtau(i) = beta_hbar / (2.0 * nimage);
  if (printl >= 4)
    for (int32_t i = 1; i <= nimage + 1; ++i) std::printf("dtau (image %4d) %10.3E\n", i, qts.dtau(i));
}

}  // namespace rivevu
