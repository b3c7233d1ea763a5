// NOSI states: the correction of the Hamiltonian (correlation weighting, configuration energies,
// spin-flip couplings), the generalised eigenproblem H C = S C E, and the canonical
// orthonormalisation of every configuration's occupied orbitals.
#include <cmath>
#include <iostream>

#include "nosi/NOSI.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

void PrintMatrices(const Eigen::MatrixXd& s, const Eigen::MatrixXd& h) {
  lmprintf(true, "%3s %3s %15s %15s\n", "I", "J", "<I|J>", "<I|H|J>");
  const int n = static_cast<int>(s.rows());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) lmprintf(true, "%3d %3d %15.8f %15.8f\n", i, j, s(i, j), h(i, j));
  lmprintf(true, "\n");
}

}  // namespace

// Solves H C = S C E by Cholesky reduction: with S = L L^T, the symmetric matrix L^-1 H L^-T has
// the same eigenvalues, and its eigenvectors are carried back with L^-T. TDF has to run between
// the two printouts, since it corrects the Hamiltonian in place.
void NOSI::DiagonalizeNonorthHamiltonMatrix() {
  const int n = num_configurations;
  lmprintf(true, "Configurations wave function files:\n");
  for (int k = 0; k < n; ++k) lmprintf(true, " %4d %s\n", k, configurations[k].first.c_str());
  lmprintf(true, "\n");
  lmprintf(true, "NOSI overlap and Hamiltonian Matrix\n");
  lmprintf(true, "-----------------------------------\n");
  PrintMatrices(overlap, hamiltonian);
  TDF();

  // Two configurations that converged to the same determinant make the overlap singular; the
  // states would then be meaningless. The pair of largest normalised overlap is the culprit.
  const Eigen::MatrixXd s = overlap.selfadjointView<Eigen::Lower>();
  // The factorisation serves both as the singularity test and as the source of L for the reduction
  // below.
  Eigen::LLT<Eigen::MatrixXd> llt(s);
  bool singular = llt.info() != Eigen::Success;
  if (!singular) {
    const Eigen::VectorXd d = Eigen::MatrixXd(llt.matrixL()).diagonal();
    // d(k)^2 is what remains of the norm of configuration k once its projection on configurations
    // 0 to k-1 is removed. Two normalised configurations with overlap 0.6 leave 1 - 0.36 = 0.64,
    // and coinciding ones leave about 0. The negated comparison also counts a NaN as singular.
    for (int k = 0; k < n; ++k) singular = singular || !(d(k) * d(k) > 1e-10 * s(k, k));
  }
  if (singular) {
    int a = 0, b = 0;
    // Starting below zero lets the first pair be taken even when its overlap is 0.
    double largest = -1.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        const double r = std::fabs(s(i, j)) / std::sqrt(std::fabs(s(i, i) * s(j, j)));
        if (r > largest) {
          largest = r;
          a = j;
          b = i;
        }
      }
    // A single configuration has no pair to name, so its own norm is reported instead.
    if (n == 1)
      RunStatus::ErrorTerminate(
          "The overlap of configuration \"%s\" with itself is %g: its occupied orbitals are not "
          "independent. (in %s at line %d, %s)",
          configurations[0].first.c_str(), s(0, 0), VEXALO_WHERE);
    RunStatus::ErrorTerminate(
        "The overlap matrix of the configurations is singular: configurations %d and %d (\"%s\" "
        "and \"%s\") coincide. (in %s at line %d, %s)",
        a, b, configurations[a].first.c_str(), configurations[b].first.c_str(), VEXALO_WHERE);
  }
  // Only the lower triangle is read here, so a coupling changed in the upper triangle alone would
  // have no effect on the states.
  const Eigen::MatrixXd h = hamiltonian.selfadjointView<Eigen::Lower>();
  const Eigen::MatrixXd L = llt.matrixL();
  const Eigen::MatrixXd linv =
      L.triangularView<Eigen::Lower>().solve(Eigen::MatrixXd::Identity(n, n));
  const Eigen::MatrixXd reduced = linv * h * linv.transpose();
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(reduced);
  // Eigen returns the eigenvalues in ascending order, so state 0 is the lowest state, which the
  // excitation energies and transition dipoles take as their reference.
  state_energies = es.eigenvalues();
  // The columns satisfy C^T S C = 1. They are orthonormal in the overlap metric, so the squares of
  // a column's coefficients need not add up to 1.
  state_coefficients = linv.transpose() * es.eigenvectors();

  lmprintf(true, "NOSI overlap and Corrected Hamiltonian Matrix\n");
  lmprintf(true, "---------------------------------------------\n");
  PrintMatrices(overlap, hamiltonian);
  // CalcOscillatorStrength multiplies by these values before it computes them again, so they must
  // be filled here.
  for (int k = 0; k < n; ++k) excitation_energies(k) = state_energies(k) - state_energies(0);

  lmprintf(true, "NOSI Coefficients Matrix\n");
  lmprintf(true, "------------------------\n");
  // Five states go side by side in a block: seven states print as 0-4 and then 5-6.
  for (int first = 0; first < n; first += 5) {
    const int last = std::min(first + 5, n);
    lmprintf(true, "%15s", "");
    for (int st = first; st < last; ++st)
      lmprintf(true, " %15s", ("State " + std::to_string(st)).c_str());
    lmprintf(true, "\n");
    for (int i = 0; i < n; ++i) {
      lmprintf(true, "%15s", ("Config " + std::to_string(i)).c_str());
      for (int st = first; st < last; ++st) lmprintf(true, " %15.8f", state_coefficients(i, st));
      lmprintf(true, "\n");
    }
  }
  lmprintf(true, "\n");
  lmprintf(true, "Note:\n");
  lmprintf(true, " State: Linear combination of configurations.\n");
  lmprintf(true, " Config: Single determinant in the MWFN files.\n");
  for (int k = 0; k < n; ++k) lmprintf(true, "  %d: %s\n", k, configurations[k].first.c_str());
  lmprintf(true, "\n");
  lmprintf(true, "\n");
}

// Replaces the diagonal by the configuration energies, shifts each coupling to match, then
// overwrites the couplings inside spin groups so that the high-spin combination gets its given
// energy. The pair loop reads the upper triangle and mirrors it into the lower one, which the
// eigenproblem uses.
void NOSI::TDF() {
  const int n = num_configurations;
  Eigen::MatrixXd& H = hamiltonian;
  const Eigen::MatrixXd& S = overlap;
  auto energy = [this](int k) { return configurations[k].second; };
  // Every pair is weighted with the diagonal as computed; the diagonal is replaced afterwards.
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double m = energy(a) + energy(b) - (H(a, a) + H(b, b));
      // The first form scales the coupling by the ratio of the new to the old diagonal sum, the
      // second adds the mean diagonal shift times the overlap. With both diagonals going from -75
      // to -76, S = 0.2 and a coupling of -15, m is -2 and both give -15.2.
      if (offdiag_correlation == 1)
        H(a, b) = H(a, b) + H(a, b) * m / (H(a, a) + H(b, b));
      else
        H(a, b) = H(a, b) + 0.5 * m * S(a, b);
      H(b, a) = H(a, b);
    }
  for (int k = 0; k < n; ++k) H(k, k) = energy(k);

  // Writes both triangles, replacing the weighted coupling from the pair loop.
  auto set = [&H](int p, int q, double v) { H(p, q) = H(q, p) = v; };
  for (const auto& [c, ehs] : spin_groups) {
    const int m = static_cast<int>(c.size());
    // With both energies at -76, E_HS = -75.9 and S = 0.1, the coupling becomes -76 + 75.9 * 0.9 =
    // -7.69, and the difference of the partners has (-76 + 7.69) / 0.9 = -75.9. This relies on the
    // partners' positive spin-flip overlap.
    if (m == 2) {
      lmprintf(true, "High spin constrain energy for configurations (%d-%d) is %.8f Hartree.\n",
               c[0], c[1], ehs);
      // The difference of the partners, (e - H12) / (1 - S), is the high-spin combination: it
      // takes E_HS exactly for every overlap S between them.
      const double e = (energy(c[0]) + energy(c[1])) / 2.0;
      set(c[0], c[1], e - ehs * (1.0 - S(c[0], c[1])));
    } else if (m == 3) {
      // The high-spin vector is (1, 1, -1), so row 0 requires E0 + H01 - H02 = E_HS, and likewise
      // for the others; overlaps do not enter. K(k) belongs to the pair without member k. Energies
      // -10, -10, -10.2 with E_HS = -9.9 give x = (0.1, 0.1, 0.3), K = (0.15, 0.15, -0.05), and
      // row 0 is -10 - 0.05 + 0.15 = -9.9.
      Eigen::Vector3d x;
      for (int k = 0; k < 3; ++k) x(k) = ehs - energy(c[k]);
      Eigen::Matrix3d M = Eigen::Matrix3d::Constant(0.5);
      M.diagonal().setConstant(-0.5);
      const Eigen::Vector3d K = M * x;
      std::cout << "M_invert" << std::endl << M << std::endl;
      std::cout << "effective_exchange" << std::endl << K << std::endl;
      set(c[0], c[1], K(2));
      set(c[0], c[2], -K(1));
      set(c[1], c[2], -K(0));
    } else if (m == 4 || m == 5) {
      // Here the high-spin vector is the plain sum, so the couplings of member p must add up to
      // x(p). That is m equations for 6 or 10 unknown pairs.
      const int pairs = m * (m - 1) / 2;
      Eigen::MatrixXd A = Eigen::MatrixXd::Zero(m, pairs);
      Eigen::VectorXd x(m);
      for (int k = 0; k < m; ++k) x(k) = ehs - energy(c[k]);
      for (int p = 0, col = 0; p < m; ++p)
        for (int q = p + 1; q < m; ++q, ++col) A(p, col) = A(q, col) = 1.0;
      // The pseudo-inverse picks the solution of smallest norm. A has full row rank for these
      // sizes, so no singular value is zero and the plain inverse is defined. Four members each
      // 0.3 below E_HS get 0.1 for every pair.
      Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
      const Eigen::VectorXd J = svd.matrixV() * svd.singularValues().cwiseInverse().asDiagonal() *
                                svd.matrixU().transpose() * x;
      std::cout << A << std::endl << "effective_exchange" << std::endl << J << std::endl;
      if (m == 4) std::cout << "effective_exchange" << std::endl << J << std::endl;
      // The pairs must be visited in the same order as when the columns of A were filled.
      for (int p = 0, col = 0; p < m; ++p)
        for (int q = p + 1; q < m; ++q, ++col) set(c[p], c[q], J(col));
    }
  }
  lmprintf(true, "\n");
}

void NOSI::OrthoNormalizeMOs() {
  Eigen::MatrixXd ai, aj, bi, bj;
  for (int I = 0; I < num_configurations; ++I) {
    // Entries left by an earlier configuration would otherwise trip the dependence check below.
    alpha_zero_indices.clear();
    beta_zero_indices.clear();
    CalcTransformedMO(I, I, ai, aj, bi, bj);
    // A configuration whose occupied orbitals are linearly dependent (a repeated or zero
    // column) cannot be normalised.
    const bool beta = spin_alignment == 1;
    if (!alpha_zero_indices.empty() || (beta && !beta_zero_indices.empty()))
      RunStatus::ErrorTerminate(
          "The occupied orbitals of configuration %d (\"%s\") are linearly dependent: a singular "
          "value of their overlap is below the zero threshold %g. (in %s at line %d, %s)",
          I, configurations[I].first.c_str(), zero_threshold, VEXALO_WHERE);
    // The rotation may change the sign of a spin block's determinant; the first column
    // restores it, so that a configuration keeps the phase of its stored orbitals whatever the
    // singular vectors of a nearly orthonormal set are.
    auto normalised = [this](const Eigen::MatrixXd& old, const Eigen::MatrixXd& rotated,
                             const Eigen::VectorXd& sigma) {
      // Dividing each rotated orbital by the square root of its singular value gives it unit norm:
      // a value of 4 scales the column by 0.5.
      Eigen::MatrixXd c = rotated * sigma.cwiseSqrt().cwiseInverse().asDiagonal();
      // An empty spin block has no first column to negate.
      if (c.cols() > 0 && (old.transpose() * ao_overlap * c).determinant() < 0.0)
        c.col(0) = -c.col(0);
      return c;
    };
    alpha_occupied_mos[I] = normalised(alpha_occupied_mos[I], ai, alpha_singular_values);
    // Unless spin_alignment is 1, the stored beta orbitals stay untouched and their dependence is
    // not checked.
    if (beta) beta_occupied_mos[I] = normalised(beta_occupied_mos[I], bi, beta_singular_values);
  }
}

}  // namespace vexalo
