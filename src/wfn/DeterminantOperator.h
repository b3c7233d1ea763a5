// Operations on single determinants whose orbitals need not be orthogonal: the transition
// density between two determinants over one basis set.
#pragma once

#include <Eigen/Dense>

#include "wfn/Wavefunction.h"

namespace vexalo {

class DeterminantOperator {
 public:
  // The occupied columns (occupation > 0) of w per spin (a restricted w gives its alpha block
  // for both) and N = det(Ca^T S Ca) det(Cb^T S Cb).
  static void Regularize(const Wavefunction& w, const Eigen::MatrixXd& S, Eigen::MatrixXd& Ca,
                         Eigen::MatrixXd& Cb, double& N);
  // T (nbf x nbf) between determinant A (rows) and determinant B (columns), normalised by the
  // determinants' self-overlaps and carrying their mutual overlap: over corresponding orbitals,
  // with one vanishing singular value the single differing pair, with more a zero matrix.
  static void CalcTransitionDensity(const Wavefunction& A, const Wavefunction& B,
                                    const Eigen::MatrixXd& S, Eigen::MatrixXd& T);
};

}  // namespace vexalo
