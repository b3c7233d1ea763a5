// Trust-radius step acceptance and the secant line search. The energy test accepts a step only
// when it lowers the energy, grows the radius when the Wolfe conditions hold and otherwise halves
// the step; the gradient test places a rejected step where the projection of the gradient on the
// step would vanish. A radius below its minimum restarts the step former (macro steps) or ends
// the micro phase (micro steps) with the step accepted.
#include "optimiser/rv_linesearch_d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_microiter_d.h"

namespace rivevu {

namespace {

// Decides after an evaluation whether the step just taken stands, and moves the coordinates when
// it does not. glob.iline selects the macro-step routine: 1 for the energy test, 2 for the
// gradient projection, 3 for the line search; each refuses another value. They share glob.step,
// glob.icoords and oldgradient, and report through glob.step_accepted, while the micro-step
// routines work on arrays passed in and on their own radius trmic. Without an old energy a step is
// accepted unconditionally. After a rejection the coordinates already hold the next trial point,
// so the caller has to evaluate there before testing again.
double Dot(int32_t n, const double* a, const double* b) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double Norm(int32_t n, const double* a) { return std::sqrt(Dot(n, a, a)); }

// The arrays a test combines must have one length.
void RequireLength(const Array<double>& a, int32_t n, const char* routine) {
  if (!a.allocated() || static_cast<int32_t>(a.size()) != n) {
    std::printf(" Array length %d, expected %d\n", a.allocated() ? static_cast<int32_t>(a.size()) : 0, n);
    rv_fail(std::string("Inconsistent array length in ") + routine);
  }
}

void PrintEnergies(double e, double e0) {
  std::printf(" Energy %10.3E old Energy %10.3E\n", e, e0);
}

// The accepting branch of the energy test over n elements; false when E is not below E0 (a NaN
// energy compares lower to nothing and is rejected).
bool EnergyLowered(int32_t n, double e, double e0, const double* step, const double* g0,
                   const double* g1, trustradius_type& t) {
  // The test is written as a negation so that a NaN energy ends in rejection; e >= e0 would let it
  // through.
  if (!(e < e0)) return false;
  if (printl > 5) {
    std::printf(" Accepting step...\n");
    PrintEnergies(e, e0);
  }
  const double m0 = Dot(n, g0, step);
  // m0 is the slope along the step at its start, negative when downhill. With e0 = -1 and m0 =
  // -0.5 the energy must fall below -1.00005; a smaller decrease is still accepted, but the radius
  // stays as it is.
  if (e < e0 + 1.0e-4 * m0) {
    const double m1 = Dot(n, g1, step);
    if (printl > 5) std::printf(" Armijo condition fulfilled\n");
    // The slope must also have flattened by at least one percent in magnitude before the radius is
    // doubled. A radius of 0.3 with a maximum of 0.5 grows to 0.5, not 0.6.
    if (0.99 * std::fabs(m0) >= std::fabs(m1)) {
      if (printl > 3) std::printf(" Wolfe conditions fulfilled, increasing trust radius\n");
      t.radius = std::min(2.0 * t.radius, t.maxradius);
    }
  }
  return true;
}

void RejectionMessages(double e, double e0) {
  if (printl > 1) std::printf(" Rejecting step, energy %10.3E higher\n", e - e0);
  if (printl > 5) PrintEnergies(e, e0);
}

void PrintArray(const char* label, const Array<double>& a) {
  const int32_t n = static_cast<int32_t>(a.size());
  // Two values go on a line; for an odd length the last line holds one, and the inner test keeps
  // the index in range.
  for (int32_t i = 1; i <= n; i += 2) {
    std::printf("%s%15.5E", label, a(i));
    if (i + 1 <= n) std::printf("%15.5E", a(i + 1));
    std::printf("\n");
  }
}

void TraceState() {
  PrintArray("qq Position ", glob.icoords);
  PrintArray("qq Gradient ", glob.igradient);
  PrintArray("qq Step     ", glob.step);
}

void KeepGradient() {
  // The array is replaced when the number of variables has changed; otherwise its storage is
  // reused.
  if (!oldgradient.allocated() || oldgradient.size() != glob.igradient.size()) {
    if (oldgradient.allocated()) deallocate_r1(oldgradient);
    allocate_r1(oldgradient, glob.nivar);
  }
  for (int32_t i = 1; i <= glob.nivar; ++i) oldgradient(i) = glob.igradient(i);
}

}  // namespace

void test_acceptance() {
  if (glob.iline != 1) rv_fail("warning, test_acceptance should only be called for iline=1");
  if (!glob.oldenergy_set) {
    tr.radius = tr.startradius;
    if (printl > 5) std::printf(" Accepting step as it is the first\n");
    glob.step_accepted = 1;
    return;
  }
  const int32_t n = glob.nivar;
  // The old gradient must belong to the same set of variables, since the products below run over n
  // elements of both arrays.
  RequireLength(oldgradient, n, "test_acceptance");
  const double e = glob.energy, e0 = glob.oldenergy;
  if (EnergyLowered(n, e, e0, glob.step.data(), oldgradient.data(), glob.igradient.data(), tr)) {
    glob.step_accepted = 1;
  } else {
    RejectionMessages(e, e0);
    // Taking the smaller of radius and step length makes the cut effective even when the step was
    // well inside the radius: radius 0.5 and length 0.2 give 0.1.
    tr.radius = 0.5 * std::min(tr.radius, Norm(n, glob.step.data()));
    if (printl > 3) std::printf(" Trust radius          %10.4E\n", tr.radius);
    if (glob.imicroiter == 1) {
      rv_microiter_reset_macrostep();
    } else {
      for (int32_t i = 1; i <= n; ++i) {
        // The order matters: the step is halved first and the halved step is then taken back. From
        // x0 + s the coordinates go to x0 + s/2 while glob.step becomes s/2, so the two still
        // describe one move from x0.
        glob.step(i) *= 0.5;
        glob.icoords(i) -= glob.step(i);
      }
    }
    glob.step_accepted = 0;
    // This test comes after the rejection and overrides it: step_accepted returns to 1 and the
    // radius jumps to its maximum.
    if (tr.radius < tr.minradius) {
      if (printl > 1) std::printf(" Step too small, restarting optimiser.\n");
      rv_formstep_restart();
      tr.radius = tr.maxradius;
      glob.oldenergy = e;
      glob.step_accepted = 1;
    }
  }
  if (printl > 5) std::printf(" Trust radius %10.3E\n", tr.radius);
}

void test_acceptance_g() {
  if (glob.iline != 2) rv_fail("test_acceptance_g should only be called for iline=2");
  if (!glob.oldenergy_set) {
    tr.radius = tr.startradius;
    if (printl > 5) std::printf(" Accepting step as it is the first\n");
    KeepGradient();
    glob.step_accepted = 1;
    return;
  }
  const int32_t n = glob.nivar;
  RequireLength(oldgradient, n, "test_acceptance_g");
  const double p = -Dot(n, glob.igradient.data(), glob.step.data());
  const double p0 = -Dot(n, oldgradient.data(), glob.step.data());
  // q estimates, in units of the step, where the projection would vanish if it changed linearly; a
  // positive projection means that the energy still falls along the step. p0 = 1 and p = 0.2 give
  // q = 1.25, so the zero lies beyond the step. Equal positive projections give infinity, which
  // the cap of 2 below absorbs.
  const double q = p0 / (p0 - p);
  if (p > 0.0 || q > 0.9) {
    if (printl > 5) {
      std::printf(" Accepting step...\n");
      std::printf(" Projection of gradient on step: %10.3E Energy %10.3E\n", p, glob.energy);
    }
    // The radius follows q in both directions: 1.25 enlarges it by a quarter, 0.95 shrinks it
    // slightly. A step accepted only because p is positive leaves it unchanged.
    if (q > 0.9) tr.radius = std::min(q, 2.0) * tr.radius;
    glob.step_accepted = 1;
    KeepGradient();
  } else {
    if (printl > 1) std::printf(" Rejecting step...\n");
    if (printl > 5) std::printf(" Projection of gradient on step: %10.3E oldproj %10.3E\n", p, p0);
    // The new point is put at 0.9 of the estimated zero: p0 = 1 and p = -1 give c = 0.45. Nearly
    // equal projections give no usable estimate, so a tenth of the step is kept instead.
    double c = std::fabs(p0 - p) > 1.0e-10 ? 0.9 * p0 / (p0 - p) : 0.1;
    if (c <= -0.8) c = -0.8;
    if (printl > 1) std::printf("scaling:%10.3E\n", c);
    if (glob.imicroiter == 1) rv_fail("Microiterative opt with test_acceptance_g not yet implemented");
    for (int32_t i = 1; i <= n; ++i) {
      // The coordinates stand at the end of the full step, so the share 1 - c is taken back, 0.55
      // of it for c = 0.45. This must precede the scaling of the same element of the step.
      // oldgradient is not renewed, since the start of the step remains the reference.
      glob.icoords(i) -= (1.0 - c) * glob.step(i);
      glob.step(i) *= c;
    }
    tr.radius = std::min(1.5 * Norm(n, glob.step.data()), c * tr.radius);
    glob.step_accepted = 0;
    if (tr.radius < tr.minradius) {
      if (printl > 1) std::printf(" Step too small, restarting optimiser.\n");
      rv_formstep_restart();
      tr.radius = tr.maxradius;
      KeepGradient();
      glob.step_accepted = 1;
    }
  }
  tr.radius = std::min(tr.radius, tr.maxradius);
  if (printl > 5) std::printf(" Trust radius %10.3E\n", tr.radius);
}

void test_acceptance_microiter(int32_t n, double energy, const double* gradient,
                               const double* oldgradient_, bool have_old_energy, double& old_energy,
                               double* step, double* icoords, logical& accepted, bool& leave_micro) {
  // Cleared before the early return so that the caller gets a defined value on every path.
  leave_micro = false;
  if (!have_old_energy) {
    if (printl > 5) std::printf(" Accepting step as it is first in microiterative cycle\n");
    accepted = 1;
    return;
  }
  if (EnergyLowered(n, energy, old_energy, step, oldgradient_, gradient, trmic)) {
    accepted = 1;
  } else {
    RejectionMessages(energy, old_energy);
    trmic.radius = 0.5 * std::min(trmic.radius, Norm(n, step));
    if (printl > 3) std::printf(" Trust radius          %10.4E\n", trmic.radius);
    for (int32_t i = 0; i < n; ++i) {
      // As in the macro-step test, the step is halved before it is subtracted, which leaves the
      // point and the step consistent.
      step[i] *= 0.5;
      icoords[i] -= step[i];
    }
    accepted = 0;
    if (trmic.radius < trmic.minradius) {
      if (printl > 1) std::printf(" Step too small, switching to macroiterations.\n");
      trmic.radius = std::min(0.1, glob.maxstep);
      // The caller's reference energy is changed only here, when the radius is exhausted; after an
      // ordinary acceptance or rejection the caller finds it untouched.
      old_energy = energy;
      accepted = 1;
      leave_micro = true;
    }
  }
  if (printl > 5) std::printf(" Trust radius %10.3E\n", trmic.radius);
}

void rv_scalestep_microiter(int32_t n, double* step) {
  const double length = Norm(n, step);
  if (printl > 1) {
    std::printf(" Predicted step length %10.4E\n", length);
    std::printf(" Trust radius          %10.4E\n", trmic.radius);
  }
  // Steps are only ever shortened: radius 0.1 and length 0.4 scale by 0.25. A zero step is not
  // below a non-negative radius, so the division is not reached.
  if (trmic.radius < length)
    for (int32_t i = 0; i < n; ++i) step[i] *= trmic.radius / length;
}

void linesearch() {
  linesearch_module& ls = rv_linesearch;
  if (glob.imicroiter == 1) rv_fail("Microiterative opt with linesearch not yet implemented");
  if (glob.iline != 3) rv_fail("linesearch should only be called for iline=3");
  const int32_t n = glob.nivar;
  if (!glob.oldenergy_set) {
    tr.radius = tr.startradius;
    if (printl > 5) std::printf(" Accepting step as it is the first\n");
    ls.alpha = 1.0;
    ls.oldalpha = 0.0;
    KeepGradient();
    glob.step_accepted = 1;
    return;
  }
  RequireLength(oldgradient, n, "linesearch");
  const double p = -Dot(n, glob.step.data(), glob.igradient.data());
  const double p0 = -Dot(n, glob.step.data(), oldgradient.data());
  if (std::fabs(p) < 1.0e-8) {
    if (printl > 5) {
      std::printf(" Line search finished\n");
      std::printf(" Projection of gradient on step: %10.3E Energy %10.3E\n", p, glob.energy);
    }
    // During the search glob.step keeps its original length and alpha carries the scaling.
    // Multiplying at the end turns it into the displacement really made, and alpha can go back to
    // 1 for the next direction.
    for (int32_t i = 1; i <= n; ++i) glob.step(i) *= ls.alpha;
    glob.step_accepted = 1;
    std::printf(" qq Current accepted\n");
    TraceState();
    ls.alpha = 1.0;
    ls.oldalpha = 0.0;
  } else {
    if (printl > 5) std::printf(" Projection of gradient on step: %10.3E oldproj %10.3E\n", p, p0);
    std::printf("qq Projection of gradient on step: %10.3E energy %10.3E\n", p, glob.energy);
    TraceState();
    if (printl > 1) std::printf(" Line search continuing\n");
    if (printl > 5) std::printf(" Projection of gradient on step: %10.3E oldproj %10.3E\n", p, p0);
    std::printf("qq Projection of gradient on step: %10.3E energy %10.3E\n", p, glob.energy);
    double a;
    if (p0 != p) {
      const double frac = p0 / (p0 - p);
      // This secant runs through the last two trial points. From oldalpha = 0 and alpha = 1, p0 =
      // 1 and p = -1 give a = 0.5, which the limits below raise to 0.6.
      a = ls.oldalpha + (ls.alpha - ls.oldalpha) * frac;
    } else {
      // No change of the projection between the two points gives no secant: go on downhill
      // along the direction, or back towards the start when the direction points uphill.
      a = p > 0.0 ? 1.4 * ls.alpha : 0.6 * ls.alpha;
    }
    const double r = a / ls.alpha;
    if (r < 0.0) {
      // A negative ratio points behind the start of the line, but a positive p says that the
      // energy still falls ahead, so the search goes forward instead.
      if (p > 0.0) a = 1.4 * ls.alpha;
    } else {
      // One pass changes a non-negative scaling by a factor between 0.6 and 1.2, which keeps a
      // poor secant from throwing the point far away.
      if (r > 1.2) a = 1.2 * ls.alpha;
      if (a / ls.alpha < 0.6) a = 0.6 * ls.alpha;
    }
    std::printf(" newal, alpha, frac%10.5f%10.5f%10.5f\n", a, ls.alpha, a / ls.alpha);
    // The coordinates already contain alpha times the step, so only the difference is added.
    for (int32_t i = 1; i <= n; ++i) glob.icoords(i) += (a - ls.alpha) * glob.step(i);
    ls.oldalpha = ls.alpha;
    ls.alpha = a;
    glob.step_accepted = 0;
    PrintArray("qq Position ", glob.icoords);
  }
  // Unlike in the gradient test, the gradient is kept after every trial, because p0 has to belong
  // to the point at oldalpha in the next secant.
  KeepGradient();
  if (printl > 5) {
    std::printf(" Trust radius %10.3E\n", tr.radius);
    std::printf(" Current scaling %10.3E%10.3E\n", ls.alpha, p);
  }
}

}  // namespace rivevu
