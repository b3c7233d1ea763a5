// The restricted-step rational-function step former on quadratic models whose steps are known in
// closed form: the trust-radius rule, the plain and restricted minimisation steps and the
// image-function step that climbs the first mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "md/RSRFOOptimizer.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

struct RadiusCase {
  std::string name;
  double pre_step;  // > 0: first a step of this length judged with ratio 0.5 (R = length / 2)
  double step;      // along x, with gradient (1, 0)
  double hxx;       // model curvature along x (0: no Hessian)
  double ratio_linear;  // dE divided by the linear prediction g.s
  double expected;
};

class TrustRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(TrustRadius, FollowsTheRatioOfActualToPredictedChange) {
  const RadiusCase& c = GetParam();
  RSRFOOptimizer opt;
  const Eigen::Vector2d g(1.0, 0.0);
  if (c.pre_step > 0.0)
    opt.AdjustTrustRadius(Eigen::Vector2d(c.pre_step, 0.0), g, Eigen::MatrixXd(), 0.5 * c.pre_step);
  Eigen::MatrixXd H;
  if (c.hxx != 0.0) H = Eigen::Vector2d(c.hxx, 0.0).asDiagonal();
  opt.AdjustTrustRadius(Eigen::Vector2d(c.step, 0.0), g, H, c.ratio_linear * c.step);
  EXPECT_NEAR(opt.GetTrustRadius(), c.expected, 1e-14);
}

const double kSqrt2 = std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustRadius,
    ::testing::Values(
        RadiusCase{"ratio 0.5 halves the step length, above the old radius", 0, 0.2, 0, 0.5, 0.1},
        RadiusCase{"ratio 0.5 halves a short step", 0, 0.01, 0, 0.5, 0.005},
        RadiusCase{"ratio 1.0 grows by sqrt 2", 0, 0.03, 0, 1.0, 0.03 * kSqrt2},
        RadiusCase{"ratio 1.0 from 0.25 stops at 0.3", 0.5, 0.25, 0, 1.0, 0.3},
        RadiusCase{"ratio 0.78 keeps the radius", 0, 0.03, 0, 0.78, 0.03},
        RadiusCase{"ratio 1.22 keeps the radius", 0, 0.03, 0, 1.22, 0.03},
        RadiusCase{"ratio 0.75 keeps the radius", 0, 0.03, 0, 0.75, 0.03},
        RadiusCase{"ratio 1.3 halves the step", 0, 0.02, 0, 1.3, 0.01},
        RadiusCase{"ratio 0.8 grows", 0, 0.03, 0, 0.8, 0.03 * kSqrt2},
        // Prediction 0.1 + 0.5*10*0.01 = 0.15, so dE = 0.1 is a ratio of 2/3: shrink, although
        // the linear term alone would give 1.
        RadiusCase{"curvature enters the prediction", 0, 0.1, 10.0, 1.0, 0.05}),
    [](const ::testing::TestParamInfo<RadiusCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

// A rotation, so that the eigenvector basis is not the coordinate basis.
Eigen::Matrix2d Rotation(double angle) {
  Eigen::Matrix2d R;
  R << std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle);
  return R;
}

// The rational-function step sigma with shift lambda solves (b_i - lambda) sigma_i = -F_i, and
// the last row of the augmented problem gives lambda = F . sigma.
void ExpectRFOStep(const Eigen::VectorXd& b, const Eigen::VectorXd& F,
                   const Eigen::VectorXd& sigma) {
  const double lambda = F.dot(sigma);
  EXPECT_LT(lambda, 0.0);
  for (int i = 0; i < b.size(); ++i) EXPECT_NEAR((b(i) - lambda) * sigma(i), -F(i), 1e-14);
}

TEST(RSRFOStep, ShortPlainStepIsTheRationalFunctionStep) {
  RSRFOOptimizer opt;
  const Eigen::Vector2d b(1.0, 2.0);
  const Eigen::Matrix2d V = Rotation(0.4);
  const Eigen::Vector2d g(0.002, -0.003);
  const Eigen::VectorXd step = opt.GetStep(b, V, g);
  ExpectRFOStep(b, V.transpose() * g, V.transpose() * step);
  EXPECT_LT(step.norm(), 0.03);
  // One mode: lambda = (b - sqrt(b^2 + 4F^2)) / 2 in closed form.
  const Eigen::VectorXd one = opt.GetStep(Eigen::VectorXd::Constant(1, 1.0),
                                          Eigen::MatrixXd::Identity(1, 1),
                                          Eigen::VectorXd::Constant(1, 0.01));
  const double lambda = (1.0 - std::sqrt(1.0 + 4e-4)) / 2.0;
  EXPECT_NEAR(one(0), -0.01 / (1.0 - lambda), 1e-15);
}

TEST(RSRFOStep, LongStepIsRestrictedToTheTrustRadius) {
  RSRFOOptimizer opt;
  const Eigen::Vector2d b(0.5, 2.0);
  const Eigen::Matrix2d V = Rotation(-1.1);
  for (const Eigen::Vector2d g : {Eigen::Vector2d(1.0, 1.0), Eigen::Vector2d(-0.3, 5.0),
                                  Eigen::Vector2d(0.05, 0.0)}) {
    const Eigen::VectorXd step = opt.GetStep(b, V, g);
    EXPECT_LT(step.norm(), opt.GetTrustRadius() + 1e-4);
    EXPECT_LT(g.dot(step), 0.0);  // downhill
  }
}

TEST(RSRFOStep, ImageStepClimbsTheFirstModeAndDescendsTheOthers) {
  RSRFOOptimizer opt;
  Eigen::Matrix2d H = Eigen::Vector2d(-1.0, 2.0).asDiagonal();
  const Eigen::Vector2d b(-1.0, 2.0);
  const Eigen::Matrix2d V = Eigen::Matrix2d::Identity();
  const Eigen::Vector2d g(0.004, 0.006);
  const Eigen::VectorXd step = opt.GetIRFOStep(H, b, V, g);
  EXPECT_GT(step(0), 0.0);  // uphill along the gradient of the first mode
  EXPECT_LT(step(1), 0.0);
  // The image model has curvatures (1, 2) and gradient (-g0, g1).
  ExpectRFOStep(Eigen::Vector2d(1.0, 2.0), Eigen::Vector2d(-g(0), g(1)), step);
}

// The two stops of the step former. A gradient component beyond about 1e154 overflows the
// squared gradient in the Newton update of the scale factor, which then is no positive number.
// One mode of strong negative curvature with an almost zero gradient pins the lowest root of the
// augmented Hessian to that mode: the step is about |b| / |F| long and the update of the scale
// factor vanishes against it, so the iterations run out.
struct StopCase {
  const char* name;
  std::vector<double> b, g;
  const char* message;
};

class RSRFOStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RSRFOStop, StopsWithItsMessage) {
  const StopCase& c = GetParam();
  const int n = static_cast<int>(c.b.size());
  const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(c.b.data(), n);
  const Eigen::VectorXd g = Eigen::Map<const Eigen::VectorXd>(c.g.data(), n);
  RSRFOOptimizer opt;
  EXPECT_FATAL_ERROR(opt.GetStep(b, Eigen::MatrixXd::Identity(n, n), g), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    All, RSRFOStop,
    ::testing::Values(
        StopCase{"overflowing gradient", {1.0, 2.0}, {1e200, 1.0}, "alpha is not positive in RSRF optimizer.\n"},
        StopCase{"negative mode without gradient", {-300.0}, {1e-6}, "Fail to make step in the trust region in RSRF optimizer.\n"}),
    [](const ::testing::TestParamInfo<StopCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace
}  // namespace vexalo
