// Davidson solver of the Tamm-Dancoff problem, and the preconditioner and new-direction steps
// that both Davidson solvers share. The subspace only grows; every trial vector is multiplied
// once, a whole expansion in one product call.
#include <algorithm>
#include <cmath>

#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// The lowest states of a symmetric matrix are found in a small space spanned by the orthonormal
// rows of V. Each pass solves the projected matrix S, forms full-length vectors and residuals,
// damps the residuals by orbital energy differences and adds what is new in them to V. V, AV and S
// share the row count k and have to be extended together before the next solve. DvdsonNewDirection
// and DvdsonPreConditionCalc depend on the residual norms to skip converged states.
void TimeDependentDFT::TDASolverEigen(const MatrixXd& S, int k, VectorXd& w, MatrixXd& c) const {
  // The eigenvalues come back in ascending order, which is why taking the leading columns later
  // selects the lowest states.
  Eigen::SelfAdjointEigenSolver<MatrixXd> es(S.topLeftCorner(k, k), Eigen::ComputeEigenvectors);
  w.head(k) = es.eigenvalues();
  c = es.eigenvectors();
}

void TimeDependentDFT::TDAGetResiduals(int k, const VectorXd& w, const MatrixXd& c,
                                       const MatrixXd& AV, const MatrixXd& V, MatrixXd& R,
                                       MatrixXd& X) const {
  const int ns = num_states;
  const MatrixXd Ct = c.leftCols(ns).transpose();
  // V has orthonormal rows and the eigenvectors are orthonormal, so the full-length vectors need
  // no scaling of their own.
  X.noalias() = Ct * V.topRows(k);
  R.noalias() = Ct * AV.topRows(k);
  R -= w.head(ns).asDiagonal() * X;
}

void TimeDependentDFT::DvdsonPreConditionCalc(int n, const VectorXd& w, const VectorXd& r,
                                              MatrixXd& R) const {
  for (int c = 0; c < n; ++c) {
    // Written as a negated comparison, the test also skips a norm that is not a number.
    if (!(r(c) > vec_cov)) continue;
    for (int p = 0; p < num_exci; ++p) {
      const double d = orb_ediff(p) - w(c);
      // A small denominator of either sign becomes the positive threshold, which bounds the
      // amplification. With a threshold of 0.1, -0.05 becomes 0.1 while -0.5 is kept.
      R(c, p) /= std::fabs(d) < precondition_threshold ? precondition_threshold : d;
    }
  }
}

// Appends to V the parts of the residual rows that lie outside its first k rows, and advances k by
// the number accepted. R is overwritten on the way, and V must have room for max_dim_trials rows.
void TimeDependentDFT::DvdsonNewDirection(MatrixXd& V, MatrixXd& R, const VectorXd& r, int ns,
                                          int& k) const {
  const int nlim = max_dim_trials;
  auto project = [&](int c, int kk) {
    // One projection leaves rounding errors that matter when a row lies almost entirely within the
    // existing space; the second pass removes them.
    for (int pass = 0; pass < 2; ++pass) {
      const VectorXd o = V.topRows(kk) * R.row(c).transpose();
      R.row(c) -= (V.topRows(kk).transpose() * o).transpose();
    }
  };
  for (int c = 0; c < ns; ++c)
    if (r(c) > vec_cov) project(c, k);
  auto add = [&](double tau) {
    int added = 0;
    for (int c = 0; c < ns && k < nlim; ++c) {
      if (!(r(c) > vec_cov)) continue;
      double n = R.row(c).norm();
      // After projection the norm measures how much of the row is new, so a nearly dependent row
      // is refused before it is scaled up.
      if (!(n > tau)) continue;
      R.row(c) /= n;
      // Dividing a very short row can leave its length slightly off 1, and the second division
      // corrects that.
      R.row(c) /= R.row(c).norm();
      V.row(k++) = R.row(c);
      ++added;
      // The remaining rows are cleared of the vector just added. If two residuals are equal, the
      // second shrinks to about zero here and is refused, so V stays orthonormal.
      for (int c2 = c + 1; c2 < ns; ++c2)
        if (r(c2) > vec_cov) project(c2, k);
    }
    return added;
  };
  // The looser limit is tried only when nothing passed the first. The refused rows were not
  // scaled, so their norms can be tested again.
  if (add(1e-10) == 0) add(1e-11);
  const MatrixXd O = V.topRows(k) * V.topRows(k).transpose();
  const double dev = (MatrixXd::Identity(k, k) - O).cwiseAbs().maxCoeff();
  lmprintf(print_details, "Maximum deviation from Iden = \"%.3f\".\n", dev);
  if (dev > 1e-8) lmprintf(print_warnings, "Warning: Deviation too large, orthogonality may lost!");
}

void TimeDependentDFT::DvdsonTDASolver(const ComputationalData& data) {
  const int ns = num_states, N = num_exci, nlim = max_dim_trials;
  exci_vect.setZero(ns, N);
  exci_energies.setZero(ns);
  MatrixXd V = MatrixXd::Zero(nlim, N), AV = MatrixXd::Zero(nlim, N);
  MatrixXd S = MatrixXd::Zero(nlim, nlim);
  // For example, 6 states give 7 starting vectors (1.2 * 6 = 7.2, cut to 7), and 4 states give 5
  // through the lower bound.
  int k0 = 1.2 * ns > ns + 1 ? static_cast<int>(1.2 * ns) : ns + 1;
  k0 = std::min(k0, nlim);
  for (int i = 0; i < k0; ++i) V(i, ediff_order(i)) = 1.0;
  {
    MatrixXd out;
    CalcAVMatrix(out, V.topRows(k0), k0, data);
    AV.topRows(k0) = out;
  }
  S.topLeftCorner(k0, k0).noalias() = V.topRows(k0) * AV.topRows(k0).transpose();
  int k = k0, kdone = 0;
  bool converged = false;
  VectorXd w = VectorXd::Zero(nlim), r(ns);
  MatrixXd c, R;
  if (max_it < 1) mprintf("\n");
  for (int iter = 1; iter <= max_it; ++iter) {
    mprintf("\n");
    mprintf(" Davidson Iteration: %5d (MaxIter= %5d)\n", iter, max_it);
    mprintf("  Ndim = %5d, NdimDone = %5d, Nlim = %5d Nlarge = %8d\n", k, kdone, nlim, N);
    TDASolverEigen(S, k, w, c);
    mprintf("  Excitation Energies (eV): \n");
    MatrixXd ev = w.head(ns) * hartree_to_ev;
    MatDebugPrint(ev, ns, 1, 8, " %10.6f", true);
    TDAGetResiduals(k, w, c, AV, V, R, exci_vect);
    int nconv_e = 0, nconv_v = 0;
    for (int i = 0; i < ns; ++i) {
      // The stored energy is still that of the previous pass here, so the test has to precede the
      // assignment below.
      if (std::fabs(w(i) - exci_energies(i)) < energy_cov) ++nconv_e;
      r(i) = R.row(i).norm();
      if (r(i) < vec_cov) ++nconv_v;
      exci_energies(i) = w(i);
    }
    mprintf("  Norm of Residual: \n");
    MatDebugPrint(r, ns, 1, 8, " %10.6f", true);
    mprintf("  NconvE = %d, NconvV = %d\n", nconv_e, nconv_v);
    if (nconv_e == ns || nconv_v == ns) {
      mprintf("\n");
      converged = true;
      break;
    }
    // With all rows in use there is no room to expand, and the energies and vectors just computed
    // remain the result.
    if (k == nlim) break;
    DvdsonPreConditionTDA(0, exci_energies, R, r);
    // Rows from kdone to k are the ones still lacking a product, so the old count must be saved
    // before k advances.
    kdone = k;
    DvdsonNewDirection(V, R, r, ns, k);
    const int nnew = k - kdone;
    if (nnew <= 0)
      RunStatus::ErrorTerminate("Warning: Davidson Iteration failure, Nnew == 0 ! (in %s at line %d, %s)",
                                VEXALO_WHERE);
    mprintf("  Constructing %d new MVPs...\n", nnew);
    MatrixXd out;
    CalcAVMatrix(out, V.middleRows(kdone, nnew), nnew, data);
    AV.middleRows(kdone, nnew) = out;
    // k already includes the new rows, so this block covers the new columns in full; the next
    // statement fills the new rows for the old columns. The older part of S remains valid because
    // V's earlier rows never change.
    S.block(0, kdone, k, nnew).noalias() = V.topRows(k) * AV.middleRows(kdone, nnew).transpose();
    S.block(kdone, 0, nnew, kdone).noalias() = V.middleRows(kdone, nnew) * AV.topRows(kdone).transpose();
    if (iter == max_it) break;
  }
  davidson_converged = converged;
  if (!converged) {
    mprintf("\n");
    if (k == N) {
      mprintf(" Davidson Iteration Converged by Full space! \n");
      davidson_converged = true;
    } else if (k == nlim) {
      mprintf(" Warning: Davidson Iteration Convergence failure, increase Nlim may help! \n");
    } else {
      mprintf("Warning: Davidson Iteration Convergence failure, out of MaxCycle, \n");
      mprintf("         Increase MAXDITER may help !\n");
    }
  }
  const MatrixXd O = exci_vect * exci_vect.transpose();
  // The vectors should be orthonormal by construction, so a deviation here shows that the trial
  // space itself has lost orthogonality. It is reported and does not stop the run.
  const double dev = (MatrixXd::Identity(ns, ns) - O).cwiseAbs().maxCoeff();
  mprintf(" Check Orthogonality: Maximum Devation from Iden = %.3E\n", dev);
  if (dev > 1e-8) mprintf(" Deviation is too large. Orthogonality is LOST !!!\n");
  mprintf("\n");
}

}  // namespace vexalo
