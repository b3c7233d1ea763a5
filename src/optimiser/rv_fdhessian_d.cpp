// The finite-difference Hessian, one gradient evaluation per call: the caller evaluates at the
// coordinates left by each call and calls again until the run is complete. One-point (forward)
// or two-point (central) differences, for the whole Hessian or, in a fractional run, only for
// the lowest eigenmodes of the Hessian passed in. The run's state lives in the Hessian state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lapack.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_serial_d.h"

namespace rivevu {

namespace {

// The task-farm mode of the instanton code: 1 shares the rows of one Hessian out over the
// processes, 2 shares whole images, each Hessian then being made by one process alone.
int32_t TaskfarmMode() {
  int32_t mode = 1;
  rv_qts_get_int("TASKFARM_MODE", mode);
  return mode;
}

// In a task farm of mode 1 each process evaluates only the rows whose number falls to it.
void ShareRow(bool fracrec) {
  const hessian_module& hm = rv_hessian;
  if (TaskfarmMode() == 1 && glob.ntasks > 1 && !fracrec)
    glob.dotask = (hm.iivar % glob.ntasks) == glob.mytask;
}

// coords += factor * delta along variable (whole Hessian) or eigenvector (fractional run) iivar.
void Displace(int32_t n, bool fracrec, double* coords, double factor) {
  const hessian_module& hm = rv_hessian;
  const int32_t iivar = hm.iivar;
  if (fracrec) {
    for (int32_t k = 1; k <= n; ++k) coords[k - 1] += factor * glob.delta * hm.eigvec(k, iivar);
  } else {
    coords[iivar - 1] += factor * glob.delta;
  }
}

}  // namespace

void rv_fdhessian(int32_t n, bool fracrec, double& energy, double* coords, double* gradient,
                  double* hess, bool& present) {
  hessian_module& hm = rv_hessian;
  const size_t nn = static_cast<size_t>(n);
  const auto H = [&](int32_t i, int32_t j) -> double& {
    return hess[static_cast<size_t>(i - 1) + static_cast<size_t>(j - 1) * nn];
  };
  if (!hm.fd_hess_running) {
    if (fracrec) {
      rv_matrix_diagonalise(n, hess, hm.eigval.data(), hm.eigvec.data());
      const double threshold = std::max(hm.soft, 0.0);
      hm.numfd = n;
      for (int32_t i = 1; i <= n; ++i)
        if (hm.eigval(i) > threshold) {
          hm.numfd = i;
          break;
        }
      if (printl > 3)
        std::printf(" Finite-difference calculation of the%3d lowest Hessian eigenmodes\n",
                    hm.numfd);
    } else {
      if (printl > 3) std::printf(" Finite-difference calculation of the whole Hessian\n");
      hm.numfd = n;
    }
    hm.iivar = 1;
    hm.direction = 1;
    ShareRow(fracrec);
    hm.storeenergy = energy;
    for (int32_t i = 1; i <= n; ++i) hm.storegrad(i) = gradient[i - 1];
    hm.fd_hess_running = true;
    std::fill(hess, hess + nn * nn, 0.0);
    if (fracrec)
      for (int32_t i = 1; i <= n; ++i) H(i, i) = hm.eigval(i);
    Displace(n, fracrec, coords, 1.0);
    present = false;
    if (printl > 3) std::printf(" Delta : %10.2E\n", glob.delta);
    return;
  }

  if (glob.dotask) {
    if (printl > 3)
      std::printf(" Finite-difference Hessian: variable %4d/%4d direction=%2d\n", hm.iivar,
                  hm.numfd, hm.direction);
    if (printl > 2) {
      double norm2 = 0.0;
      for (int32_t i = 1; i <= n; ++i)
        norm2 += (gradient[i - 1] - hm.storegrad(i)) * (gradient[i - 1] - hm.storegrad(i));
      std::printf(" Energy difference to midpoint:        %10.2E H\n", energy - hm.storeenergy);
      std::printf(" Abs. Gradient difference to midpoint: %10.2E\n", std::sqrt(norm2));
    }
  }
  const int32_t iv = hm.iivar;
  if (hm.twopoint && hm.direction == 1) {
    // The +delta point of a pair: keep its gradient in the row until the -delta point.
    if (glob.dotask)
      for (int32_t j = 1; j <= n; ++j) H(iv, j) = gradient[j - 1];
    hm.direction = -1;
    Displace(n, fracrec, coords, -2.0);
    present = false;
    return;
  }
  // This point completes row iv.
  if (fracrec) {
    if (hm.twopoint) {
      for (int32_t j = 1; j <= n; ++j) gradient[j - 1] = (H(iv, j) - gradient[j - 1]) / (2.0 * glob.delta);
    } else {
      for (int32_t j = 1; j <= n; ++j) gradient[j - 1] = (gradient[j - 1] - hm.storegrad(j)) / glob.delta;
    }
    // Row iv = gradient change along mode iv, expressed in the eigenvector basis.
    std::vector<double> row(nn);
    rv_matrix_multiply(1, n, n, 1.0, gradient, hm.eigvec.data(), 0.0, row.data());
    for (int32_t j = 1; j <= n; ++j) H(iv, j) = row[static_cast<size_t>(j - 1)];
    Displace(n, fracrec, coords, hm.twopoint ? 1.0 : -1.0);
  } else {
    if (glob.dotask) {
      if (hm.twopoint) {
        for (int32_t j = 1; j <= n; ++j) H(iv, j) = (H(iv, j) - gradient[j - 1]) / (2.0 * glob.delta);
      } else {
        for (int32_t j = 1; j <= n; ++j) H(iv, j) = (gradient[j - 1] - hm.storegrad(j)) / glob.delta;
      }
    }
    Displace(n, fracrec, coords, hm.twopoint ? 1.0 : -1.0);
  }
  if (hm.iivar < hm.numfd) {
    hm.direction = 1;
    hm.iivar += 1;
    ShareRow(fracrec);
    Displace(n, fracrec, coords, 1.0);
    present = false;
    return;
  }

  // The run is complete.
  const int32_t taskfarm = TaskfarmMode();
  if (taskfarm == 1 && glob.ntasks > 1 && !fracrec)
    rv_tasks_real_sum(hess, static_cast<int32_t>(nn * nn));
  for (int32_t i = 1; i <= hm.numfd; ++i)
    for (int32_t j = i + 1; j <= n; ++j) {
      if (j <= hm.numfd) {
        H(i, j) = (H(j, i) + H(i, j)) / 2.0;
        H(j, i) = H(i, j);
      } else if (fracrec) {
        H(j, i) = H(i, j);
      }
    }
  if (fracrec) {
    // Back from the eigenvector basis: hess = V hess V^T.
    std::vector<double> vt(nn * nn), tmp(nn * nn);
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j)
        vt[static_cast<size_t>(j - 1) + static_cast<size_t>(i - 1) * nn] = hm.eigvec(i, j);
    rv_matrix_multiply(n, n, n, 1.0, hm.eigvec.data(), hess, 0.0, tmp.data());
    rv_matrix_multiply(n, n, n, 1.0, tmp.data(), vt.data(), 0.0, hess);
  }
  energy = hm.storeenergy;
  for (int32_t i = 1; i <= n; ++i) gradient[i - 1] = hm.storegrad(i);
  hm.fd_hess_running = false;
  present = true;
  if (taskfarm == 1) glob.dotask = 1;
}

}  // namespace rivevu
