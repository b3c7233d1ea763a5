// Conical-intersection search: settings check, state arrays, dispatch, and the penalty-function
// and gradient-projection objectives.
#include "optimiser/rv_conint_d.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/ri_vevu.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lapack.h"

namespace rivevu {

namespace {

constexpr double kKcalPerHartree = 627.511525;
constexpr double kTiny = 1.0e-10;

// The unit vector along v when its norm exceeds the smallest divisor; v unchanged otherwise.
void Normalise(std::vector<double>& v) {
  const double norm = std::sqrt(ddot(static_cast<int32_t>(v.size()), v.data(), v.data()));
  // A vector that is practically zero, such as the difference of two equal gradients, stays as it
  // is; dividing by its norm would spread NaN or huge values into the projections.
  if (norm > kTiny)
    for (double& x : v) x *= 1.0 / norm;
}

}  // namespace

// Reads 3 * glob.nat numbers, so it suits Cartesian vectors; vectors over internal coordinates
// have another length and go through rv_conint_print_vector.
void rv_conint_print_atoms(const double* v) {
  for (int32_t a = 0; a < glob.nat; ++a)
    std::printf("%20.10f%20.10f%20.10f\n", v[3 * a], v[3 * a + 1], v[3 * a + 2]);
}

void rv_conint_print_vector(const char* title, const double* v, int32_t n) {
  std::printf("%s\n", title);
  for (int32_t i = 0; i < n; ++i) std::printf("%20.10f\n", v[i]);
}

// Call it when a multistate method is selected: an imultistate of 0 is refused like any other
// value outside 1 to 3.
void rv_conint_check_consistency() {
  struct Check {
    int32_t method;
    bool fails;
    const char* message;
  };
  const bool other_optimiser = glob.iopt == 30 || glob.iopt == 40;
  // The conditions of all three methods are computed here, and the loop below skips the rows of
  // the other methods. Rows are tested in order: with method 2, icoord 12 and iline 1, the
  // coordinate system is reported first.
  const Check checks[] = {
      {1, glob.icoord > 9, "A standard coordinate system must be used with the penalty function method"},
      {1, other_optimiser, "The selected optimiser is not compatible with the penalty function method"},
      {1, glob.nzero != 0,
       "Soft mode skipping with nzero is not compatible with the penalty function method"},
      {2, glob.icoord > 9,
       "A standard coordinate system must be used with the gradient projection method"},
      {2, other_optimiser,
       "The selected optimiser is not compatible with the gradient projection method"},
      {2, glob.iline == 1,
       "Energy-based trust radius not possible with the gradient projection method"},
      {2, glob.nzero != 0,
       "Soft mode skipping with nzero is not compatible with the gradient projection method"},
      {3, glob.iopt != 40,
       "The Lagrange-Newton optimiser must be used with the Lagrange-Newton method"},
      {3, glob.icoord < 10 || glob.icoord > 19,
       "A Lagrange-Newton coordinate system must be used with the Lagrange-Newton method"},
      {3, glob.inithessian == 0,
       "The Hessian for the Lagrange-Newton method cannot be calculated externally"},
      {3, glob.nzero != 0,
       "Soft mode skipping with nzero is not supported with the Lagrange-Newton method"},
  };
  if (glob.imultistate < 1 || glob.imultistate > 3) {
    std::fprintf(stderr, "Multistate calculation%4dnot implemented\n", glob.imultistate);
    rv_fail("Multistate calculation option error");
  }
  for (const Check& c : checks)
    if (c.method == glob.imultistate && c.fails) rv_fail(c.message);
  if (glob.imicroiter > 0) rv_fail("Microiterative conical intersection search is not yet implemented");
}

void rv_conint_allocate_states() {
  if (glob.imultistate <= 0) return;
  allocate_r1(glob.msenergy, 2);
  allocate_r3(glob.msgradient, 3, glob.nat, 2);
  // The penalty function does not read the coupling, so one element is enough; the evaluation
  // still has an array to pass on and to fill with zeros.
  if (glob.imultistate == 1)
    allocate_r2(glob.mscoupling, 1, 1);
  else
    allocate_r2(glob.mscoupling, 3, glob.nat);
  glob.msenergy.fill(0.0);
  glob.msgradient.fill(0.0);
  glob.mscoupling.fill(0.0);
}

// Testing the arrays one by one allows the call when no method was selected and nothing was
// allocated.
void rv_conint_deallocate_states() {
  if (glob.msenergy.allocated()) deallocate_r1(glob.msenergy);
  if (glob.msgradient.allocated()) deallocate_r3(glob.msgradient);
  if (glob.mscoupling.allocated()) deallocate_r2(glob.mscoupling);
}

void rv_make_conint_gradient() {
  switch (glob.imultistate) {
    case 1:
      rv_make_pf_gradient();
      break;
    case 2:
      rv_make_gp_gradient();
      break;
    // Leaves glob.xgradient untouched: the full gradient also covers the two multipliers and is
    // formed later by rv_make_ln_gradient_posttrans.
    case 3:
      rv_make_ln_gradient_pretrans();
      break;
    default:
      std::fprintf(stderr, "Multistate calculation%4dnot implemented\n", glob.imultistate);
      rv_fail("Multistate calculation option error");
  }
}

// The energy is the mean of the two states plus c1 * c2^2 * ln(1 + de^2 / c2^2), and the gradient
// is its exact derivative. Exchanging the two states changes neither.
void rv_make_pf_gradient() {
  if (printl > 5) std::printf("Calculating penalty function gradient\n");
  // c1 acts as an inverse energy and c2 as an energy, so their conversions from kcal/mol to
  // hartree run in opposite directions: a penalty_c2 of 5 becomes about 0.00797. c2 must not be
  // zero, as it divides the gap below.
  const double c1 = kKcalPerHartree * glob.penalty_c1;
  const double c2 = glob.penalty_c2 / kKcalPerHartree;
  const double e1 = glob.msenergy(1), e2 = glob.msenergy(2);
  const double de = e2 - e1;
  // At least 1, so the logarithm is not negative and the division by q is harmless. At equal
  // energies q is 1 and the penalty vanishes; at de = c2 it is 2.
  const double q = 1.0 + std::pow(de, 2) / std::pow(c2, 2);
  glob.energy = 0.5 * (e1 + e2) + c1 * std::pow(c2, 2) * std::log(q);
  // The derivative of the penalty by the gap, with the sign of the gap. At v = 0.5 the weights
  // below become 0 and 1, leaving the gradient of state 2 alone.
  const double v = de * 2.0 * c1 / q;
  const int32_t n = 3 * glob.nat;
  const double* g1 = glob.msgradient.data();
  const double* g2 = g1 + n;
  for (int32_t i = 0; i < n; ++i)
    glob.xgradient.data()[i] = g1[i] * (0.5 - v) + g2[i] * (0.5 + v);
  if (printl > 5) {
    std::printf("PF energy:\n%20.10f\n", glob.energy);
    std::printf("PF gradient:\n");
    rv_conint_print_atoms(glob.xgradient.data());
  }
}

// Adds a step that closes the gap, along the gradient difference, to the part of state 2's
// gradient that lies outside the plane of difference and coupling. No energy function belongs to
// this sum, so the energy is set to zero, and the settings check refuses iline 1 for this method.
void rv_make_gp_gradient() {
  if (printl > 5) std::printf("Calculating gradient projection gradient\n");
  glob.energy = 0.0;
  const int32_t n = 3 * glob.nat;
  const double* g1 = glob.msgradient.data();
  const double* g2 = g1 + n;
  const double* coupling = glob.mscoupling.data();
  const double e1 = glob.msenergy(1), e2 = glob.msenergy(2);
  std::vector<double> graddiff(n), f1(n), tildecoupling(n), f2(n);
  for (int32_t i = 0; i < n; ++i) graddiff[i] = g1[i] - g2[i];
  Normalise(graddiff);
  // The energies are subtracted in the same order as the gradients; with one of the two reversed,
  // a step downhill would widen the gap.
  for (int32_t i = 0; i < n; ++i) f1[i] = 2.0 * (e1 - e2) * graddiff[i];
  // This removes the coupling's part along the difference, which needs graddiff to have unit
  // length already.
  const double d = ddot(n, coupling, graddiff.data());
  for (int32_t i = 0; i < n; ++i) tildecoupling[i] = coupling[i] - d * graddiff[i];
  Normalise(tildecoupling);
  // Both directions can be taken out independently because they are orthogonal. With a zero
  // coupling, b is zero and just the difference direction is removed.
  const double a = ddot(n, graddiff.data(), g2), b = ddot(n, tildecoupling.data(), g2);
  for (int32_t i = 0; i < n; ++i) f2[i] = g2[i] - a * graddiff[i] - b * tildecoupling[i];
  // c4 shares the weight between the two parts and c3 scales the sum: c4 = 0.9 gives c3 * (0.9 *
  // f1 + 0.1 * f2).
  const double c3 = glob.projection_c3, c4 = glob.projection_c4;
  for (int32_t i = 0; i < n; ++i)
    glob.xgradient.data()[i] = c3 * (c4 * f1[i] + (1.0 - c4) * f2[i]);
  if (printl > 5) {
    std::printf("GP energy:\n%20.10f\n", glob.energy);
    std::printf("Normalised gradient difference:\n");
    rv_conint_print_atoms(graddiff.data());
    std::printf("Orthonormal interstate coupling:\n");
    rv_conint_print_atoms(tildecoupling.data());
    std::printf("GP gradient:\n");
    rv_conint_print_atoms(glob.xgradient.data());
  }
}

void rv_conint_evaluate(int32_t iimage, int32_t& status) {
  if (printl > 5) std::printf("Calculating multistate energies\n");
  rv_get_multistate_gradients(&glob.nvar, glob.xcoords.data(), glob.msenergy.data(),
                              glob.msgradient.data(), glob.mscoupling.data(), &glob.needcoupling,
                              &iimage, &status);
  // Clears values left from an earlier evaluation, so that the projection or the Lagrange-Newton
  // gradient does not work with a stale coupling.
  if (!glob.needcoupling) glob.mscoupling.fill(0.0);
  if (printl > 3) {
    std::printf("Lower state energy: %20.10f\n", glob.msenergy(1));
    std::printf("Upper state energy: %20.10f\n", glob.msenergy(2));
    std::printf("Energy difference:  %20.10f\n", std::fabs(glob.msenergy(2) - glob.msenergy(1)));
  }
  if (printl > 5) std::printf("Forming objective function\n");
  rv_make_conint_gradient();
}

void rv_conint_final_report() {
  // Without a multistate method the energies are not allocated, so this test must come before they
  // are read.
  if (glob.imultistate == 0 || printl <= 0) return;
  std::printf(" Final lower state energy: %20.12f\n", glob.msenergy(1));
  std::printf(" Final upper state energy: %20.12f\n", glob.msenergy(2));
  std::printf(" Final energy difference:  %20.12f\n\n",
              std::fabs(glob.msenergy(2) - glob.msenergy(1)));
}

}  // namespace rivevu
