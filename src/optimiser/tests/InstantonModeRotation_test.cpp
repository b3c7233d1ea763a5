// The rotation of the transition mode of an instanton path, stage by stage, on an action whose
// gradient is linear in the coordinates (g = H x): the curvature along any unit direction u is
// then exactly u.H.u, so the stages must turn the mode onto the lowest eigenvector of H and
// report its eigenvalue, both known in closed form for a 2 x 2 matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// H = [[2, 1], [1, -1]]: eigenvalues (1 -+ sqrt(13)) / 2, the lower one with the eigenvector
// along (1, -(3 + sqrt(13)) / 2).
constexpr double kH[2][2] = {{2.0, 1.0}, {1.0, -1.0}};
const double kLow = (1.0 - std::sqrt(13.0)) / 2.0, kHigh = (1.0 + std::sqrt(13.0)) / 2.0;

using rivevu_test::Fresh;

struct Records {
  Records(const std::vector<double>& tau, double tolerance) {
    pi = 3.14159265358979323846;
    neb.nimage = 2;
    neb.varperimage = 1;
    glob.nivar = 2;
    glob.delta = 0.01;
    glob.tolrot = tolerance;
    for (Array<double>* a : {&qts.tau, &qts.theta, &qts.tau_rot, &qts.coords_mid, &qts.grad_mid,
                             &qts.grad_action, &glob.icoords})
      Fresh(*a, 2);
    qts.tau(1) = tau[0];
    qts.tau(2) = tau[1];
    glob.icoords(1) = 0.3;
    glob.icoords(2) = -0.2;
    qts.status = 1;
    rv_lbfgs_select("dimer rotation", true);
    rv_lbfgs_init(2, 2);
    rv_lbfgs_deselect();
  }
  ~Records() {
    rv_lbfgs_select("dimer rotation", false);
    rv_lbfgs_destroy();
    rv_lbfgs_deselect();
    glob = glob_type();
    neb = neb_type();
    qts = qts_type();
    pi = 0.0;
  }
};

struct RotationCase {
  const char* name;
  double h[2][2];
  std::vector<double> tau;
  std::vector<int32_t> first_stages;  // qts.status of the first calls
  const char* report;                 // a line the rotation prints
};

// The unit eigenvector of the lower eigenvalue of a symmetric 2 x 2 matrix, and that value.
std::vector<double> LowestMode(const double (&h)[2][2], double& lowest) {
  const double mean = 0.5 * (h[0][0] + h[1][1]), half = 0.5 * (h[0][0] - h[1][1]);
  lowest = mean - std::sqrt(half * half + h[0][1] * h[0][1]);
  std::vector<double> v = {h[0][1], lowest - h[0][0]};
  if (h[0][1] == 0.0) v = h[0][0] < h[1][1] ? std::vector<double>{1.0, 0.0} : std::vector<double>{0.0, 1.0};
  const double n = std::hypot(v[0], v[1]);
  return {v[0] / n, v[1] / n};
}

class ModeRotation : public ::testing::TestWithParam<RotationCase> {};

// The first fit turns the mode exactly onto the lowest eigenvector (the curvature over the
// angle is exactly the fitted sinusoid for a quadratic action); the rotation then ends within
// its tolerance angle of it, the coordinates back at the midpoint.
TEST_P(ModeRotation, TurnsOntoTheLowestEigenvector) {
  const RotationCase& c = GetParam();
  const double tolerance = 5.0;
  Records records(c.tau, tolerance);
  double lowest = 0.0;
  const std::vector<double> soft = LowestMode(c.h, lowest);
  const double mid[2] = {glob.icoords(1), glob.icoords(2)};
  std::vector<int32_t> stages;
  bool done = false;
  double after_fit = 0.0;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] {
    message = FailureOf([&] {
      for (int call = 0; call < 10 && !done; ++call) {
        for (int32_t i = 1; i <= 2; ++i)
          qts.grad_action(i) = c.h[i - 1][0] * glob.icoords(1) + c.h[i - 1][1] * glob.icoords(2);
        const int32_t stage = qts.status;
        stages.push_back(stage);
        bool again = false;
        if (stage == 1) rv_qts_phi_1(again, done);
        else if (stage == 2) rv_qts_min_phi_part1(again, done);
        else rv_qts_min_phi_part2(again, done);
        EXPECT_NE(again, done);
        if (stage == 3 && after_fit == 0.0) after_fit = std::fabs(qts.tau(1) * soft[0] + qts.tau(2) * soft[1]);
      }
    });
  });
  ASSERT_EQ(message, "(no failure)");
  ASSERT_TRUE(done);
  ASSERT_GE(stages.size(), c.first_stages.size());
  EXPECT_EQ(std::vector<int32_t>(stages.begin(), stages.begin() + c.first_stages.size()), c.first_stages);
  if (c.first_stages.size() > 2) EXPECT_NEAR(after_fit, 1.0, 1e-10);
  const double cosine = std::fabs(qts.tau(1) * soft[0] + qts.tau(2) * soft[1]);
  EXPECT_GE(cosine, std::cos(tolerance * 3.14159265358979323846 / 180.0)) << qts.tau(1) << " " << qts.tau(2);
  EXPECT_NEAR(qts.tau(1) * qts.tau(1) + qts.tau(2) * qts.tau(2), 1.0, 1e-14);
  EXPECT_EQ(glob.icoords(1), mid[0]);
  EXPECT_EQ(glob.icoords(2), mid[1]);
  EXPECT_NE(out.find(c.report), std::string::npos) << out;
  // The midpoint's gradient is what the translation uses.
  EXPECT_DOUBLE_EQ(qts.grad_mid(1), c.h[0][0] * mid[0] + c.h[0][1] * mid[1]);
}

std::string Es(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12.5E", v);
  return buf;
}

const std::string kExpectedHigh = "Expected curvature at dimer minimum       " + Es(kHigh) + "\n";
const std::string kExpectedLow = "Expected curvature at dimer minimum       " + Es(kLow) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Starts, ModeRotation,
    ::testing::Values(
        // The fit's stationary point is the maximum kHigh: reported, then a quarter turn on.
        RotationCase{"from_the_stiff_direction", {{2.0, 1.0}, {1.0, -1.0}}, {1.0, 0.0}, {1, 2, 3},
                     kExpectedHigh.c_str()},
        RotationCase{"from_the_soft_side", {{2.0, 1.0}, {1.0, -1.0}}, {0.0, 1.0}, {1, 2, 3},
                     kExpectedLow.c_str()},
        // No rotational force at all: the mode stays and the rotation ends at once.
        RotationCase{"on_the_soft_mode", {{3.0, 0.0}, {0.0, -1.0}}, {0.0, 1.0}, {1, 2},
                     " QTS rotation converged 1, translation\n"}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return std::string(info.param.name); });

// The first rotation of a translation step turns along the normalised rotational force
// 2 (tau.dg) tau - 2 dg, with dg = delta H tau, by the trial angle -atan(b_1 / |C|) / 2 and
// the curvatures C = tau.H.tau and b_1 = theta.H.tau.
TEST(ModeRotation, TrialAngleFromTheRotationalForce) {
  Records records({1.0, 0.0}, 5.0);
  bool again = false, done = false;
  for (int32_t i = 1; i <= 2; ++i) qts.grad_action(i) = kH[i - 1][0] * 0.3 + kH[i - 1][1] * -0.2;
  tarnu_test::CaptureStdout([&] { rv_qts_phi_1(again, done); });
  EXPECT_NEAR(glob.icoords(1), 0.3 + 0.01, 1e-16);
  for (int32_t i = 1; i <= 2; ++i)
    qts.grad_action(i) = kH[i - 1][0] * glob.icoords(1) + kH[i - 1][1] * glob.icoords(2);
  const std::string out = tarnu_test::CaptureStdout([&] { rv_qts_min_phi_part1(again, done); });
  // tau = (1, 0): H tau = (2, 1), the force along -y, so theta = (0, -1) and b_1 = -1.
  EXPECT_NEAR(qts.theta(1), 0.0, 1e-12);
  EXPECT_NEAR(qts.theta(2), -1.0, 1e-12);
  EXPECT_NEAR(qts.C_Tau, 2.0, 1e-10);
  EXPECT_NEAR(qts.b_1, -1.0, 1e-10);
  EXPECT_NEAR(qts.phi_1, 0.5 * std::atan(0.5), 1e-10);
  EXPECT_NEAR(qts.tau_rot(1), std::cos(qts.phi_1), 1e-15);
  EXPECT_NEAR(qts.tau_rot(2), -std::sin(qts.phi_1), 1e-15);
  EXPECT_NEAR(glob.icoords(2), -0.2 + 0.01 * qts.tau_rot(2), 1e-16);
  EXPECT_TRUE(again);
  EXPECT_FALSE(done);
  EXPECT_EQ(qts.status, 3);
  EXPECT_NE(out.find("Curvature before dimer rotation            2.00000E+00\n"), std::string::npos) << out;
}

// A tolerance above the trial angle ends the rotation in its second stage, mode unchanged.
TEST(ModeRotation, TrialAngleWithinTheTolerance) {
  Records records({1.0, 0.0}, 14.0);  // the trial angle is 13.28 degrees
  bool again = false, done = false;
  for (int32_t i = 1; i <= 2; ++i) qts.grad_action(i) = kH[i - 1][0] * 0.3 + kH[i - 1][1] * -0.2;
  rv_qts_phi_1(again, done);
  for (int32_t i = 1; i <= 2; ++i)
    qts.grad_action(i) = kH[i - 1][0] * glob.icoords(1) + kH[i - 1][1] * glob.icoords(2);
  tarnu_test::CaptureStdout([&] { rv_qts_min_phi_part1(again, done); });
  EXPECT_TRUE(done);
  EXPECT_FALSE(again);
  EXPECT_EQ(qts.status, 2);
  EXPECT_EQ(qts.tau(1), 1.0);
  EXPECT_EQ(qts.tau(2), 0.0);
  EXPECT_EQ(glob.icoords(1), 0.3);
}

}  // namespace
