// Lagrange-Newton search for the lowest point of the crossing seam: its working data, the base
// gradients formed after each evaluation (mean and difference of the two state gradients),
// their transformation to internal coordinates, and the gradient of the Lagrangian over the
// coordinates and the two multipliers. Near the seam (gap below t1, until it exceeds t2) the
// gradient difference and the coupling are replaced by an orthogonal pair (the extrapolatable
// functions), ordered and signed to follow the pair of the last reference point.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_conint_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lapack.h"

namespace rivevu {

// Holds the state of the Lagrange-Newton search, which outlasts the single cycle. After an
// evaluation, data pass through rv_make_ln_gradient_pretrans, rv_ln_xtoi and
// rv_make_ln_gradient_posttrans, in that order. The last step overwrites igraddiff and icoupling
// with the pair in use, which the Hessian then takes as its border. rv_ln_savegrads keeps that
// pair and its mode for comparison with later points. The two multipliers are the last two entries
// of glob.icoords.
conint_type conint;

namespace {

constexpr double kKcalPerHartree = 627.511525;

// glob.nivar includes the two multipliers: an nivar of 14 means 12 internal coordinates.
int32_t InternalCount() { return glob.nivar - 2; }

void Release(Array<double>& a) {
  if (a.allocated()) deallocate_r1(a);
}

void ReleaseMatrix(Array<double>& a) {
  if (a.allocated()) deallocate_r2(a);
}

// `to` takes the size and the values of `from`.
void CopyVector(const Array<double>& from, Array<double>& to) {
  // Storage of the right size is reused; another size, or none, leads to a new allocation.
  if (!to.allocated() || to.size() != from.size()) {
    Release(to);
    allocate_r1(to, static_cast<int32_t>(from.size()));
  }
  for (size_t i = 0; i < from.size(); ++i) to.data()[i] = from.data()[i];
}

// The Cartesian target of a base gradient, shaped as one state slice of glob.msgradient.
void ShapeCartesian(Array<double>& a) {
  const int32_t n1 = glob.msgradient.extent(1), n2 = glob.msgradient.extent(2);
  // rv_ln_allocate normally provides this shape already. A newly allocated array is not filled
  // here, which suffices because the caller writes every element.
  if (a.allocated() && a.extent(1) == n1 && a.extent(2) == n2) return;
  ReleaseMatrix(a);
  allocate_r2(a, n1, n2);
}

// The cosine of the angle between u and v; undefined (NaN) when either has no length, so that
// it compares neither greater nor below anything.
double Cosine(int32_t n, const double* u, const double* v) {
  const double norms = std::sqrt(ddot(n, u, u)) * std::sqrt(ddot(n, v, v));
  // Happens when no reference pair has been saved yet, since rv_ln_allocate fills the old vectors
  // with zeros, or when the coupling is zero.
  if (norms == 0.0) return std::numeric_limits<double>::quiet_NaN();
  return ddot(n, u, v) / norms;
}

// Zero and NaN both give +1, so a vector without a usable reference keeps its sign.
double Sign(double cosine) { return cosine < 0.0 ? -1.0 : 1.0; }

}  // namespace

// Releases earlier arrays first, so it can be called again for another number of coordinates.
// glob.icoords must already have its glob.nivar entries, because the multipliers are set to zero
// in it.
void rv_ln_allocate() {
  rv_ln_deallocate();
  const int32_t n = InternalCount();
  allocate_r2(conint.xgradmean, 3, glob.nat);
  allocate_r1(conint.igradmean, n);
  allocate_r1(conint.oldigradmean, n);
  allocate_r2(conint.xgraddiff, 3, glob.nat);
  for (Array<double>* a :
       {&conint.igraddiff, &conint.oldigraddiff, &conint.icoupling, &conint.oldicoupling})
    allocate_r1(*a, n);
  for (Array<double>* a :
       {&conint.xgradmean, &conint.igradmean, &conint.oldigradmean, &conint.xgraddiff,
        &conint.igraddiff, &conint.oldigraddiff, &conint.icoupling, &conint.oldicoupling})
    a->fill(0.0);
  glob.icoords(glob.nivar - 1) = 0.0;
  glob.icoords(glob.nivar) = 0.0;
  conint.extrapolatable = 0;
  conint.oldextrapolatable = 0;
}

// Also switches both modes off, so that a later search starts with the plain difference and
// coupling.
void rv_ln_deallocate() {
  ReleaseMatrix(conint.xgradmean);
  ReleaseMatrix(conint.xgraddiff);
  for (Array<double>* a : {&conint.igradmean, &conint.oldigradmean, &conint.igraddiff,
                           &conint.oldigraddiff, &conint.icoupling, &conint.oldicoupling})
    Release(*a);
  conint.extrapolatable = 0;
  conint.oldextrapolatable = 0;
}

// Transforms the three base vectors separately, because the rotation and the multipliers are
// applied afterwards in internal coordinates. It also restores the unrotated difference and
// coupling, so it must run before each rv_make_ln_gradient_posttrans: a second call on an already
// rotated pair would find almost no angle and lose the rotation in the multiplier entries.
void rv_ln_xtoi() {
  const int32_t n = InternalCount();
  rv_direct_xtoi(glob.nvar, n, glob.nicore, glob.xcoords.data(), conint.xgradmean.data(),
                 glob.icoords.data(), conint.igradmean.data());
  rv_direct_xtoi(glob.nvar, n, glob.nicore, glob.xcoords.data(), conint.xgraddiff.data(),
                 glob.icoords.data(), conint.igraddiff.data());
  rv_direct_xtoi(glob.nvar, n, glob.nicore, glob.xcoords.data(), glob.mscoupling.data(),
                 glob.icoords.data(), conint.icoupling.data());
  if (printl > 5) {
    rv_conint_print_vector("Mean of state gradients in internals:", conint.igradmean.data(), n);
    rv_conint_print_vector("Difference of state gradients in internals:", conint.igraddiff.data(),
                           n);
    rv_conint_print_vector("Interstate coupling gradient in internals:", conint.icoupling.data(),
                           n);
  }
}

void rv_ln_savegrads() {
  CopyVector(conint.igradmean, conint.oldigradmean);
  CopyVector(conint.igraddiff, conint.oldigraddiff);
  CopyVector(conint.icoupling, conint.oldicoupling);
  // The mode must be saved together with the vectors: the Hessian update adds the multiplier terms
  // when both the current and the saved mode are on.
  conint.oldextrapolatable = conint.extrapolatable;
}

void rv_make_ln_gradient_pretrans() {
  if (printl > 5) std::printf("Calculating base Lagrange-Newton gradients\n");
  // This method gives the optimiser no energy; the state energies enter through the gap in
  // rv_make_ln_gradient_posttrans.
  glob.energy = 0.0;
  ShapeCartesian(conint.xgradmean);
  ShapeCartesian(conint.xgraddiff);
  const size_t n = conint.xgradmean.size();
  const double* g1 = glob.msgradient.data();
  // State 2 follows state 1 without a space between them, so the size of one state slice is the
  // offset.
  const double* g2 = g1 + n;
  for (size_t i = 0; i < n; ++i) {
    conint.xgradmean.data()[i] = (g2[i] + g1[i]) / 2.0;
    conint.xgraddiff.data()[i] = g1[i] - g2[i];
  }
  if (printl > 5) {
    std::printf("LN energy:\n%20.10f\n", glob.energy);
    std::printf("Mean of state gradients:\n");
    rv_conint_print_atoms(conint.xgradmean.data());
    std::printf("Difference of state gradients:\n");
    rv_conint_print_atoms(conint.xgraddiff.data());
  }
}

void rv_make_ln_gradient_posttrans() {
  const int32_t n = InternalCount();
  if (printl > 5) std::printf("Calculating full Lagrange-Newton gradient\n");
  // Keeps its sign, state 1 minus state 2 like the gradient difference, since it becomes a
  // constraint value below; the thresholds use its absolute value.
  const double gap = glob.msenergy(1) - glob.msenergy(2);
  const double t1 = glob.ln_t1 / kKcalPerHartree, t2 = glob.ln_t2 / kKcalPerHartree;
  // Two thresholds stop the mode from flickering. With ln_t1 = 1 and ln_t2 = 2, a gap of 0.8
  // kcal/mol switches it on, 1.5 leaves it on and 2.5 switches it off. ln_t2 must not be below
  // ln_t1, or a gap between them would switch the mode on and off again in one call.
  if (!conint.extrapolatable && std::fabs(gap) < t1) {
    conint.extrapolatable = 1;
    if (printl > 3) {
      std::printf("Conical intersection seam found: using extrapolatable functions.\n");
      std::printf("Energy gap between states:%20.10f\n", std::fabs(gap));
      std::printf("Below threshold of:       %20.10f\n", t1);
    }
  }
  if (conint.extrapolatable && std::fabs(gap) > t2) {
    conint.extrapolatable = 0;
    if (printl > 3) {
      std::printf("Conical intersection seam lost: extrapolatable functions off.\n");
      std::printf("Energy gap between states:%20.10f\n", std::fabs(gap));
      std::printf("Above threshold of:       %20.10f\n", t2);
    }
  }
  double* diff = conint.igraddiff.data();
  double* coupling = conint.icoupling.data();
  // No rotation, exchange or change of sign; these values stand while the mode is off.
  double cos_t = 1.0, sin_t = 0.0, s1 = 1.0, s2 = 1.0;
  bool exchange = false;
  if (conint.extrapolatable) {
    if (printl > 5) std::printf("Orthogonalising gradient difference and coupling vectors\n");
    std::vector<double> x(diff, diff + n), y(coupling, coupling + n), o1(n), o2(n);
    // The rotation mixes half the difference with the coupling; the factor 2 is put back when diff
    // is rewritten.
    for (double& v : x) v /= 2.0;
    const double a = ddot(n, x.data(), x.data()), b = ddot(n, y.data(), y.data());
    // o1 and o2 are orthogonal when tan(2 * theta) = -2c / (b - a). For a = 1, b = 3, c = 1 this
    // gives -1, so theta is -22.5 degrees. With equal lengths but some overlap the quotient is
    // infinite and theta is 45 degrees in size.
    const double c = ddot(n, x.data(), y.data());
    // Equal lengths and no overlap leave the angle undefined: no rotation then.
    const double theta = (b - a == 0.0 && c == 0.0) ? 0.0 : std::atan(-(2.0 * c / (b - a))) / 2.0;
    cos_t = std::cos(theta);
    sin_t = std::sin(theta);
    for (int32_t i = 0; i < n; ++i) {
      o1[i] = cos_t * x[i] + sin_t * y[i];
      o2[i] = cos_t * y[i] - sin_t * x[i];
    }
    const double* p = conint.oldigraddiff.data();
    const double* q = conint.oldicoupling.data();
    const double c11 = Cosine(n, o1.data(), p), c21 = Cosine(n, o2.data(), p);
    const double c12 = Cosine(n, o1.data(), q), c22 = Cosine(n, o2.data(), q);
    // The angle does not tell which vector continues the old difference, so the closer one takes
    // that place. With c11 = 0.2 and c21 = -0.9 the two are exchanged, s1 is -1 and diff becomes
    // -2 * o2. Without this the Hessian update would compare unrelated vectors. A NaN cosine makes
    // the test false and keeps the order.
    exchange = std::fabs(c21) > std::fabs(c11);
    s1 = Sign(exchange ? c21 : c11);
    s2 = Sign(exchange ? c12 : c22);
    const std::vector<double>& first = exchange ? o2 : o1;
    const std::vector<double>& second = exchange ? o1 : o2;
    for (int32_t i = 0; i < n; ++i) {
      diff[i] = 2.0 * s1 * first[i];
      coupling[i] = s2 * second[i];
    }
    const double dot = ddot(n, diff, coupling);
    if (printl > 5) {
      rv_conint_print_vector("Orthogonalised gradient difference:", diff, n);
      rv_conint_print_vector("Orthogonalised interstate coupling:", coupling, n);
      std::printf("Check of orthogonality: dot product: %20.10f\n", dot);
    }
  }
  // Read after the pair was rewritten: the sum below must use the same vectors that border the
  // Hessian.
  const double m1 = glob.icoords(n + 1), m2 = glob.icoords(n + 2);
  for (int32_t i = 0; i < n; ++i)
    glob.igradient.data()[i] = conint.igradmean.data()[i] + m1 * diff[i] + m2 * coupling[i];
  if (!conint.extrapolatable) {
    // Away from the seam the gap itself is the first constraint, and the second counts as met.
    glob.igradient(n + 1) = gap;
    glob.igradient(n + 2) = 0.0;
  } else if (!exchange) {
    // The gap goes through the same rotation, factor and signs as the vectors: half of it lies
    // along x and nothing along y, giving cos_t and -sin_t shares for o1 and o2. At theta = 0 with
    // s1 = 1 this is again the gap and zero.
    glob.igradient(n + 1) = cos_t * gap * s1;
    glob.igradient(n + 2) = -0.5 * sin_t * gap * s2;
  } else {
    // After an exchange diff comes from o2 and coupling from o1, so the two shares change places,
    // with factor 2 for the first and 1 for the second applied to half the gap.
    glob.igradient(n + 1) = -sin_t * gap * s1;
    glob.igradient(n + 2) = 0.5 * cos_t * gap * s2;
  }
  if (printl > 5) rv_conint_print_vector("LN gradient:", glob.igradient.data(), glob.nivar);
}

}  // namespace rivevu
