// The record a minimiser works on: the variables, the function value and gradient at them, the
// counters of the running minimisation, the last step, and the caller's callbacks that evaluate
// the function, decide when to stop and observe the progress.
#pragma once

#include <Eigen/Dense>
#include <functional>
#include <memory>

namespace vexalo {

struct MotionFrame {
  struct StepRecord {
    double step_length = 0.0;   // the last trial length of the line search
    Eigen::VectorXd direction;  // the search direction of the current iteration
    Eigen::VectorXd step;       // the last step taken
  };

  int num_vars = 0;
  Eigen::VectorXd x;         // the variables; trial points are written here
  double value = 0.0;        // f(x), written by `evaluate`
  Eigen::VectorXd gradient;  // the gradient at x, written by `evaluate`
  int iteration = 0;
  int num_evals = 0;  // evaluations of the running line search
  std::shared_ptr<StepRecord> step_record = std::make_shared<StepRecord>();
  std::function<void(MotionFrame&)> evaluate;
  std::function<bool(MotionFrame&)> stop;  // true ends the minimisation
  std::function<void(MotionFrame&)> hook;  // after every line-search evaluation and per iteration
};

}  // namespace vexalo
