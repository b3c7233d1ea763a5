// Unrestricted SCF of a quantum fragment with DIIS extrapolation and density damping.
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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
  XPolUnpackTri(p, n, M.data());
}

// scale (F P - P F) below the diagonal, column by column, from fp = F P: with F and P
// symmetric, P F = (F P)^T.
void CommutatorBelowDiagonal(const Eigen::MatrixXd& fp, double scale, double* e) {
  const int n = static_cast<int>(fp.rows());
  // Element (i, j), i > j, at j n - j (j + 1) / 2 + i - j - 1; tile by tile so that the
  // transposed reads stay in the cache.
  constexpr int kTile = 32;
  for (int jb = 0; jb < n; jb += kTile)
    for (int ib = jb; ib < n; ib += kTile)
      for (int j = jb; j < std::min(jb + kTile, n); ++j) {
        const std::ptrdiff_t base =
            static_cast<std::ptrdiff_t>(j) * n - static_cast<std::ptrdiff_t>(j) * (j + 1) / 2 - j - 1;
        for (int i = std::max(ib, j + 1); i < std::min(ib + kTile, n); ++i)
          e[base + i] = scale * (fp(i, j) - fp(j, i));
      }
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
  const int n = num_orbs, nt = num_tri;
  const int nl = n * (n - 1) / 2;
  // An antisymmetric commutator E has E.E' = 2 sum_{i>j} E_ij E'_ij, so the error vector of
  // both spins, [vec(E_alpha), vec(E_beta)], has the dot products of [sqrt 2 L_alpha,
  // sqrt 2 L_beta] with L the part below the diagonal, and with equal spins those of [2 L].
  const bool same = std::equal(fock_alpha, fock_alpha + nt, fock_beta) &&
                    std::equal(density_alpha, density_alpha + nt, density_beta);
  if (!same && diis_one_spin) {
    // The spins part: the errors stored so far, 2 L, become sqrt 2 L for each spin, and the
    // beta history so far is the alpha one.
    for (Eigen::VectorXd& v : diis_alpha.Errors) {
      Eigen::VectorXd both(2 * nl);
      both.head(nl) = M_SQRT1_2 * v;
      both.tail(nl) = both.head(nl);
      v.swap(both);
    }
    diis_beta = diis_alpha;
    diis_one_spin = false;
  }
  if (commutator.rows() != n || commutator.cols() != n) commutator.resize(n, n);
  FillFromTri(fock_alpha_m, fock_alpha, n);
  FillFromTri(density_alpha_m, density_alpha, n);
  XPolMultiply(fock_alpha_m.data(), density_alpha_m.data(), n, commutator.data());
  if (diis_one_spin) {
    diis_error.resize(nl);
    CommutatorBelowDiagonal(commutator, 2.0, diis_error.data());
  } else {
    diis_error.resize(2 * nl);
    CommutatorBelowDiagonal(commutator, M_SQRT2, diis_error.data());
    if (same) {
      std::copy(diis_error.data(), diis_error.data() + nl, diis_error.data() + nl);
    } else {
      FillFromTri(fock_beta_m, fock_beta, n);
      FillFromTri(density_beta_m, density_beta, n);
      XPolMultiply(fock_beta_m.data(), density_beta_m.data(), n, commutator.data());
      CommutatorBelowDiagonal(commutator, M_SQRT2, diis_error.data() + nl);
    }
  }
  diis_fock = Eigen::Map<const Eigen::VectorXd>(fock_alpha, nt);
  const bool extrapolated = diis_alpha.ExtrapolateSolution(diis_error, diis_fock, diis_fock);
  std::copy(diis_fock.data(), diis_fock.data() + nt, fock_alpha);
  if (diis_one_spin) {
    std::copy(fock_alpha, fock_alpha + nt, fock_beta);
    return extrapolated ? "diis" : result;
  }
  diis_fock = Eigen::Map<const Eigen::VectorXd>(fock_beta, nt);
  if (diis_beta.ExtrapolateSolution(diis_error, diis_fock, diis_fock)) result = "diis";
  std::copy(diis_fock.data(), diis_fock.data() + nt, fock_beta);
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
  bool beta_is_alpha = false;
  eigen_work.pending = eigen_work_beta.pending = -1;
  while (it < max_iter && !WithinThreshold(delta, density_thresh) && !std::isnan(delta) &&
         !std::isnan(density_thresh)) {
    const double t0 = Now();
    if (add_embedding)
      for (int k = 0; k < nt; ++k) {
        fock_alpha[k] += qmmm_fock[k];
        fock_beta[k] += qmmm_fock[k];
      }
    // The packed Fock matrices are extrapolated in place.
    ExtrapolateFockMatrices();
    // The density needs the occupied orbitals only: the others are turned back to the atomic
    // basis once, for the last iteration, after the loop.
    XPolDiagonalizePackedLowest(fock_alpha, n, std::max(num_alpha, num_beta), orb_energy_alpha,
                                coef_alpha, &eigen_work);
    // A closed shell keeps its two Fock matrices identical; the beta solution is then the
    // alpha one (copied once, after the loop).
    beta_is_alpha = std::equal(fock_alpha, fock_alpha + nt, fock_beta);
    if (!beta_is_alpha)
      XPolDiagonalizePackedLowest(fock_beta, n, num_beta, orb_energy_beta, coef_beta,
                                  &eigen_work_beta);
    std::copy(density_alpha, density_alpha + nt, density_alpha_old);
    std::copy(density_beta, density_beta + nt, density_beta_old);
    std::copy(density, density + nt, density_old);
    density_work.resize(static_cast<size_t>(n) * n);
    XPolCreateDensityUHF(density, density_alpha, density_beta, coef_alpha,
                         beta_is_alpha ? coef_alpha : coef_beta, n, num_beta, num_alpha,
                         density_work.data());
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
  XPolCompleteVectors(&eigen_work, coef_alpha);
  if (beta_is_alpha) {
    std::copy(orb_energy_alpha, orb_energy_alpha + n, orb_energy_beta);
    std::copy(coef_alpha, coef_alpha + static_cast<size_t>(n) * n, coef_beta);
  } else {
    XPolCompleteVectors(&eigen_work_beta, coef_beta);
  }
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
