/*
 * Minimises a function by quasi-Newton steps: both drivers turn the frame's gradient into a
 * direction, hand it to LineSearch with a first length of 1, and learn the curvature from the
 * change in x and gradient it leaves behind. The frame is the channel between these stages: x is
 * written, the evaluate callback refills value and gradient, and the next stage reads them. So
 * evaluate must have run at the current x before a direction is formed; the drivers call it once
 * on entry, the line search at each trial. The stop callback is asked only between iterations.
 */
#include "pes/NumericOptimization.h"

#include <cmath>
#include <deque>

#include "system/RunStatus.h"
#include "system/SourceLocation.h"

namespace vexalo {

namespace {

// Below this s . y a pair carries no usable curvature (zero or negative): it is not used, so
// the quasi-Newton model stays positive definite.
constexpr double kMinCurvature = 1e-10;

// Evaluates the frame at x_start + alpha p and returns the directional derivative there.
double EvaluateAt(MotionFrame& frame, const Eigen::VectorXd& x_start, const Eigen::VectorXd& p,
                  double alpha) {
  // Length and x are set before the callbacks, so the hook sees the trial it is called for.
  frame.step_record->step_length = alpha;
  frame.x = x_start + alpha * p;
  frame.evaluate(frame);
  if (frame.hook) frame.hook(frame);
  return frame.gradient.dot(p);
}

}  // namespace

double NumericOptimization::LineSearch(const OptArgs& args, const Eigen::VectorXd& x_start,
                                       const Eigen::VectorXd& p, double alpha_start,
                                       MotionFrame& frame) const {
  frame.step_record->step_length = alpha_start;
  if (alpha_start < 0.0)
    RunStatus::ErrorTerminate("\"alpha\" must be positive but not \"%.8f\". (in %s at line %d, %s)",
                              alpha_start, VEXALO_WHERE);
  if (args.C1 <= 0.0 || args.C1 > args.C2 || args.C2 >= 1.0)
    RunStatus::ErrorTerminate(
        "In the strong Wolfe condition, the C1 and C2 coefficients should satisfy 0 < C1 < C2 < 1 "
        "but C1 = %.8f and C2 = .8f. (in %s at line %d, %s)",
        args.C1, VEXALO_WHERE);
  const double f_start = frame.value;
  const double d_start = frame.gradient.dot(p);
  if (d_start > 0.0)
    RunStatus::ErrorTerminate(
        "The function value does not decrease along the provided \"p\" vector. (in %s at line "
        "%d, %s)",
        VEXALO_WHERE);
  // The counter numbers the evaluation about to run, so it stands at max_evals + 1 when the limit
  // ends the search: 16 after 15 trials.
  frame.num_evals = 1;
  if (args.max_evals < 1) return alpha_start;

  // Bisection between a_lo (the lower value f_lo) and a_hi.
  auto zoom = [&](double a_lo, double f_lo, double a_hi) {
    // With no evaluation left, the recorded length is that of the trial that led here, where the
    // frame still stands.
    if (++frame.num_evals > args.max_evals) return frame.step_record->step_length;
    while (true) {
      // Halving from the bracket [0, 1] reaches 1/1024 in ten trials, about the scale needed on
      // steep functions.
      const double alpha = 0.5 * (a_lo + a_hi);
      const double d = EvaluateAt(frame, x_start, p, alpha);
      const double f = frame.value;
      if (f - f_start > alpha * args.C1 * d_start || f > f_lo) {
        a_hi = alpha;
      } else {
        if (std::abs(d) < args.C2 * std::abs(d_start)) return alpha;
        // The slope at a_lo must point downhill towards a_hi. When it rises that way at alpha, the
        // minimum lies back towards the old a_lo, which becomes the far end; a_hi may therefore be
        // smaller than a_lo.
        if ((a_hi - a_lo) * d >= 0.0) a_hi = a_lo;
        a_lo = alpha;
        f_lo = f;
      }
      if (++frame.num_evals > args.max_evals) return alpha;
    }
  };

  double alpha = alpha_start, alpha_prev = 0.0, f_prev = f_start;
  while (true) {
    const double d = EvaluateAt(frame, x_start, p, alpha);
    const double f = frame.value;
    if (f - f_start > alpha * args.C1 * d_start || (alpha_prev > 0.0 && f > f_prev))
      return zoom(alpha_prev, f_prev, alpha);
    if (std::abs(d) < args.C2 * std::abs(d_start)) return alpha;
    // The slope has turned upward, so a minimum lies between the last two trials; alpha has the
    // lower value and is passed first, as a_lo.
    if (d >= 0.0) return zoom(alpha, f, alpha_prev);
    alpha_prev = alpha;
    f_prev = f;
    alpha *= 2.0;
    frame.step_record->step_length = alpha;
    if (++frame.num_evals > args.max_evals) return alpha;
  }
}

void NumericOptimization::lBFGS(const OptArgs& args, MotionFrame& frame) const {
  struct Pair {
    Eigen::VectorXd s, y;
    double rho;
  };
  std::deque<Pair> pairs;  // oldest first
  frame.evaluate(frame);
  frame.iteration = 0;
  while (frame.iteration < args.max_iter) {
    frame.num_evals = 0;
    if (frame.hook) frame.hook(frame);
    if (frame.stop && frame.stop(frame)) return;
    // Two-loop recursion over the stored pairs.
    const int k = static_cast<int>(pairs.size());
    std::vector<double> a(k);
    // Starting from the negative gradient makes r the descent direction itself, with no sign
    // change at the end.
    Eigen::VectorXd q = -frame.gradient;
    for (int j = k - 1; j >= 0; --j) {
      a[j] = pairs[j].rho * pairs[j].s.dot(q);
      q -= a[j] * pairs[j].y;
    }
    // Scales the model by the newest pair's curvature. Stored pairs have s . y above the
    // threshold, so y . y is not zero; without pairs the step is plain steepest descent.
    const double gamma = k == 0 ? 1.0 : pairs.back().s.dot(pairs.back().y) /
                                            pairs.back().y.dot(pairs.back().y);
    Eigen::VectorXd r = gamma * q;
    for (int j = 0; j < k; ++j) {
      const double beta = pairs[j].rho * pairs[j].y.dot(r);
      r += (a[j] - beta) * pairs[j].s;
    }
    frame.step_record->direction = r;
    const Eigen::VectorXd x_old = frame.x, g_old = frame.gradient;
    LineSearch(args, x_old, r, 1.0, frame);
    // The step actually taken: the line search leaves the frame at its last evaluated point.
    Pair pair{frame.x - x_old, frame.gradient - g_old, 0.0};
    frame.step_record->step = pair.s;
    const double sy = pair.s.dot(pair.y);
    if (sy > kMinCurvature) {
      pair.rho = 1.0 / sy;
      if (args.memory > 0) {
        if (static_cast<int>(pairs.size()) >= args.memory) pairs.pop_front();
        pairs.push_back(std::move(pair));
      }
    }
    ++frame.iteration;
  }
}

void NumericOptimization::BFGS(const OptArgs& args, MotionFrame& frame) const {
  frame.evaluate(frame);
  frame.iteration = 0;
  const int n = static_cast<int>(frame.x.size());
  Eigen::MatrixXd H = Eigen::MatrixXd::Identity(n, n);
  const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(n, n);
  while (frame.iteration < args.max_iter) {
    frame.num_evals = 0;
    if (frame.hook) frame.hook(frame);
    if (frame.stop && frame.stop(frame)) return;
    const Eigen::VectorXd p = -H * frame.gradient;
    frame.step_record->direction = p;
    const Eigen::VectorXd x_old = frame.x, g_old = frame.gradient;
    LineSearch(args, x_old, p, 1.0, frame);
    const Eigen::VectorXd s = frame.x - x_old;
    const Eigen::VectorXd y = frame.gradient - g_old;
    frame.step_record->step = s;
    const double ys = y.dot(s);
    if (ys > kMinCurvature) {  // otherwise the old inverse Hessian is kept
      const double rho = 1.0 / ys;
      // The new H maps y to s: the first term vanishes on y and the second gives rho s (s . y) =
      // s. It stays symmetric.
      H = (I - rho * s * y.transpose()) * H * (I - rho * y * s.transpose()) +
          rho * s * s.transpose();
    }
    ++frame.iteration;
  }
}

}  // namespace vexalo
