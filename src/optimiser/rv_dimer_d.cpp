// The dimer method: set-up of the midpoint and the axis, the rotation by line search with the
// curvature fitted along the rotation angle, the state machine that runs after every
// evaluation, the translation gradient, and the back-transformation of the midpoint with its
// recovery from a breakdown of the internal coordinates.
#include "optimiser/rv_dimer_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_interface_d.h"
#include "optimiser/rv_lbfgs_d.h"

namespace rivevu {

namespace {

// Names the L-BFGS history of the rotation. The helpers and rotation routines select it by this
// name and deselect it when done, so it stays apart from whatever instance is used elsewhere.
const char* const kRotation = "dimer rotation";

double Dot(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

// The allocation test lets the tear-down run over arrays that were never allocated.
void Free(Array<double>& a) {
  if (a.allocated()) deallocate_r1(a);
}

// Cartesian arrays of the dimer have the shape of glob.xcoords (3 x nat with atom input).
void AllocateCartesian(Array<double>& a) {
  if (glob.atoms_input)
    allocate_r2(a, 3, glob.nat);
  else
    allocate_r2(a, 1, glob.nvar);
}

void FreeCartesian(Array<double>& a) {
  if (a.allocated()) deallocate_r2(a);
}

// Expects the endpoint in glob.xcoords and the midpoint in dimer.xmid, so it belongs right after a
// conversion that has written the endpoint. Both breakdown recoveries add this vector to a
// midpoint to rebuild the endpoint.
void SetDirection() {
  for (int32_t k = 0; k < glob.nvar; ++k)
    dimer.xdir.data()[k] = glob.xcoords.data()[k] - dimer.xmid.data()[k];
}

// Curvature information gathered at one midpoint does not describe the rotation at the next, so
// the history and the last step are dropped together.
void RestartRotation() {
  rv_lbfgs_select(kRotation, false);
  rv_lbfgs_restart();
  dimer.rotstep.fill(0.0);
  rv_lbfgs_deselect();
}

// The weight calculations fill the first half alone; this copy must follow each of them. With n =
// 3, weights 4 to 6 become weights 1 to 3.
void Weights() {
  const int32_t n = dimer.varperimage;
  for (int32_t k = 1; k <= n; ++k) glob.iweight(n + k) = glob.iweight(k);
}

}  // namespace

// ---- Set-up and tear-down --------------------------------------------------------------------

void rv_dimer_init(int icoord) {
  if (icoord < 200 || icoord > 299) rv_fail("Wrong icoord in Dimer");
  dimer.delta = glob.delta;
  dimer.status = 1;
  dimer.nrot = 0;
  // The tolerance comes in degrees, while dimer.phi is in radians: 5 degrees become about 0.0873.
  dimer.rottol = pi * (glob.tolrot / 180.0);
  dimer.rotmax = glob.maxrot;
  // Stays 0 until a rotation phase has ended, so a search that converges at its first midpoint
  // still prints the warning about missing negative curvature.
  dimer.curve_measured = 0;
  // The tens digit selects the rotation mode and the units digit the coordinate type: 223 gives
  // mode 2, rotation with extrapolated gradients, in coordinate type 3.
  dimer.mode = (icoord / 10) % 10;
  dimer.extrapolate = dimer.mode == 2;
  bool random = false;
  if (!glob.has_coords2) {
    if (printl > 1) std::printf("Dimer direction randomised\n");
    glob.has_coords2 = 1;
    if (glob.atoms_input)
      allocate_r3(glob.xcoords2, 3, glob.nat, 1);
    else
      allocate_r3(glob.xcoords2, 1, glob.nvar, 1);
    // The fixed seed makes repeated runs of one build start from the same direction. The
    // components lie between -0.5 and 0.5.
    std::mt19937_64 engine(20261219u);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int32_t k = 0; k < glob.nvar; ++k) glob.xcoords2.data()[k] = uniform(engine) - 0.5;
    // Atoms 1 to 3 span a plane with normal m = e1 x e2. Each further atom is tested by d, its
    // distance from that plane times the length of m, because m is normalised only after the test.
    // One atom with |d| of 1e-4 or more makes the system non-planar.
    if (glob.atoms_input && glob.nat > 3) {
      const double* r = glob.xcoords.data();
      double e1[3], e2[3], m[3];
      for (int k = 0; k < 3; ++k) e1[k] = r[k] - r[3 + k], e2[k] = r[k] - r[6 + k];
      m[0] = e1[1] * e2[2] - e1[2] * e2[1];
      m[1] = e1[2] * e2[0] - e1[0] * e2[2];
      m[2] = e1[0] * e2[1] - e1[1] * e2[0];
      bool planar = true;
      for (int32_t i = 4; i <= glob.nat && planar; ++i) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) d += (r[k] - r[3 * (i - 1) + k]) * m[k];
        if (std::fabs(d) >= 1e-4) planar = false;
      }
      if (planar) {
        const double len = std::sqrt(Dot(m, m, 3));
        for (double& v : m) v /= len;
        if (printl > 1)
          std::printf(" System planar, taking care of that when randomising dimer direction\n");
        // Removes the out-of-plane part of each atom's displacement, so the endpoint stays in the
        // plane. With m = (0, 0, 1), the displacement (0.2, -0.1, 0.4) becomes (0.2, -0.1, 0).
        for (int32_t i = 0; i < glob.nat; ++i) {
          double* v = glob.xcoords2.data() + 3 * i;
          const double along = Dot(v, m, 3);
          for (int k = 0; k < 3; ++k) v[k] -= m[k] * along;
        }
        std::printf(" Random direction after planarising:\n");
        for (int32_t i = 0; i < glob.nat; ++i)
          std::printf("%10.5f%10.5f%10.5f\n", glob.xcoords2.data()[3 * i],
                      glob.xcoords2.data()[3 * i + 1], glob.xcoords2.data()[3 * i + 2]);
      }
    }
    // A random axis is not left to mode 0, which has no line search: it is raised to mode 1. This
    // must come before lsrot is set from the mode.
    if (dimer.mode == 0) dimer.mode = 1;
    random = true;
  }
  dimer.lsrot = dimer.mode > 0;

  const int32_t t = icoord % 10;
  if (t == 0 || t == 5) {
    rv_direct_get_nivar(0, dimer.varperimage);
    rv_direct_get_nivar(1, dimer.coreperimage);
    const int32_t n = dimer.varperimage;
    allocate_r1(glob.iweight, 2 * n);
    glob.iweight.fill(0.0);
    int32_t p = 1;
    for (int32_t atom = 1; atom <= glob.nat; ++atom) {
      const int32_t code = glob.atom_spec(atom);
      // Number of internal variables the atom contributes, hence how often its weight is entered.
      // Codes 1, -1, -3 and -5 give 3, 0, 2 and 1, which needs n = 6.
      const int32_t count = code >= 0 ? 3 : code == -1 ? 0 : code < -4 ? 1 : 2;
      for (int32_t c = 0; c < count; ++c) {
        // The guard keeps writes inside the first half, while p goes on counting, so the check
        // after the loop catches too many variables as well as too few.
        if (p <= n) glob.iweight(p) = glob.weight(atom);
        ++p;
      }
    }
    if (p != n + 1) rv_fail("Error in cartesian iweight calculation in dimer");
  } else if (t >= 1 && t <= 4) {
    // The connectivity and constraints have to be set before the variable counts can be asked for,
    // and the counts before the coordinates are created.
    rv_hdlc_init(glob.nat, glob.atom_spec.data(), t, glob.ncons, glob.icons.data(), glob.nconn,
                 glob.iconn.data());
    rv_hdlc_get_nivar(0, dimer.varperimage);
    rv_hdlc_get_nivar(1, dimer.coreperimage);
    rv_hdlc_create(glob.nat, dimer.coreperimage, glob.atom_spec.data(), glob.micspec.data(),
                   glob.znuc.data(), 1, glob.xcoords.data(), glob.weight.data());
    allocate_r1(glob.iweight, 2 * dimer.varperimage);
    glob.iweight.fill(0.0);
    rv_hdlc_getweight(glob.nat, dimer.varperimage, dimer.coreperimage, glob.micspec.data(),
                      glob.weight.data(), glob.iweight.data());
  } else {
    std::fprintf(stderr, "Coordinate type %3d not supported in Dimer\n", t);
    rv_fail("Wrong coordinate type in dimer");
  }
  Weights();
  const int32_t n = dimer.varperimage;
  glob.nivar = 2 * n;
  glob.nicore = 2 * dimer.coreperimage;

  AllocateCartesian(dimer.xdir);
  AllocateCartesian(dimer.xmid);
  allocate_r1(glob.icoords, 2 * n);
  allocate_r1(glob.igradient, 2 * n);
  allocate_r1(glob.step, 2 * n);
  glob.icoords.fill(0.0);
  glob.igradient.fill(0.0);
  glob.step.fill(0.0);
  for (Array<double>* a : {&dimer.rotgrad, &dimer.rotstep, &dimer.axis, &dimer.theta, &dimer.grad1}) {
    allocate_r1(*a, n);
    a->fill(0.0);
  }
  // No gradient has been evaluated yet, but the conversions below take one along with the
  // coordinates, so it must hold defined values.
  glob.xgradient.fill(0.0);

  rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                 glob.icoords.data(), glob.igradient.data());
  std::copy(glob.xcoords.data(), glob.xcoords.data() + glob.nvar, dimer.xmid.data());
  // The second coordinate set is either a direction, when it is relative or was randomised above,
  // or a complete second structure, from which the midpoint is subtracted.
  for (int32_t k = 0; k < glob.nvar; ++k)
    dimer.xdir.data()[k] = (!glob.relative_coords2 && !random)
                               ? glob.xcoords2.data()[k] - glob.xcoords.data()[k]
                               : glob.xcoords2.data()[k];
  const double len = std::sqrt(Dot(dimer.xdir.data(), dimer.xdir.data(), glob.nvar));
  for (int32_t k = 0; k < glob.nvar; ++k) dimer.xdir.data()[k] = dimer.xdir.data()[k] / len * dimer.delta;

  // Visits the endpoint just long enough to convert it. The same vector is subtracted again
  // afterwards, because the first evaluation is due at the midpoint.
  for (int32_t k = 0; k < glob.nvar; ++k) glob.xcoords.data()[k] += dimer.xdir.data()[k];
  rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                 glob.icoords.data() + n, glob.igradient.data() + n);
  for (int32_t k = 0; k < glob.nvar; ++k) glob.xcoords.data()[k] -= dimer.xdir.data()[k];

  std::vector<double> a(static_cast<size_t>(n));
  // The axis is formed anew in internal coordinates, where its length generally differs from the
  // Cartesian delta. It is therefore weighted, passed through rv_coords_tranrot and scaled again.
  for (int32_t i = 1; i <= n; ++i) a[i - 1] = (glob.icoords(n + i) - glob.icoords(i)) * glob.iweight(i);
  rv_coords_tranrot(n, a.data());
  const double s = Dot(a.data(), a.data(), n);
  // The negated comparison also stops on NaN, which a plain s <= 1e-15 would let through.
  if (!(s > 1e-15)) rv_fail("Input dimer distance too small!");
  // From here on the second half holds a difference of length delta, not a position. For a = (3,
  // 4) and delta = 0.01 it becomes (0.006, 0.008).
  for (int32_t i = 1; i <= n; ++i) glob.icoords(n + i) = a[i - 1] / std::sqrt(s) * dimer.delta;

  rv_lbfgs_select(kRotation, true);
  rv_lbfgs_init(n, std::min(dimer.rotmax, n));
  rv_lbfgs_deselect();
}

void rv_dimer_destroy() {
  Free(glob.icoords);
  Free(glob.igradient);
  Free(glob.step);
  Free(glob.iweight);
  for (Array<double>* a : {&dimer.rotgrad, &dimer.rotstep, &dimer.axis, &dimer.theta, &dimer.grad1})
    Free(*a);
  bool exists = false;
  // The instance is created at the end of the set-up, so its existence is tested before it is
  // selected for destruction.
  rv_lbfgs_exists(kRotation, exists);
  if (exists) {
    rv_lbfgs_select(kRotation, false);
    rv_lbfgs_destroy();
    rv_lbfgs_deselect();
  }
  // Coordinate types 0 and 5 created no HDLC data, so there is nothing to destroy for them.
  const int32_t t = glob.icoord % 10;
  if (t >= 1 && t <= 4) rv_hdlc_destroy();
  FreeCartesian(dimer.xdir);
  FreeCartesian(dimer.xmid);
}

// ---- Rotation --------------------------------------------------------------------------------

void rv_dimer_was_g1(bool extrapolated, bool& finished) {
  // Works on the gradients at the midpoint (g0) and at the endpoint (g1): it measures the
  // curvature along the axis, chooses a rotation plane and predicts an angle. It then either
  // reports the rotation as finished or places a trial endpoint for rv_dimer_was_g1prime.
  const int32_t n = dimer.varperimage;
  double* x0 = glob.icoords.data();
  double* g0 = glob.igradient.data();
  double* g1 = glob.igradient.data() + n;
  double* N = dimer.axis.data();
  // After an extrapolation the axis is already up to date and g1 holds the estimated gradient; a
  // conversion here would overwrite it with the one from the trial endpoint.
  if (!extrapolated) {
    rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                   glob.icoords.data() + n, g1);
    for (int32_t i = 0; i < n; ++i) N[i] = glob.icoords.data()[n + i] - x0[i];
    std::copy(N, N + n, glob.icoords.data() + n);
    const double len = std::sqrt(Dot(N, N, n));
    for (int32_t i = 0; i < n; ++i) N[i] /= len;
  }
  // Finite difference of the gradient along the axis. Projections of 0.02 at the endpoint and 0.03
  // at the midpoint with delta = 0.01 give a curvature of -1.
  dimer.curve = (Dot(g1, N, n) - Dot(g0, N, n)) / dimer.delta;
  if (printl > 1 && !extrapolated) std::printf("Curvature at dimer midpoint               %12.5f\n", dimer.curve);
  double* F = dimer.rotgrad.data();
  for (int32_t i = 0; i < n; ++i) F[i] = (g1[i] - g0[i]) * glob.iweight(i + 1);
  // Taking out the part along N leaves the force that turns the axis; the part along N would
  // merely stretch it.
  const double nf = Dot(N, F, n);
  for (int32_t i = 0; i < n; ++i) F[i] -= nf * N[i];
  rv_lbfgs_select(kRotation, false);
  rv_lbfgs_step(N, F, dimer.rotstep.data());
  rv_lbfgs_deselect();
  double* th = dimer.theta.data();
  const double* rs = dimer.rotstep.data();
  // The L-BFGS step need not be perpendicular to the axis. Projected and normalised, it gives
  // theta, which together with N spans the rotation plane as an orthonormal pair.
  const double nr = Dot(N, rs, n);
  for (int32_t i = 0; i < n; ++i) th[i] = rs[i] - nr * N[i];
  const double tl = std::sqrt(Dot(th, th, n));
  for (int32_t i = 0; i < n; ++i) th[i] /= tl;
  double dc = 0.0;
  for (int32_t i = 0; i < n; ++i) dc += th[i] * (g1[i] - g0[i]);
  // Slope of the curvature with respect to the rotation angle, at angle zero.
  dimer.dcdphi = 2.0 * dc / dimer.delta;
  // Estimates the angle from curvature and slope alone: curve = 1 and dcdphi = 2 give 0.5 *
  // atan(1), or 22.5 degrees. A zero slope with nonzero curvature passes through infinity to an
  // angle of 0, which ends the rotation.
  dimer.phi = std::fabs(0.5 * std::atan(1.0 / (2.0 * dimer.curve / dimer.dcdphi)));
  if (printl > 3)
    std::printf("Predicted dimer rotation angle:    %7.3f deg\n", 180.0 * dimer.phi / pi);
  finished = true;
  if (!dimer.lsrot) return;
  // Goes on only while the angle exceeds the tolerance and rotations are left. Being negated, the
  // test also ends the rotation when phi is NaN.
  if (!(std::fabs(dimer.phi) > dimer.rottol && dimer.nrot < dimer.rotmax)) return;
  const double c = std::cos(dimer.phi) * dimer.delta, s = std::sin(dimer.phi) * dimer.delta;
  // Since N and theta are orthonormal, the trial endpoint keeps the distance delta. The second
  // half temporarily holds a position, as the conversion to Cartesians needs one.
  for (int32_t i = 0; i < n; ++i) glob.icoords.data()[n + i] = x0[i] + N[i] * c + th[i] * s;
  bool ok = true;
  rv_direct_itox(glob.nvar, n, dimer.coreperimage, glob.icoords.data() + n, glob.xcoords.data(), ok);
  if (!ok) rv_fail("Dimer internal->x conversion failed C");
  SetDirection();
  dimer.status = 3;
  if (printl > 3) std::printf("Next calculation will be the dimer endpoint after rotation\n");
  finished = false;
}

void rv_dimer_was_g1prime(bool& converged, double& trial_angle) {
  const int32_t n = dimer.varperimage;
  const double phi1 = dimer.phi, c0 = dimer.curve;
  dimer.nrot += 1;
  // Saves the gradient of the unrotated endpoint before the conversion below overwrites it; the
  // extrapolation needs both.
  std::copy(glob.igradient.data() + n, glob.igradient.data() + 2 * n, dimer.grad1.data());
  rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                 glob.icoords.data() + n, glob.igradient.data() + n);
  const double* g0 = glob.igradient.data();
  const double* g1p = glob.igradient.data() + n;
  double* N = dimer.axis.data();
  const double* th = dimer.theta.data();
  Array<double> vector2;
  allocate_r1(vector2, n);
  double* v = vector2.data();
  for (int32_t i = 0; i < n; ++i) v[i] = th[i] * std::sin(phi1) + N[i] * std::cos(phi1);
  const double c1 = (Dot(g1p, v, n) - Dot(g0, v, n)) / dimer.delta;
  if (printl > 3) std::printf("Curvature at dimer midpoint after rotation%12.5f\n", c1);
  // Fits C(p) = a0/2 + a1 cos 2p + b1 sin 2p to the curvature c0 and slope at angle 0 and the
  // curvature c1 at phi1. With c0 = 1, dcdphi = 2, phi1 = 45 degrees and c1 = 0.5, this gives a1 =
  // 1.5, b1 = 1 and a0 = -1.
  const double a1 = (c0 - c1 + 0.5 * dimer.dcdphi * std::sin(2.0 * phi1)) / (1.0 - std::cos(2.0 * phi1));
  const double b1 = 0.5 * dimer.dcdphi;
  const double a0 = 2.0 * (c0 - a1);
  trial_angle = phi1;
  // The arctangent gives a stationary angle that may be a minimum or a maximum; the other kind
  // lies 90 degrees away.
  double phimin = 0.5 * std::atan(b1 / a1);
  auto fit = [&](double p) { return 0.5 * a0 + a1 * std::cos(2.0 * p) + b1 * std::sin(2.0 * p); };
  double cmin = fit(phimin);
  if (printl > 5) std::printf("Expected curvature at dimer minimum       %12.5f\n", cmin);
  // A minimum of the fit cannot lie above its value at angle 0, so this must be the maximum. In
  // the example above 16.8 degrees gives 1.30 > 1, and turning back to -73.2 degrees gives -2.30.
  if (cmin > c0) {
    if (printl > 5) std::printf(" Obtained angle seems to be a maximum:  %g\n", cmin);
    phimin -= 0.5 * pi;
    cmin = fit(phimin);
    if (printl > 5) std::printf(" New curvature, now hopefully a minimum %g\n", cmin);
  }
  // A half turn leaves the fitted curvature unchanged, so the equivalent angle nearer to the trial
  // angle is taken: -73.2 degrees against 45 becomes 106.8.
  if (std::fabs(phimin - phi1) > 0.5 * pi) phimin += phi1 > phimin ? pi : -pi;
  dimer.phi = phimin;
  if (printl > 3) {
    std::printf("Curvature at dimer minimum                %12.5f\n", cmin);
    std::printf("Actual dimer rotation angle:       %7.3f deg\n", 180.0 * phimin / pi);
  }
  converged = dimer.rottol > std::fabs(phimin);
  for (int32_t i = 0; i < n; ++i) v[i] = th[i] * std::sin(phimin) + N[i] * std::cos(phimin);
  std::copy(v, v + n, N);
  // The curvature at the new axis is taken from the fit, without an evaluation there.
  dimer.curve = cmin;
  for (int32_t i = 0; i < n; ++i) glob.icoords.data()[n + i] = glob.icoords.data()[i] + dimer.delta * v[i];
  bool ok = true;
  rv_direct_itox(glob.nvar, n, dimer.coreperimage, glob.icoords.data() + n, glob.xcoords.data(), ok);
  if (!ok) rv_fail("Dimer internal->x conversion failed D");
  SetDirection();
  // The conversion above needed the endpoint's position; now the second half goes back to holding
  // the axis part.
  for (int32_t i = 0; i < n; ++i) glob.icoords.data()[n + i] = dimer.delta * v[i];
  if (!dimer.extrapolate && !converged && printl > 3)
    std::printf("Next calculation will be the dimer endpoint before rotation\n");
  deallocate_r1(vector2);
}

void rv_dimer_extrapolate_gradient(int32_t n, double trial_angle, double new_angle,
                                   const double* grad0, const double* grad1, double* grad1prime) {
  // Estimates the endpoint gradient at new_angle from those at the midpoint, angle 0 and
  // trial_angle, overwriting the last. The weights sum to 1: a trial of 90 and a new angle of 45
  // degrees give a = b = 0.707 and c = -0.414. If both angles agree, grad1prime is unchanged. The
  // sine of trial_angle must not be zero.
  const double a = std::sin(trial_angle - new_angle) / std::sin(trial_angle);
  const double b = std::sin(new_angle) / std::sin(trial_angle);
  const double c = 1.0 - std::cos(new_angle) - std::sin(new_angle) * std::tan(0.5 * trial_angle);
  for (int32_t i = 0; i < n; ++i) grad1prime[i] = c * grad0[i] + (a * grad1[i] + b * grad1prime[i]);
}

// ---- The cycle -------------------------------------------------------------------------------

void rv_dimer_xtoi(bool& tmore_energy, bool& tconv_checked) {
  // Runs after each evaluation. While tmore_energy is true, glob.xcoords holds the next point to
  // evaluate; once it is false, the first half of the gradient is ready for a translation step, or
  // the midpoint has converged.
  const int32_t n = dimer.varperimage;
  bool finished = false;
  tmore_energy = true;
  switch (dimer.status) {
    case 1:
      rv_dimer_was_midpoint(tmore_energy, tconv_checked);
      return;
    case 2:
      rv_dimer_was_g1(false, finished);
      dimer.status = 3;
      break;
    case 3: {
      double trial_angle = 0.0;
      rv_dimer_was_g1prime(finished, trial_angle);
      // With extrapolation the estimated gradient replaces an evaluation at the new axis, so the
      // next trial endpoint follows directly. Otherwise state 2 has the endpoint evaluated there
      // first.
      if (dimer.extrapolate && !finished) {
        rv_dimer_extrapolate_gradient(n, trial_angle, dimer.phi, glob.igradient.data(),
                                      dimer.grad1.data(), glob.igradient.data() + n);
        rv_dimer_was_g1(true, finished);
        dimer.status = 3;
      } else {
        dimer.status = 2;
      }
      break;
    }
    default:
      rv_fail("Wrong dimer%status");
  }
  if (!finished) return;

  if (printl >= 2) {
    if (std::fabs(dimer.phi) <= dimer.rottol) {
      std::printf("Dimer rotation converged after %4d steps\n", dimer.nrot);
    } else {
      std::printf("Dimer rotation not converged after %4d steps\n", dimer.nrot);
      std::printf("Dimer rotation terminated, maximum number of rotations reached\n");
    }
  }
  rv_formstep_set_tsmode(n, 11, dimer.axis.data());
  if (printl >= 2) std::printf("Curvature after dimer rotation:           %12.5f\n", dimer.curve);
  dimer.curve_measured = 1;
  double* g = glob.igradient.data();
  const double* N = dimer.axis.data();
  // After a line search the axis is already turned and its half gets no force. In mode 0 the
  // rotational gradient goes in here, so the axis turns within the same step as the midpoint
  // moves.
  for (int32_t i = 0; i < n; ++i) g[n + i] = dimer.lsrot ? 0.0 : dimer.rotgrad.data()[i];
  double p = 0.0;
  for (int32_t i = 0; i < n; ++i) p += g[i] * N[i];
  // A step against this gradient climbs along the axis. In a convex region nothing else is kept,
  // to leave it first; otherwise the component is just reversed. For g = (3, 4) and N = (1, 0) the
  // results are (-3, 0) and (-3, 4).
  for (int32_t i = 0; i < n; ++i) g[i] = dimer.curve > 0.0 ? -(N[i] * p) : g[i] - N[i] * (p + p);
  dimer.nrot = 0;
  RestartRotation();
  dimer.status = 1;
  tmore_energy = false;
  tconv_checked = true;
}

void rv_dimer_was_midpoint(bool& needenergy, bool& convtested) {
  const int32_t n = dimer.varperimage;
  double* q = glob.icoords.data();
  double* g = glob.igradient.data();
  convtested = true;
  // Energy and Cartesian midpoint are handed over now, because glob.xcoords is overwritten with
  // the endpoint further down.
  rv_formstep_set_tsmode(1, -1, &glob.energy);
  rv_formstep_set_tsmode(glob.nvar, 0, glob.xcoords.data());
  rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(), q, g);
  double s = std::sqrt(Dot(q + n, q + n, n));
  // Shifts the first half to the endpoint for the conversion, rescaling the axis part to delta
  // because a step may have changed its length. The shift is undone below with the same s.
  for (int32_t i = 0; i < n; ++i) q[i] = (q[n + i] * dimer.delta) / s + q[i];
  bool ok = true;
  rv_direct_itox(glob.nvar, n, dimer.coreperimage, q, glob.xcoords.data(), ok);
  if (ok) {
    SetDirection();
  } else {
    if (printl >= 4)
      std::printf("HDLC coordinate breakdown at dimer endpoint. Recalculating HDLCs and restarting "
                  "optimiser and dimer.\n");
    rv_hdlc_reset();
    rv_hdlc_create(glob.nat, dimer.coreperimage, glob.atom_spec.data(), glob.micspec.data(),
                   glob.znuc.data(), 1, glob.xcoords.data(), glob.weight.data());
    rv_hdlc_getweight(glob.nat, n, dimer.coreperimage, glob.micspec.data(), glob.weight.data(),
                      glob.iweight.data());
    // New internal coordinates bring new weights and make the optimiser's stored steps
    // meaningless, so both are renewed before converting again.
    Weights();
    rv_formstep_restart();
    rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(), q, g);
    for (int32_t k = 0; k < glob.nvar; ++k) glob.xcoords.data()[k] += dimer.xdir.data()[k];
    rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                   q + n, g + n);
    for (int32_t i = 0; i < n; ++i) q[n + i] -= q[i];
    const double t = Dot(q + n, q + n, n);
    for (int32_t i = 0; i < n; ++i) q[n + i] = (q[n + i] / std::sqrt(t)) * dimer.delta;
    // Puts the first half at the endpoint as the normal path does, so that the common subtraction
    // below returns it to the midpoint. With s = delta the axis part is subtracted unscaled.
    for (int32_t i = 0; i < n; ++i) q[i] = q[n + i] + q[i];
    s = dimer.delta;
  }
  for (int32_t i = 0; i < n; ++i) q[i] = q[i] - (q[n + i] * dimer.delta) / s;
  dimer.emid = glob.energy;
  // The test sees the true midpoint gradient, before rv_dimer_xtoi reverses its component along
  // the axis.
  convergence_set_info("of dimer midpoint", n, dimer.emid, g, glob.step.data());
  bool converged = false;
  convergence_test(stat.ncycle, true, converged);
  needenergy = true;
  if (!converged) {
    if (printl >= 4) std::printf("Next calculation will be the dimer endpoint before rotation\n");
    dimer.status = 2;
    return;
  }
  convergence_set_info("of dimer midpoint", n, dimer.emid, g, glob.step.data());
  // A search that stops before it has seen a negative curvature along its axis has found a
  // point of small gradient, not necessarily a transition state: said at every print level.
  if (!dimer.curve_measured || !(dimer.curve < 0.0))
    std::printf(" Warning: the dimer search converged without a negative curvature along its "
                "axis; the structure need not be a transition state.\n");
  rv_formstep_set_tsmode(n, 11, q + n);
  convtested = false;
  needenergy = false;
  dimer.status = 1;
}

// ---- Translation step ------------------------------------------------------------------------

void rv_dimer_checkstep() {
  const int32_t n = dimer.varperimage;
  double* S = glob.step.data();
  if (dimer.lsrot) std::fill(S + n, S + 2 * n, 0.0);
  // Damps the turning of the axis to a tenth of the proposed step; this matters in mode 0, as the
  // line search has its part zeroed above.
  for (int32_t i = n; i < 2 * n; ++i) S[i] = 0.1 * S[i];
  if (printl >= 2 && !dimer.lsrot) {
    // Cosine between old and new axis, from a.(a + S) / delta^2 with |a| = delta. For a.S =
    // -0.00005 and delta = 0.01 it is 0.5, or 60 degrees. The limits below keep acos within its
    // domain.
    const double c = 1.0 + Dot(glob.icoords.data() + n, S + n, n) / (dimer.delta * dimer.delta);
    const double angle = c >= 1.0 ? 0.0 : c <= -1.0 ? 180.0 : std::acos(c) * 180.0 / pi;
    std::printf("Dimer axis rotated by %5.1f degrees\n", angle);
  }
}

void rv_dimer_itox() {
  const int32_t n = dimer.varperimage;
  bool ok = true;
  rv_direct_itox(glob.nvar, n, dimer.coreperimage, glob.icoords.data(), glob.xcoords.data(), ok);
  if (ok) {
    // Only a midpoint that converted successfully is stored, which makes xmid the point to fall
    // back on.
    std::copy(glob.xcoords.data(), glob.xcoords.data() + glob.nvar, dimer.xmid.data());
  } else {
    if (printl >= 4)
      std::printf("HDLC coordinate breakdown at dimer midpoint. Recalculating HDLCs and restarting "
                  "optimiser and dimer.\n");
    rv_hdlc_reset();
    // The failed step is given up: the coordinates are rebuilt at the last good midpoint.
    std::copy(dimer.xmid.data(), dimer.xmid.data() + glob.nvar, glob.xcoords.data());
    rv_hdlc_create(glob.nat, dimer.coreperimage, glob.atom_spec.data(), glob.micspec.data(),
                   glob.znuc.data(), 1, glob.xcoords.data(), glob.weight.data());
    rv_hdlc_getweight(glob.nat, n, dimer.coreperimage, glob.micspec.data(), glob.weight.data(),
                      glob.iweight.data());
    Weights();
    rv_formstep_restart();
    // The rotation starts afresh too, since its history and count refer to the discarded
    // coordinates.
    dimer.nrot = 0;
    RestartRotation();
    double* X = glob.icoords.data();
    rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(), X,
                   glob.igradient.data());
    for (int32_t k = 0; k < glob.nvar; ++k) glob.xcoords.data()[k] += dimer.xdir.data()[k];
    rv_direct_xtoi(glob.nvar, n, dimer.coreperimage, glob.xcoords.data(), glob.xgradient.data(),
                   X + n, glob.igradient.data() + n);
    for (int32_t i = 0; i < n; ++i) X[n + i] -= X[i];
    const double d = Dot(X + n, X + n, n);
    for (int32_t i = 0; i < n; ++i) X[n + i] = X[n + i] / std::sqrt(d) * dimer.delta;
    // Back from the endpoint, which was visited only to rebuild the axis part; the midpoint is
    // evaluated next.
    for (int32_t k = 0; k < glob.nvar; ++k) glob.xcoords.data()[k] -= dimer.xdir.data()[k];
  }
  if (printl >= 4) std::printf("Next calculation will be the dimer  midpoint\n");
}

}  // namespace rivevu
