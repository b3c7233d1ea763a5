// Delocalised internal coordinates: basis, gradient transformation and the iterative
// back-transformation of a step to Cartesian coordinates.
#include <algorithm>

#include "geom/CoordinateSystem.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// The base copy brings B and q along, so the primitive set must already have been evaluated at its
// geometry. Each column of U is one delocalised coordinate expressed in the primitives.
DLC::DLC(const PIC& pic) : PIC(pic) {
  Eigen::VectorXd values;
  ComputationalGeometry::CalcDLC(B, values, U);
  s = U.transpose() * q;
}

void DLC::ShowDLC() const {
  mprintf("Show DLC (Delocalized Internal Coordinates) ...\n");
  mprintf("Cartesian coordinates:\n");
  for (Eigen::Index i = 0; i + 2 < X.size(); i += 3)
    mprintf("%8.4f, %8.4f, %8.4f\n", X(i), X(i + 1), X(i + 2));
  ShowPIC();
  mprintf("Eigen values:\n");
  Eigen::VectorXd values;
  Eigen::MatrixXd vectors;
  // The eigenvalues are not stored by the constructor, so they are computed again from the current
  // B. After an update without rebuild they describe this B, not the retained U.
  ComputationalGeometry::CalcDLC(B, values, vectors);
  for (Eigen::Index i = 0; i < values.size(); ++i) mprintf("%8.4f ", values(i));
  mprintf("\n");
}

// Computes (U^T G U)^-1 U^T B g for a gradient g with 3N components. Directly after CalcDLC on the
// same B, the matrix M is diagonal with the kept eigenvalues, which exceed 1e-6 in magnitude. When
// U has been retained across a move it is generally not diagonal, so the full inverse is needed.
Eigen::VectorXd DLC::Trans1DCartToDLC(Eigen::VectorXd g) {
  const Eigen::MatrixXd G = B * B.transpose();
  const Eigen::MatrixXd D = U.transpose() * B;
  const Eigen::MatrixXd M = U.transpose() * G * U;
  return M.partialPivLu().inverse() * (D * g);
}

// Iterates on a copy, so this object stays unchanged. The first change is measured from the stored
// q and B, so x0 must be the geometry they belong to; UpdateCart passes X.
Eigen::VectorXd DLC::GetNewCart(Eigen::VectorXd x0, Eigen::VectorXd ds, bool* converged) {
  if (converged) *converged = true;
  PIC work(*this);
  // With D = U^T B this is D^T (D D^T)^-1, which maps a change in s to the smallest Cartesian
  // displacement that produces it to first order. U stays fixed throughout the iteration because
  // ds is expressed in that basis, while B follows the geometry.
  auto pseudoInverse = [&](const PIC& set) {
    const Eigen::MatrixXd D = U.transpose() * set.B;
    const Eigen::MatrixXd DDt = D * D.transpose();
    return Eigen::MatrixXd(D.transpose() * DDt.partialPivLu().inverse());
  };
  Eigen::MatrixXd A = pseudoInverse(work);
  Eigen::VectorXd x = x0, r = ds, fallback;
  double k = 1.0, e = 0.0;
  int failures = 0;
  for (int j = 1;; ++j) {
    x += k * (A * r);
    // The copy must be taken before UpdateX, as the difference of the two sets is the change this
    // step really made.
    PIC previous(work);
    work.UpdateX(x);
    const Eigen::VectorXd a = U.transpose() * PIC::GetDiff(previous, work);
    // h is the part of the requested change still missing after this step. With r = 0.10 and a =
    // 0.08 in a single coordinate, 0.02 remains, and that becomes the next r.
    const double h = (r - a).norm();
    if (j == 1) {
      fallback = x;
      e = h;
      if (h < 1e-6) return x;
    } else if (h > e) {
      // A worse step is not undone; its effect is subtracted from r like any other, and only the
      // step factor is halved. The failure count is never reset, so the five increases need not be
      // consecutive, and e keeps the last accepted error as the reference.
      ++failures;
      k /= 2.0;
      if (failures == 5) {
        mprintf("IC convert failed, error increasing 5 times, stop!\n");
        if (converged) *converged = false;
        return fallback;
      }
      if (h < 1e-6) return x;
    } else {
      // The factor recovers gradually and never exceeds a full step: after one halving it goes
      // from 0.5 to 0.625.
      k = std::min(1.25 * k, 1.0);
      e = h;
      if (h < 1e-6) return x;
    }
    A = pseudoInverse(work);
    r -= a;
    if (j == 50)
      RunStatus::ErrorTerminate("IC convert failed after %d steps!\n (in %s at line %d, %s)", 50,
                                VEXALO_WHERE);
  }
}

bool DLC::UpdateCart(Eigen::VectorXd ds, bool rebuild) {
  bool converged = true;
  Eigen::VectorXd x = GetNewCart(X, ds, &converged);
  // The first-order fallback of a diverged iteration is no structure with the requested
  // internal coordinates: it is not taken.
  if (!converged) return false;
  // B and q must be refreshed before the basis and s are derived from them.
  UpdateX(x);
  // A rebuild replaces the basis, so components of s from before and after are not comparable and
  // their number may change. Without it they keep their meaning.
  if (rebuild) {
    Eigen::VectorXd values;
    ComputationalGeometry::CalcDLC(B, values, U);
  }
  // s is recomputed from q instead of adding ds. A dihedral that crosses pi changes by a full turn
  // in q, so s can then differ from its former value by much more than ds.
  s = U.transpose() * q;
  return true;
}

}  // namespace vexalo
