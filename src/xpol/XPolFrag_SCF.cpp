// Unrestricted SCF of a quantum fragment with DIIS extrapolation and density damping.
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "system/ComputationalResource.h"
#include "system/mprintf.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolDensity.h"
#include "xpol/XPolFock.h"
#include "xpol/XPolFrag.h"
#include "xpol/XPolUtil.h"

using vexalo::lmprintf;

namespace {

// M = the symmetric matrix of the packed triangle p, filled in place (no new allocation once
// M has its size).
void FillFromTri(Eigen::MatrixXd& M, const double* p, int n) {
  if (M.rows() != n || M.cols() != n) M.resize(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) M(i, j) = M(j, i) = p[i * (i + 1) / 2 + j];
}

double Now() {
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec + 1e-6 * t.tv_usec;
}

const char* kRule =
    "---------------------------------------------------------------------------------------------\n";

// A change counts as converged only when it is a number, not +infinity, and within the
// threshold; a NaN from a diverging SCF or from coincident atoms never does.
bool WithinThreshold(double change, double thresh) {
  return !std::isnan(change) && change != std::numeric_limits<double>::infinity() &&
         change <= thresh;
}

}  // namespace

bool XPolFrag::Converged() const { return WithinThreshold(density_change, density_thresh); }

const char* XPolFrag::ExtrapolateFockMatrices() {
  const char* result = "diag";
  if (!use_diis) return result;
  const int n = num_orbs;
  // Both spins extrapolate with the same error vector. When their Fock and density matrices are
  // bitwise equal, the beta extrapolation would repeat the alpha one step for step, so it is
  // taken over instead.
  const bool same = fock_alpha_m == fock_beta_m && density_alpha_m == density_beta_m;
  if (!same && beta_diis_is_alpha) {
    // The spins part: the beta history so far is the alpha one.
    diis_beta = diis_alpha;
    beta_diis_is_alpha = false;
  }
  // F and P are symmetric, so P F = (F P)^T and one product gives the commutator.
  Eigen::MatrixXd fp(n, n);
  Eigen::VectorXd e(2 * n * n);
  Eigen::Map<Eigen::MatrixXd> ea(e.data(), n, n), eb(e.data() + n * n, n, n);
  fp.noalias() = fock_alpha_m * density_alpha_m;
  ea = fp - fp.transpose();
  if (same) {
    eb = ea;
  } else {
    fp.noalias() = fock_beta_m * density_beta_m;
    eb = fp - fp.transpose();
  }
  const bool extrapolated = diis_alpha.ExtrapolateSolution(e, fock_alpha_m, fock_alpha_m);
  if (same && (beta_diis_is_alpha || diis_beta.Solutions.empty())) {
    beta_diis_is_alpha = true;
    fock_beta_m = fock_alpha_m;
    return extrapolated ? "diis" : result;
  }
  if (diis_beta.ExtrapolateSolution(e, fock_beta_m, fock_beta_m)) result = "diis";
  return result;
}

double XPolFrag::ConvergeUHF(bool add_embedding, bool) {
  const int n = num_orbs, nt = num_tri;
  // The node's threads for the matrix library; below a few hundred orbitals the products are
  // too small to share and the idle threads only cost time.
  Eigen::setNbThreads(n >= 600 ? vexalo::ComputationalResource::GetNumOpenMPThreads() : 1);
  lmprintf(print_essentials, "%s", kRule);
  lmprintf(print_essentials, "%5s %25s %11s %10s\n", "#it", "SCF energy(Kcal/mol) ", "|deltaP| ",
           "Time/second ");
  double delta = std::numeric_limits<double>::infinity();
  int it = 0;
  while (it < max_iter && !WithinThreshold(delta, density_thresh) && !std::isnan(delta) &&
         !std::isnan(density_thresh)) {
    const double t0 = Now();
    if (add_embedding)
      for (int k = 0; k < nt; ++k) {
        fock_alpha[k] += qmmm_fock[k];
        fock_beta[k] += qmmm_fock[k];
      }
    FillFromTri(fock_alpha_m, fock_alpha, n);
    FillFromTri(density_alpha_m, density_alpha, n);
    FillFromTri(fock_beta_m, fock_beta, n);
    FillFromTri(density_beta_m, density_beta, n);
    ExtrapolateFockMatrices();
    for (int i = 0, k = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j, ++k) {
        fock_alpha[k] = fock_alpha_m(i, j);
        fock_beta[k] = fock_beta_m(i, j);
      }
    XPolDiagonalizePacked(fock_alpha, n, orb_energy_alpha, coef_alpha);
    // A closed shell keeps its two Fock matrices identical; the beta solution is then the
    // alpha one.
    if (std::equal(fock_alpha, fock_alpha + nt, fock_beta)) {
      std::copy(orb_energy_alpha, orb_energy_alpha + n, orb_energy_beta);
      std::copy(coef_alpha, coef_alpha + static_cast<size_t>(n) * n, coef_beta);
    } else {
      XPolDiagonalizePacked(fock_beta, n, orb_energy_beta, coef_beta);
    }
    for (int k = 0; k < nt; ++k) {
      density_alpha_old[k] = density_alpha[k];
      density_beta_old[k] = density_beta[k];
      density_old[k] = density[k];
    }
    XPolCreateDensityUHF(density, density_alpha, density_beta, coef_alpha, coef_beta, n, num_beta,
                         num_alpha);
    delta = XPolDensityEpsilon(density_old, density, n);
    if (use_damping && delta >= 0.01 && delta < 1.0 && it != 0) {
      XPolDampDensity(density_alpha, density_alpha_old, n, 0.5);
      XPolDampDensity(density_beta, density_beta_old, n, 0.5);
    }
    for (int k = 0; k < nt; ++k) density[k] = density_alpha[k] + density_beta[k];
    XPolCreateFockUHF(atoms, num_atoms, n, atom_orbs, atom_first_orb, fock_alpha, fock_beta,
                      hcore, density, density_alpha, density_beta, two_elec);
    const double elapsed = Now() - t0;
    const double e = ElecEnergyUHF();
    lmprintf(print_essentials, "%5d %20.8f %16.3E  %10.6f\n", it, e * 23.0605, delta, elapsed);
    ++it;
  }
  density_change = delta;
  lmprintf(print_essentials, "%s", kRule);
  if (!WithinThreshold(delta, density_thresh))
    lmprintf(true, "Oop (@ o @) SCF does NOT converge in %d iterations with tolerance of %10.3e.\n ",
             it, delta);
  else
    lmprintf(print_essentials, "Great (^ _ ^) SCF has converged in %d iterations.\n", it);
  lmprintf(print_essentials, "%s", kRule);
  // Back to the library's default (the OpenMP thread count) for the code that follows.
  Eigen::setNbThreads(0);
  return delta;
}
