// Davidson solver of the full linear-response problem in its product form
// (A-B)(A+B)(X+Y) = w^2 (X+Y) on one growing trial space, with the normalisation
// (X-Y).(X+Y) = 1 and the sign fix of negative-norm solutions.
#include <algorithm>
#include <cmath>

#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// The response problem is projected on orthonormal trial vectors, the rows of V, and solved in
// that small space until energies or residuals settle. AmBV and ApBV hold the products of each
// trial row with A-B and A+B, and S1 and S2 their projections; the first k rows of all of these
// must describe the same trial vectors. Each pass solves with RPASolverEigen, builds full-length
// vectors and residuals in RPAGetResiduals, and turns the residuals into new rows. Afterwards
// TDDFTXYNormalize scales the pairs, and negative-norm states are flipped and sorted again.
void TimeDependentDFT::RPASolverEigen(const MatrixXd& S1, const MatrixXd& S2, int k, VectorXd& w,
                                      MatrixXd& c) const {
  const MatrixXd M = S1.topLeftCorner(k, k) * S2.topLeftCorner(k, k);
  // The product of two symmetric matrices is in general not symmetric, so the general solver is
  // needed; only the real parts of its results are used.
  Eigen::EigenSolver<MatrixXd> es(M, true);
  const VectorXd U = es.eigenvalues().real();
  VectorXd sorted;
  Eigen::VectorXi order;
  sort_vec(U, sorted, order, true);
  c.resize(k, k);
  for (int j = 0; j < k; ++j) {
    // The general solver gives no particular order, so vectors must follow the same permutation as
    // the sorted eigenvalues.
    c.col(j) = es.eigenvectors().col(order(j)).real();
    const double u = sorted(j);
    // The eigenvalue is a squared energy. 4 gives 2, -1e-13 counts as rounding and gives 0, and -4
    // gives -2, so the sign marks a negative square.
    w(j) = u > 0.0 ? std::sqrt(u) : (u > -1e-12 ? 0.0 : -std::sqrt(-u));
  }
}

void TimeDependentDFT::RPAGetResiduals(int k, const VectorXd& w, const MatrixXd& c,
                                       const MatrixXd& AmBV, const MatrixXd& ApBV,
                                       const MatrixXd& V, const MatrixXd& S2, MatrixXd& R1,
                                       MatrixXd& R2, MatrixXd& L, MatrixXd& R) const {
  const int ns = num_states;
  const MatrixXd Ct = c.leftCols(ns).transpose();
  // S2 is symmetric, so this is the transpose of S2 c. With R = w c V and L = (S2 c) V the pair
  // should satisfy (A-B) L = w R and (A+B) R = w L; R1 and R2 measure by how much each equation is
  // missed.
  const MatrixXd T = Ct * S2.topLeftCorner(k, k);
  const MatrixXd Wd = w.head(ns).asDiagonal() * Ct;
  R.noalias() = Wd * V.topRows(k);
  R1.noalias() = T * AmBV.topRows(k);
  L.noalias() = T * V.topRows(k);
  R2.noalias() = Wd * ApBV.topRows(k);
  for (int i = 0; i < ns; ++i) {
    if (std::fabs(w(i)) > energy_cov) {
      R1.row(i) -= w(i) * R.row(i);
      R2.row(i) -= w(i) * L.row(i);
    } else {
      // A state with almost no energy gets zero residuals, so it counts as converged and adds no
      // trial vectors.
      R1.row(i).setZero();
      R2.row(i).setZero();
    }
  }
}

void TimeDependentDFT::RPASVDSolver(const MatrixXd& O, MatrixXd& U, MatrixXd& W, VectorXd& s) {
  Eigen::JacobiSVD<MatrixXd, Eigen::ColPivHouseholderQRPreconditioner> svd(
      O, Eigen::ComputeThinU | Eigen::ComputeThinV);
  U = svd.matrixU();
  W = svd.matrixV();
  s = svd.singularValues();
}

void TimeDependentDFT::TDDFTXYNormalize() {
  MatrixXd& L = exci_vect_xmy;
  MatrixXd& R = exci_vect;
  const VectorXd& E = exci_energies;
  const int ns = num_states;
  // States within 1e-6 of the first member of a group are treated together, which relies on equal
  // energies being neighbours. Energies 0, 0.8e-6 and 1.6e-6 form a group of two and a single, as
  // the third is compared with the first.
  for (int s = 0; s < ns;) {
    int m = 1;
    while (s + m < ns && std::fabs(E(s + m) - E(s)) <= 1e-6) ++m;
    if (m == 1) {
      const double x = L.row(s).dot(R.row(s));
      // Only the size is divided out and the sign survives: a product of -4 gives n = 2 and a
      // scaled product of -1, which the solver later uses to detect negative-norm states.
      const double n = std::sqrt(std::fabs(x));
      // A state without excitation energy has zero vectors: they stay as they are rather than
      // being divided by zero.
      if (n > 0.0) {
        L.row(s) /= n;
        R.row(s) /= n;
      }
    } else {
      // Degenerate states may mix freely, so scaling single rows would not remove their cross
      // terms. With O = U s W^T, applying U^T to L and W^T to R makes the overlap diagonal, and
      // the factor 1/sqrt(s) on each side makes it the identity.
      const MatrixXd O = L.middleRows(s, m) * R.middleRows(s, m).transpose();
      MatrixXd U, W;
      VectorXd sig;
      RPASVDSolver(O, U, W, sig);
      VectorXd f(m);
      // A zero singular value gets the factor 0, which yields a zero row and avoids a division by
      // zero.
      for (int i = 0; i < m; ++i) f(i) = sig(i) > 0.0 ? 1.0 / std::sqrt(std::fabs(sig(i))) : 0.0;
      const MatrixXd Lb = f.asDiagonal() * U.transpose() * L.middleRows(s, m);
      const MatrixXd Rb = f.asDiagonal() * W.transpose() * R.middleRows(s, m);
      L.middleRows(s, m) = Lb;
      R.middleRows(s, m) = Rb;
    }
    s += m;
  }
}

void TimeDependentDFT::DvdsonRPASolver(const ComputationalData& data) {
  const int ns = num_states, N = num_exci, nlim = max_dim_trials;
  exci_vect_xmy.setZero(ns, N);
  exci_vect.setZero(ns, N);
  exci_energies.setZero(ns);
  MatrixXd V = MatrixXd::Zero(nlim, N), AmBV = V, ApBV = V;
  // The start takes a fifth more vectors than states, but at least one more: 10 states give 12, 3
  // states give 4, both capped by nlim.
  int k0 = 1.2 * ns > ns + 1 ? static_cast<int>(1.2 * ns) : ns + 1;
  k0 = std::min(k0, nlim);
  // Unit vectors on different positions are orthonormal from the start, as the projections below
  // require.
  for (int i = 0; i < k0; ++i) V(i, ediff_order(i)) = 1.0;
  {
    MatrixXd m1, m2;
    CalcABVMatrix(m1, m2, V.topRows(k0), k0, data);
    AmBV.topRows(k0) = m1;
    ApBV.topRows(k0) = m2;
  }
  MatrixXd S1 = MatrixXd::Zero(nlim, nlim), S2 = S1;
  S1.topLeftCorner(k0, k0).noalias() = V.topRows(k0) * AmBV.topRows(k0).transpose();
  S2.topLeftCorner(k0, k0).noalias() = V.topRows(k0) * ApBV.topRows(k0).transpose();
  int k = k0, kdone = 0;
  bool converged = false;
  VectorXd w = VectorXd::Zero(nlim), r1(ns), r2(ns);
  MatrixXd c, R1, R2;
  if (max_it < 1) mprintf("\n");
  for (int iter = 1; iter <= max_it; ++iter) {
    mprintf("\n");
    mprintf("Davidson Iteration: %d\n", iter);
    mprintf(" Ndim = %d, NdimDone = %d, Nlim = %d, Nlarge = %d\n", k, kdone, nlim, N);
    RPASolverEigen(S1, S2, k, w, c);
    mprintf(" Excited energies (eV):\n");
    MatrixXd ev = w.head(ns) * hartree_to_ev;
    MatDebugPrint(ev, ns, 1, 8, " %10.6f", true);
    RPAGetResiduals(k, w, c, AmBV, ApBV, V, S2, R1, R2, exci_vect_xmy, exci_vect);
    int nconv_e = 0, nconv_v = 0;
    for (int i = 0; i < ns; ++i) {
      // The comparison is with the previous pass, so it must come before the energy is
      // overwritten. In the first pass the old values are zero.
      if (std::fabs(w(i) - exci_energies(i)) < energy_cov) ++nconv_e;
      r1(i) = R1.row(i).norm();
      r2(i) = R2.row(i).norm();
      if (r1(i) <= vec_cov && r2(i) <= vec_cov) ++nconv_v;
      exci_energies(i) = w(i);
    }
    mprintf(" Norm of Residual1: \n");
    MatDebugPrint(r1, ns, 1, 8, " %10.6f", true);
    mprintf(" Norm of Residual2: \n");
    MatDebugPrint(r2, ns, 1, 8, " %10.6f", true);
    mprintf(" # of converged energies: %d\n", nconv_e);
    mprintf(" # of converged vectors:  %d\n", nconv_v);
    // Either test alone is enough: all energies steady, or both residuals of all states small.
    if (nconv_v == ns || nconv_e == ns) {
      mprintf("\n");
      converged = true;
      break;
    }
    if (k == nlim) break;
    DvdsonPreConditionRPA(0, exci_energies, R1, r1, R2, r2);
    kdone = k;
    DvdsonNewDirection(V, R1, r1, ns, k);
    // The second call already sees the rows added by the first, because k advances by reference.
    // One pass can thus add up to two vectors per state.
    DvdsonNewDirection(V, R2, r2, ns, k);
    const int nnew = k - kdone;
    // Without a new direction the next pass would solve the same small problem again, so the run
    // stops.
    if (nnew <= 0)
      RunStatus::ErrorTerminate("Davidson iteration failed in the TDDFT calculation. (in %s at line %d, %s)",
                                VEXALO_WHERE);
    mprintf(" Constructing %d new MVPs...\n", nnew);
    MatrixXd m1, m2;
    CalcABVMatrix(m1, m2, V.middleRows(kdone, nnew), nnew, data);
    AmBV.middleRows(kdone, nnew) = m1;
    ApBV.middleRows(kdone, nnew) = m2;
    // Only the new parts are computed. Growing from 12 to 20 fills a 20 by 8 block, corner
    // included, and then an 8 by 12 block, leaving the old 12 by 12 part as it is.
    S1.block(0, kdone, k, nnew).noalias() = V.topRows(k) * AmBV.middleRows(kdone, nnew).transpose();
    S1.block(kdone, 0, nnew, kdone).noalias() = V.middleRows(kdone, nnew) * AmBV.topRows(kdone).transpose();
    S2.block(0, kdone, k, nnew).noalias() = V.topRows(k) * ApBV.middleRows(kdone, nnew).transpose();
    S2.block(kdone, 0, nnew, kdone).noalias() = V.middleRows(kdone, nnew) * ApBV.topRows(kdone).transpose();
    if (iter == max_it) break;
  }
  davidson_converged = converged;
  if (!converged) {
    mprintf("\n");
    if (k == N) {
      mprintf("Davidson iteration converged by full space!\n");
      davidson_converged = true;
    } else if (k == nlim) {
      mprintf("Warning: Davidson iteration failed to converge. Increase \"dim_trial\" may help.\n");
    } else {
      mprintf("Warning: Davidson iteration failed to converge. Increase \"dim_trial\" or \"max_it\" may help.\n");
    }
  }
  TDDFTXYNormalize();
  // A pair normalised to +1 leaves 0 on the diagonal and one normalised to -1 leaves 2. A zero
  // vector leaves 1, so the limit of 1.5 flips only the negative ones.
  MatrixXd O = MatrixXd::Identity(ns, ns) - exci_vect_xmy * exci_vect.transpose();
  bool flipped = false;
  for (int i = 0; i < ns; ++i) {
    if (O(i, i) > 1.5) {
      exci_energies(i) = -exci_energies(i);
      O(i, i) -= 2.0;
      // Changing the sign of both the energy and X-Y keeps both linear equations valid and turns
      // the norm to +1. The off-diagonal signs in O are not updated, which the absolute value
      // below makes irrelevant.
      exci_vect_xmy.row(i) *= -1.0;
      flipped = true;
    }
  }
  if (flipped) {
    VectorXd sorted;
    Eigen::VectorXi order;
    sort_vec(exci_energies, sorted, order, true);
    exci_energies = sorted;
    // The copies are needed because rows are moved to new places and would otherwise be
    // overwritten before being read.
    MatrixXd L = exci_vect_xmy, R = exci_vect;
    for (int i = 0; i < ns; ++i) {
      exci_vect_xmy.row(i) = L.row(order(i));
      exci_vect.row(i) = R.row(order(i));
    }
  }
  const double dev = O.cwiseAbs().maxCoeff();
  mprintf("Check Orthogonality: Maximum deviation from Identity = %.3E\n", dev);
  if (dev > 1e-8) mprintf("Deviation is too large. Orthogonality is LOST!\n");
}

}  // namespace vexalo
