// Transition densities between non-orthogonal determinants through corresponding orbitals: the
// singular-value decomposition of each spin's occupied overlap rotates both sides so that the
// overlap becomes diagonal.
#include "wfn/DeterminantOperator.h"

#include <cmath>
#include <vector>

namespace vexalo {

namespace {

// Columns are picked by occupation and not by position, so a determinant with a hole works:
// occupations 1, 0, 1 keep columns 0 and 2. The occupation value itself is not carried along.
Eigen::MatrixXd OccupiedColumns(const Eigen::MatrixXd& c, const Eigen::VectorXd& occupations) {
  std::vector<int> kept;
  for (int j = 0; j < occupations.size() && j < c.cols(); ++j)
    if (occupations(j) > 0.0) kept.push_back(j);
  Eigen::MatrixXd out(c.rows(), static_cast<int>(kept.size()));
  for (size_t k = 0; k < kept.size(); ++k) out.col(static_cast<int>(k)) = c.col(kept[k]);
  return out;
}

// An empty matrix counts as 1, so a spin without electrons leaves norms and signs unchanged.
double Determinant(const Eigen::MatrixXd& m) {
  return m.cols() == 0 ? 1.0 : m.partialPivLu().determinant();
}

}  // namespace

// N is the squared norm of the determinant, 1 for orthonormal orbitals. The columns are not
// rescaled; the caller divides by the norms.
void DeterminantOperator::Regularize(const Wavefunction& w, const Eigen::MatrixXd& S,
                                     Eigen::MatrixXd& Ca, Eigen::MatrixXd& Cb, double& N) {
  Ca = OccupiedColumns(w.AlphaCoefficients, w.AlphaOccupations);
  Cb = w.IsUnrestricted ? OccupiedColumns(w.BetaCoefficients, w.BetaOccupations) : Ca;
  N = Determinant(Ca.transpose() * S * Ca) * Determinant(Cb.transpose() * S * Cb);
}

void DeterminantOperator::CalcTransitionDensity(const Wavefunction& A, const Wavefunction& B,
                                                const Eigen::MatrixXd& S, Eigen::MatrixXd& T) {
  Eigen::MatrixXd a[2], b[2];
  double na = 0.0, nb = 0.0;
  Regularize(A, S, a[0], a[1], na);
  Regularize(B, S, b[0], b[1], nb);
  const int nbf = static_cast<int>(a[0].rows());
  T = Eigen::MatrixXd::Zero(nbf, nbf);
  // Unequal electron numbers in either spin leave T at zero.
  if (a[0].cols() != b[0].cols() || a[1].cols() != b[1].cols()) return;
  Eigen::VectorXd w[2];
  double product = 1.0, signs = 1.0;
  int zeros = 0, zero_spin = -1, zero_index = -1;
  for (int s = 0; s < 2; ++s) {
    const int k = static_cast<int>(a[s].cols());
    w[s] = Eigen::VectorXd::Zero(k);
    if (k == 0) continue;
    const Eigen::MatrixXd m = a[s].transpose() * S * b[s];
    Eigen::JacobiSVD<Eigen::MatrixXd, Eigen::ColPivHouseholderQRPreconditioner> svd(
        m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& sigma = svd.singularValues();
    a[s] = a[s] * svd.matrixU();
    b[s] = b[s] * svd.matrixV();
    for (int i = 0; i < k; ++i) {
      // A vanishing overlap keeps its inverse at zero and stays out of the product. The recorded
      // spin and index are those of the last such pair, so they are meaningful only when zeros is
      // 1.
      if (sigma(i) > 1e-10) {
        w[s](i) = 1.0 / sigma(i);
        product *= sigma(i);
      } else {
        ++zeros;
        zero_spin = s;
        zero_index = i;
      }
    }
    // The rotations multiply each determinant by +1 or -1; this restores the sign of the original
    // overlap.
    signs *= Determinant(svd.matrixU()) * Determinant(svd.matrixV());
  }
  const double K = signs * product / std::sqrt(na * nb);
  if (zeros == 0) {
    // Each pair is weighted by the overlap of all the others: for singular values 0.8 and 0.5 the
    // product 0.4 gives the first pair 0.4 / 0.8 = 0.5. With one zero only that pair survives, and
    // with more T stays zero.
    T = K * (a[0] * w[0].asDiagonal() * b[0].transpose() + a[1] * w[1].asDiagonal() * b[1].transpose());
  } else if (zeros == 1) {
    T = K * a[zero_spin].col(zero_index) * b[zero_spin].col(zero_index).transpose();
  }
}

}  // namespace vexalo
