// Step formation: one step per cycle from the internal coordinates and gradient by the
// optimiser code (3, L-BFGS, for the program), with the set-up, restart, queries and the
// transition-state store of the step former.
#include "optimiser/rv_formstep_d.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lapack.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_linalg_d.h"
#include "optimiser/rv_util_d.h"

namespace rivevu {

namespace {

// Turns the coordinates and gradient held in glob into glob.step, with one branch per value of
// glob.iopt. rv_formstep_init has to run first, because it allocates the history or Hessian arrays
// that the chosen code reads, and rv_formstep_destroy releases them under the same glob.iopt.
// Between steps the history lives in fm and hm, and a cleared glob.oldenergy_set makes codes 1, 2
// and 30 start afresh. The transition-state store runs beside this: energy, geometry and mode
// arrive in separate calls of rv_formstep_set_tsmode and are handed over together once all three
// are present.
formstep_module& fm = rv_formstep_module;
hessian_module& hm = rv_hessian;

// Drops trailing blanks only, so a padded label such as "TSMODE_R  " still matches; a label of
// nothing but blanks becomes empty.
std::string Trim(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The previous point of the Hessian update is replaced only beyond minstep (squared distance).
void KeepPreviousPoint(bool with_gradient) {
  const int32_t n = hm.nihvar;
  double d = 0.0;
  for (int32_t i = 1; i <= n; ++i) d += (hm.oldc(i) - glob.icoords(i)) * (hm.oldc(i) - glob.icoords(i));
  // Coordinates and gradient are replaced together, so the stored pair belongs to one point. Moves
  // too small to pass the test add up, since the distance is still measured from the older point.
  if (d > hm.minstep) {
    for (int32_t i = 1; i <= n; ++i) hm.oldc(i) = glob.icoords(i);
    if (with_gradient)
      for (int32_t i = 1; i <= n; ++i) hm.oldgrad(i) = glob.igradient(i);
    else
      rv_ln_savegrads();
  }
}

// Builds the step as minus the sum over modes of (mode . gradient) / eigenvalue times the mode,
// leaving out the soft ones. Afterwards hm.eigval holds the inverse eigenvalues, with 0 for an
// ignored mode.
void NewtonRaphson() {
  const int32_t n = glob.nivar;
  if (!glob.havehessian) rv_fail("No Hessian present in Newton-Raphson");
  if (printl >= 4) std::printf(" Diagonalizing the Hessian...\n");
  std::vector<double> hess(static_cast<size_t>(n) * n), ev2(n);
  rv_matrix_diagonalise(n, glob.ihessian.data(), hm.eigval.data(), hess.data());
  for (int32_t i = 0; i < n; ++i) ev2[i] = std::fabs(hm.eigval(i + 1));
  // With nzero = 0 the negative start value lets every mode pass. Otherwise the criterion ends as
  // the nzero-th smallest magnitude: for 0.001, 0.02 and 0.5 with nzero = 2 it is 0.02, and as the
  // later test is strict, only 0.5 is used.
  hm.soft = -0.1;
  for (int32_t z = 0; z < glob.nzero; ++z) {
    int32_t imin = 0;
    for (int32_t i = 1; i < n; ++i)
      if (ev2[i] < ev2[imin]) imin = i;
    hm.soft = ev2[imin];
    // Takes this mode out of the search, so the next pass finds the next smallest magnitude.
    ev2[imin] = DBL_MAX;
  }
  if (printl >= 4) std::printf(" Criterion for soft modes in NR: %10.3E\n", hm.soft);
  double amu = 0.0, wavenumber = 0.0;
  const bool qts = glob.icoord == 190;
  if (qts) {
    rv_constants_get("AMU", amu);
    rv_constants_get("CM_INV_FOR_AMU", wavenumber);
  }
  for (int32_t i = 1; i <= n; ++i) glob.step(i) = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    const double lambda = hm.eigval(i);
    const bool used = std::fabs(lambda) > hm.soft;
    if (i <= 12 && printl >= 4 && qts) {
      double w = wavenumber * std::sqrt(std::fabs(amu * lambda * glob.nimage));
      // A negative eigenvalue stands for an imaginary frequency, which is printed as a negative
      // wavenumber.
      if (lambda < 0.0) w = -w;
      std::printf(" Eigval %2d %10.3E  %10.3f cm^-1, %s\n", i, lambda, w, used ? "used" : "ignored");
    }
    if (!used) {
      hm.eigval(i) = 0.0;
      continue;
    }
    hm.eigval(i) = 1.0 / lambda;
    // For coordinate code 190 only mode 1 may keep a negative curvature. Any later one is
    // inverted, so an eigenvalue of -0.5 acts as +0.5 and the step goes down the gradient along
    // that mode.
    if (qts && i > 1 && hm.eigval(i) < 0.0) {
      hm.eigval(i) = -hm.eigval(i);
      if (printl >= 4) std::printf(" Inverted mode%3d\n", i);
    }
    const double* column = &hess[static_cast<size_t>(i - 1) * n];
    const double p = ddot(n, column, glob.igradient.data());
    for (int32_t j = 1; j <= n; ++j) glob.step(j) -= hm.eigval(i) * p * column[j - 1];
  }
  KeepPreviousPoint(true);
}

// Newton step without any inversion of modes: negative eigenvalues keep their sign, so the step
// heads for the stationary point of the quadratic model, whatever its curvature. In contrast to
// NewtonRaphson, hm.eigval keeps the plain eigenvalues.
void LagrangeNewton() {
  const int32_t n = glob.nivar;
  constexpr double eigvalthreshold = 1e-10;
  if (!glob.havehessian) rv_fail("No Hessian present in Newton-Raphson");
  rv_matrix_diagonalise(n, glob.ihessian.data(), hm.eigval.data(), hm.eigvec.data());
  for (int32_t j = 1; j <= n; ++j) glob.step(j) = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    // Skips modes whose division would blow up the step; written as a negated comparison, it also
    // skips an eigenvalue that is not a number.
    if (!(std::fabs(hm.eigval(i)) > eigvalthreshold)) continue;
    const double* column = &hm.eigvec.data()[static_cast<size_t>(i - 1) * n];
    const double p = ddot(n, column, glob.igradient.data());
    for (int32_t j = 1; j <= n; ++j) glob.step(j) -= hm.eigvec(j, i) * (p / hm.eigval(i));
  }
  if (printl >= 6) {
    std::printf(" Hessian eigenvalues:\n");
    for (int32_t i = 1; i <= n; ++i) {
      std::printf("%10.5f", hm.eigval(i));
      if (i % 12 == 0 || i == n) std::printf("\n");
    }
    std::printf(" Hessian eigenvectors:\n");
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) {
        std::printf("%10.5f", hm.eigvec(i, j));
        if (j % 12 == 0 || j == n) std::printf("\n");
      }
  }
  KeepPreviousPoint(false);
}

}  // namespace

// Only glob.step and the history of the chosen code are written here; glob.icoords stays as it is,
// and moving the point is left to the caller.
void rv_formstep() {
  const int32_t n = glob.nivar;
  Array<double>& x = glob.icoords;
  Array<double>& g = glob.igradient;
  Array<double>& s = glob.step;
  switch (glob.iopt) {
    case 0:
      for (int32_t i = 1; i <= n; ++i) s(i) = -g(i);
      if (glob.iline != 0)
        for (int32_t i = 1; i <= n; ++i) s(i) *= glob.scalestep;
      return;
    case 1: {
      if (!glob.oldenergy_set) {
        for (int32_t i = 1; i <= n; ++i) s(i) = -g(i);
      } else {
        // Successive gradients should be nearly orthogonal. When their overlap exceeds a fifth of
        // the squared gradient, the old direction is dropped: g = (1, 0) after (0.5, 1) gives 0.5
        // > 0.2, a restart.
        const bool restart = ddot(n, g.data(), fm.oldg1.data()) > 0.2 * ddot(n, g.data(), g.data());
        std::vector<double> oldstep(n);
        // The previous step is taken from the coordinates themselves, so it is the move really
        // made, including any scaling applied after the last call.
        for (int32_t i = 1; i <= n; ++i) oldstep[i - 1] = x(i) - fm.oldcoords(i);
        double gamma = 0.0;
        if (restart) {
          if (printl >= 2) std::printf(" Restarting CG algorithm\n");
        } else {
          double num = 0.0;
          for (int32_t i = 1; i <= n; ++i) num += g(i) * (g(i) - fm.oldg1(i));
          // Polak-Ribiere factor: g = (1, 0) after (0, 2) gives 1 / 4 = 0.25. On a restart gamma
          // stays 0 and the step is the plain negative gradient.
          gamma = num / ddot(n, fm.oldg1.data(), fm.oldg1.data());
          if (printl >= 6) std::printf(" Continuing CG algorithm\n");
        }
        for (int32_t i = 1; i <= n; ++i) s(i) = gamma * oldstep[i - 1] - g(i);
      }
      for (int32_t i = 1; i <= n; ++i) {
        fm.oldg1(i) = g(i);
        fm.oldcoords(i) = x(i);
      }
      return;
    }
    case 2: {
      if (!glob.oldenergy_set) {
        for (int32_t i = 1; i <= n; ++i) s(i) = -g(i);
        fm.cgstep = 0;
      } else {
        double gamma = 0.0;
        // The counter allows ten conjugate steps after a plain gradient step; the next one finds
        // it at 10, clears the old direction and starts the count again.
        if (fm.cgstep > 9) {
          fm.oldcoords.fill(0.0);
          fm.cgstep = 0;
          if (printl >= 4) std::printf("Restarting CG algorithm\n");
        } else {
          std::vector<double> d(n);
          for (int32_t i = 1; i <= n; ++i) d[i - 1] = g(i) - fm.oldg1(i);
          gamma = ddot(n, d.data(), g.data()) / ddot(n, fm.oldg1.data(), fm.oldg1.data());
          fm.cgstep += 1;
          // A negative factor would turn the step against the old direction, so it falls back to
          // steepest descent without resetting the counter.
          if (gamma < 0.0) gamma = 0.0;
        }
        for (int32_t i = 1; i <= n; ++i) s(i) = gamma * fm.oldcoords(i) - g(i);
      }
      for (int32_t i = 1; i <= n; ++i) {
        fm.oldg1(i) = g(i);
        // For this code fm.oldcoords holds the search direction, not coordinates. It is stored
        // before scaling, so scalestep does not build up through the recursion.
        fm.oldcoords(i) = s(i);
        s(i) *= glob.scalestep;
      }
      return;
    }
    case 3:
      rv_lbfgs_step(x.data(), g.data(), s.data());
      return;
    // These codes ask for a Hessian in rv_formstep_init but form no step here, and glob.step is
    // left untouched.
    case 9:
    case 11:
    case 12:
      return;
    case 10: {
      KeepPreviousPoint(true);
      // Energy and geometry are stored before the step is formed, so both describe the point at
      // which the Hessian is used.
      rv_formstep_set_tsmode(1, -1, &glob.energy);
      rv_formstep_set_tsmode(glob.nvar, 0, glob.xcoords.data());
      rv_prfo_step(hm.nihvar, x.data(), g.data(), glob.ihessian.data(), s.data());
      return;
    }
    case 20:
      NewtonRaphson();
      return;
    // Damped dynamics: the friction shrinks by friction_factor after each fall in energy, while a
    // rise uses friction_increase for that one step and leaves fm.fricm alone. On the first step
    // the old coordinates equal the current ones, so there is no velocity term.
    case 30: {
      double f;
      if (!glob.oldenergy_set) {
        f = glob.friction_start;
        fm.fricm = f;
        for (int32_t i = 1; i <= n; ++i) fm.oldcoords(i) = x(i);
      } else if (glob.energy < glob.oldenergy) {
        fm.fricm *= glob.friction_factor;
        f = fm.fricm;
      } else {
        if (printl >= 4) std::printf(" Energy increasing, using high friction\n");
        f = glob.friction_increase;
      }
      // Verlet step with friction f. At f = 0 the last move is carried on in full; at f = 1 it is
      // dropped and the step is -timestep^2 * g / 2.
      for (int32_t i = 1; i <= n; ++i)
        s(i) = ((1.0 - f) * x(i) - (1.0 - f) * fm.oldcoords(i) - glob.timestep * glob.timestep * g(i)) *
               (1.0 / (1.0 + f));
      for (int32_t i = 1; i <= n; ++i) fm.oldcoords(i) = x(i);
      return;
    }
    case 40:
      LagrangeNewton();
      return;
    default:
      std::fprintf(stderr, " Optimisation algorithm %d not implemented\n", glob.iopt);
      rv_fail("Optimisation algorithm error");
  }
}

void rv_formstep_init(bool& needhessian) {
  hm.fd_hess_running = false;
  fm.needhessian = false;
  hm.soft = glob.soft;
  hm.twopoint = glob.inithessian == 2 || glob.inithessian == 0;
  hm.follow = 0;
  hm.tsmode = 1;
  hm.minstep = glob.minstep;
  fm.tenergy = false;
  // With micro-iterations the Hessian and its companion arrays cover only the nicore inner
  // coordinates, whereas the history of codes 1, 2, 3 and 30 spans all nivar.
  const int32_t nh = glob.imicroiter > 0 ? glob.nicore : glob.nivar;
  switch (glob.iopt) {
    case 1:
    case 2:
    case 30:
      allocate_r1(fm.oldg1, glob.nivar);
      allocate_r1(fm.oldcoords, glob.nivar);
      break;
    case 3:
      rv_lbfgs_init(glob.nivar, glob.lbfgs_memory);
      break;
    case 9:
    case 11:
    case 12:
    case 20:
    case 40:
      fm.needhessian = true;
      break;
    case 10:
      fm.needhessian = true;
      allocate_r1(hm.tsvector, nh);
      hm.tsvector.fill(0.0);
      hm.tsvectorset = false;
      break;
    default:
      break;
  }
  if (fm.needhessian) {
    hm.nihvar = nh;
    allocate_r2(glob.ihessian, nh, nh);
    glob.ihessian.fill(0.0);
    glob.havehessian = 0;
    hm.numfd = nh;
    allocate_r1(hm.oldc, nh);
    // With the old point at the origin, the first KeepPreviousPoint measures the distance of the
    // geometry from zero.
    hm.oldc.fill(0.0);
    allocate_r1(hm.oldgrad, nh);
    hm.iupd = 0;
    allocate_r1(hm.storegrad, nh);
    allocate_r1(hm.eigval, nh);
    allocate_r2(hm.eigvec, nh, nh);
  }
  needhessian = fm.needhessian;
  if (glob.imicroiter > 0) rv_microiter_init();
}

void rv_formstep_destroy() {
  switch (glob.iopt) {
    case 1:
    case 2:
    case 30:
      if (fm.oldg1.allocated()) deallocate_r1(fm.oldg1);
      if (fm.oldcoords.allocated()) deallocate_r1(fm.oldcoords);
      break;
    case 3:
      rv_lbfgs_destroy();
      break;
    case 10:
      if (hm.tsvector.allocated()) deallocate_r1(hm.tsvector);
      break;
    default:
      break;
  }
  // The Hessian serves as the marker for the whole group allocated with it in rv_formstep_init;
  // the separate tests allow for a group that was only partly made.
  if (glob.ihessian.allocated()) {
    deallocate_r2(glob.ihessian);
    glob.havehessian = 0;
    if (hm.oldc.allocated()) deallocate_r1(hm.oldc);
    if (hm.oldgrad.allocated()) deallocate_r1(hm.oldgrad);
    if (hm.storegrad.allocated()) deallocate_r1(hm.storegrad);
    if (hm.eigval.allocated()) deallocate_r1(hm.eigval);
    if (hm.eigvec.allocated()) deallocate_r2(hm.eigvec);
  }
  if (glob.imicroiter > 0) rv_microiter_destroy();
}

// Makes the next step forget its history. Code 1 needs no case of its own, since clearing
// oldenergy_set already sends it to the plain gradient step.
void rv_formstep_restart() {
  switch (glob.iopt) {
    case 30:
      fm.fricm = glob.friction_start;
      for (int32_t i = 1; i <= glob.nivar; ++i) fm.oldcoords(i) = glob.icoords(i);
      break;
    case 2:
      // 11 lies above the limit of 9 in rv_formstep, so the old direction is dropped even if an
      // old energy has been set again by the next step.
      fm.cgstep = 11;
      break;
    case 3:
      rv_lbfgs_restart();
      break;
    default:
      break;
  }
  glob.oldenergy_set = 0;
  rv_update();
}

void rv_formstep_get_ra(const std::string& label, int32_t n, double* array, bool& ok) {
  ok = false;
  const std::string key = Trim(label);
  Array<double>* source = nullptr;
  if (key == "TSCOORDS")
    source = &fm.tscoords;
  else if (key == "TSMODE_R")
    source = &fm.tsmode_r;
  else
    rv_fail("Wrong label in rv_formstep_get_ra");
  // A missing array or a different length is no error: ok stays false and the caller's array is
  // not touched.
  if (source->allocated() && static_cast<int32_t>(source->size()) == n) {
    for (int32_t i = 0; i < n; ++i) array[i] = source->data()[i];
    ok = true;
  }
}

void rv_formstep_get_logical(const std::string& label, bool& value) {
  const std::string key = Trim(label);
  if (key == "NEEDHESSIAN")
    value = fm.needhessian;
  else if (key == "FD_HESS_RUNNING")
    value = hm.fd_hess_running;
  else
    rv_fail("Wrong label in rv_formstep_get_logical");
}

// The mode selects what is stored: -1 the energy, 0 and 10 geometry and mode in Cartesians, 1 and
// 11 the same in internal coordinates, -2 clears geometry and mode. Coordinate code 190 is ignored
// altogether.
void rv_formstep_set_tsmode(int32_t n, int32_t mode, const double* values) {
  if (glob.icoord == 190) return;
  switch (mode) {
    case -1:
      if (n != 1) return;
      fm.energy = values[0];
      fm.tenergy = true;
      break;
    case 0:
    case 10: {
      Array<double>& target = mode == 0 ? fm.tscoords : fm.tsmode_r;
      bool& flag = mode == 0 ? fm.tsc_ok : fm.tsm_ok;
      // The old entry goes before the length is checked, so a call with a wrong n leaves it empty
      // rather than stale.
      if (target.allocated()) deallocate_r1(target);
      flag = false;
      if (n != glob.nvar) return;
      allocate_r1(target, n);
      for (int32_t i = 0; i < n; ++i) target.data()[i] = values[i];
      flag = true;
      break;
    }
    case 1: {
      // The conversion works on a stored geometry, so mode 0 must come before mode 1 or 11. A
      // hand-over clears tsc_ok, after which a new mode 0 is needed.
      if (!fm.tsc_ok || !fm.tscoords.allocated()) return;
      bool ok = true;
      rv_direct_itox(glob.nvar, n, glob.nicore, values, fm.tscoords.data(), ok);
      if (!ok) {
        deallocate_r1(fm.tscoords);
        std::printf(" HDLC breakdown in set_tsmode ignored in mode 1\n");
        fm.tsc_ok = false;
        return;
      }
      break;
    }
    case 11: {
      if (!fm.tsc_ok || !fm.tscoords.allocated()) return;
      if (fm.tsmode_r.allocated()) deallocate_r1(fm.tsmode_r);
      allocate_r1(fm.tsmode_r, glob.nvar);
      for (int32_t i = 1; i <= glob.nvar; ++i) fm.tsmode_r(i) = fm.tscoords(i);
      int32_t nall = 0, ninner = 0;
      rv_direct_get_nivar(0, nall);
      rv_direct_get_nivar(1, ninner);
      // Only the internal coordinates q are wanted; the gradient arguments are there because the
      // conversion takes both.
      std::vector<double> zero_gradient(glob.nvar, 0.0), q(nall, 0.0), qgrad(nall, 0.0);
      rv_direct_xtoi(glob.nvar, nall, ninner, fm.tscoords.data(), zero_gradient.data(), q.data(),
                     qgrad.data());
      const double length2 = ddot(n, values, values);
      // A mode of length zero gives no displacement instead of 0/0.
      const double scale = length2 > 0.0 ? 0.05 / std::sqrt(length2) : 0.0;
      // Displaces the geometry by a length of 0.05 along the mode: values (3, 4) have length 5 and
      // scale 0.01, giving (0.03, 0.04).
      for (int32_t i = 0; i < n; ++i) q[i] += scale * values[i];
      bool ok = true;
      rv_direct_itox(glob.nvar, nall, ninner, q.data(), fm.tsmode_r.data(), ok);
      if (!ok) {
        std::printf(" HDLC breakdown in set_tsmode ignored in mode 11\n");
        deallocate_r1(fm.tsmode_r);
        fm.tsm_ok = false;
        return;
      }
      // The difference of the two Cartesian geometries is the mode, so its size follows from the
      // 0.05 displacement and is not normalised.
      for (int32_t i = 1; i <= glob.nvar; ++i) fm.tsmode_r(i) -= fm.tscoords(i);
      fm.tsm_ok = true;
      break;
    }
    case -2:
      if (fm.tsmode_r.allocated()) deallocate_r1(fm.tsmode_r);
      if (fm.tscoords.allocated()) deallocate_r1(fm.tscoords);
      fm.tsc_ok = false;
      fm.tsm_ok = false;
      break;
    default:
      break;
  }
  // The flags are cleared even when nothing is written, so the next hand-over needs a new energy,
  // geometry and mode. The arrays stay allocated and rv_formstep_get_ra can still read them.
  if (fm.tenergy && fm.tsc_ok && fm.tsm_ok) {
    if (printf_level > 1) {
      if (printl > 3) std::printf(" Writing TS-mode\n");
      int32_t m = 3;
      rv_put_coords(&glob.nvar, &m, &fm.energy, fm.tscoords.data(), &glob.iproc);
      m = 2;
      // The host receives the mode either as a bare displacement or added to the geometry,
      // whichever form it uses for its second coordinates.
      if (glob.relative_coords2) {
        rv_put_coords(&glob.nvar, &m, &fm.energy, fm.tsmode_r.data(), &glob.iproc);
      } else {
        std::vector<double> displaced(glob.nvar);
        for (int32_t i = 0; i < glob.nvar; ++i)
          displaced[i] = fm.tscoords.data()[i] + fm.tsmode_r.data()[i];
        rv_put_coords(&glob.nvar, &m, &fm.energy, displaced.data(), &glob.iproc);
      }
      if (glob.iproc == 0 && printf_level > 2 && tsmode_trajectory)
        write_xyz(tsmode_trajectory, glob.nat, glob.znuc.data(), fm.tsmode_r.data());
    }
    fm.tsc_ok = false;
    fm.tsm_ok = false;
    fm.tenergy = false;
  }
}

}  // namespace rivevu
