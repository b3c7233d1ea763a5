// Unconstrained minimisation on a `MotionFrame`: a line search under the strong Wolfe
// conditions (bracketing, then bisection), a limited-memory BFGS driver (two-loop recursion) and
// a dense BFGS driver on the inverse Hessian.
#pragma once

#include <Eigen/Dense>

#include "pes/MotionFrame.h"

namespace vexalo {

class NumericOptimization {
 public:
  struct OptArgs {
    int max_iter;   // most iterations of lBFGS and BFGS
    int max_evals;  // most function evaluations inside one line search
    double C1;      // sufficient-decrease coefficient
    double C2;      // curvature coefficient
    int memory;     // stored pairs of lBFGS
    OptArgs() : max_iter(1000), max_evals(15), C1(1e-4), C2(0.9), memory(6) {}
  };

  NumericOptimization() {}
  ~NumericOptimization() {}

  // The accepted step length along p from x_start; the frame holds value and gradient at
  // x_start on entry and those of the last evaluated point on return.
  double LineSearch(const OptArgs& args, const Eigen::VectorXd& x_start, const Eigen::VectorXd& p,
                    double alpha_start, MotionFrame& frame) const;
  void lBFGS(const OptArgs& args, MotionFrame& frame) const;
  void BFGS(const OptArgs& args, MotionFrame& frame) const;
};

}  // namespace vexalo
