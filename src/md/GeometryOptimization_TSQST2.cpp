// The pieces of the eigenvector-following transition-state searches: the ordered
// eigen-decomposition of the model Hessian with optional mode tracking, the partitioned
// rational-function step, its step cap and Bofill's Hessian update.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "md/GeometryOptimization.h"
#include "system/RunStatus.h"
#include "system/SourceLocation.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

constexpr double kMaxStep = 0.3;  // Bohr, in delocalised internal coordinates

// -F / d, with a zero component where the direction is undefined: a zero denominator (a mode
// without gradient whose curvature equals the shift) or a vanishing gradient component.
double RFOComponent(double F, double d) {
  if (d == 0.0 || std::abs(F) < 1e-14) return 0.0;
  return -F / d;
}

}  // namespace

void GeometryOptimization::CalcRearrangeEV(const Eigen::MatrixXd& H, Eigen::VectorXd& b,
                                           Eigen::MatrixXd& V) {
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(H);
  if (es.info() != Eigen::Success)
    RunStatus::ErrorTerminate("Eigenvalue decomposition failed! (in %s at line %d, %s)",
                              VEXALO_WHERE);
  const Eigen::VectorXd vals = es.eigenvalues();
  const Eigen::MatrixXd vecs = es.eigenvectors();
  std::vector<int> order(vals.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return vals(a) < vals(c); });
  b.resize(vals.size());
  V.resize(vecs.rows(), vecs.cols());
  for (size_t k = 0; k < order.size(); ++k) {
    b(k) = vals(order[k]);
    V.col(k) = vecs.col(order[k]);
  }
}

void GeometryOptimization::CalcRearrangeEV(const Eigen::MatrixXd& H, const Eigen::VectorXd& t,
                                           Eigen::VectorXd& b, Eigen::MatrixXd& V) {
  CalcRearrangeEV(H, b, V);
  for (int k = 0; k < V.cols(); ++k) {
    const double norm2 = V.col(k).squaredNorm();
    if (norm2 > 0.0) V.col(k) /= std::sqrt(norm2);
    const double overlap = V.col(k).dot(t);
    if (std::abs(overlap) > 0.8) {
      if (k >= 1) {
        mprintf("Overlap excceed: Swap vector 0, %d\n", k);
        std::swap(b(0), b(k));
        V.col(0).swap(V.col(k));
      }
      break;
    }
  }
}

Eigen::VectorXd GeometryOptimization::RunPRFO(const Eigen::VectorXd& b, const Eigen::MatrixXd& V,
                                              const Eigen::VectorXd& g) {
  const int n = static_cast<int>(b.size());
  // Climbing along the first mode: the larger root of the 2 x 2 augmented Hessian.
  const double F0 = V.col(0).dot(g);
  Eigen::Matrix2d M0;
  M0 << b(0), F0, F0, 0.0;
  Eigen::EigenSolver<Eigen::Matrix2d> es0(M0, false);
  if (es0.info() != Eigen::Success)
    RunStatus::ErrorTerminate(
        "RunPRFO: Eigenvalue decomposition failed for M0! (in %s at line %d, %s)", VEXALO_WHERE);
  const double lambda_p = es0.eigenvalues().real().maxCoeff();
  Eigen::VectorXd s = RFOComponent(F0, b(0) - lambda_p) * V.col(0);

  // Descending along all other modes: the lowest root of their augmented Hessian.
  Eigen::VectorXd F(n - 1);
  for (int i = 1; i < n; ++i) F(i - 1) = V.col(i).dot(g);
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n, n);
  for (int i = 0; i < n - 1; ++i) {
    M(i, i) = b(i + 1);
    M(i, n - 1) = F(i);
    M(n - 1, i) = F(i);
  }
  Eigen::EigenSolver<Eigen::MatrixXd> es(M, false);
  if (es.info() != Eigen::Success)
    RunStatus::ErrorTerminate(
        "RunPRFO: Eigenvalue decomposition failed for M! (in %s at line %d, %s)", VEXALO_WHERE);
  const double lambda_n = es.eigenvalues().real().minCoeff();
  for (int i = 1; i < n; ++i) s += RFOComponent(F(i - 1), b(i) - lambda_n) * V.col(i);
  return s;
}

void GeometryOptimization::RunBofill(Eigen::MatrixXd& H, const Eigen::VectorXd& s,
                                     const Eigen::VectorXd& y) {
  const Eigen::VectorXd xi = y - H * s;
  const double ss = s.dot(s);
  const double xx = xi.dot(xi);
  // A zero step carries no curvature information; a zero xi means H already fits the step.
  if (ss == 0.0 || xx == 0.0) return;
  const double xs = xi.dot(s);
  const double phi = xs * xs / (ss * xx);
  const Eigen::MatrixXd E_PSB = (xi * s.transpose() + s * xi.transpose()) / ss -
                                xs * (s * s.transpose()) / (ss * ss);
  H += (1.0 - phi) * E_PSB;
  // phi = 0 exactly when xi . s = 0, where the symmetric rank-one term is undefined.
  if (phi > 0.0) H += phi * (xi * xi.transpose()) / xs;
}

void GeometryOptimization::CapStep(Eigen::VectorXd& s) {
  const double len2 = s.squaredNorm();
  if (len2 > kMaxStep * kMaxStep) {
    const double len = std::sqrt(len2);
    mprintf("Step exceeded max step size %4.2f Bohr, scaled step size %4.2f by %4.2f\n", kMaxStep,
            len, kMaxStep / len);
    s *= kMaxStep / len;
  }
}

}  // namespace vexalo
