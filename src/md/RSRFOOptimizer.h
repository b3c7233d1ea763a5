// Restricted-step rational-function step former for a quadratic model: the RS-RFO minimisation
// step inside a trust radius, its image-function variant that climbs the first mode, and the
// trust-radius rule that judges a step by the ratio of actual to predicted energy change.
#pragma once

#include <Eigen/Dense>

namespace vexalo {

class RSRFOOptimizer {
 public:
  RSRFOOptimizer();
  ~RSRFOOptimizer() {}

  // Shrinks or grows the trust radius from the ratio of dE to the change the model predicts
  // for step s at gradient g (H empty: the linear prediction only).
  void AdjustTrustRadius(const Eigen::VectorXd& s, const Eigen::VectorXd& g,
                         const Eigen::MatrixXd& H, double dE);
  // The minimisation step for eigenvalues b, eigenvectors V (columns) and gradient g.
  Eigen::VectorXd GetStep(const Eigen::VectorXd& b, const Eigen::MatrixXd& V,
                          const Eigen::VectorXd& g) const;
  // The step that climbs along the first column of V and descends along all other modes.
  Eigen::VectorXd GetIRFOStep(const Eigen::MatrixXd& H, const Eigen::VectorXd& b,
                              const Eigen::MatrixXd& V, const Eigen::VectorXd& g) const;

  double GetTrustRadius() const { return trust_radius_; }

 private:
  double trust_radius_;
  double max_trust_radius_;
  double step_tolerance_;
  double alpha0_;
  int max_alpha_iter_;
  double shrink_low_;
  double grow_low_;
  double shrink_high_;
  double grow_high_;
  double shrink_divisor_;
  double grow_factor_;
};

}  // namespace vexalo
