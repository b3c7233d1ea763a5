/*
 * Forms optimisation steps from a local quadratic model and adapts how far they may reach. GetStep
 * finds a minimisation step by repeated eigenvalue problems, raising a scaling parameter until the
 * step fits the trust radius. GetIRFOStep reflects the Hessian and gradient along one mode and
 * hands the result to GetStep. AdjustTrustRadius, called once the real energy change is known,
 * alters the radius that later steps obey.
 */
#include "md/RSRFOOptimizer.h"

#include <cmath>

#include "system/RunStatus.h"
#include "system/SourceLocation.h"

namespace vexalo {

RSRFOOptimizer::RSRFOOptimizer()
    : trust_radius_(0.03),
      max_trust_radius_(0.3),
      step_tolerance_(1e-4),
      alpha0_(1.0),
      max_alpha_iter_(100),
      shrink_low_(0.75),
      grow_low_(0.8),
      shrink_high_(1.25),
      grow_high_(1.2),
      shrink_divisor_(2.0),
      grow_factor_(std::sqrt(2.0)) {}

void RSRFOOptimizer::AdjustTrustRadius(const Eigen::VectorXd& s, const Eigen::VectorXd& g,
                                       const Eigen::MatrixXd& H, double dE) {
  double pred = g.dot(s);
  if (H.size() > 0) pred += 0.5 * s.dot(H * s);
  // A zero predicted change (a zero step) says nothing about the model: keep the radius.
  if (pred == 0.0) return;
  const double rho = dE / pred;
  // A ratio of 0.5 sets the radius to half the length of the step taken, not half the old radius.
  // A ratio of 0.9 grows it by sqrt(2) up to the maximum, and 0.78 leaves it alone.
  if (rho < shrink_low_ || rho > shrink_high_) trust_radius_ = s.norm() / shrink_divisor_;
  if (rho >= grow_low_ && rho <= grow_high_)
    trust_radius_ = std::min(max_trust_radius_, trust_radius_ * grow_factor_);
}

Eigen::VectorXd RSRFOOptimizer::GetStep(const Eigen::VectorXd& b, const Eigen::MatrixXd& V,
                                        const Eigen::VectorXd& g) const {
  const int n = static_cast<int>(b.size());
  const Eigen::VectorXd F = V.transpose() * g;
  double alpha = alpha0_;
  for (int iter = 0; iter < max_alpha_iter_; ++iter) {
    // Augmented Hessian of the scaled eigenproblem.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n + 1, n + 1);
    for (int i = 0; i < n; ++i) {
      // Dividing only the upper rows by alpha makes A unsymmetric, so the general eigensolver is
      // needed; for positive alpha the eigenvalues are still real.
      A(i, i) = b(i) / alpha;
      A(i, n) = F(i) / alpha;
      A(n, i) = F(i);
    }
    Eigen::EigenSolver<Eigen::MatrixXd> es(A);
    const Eigen::VectorXd re = es.eigenvalues().real();
    int low = 0;
    for (int i = 1; i <= n; ++i)
      if (re(i) < re(low)) low = i;
    const double lambda = re(low);
    const Eigen::VectorXd u = es.eigenvectors().col(low).real();
    // Scaling the last component to 1 gives sigma_i = -F_i / (b_i - alpha * lambda), the form
    // whose derivative is summed below.
    const Eigen::VectorXd sigma = u.head(n) / u(n);
    const double len = sigma.norm();
    if (len < trust_radius_ + step_tolerance_) return V * sigma;
    // One Newton step on the squared step length as a function of alpha.
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += F(i) * F(i) / std::pow(b(i) - alpha * lambda, 3);
    const double D = 2.0 * lambda / (1.0 + alpha * len * len) * sum;
    alpha += 2.0 * (trust_radius_ * len - len * len) / D;
    // The negated test also catches a NaN.
    if (!(alpha > 0.0))
      RunStatus::ErrorTerminate("alpha is not positive in RSRF optimizer.\n (in %s at line %d, %s)",
                                VEXALO_WHERE);
  }
  RunStatus::ErrorTerminate(
      "Fail to make step in the trust region in RSRF optimizer.\n (in %s at line %d, %s)",
      VEXALO_WHERE);
}

Eigen::VectorXd RSRFOOptimizer::GetIRFOStep(const Eigen::MatrixXd& H, const Eigen::VectorXd& b,
                                            const Eigen::MatrixXd& V,
                                            const Eigen::VectorXd& g) const {
  const int n = static_cast<int>(b.size());
  const Eigen::VectorXd v0 = V.col(0);
  // P flips the sign along v0, so a curvature of -0.5 there becomes 0.5 and minimising the image
  // climbs the real surface. V.col(0) must be a normalised eigenvector of H, otherwise P * H is
  // not symmetric as the solver assumes.
  const Eigen::MatrixXd P = Eigen::MatrixXd::Identity(n, n) - 2.0 * v0 * v0.transpose();
  const Eigen::MatrixXd Himage = P * H;
  const Eigen::VectorXd gimage = P * g;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Himage);
  return GetStep(es.eigenvalues(), es.eigenvectors(), gimage);
}

}  // namespace vexalo
