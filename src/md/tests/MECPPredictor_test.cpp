// The crossing-point search without an SCF: block "mecp" (values, list rules and every message),
// the effective gradient on made-up vectors, and the BFGS step (first step, secant condition,
// kept estimate for pairs without positive curvature, component cap).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "md/MECPPredictor.h"
#include "support/InputFromText.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "system/RunStatus.h"

namespace vexalo {
namespace {

using Args = MECPPredictor::MECPArgs;

TEST(MECPArgs, DefaultsAndFileNamesFromTheJobName) {
  Args args;
  EXPECT_FALSE(args.dMECP);
  EXPECT_EQ(args.num_steps, 100);
  EXPECT_EQ(args.energy_cov, 1e-5);
  EXPECT_EQ(args.grad_cov, 1e-3);
  EXPECT_EQ(args.dr_cov, 1e-3);
  EXPECT_EQ(args.mecp_file, RunStatus::GetJobName() + "-mecp.xyz");
  EXPECT_EQ(args.traj_file, RunStatus::GetJobName() + "-mecp-traj.xyz");
}

TEST(MECPArgs, OrbitalAndFragmentListsAndRepeatedScalars) {
  Args args;
  args.frag2.emplace_back(0, 1, std::vector<int>{0});  // emptied by Set
  args.Set({"orb1 2 1 1-3 : 1-2", "orb2 2 3 1-3 4 1-2", "frag1 -1 2 4-6 1-5", "ENERGY_COV 2e-7",
            "num_steps 4", "num_steps 7", "dr_cov 0.5", "grad_cov 3e-4", "orb1 0 -1 2 3 5"});
  ASSERT_EQ(args.orb1.size(), 2u);
  EXPECT_EQ(std::get<0>(args.orb1[0]), 2);
  EXPECT_EQ(std::get<1>(args.orb1[0]), 1);
  EXPECT_EQ(std::get<2>(args.orb1[0]), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(std::get<3>(args.orb1[0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(std::get<1>(args.orb1[1]), -1);
  EXPECT_EQ(std::get<2>(args.orb1[1]), (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(std::get<3>(args.orb1[1]).empty());
  ASSERT_EQ(args.orb2.size(), 1u);
  // Input order, repeats kept, no colon: everything is alpha.
  EXPECT_EQ(std::get<2>(args.orb2[0]), (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_TRUE(std::get<3>(args.orb2[0]).empty());
  ASSERT_EQ(args.frag1.size(), 1u);
  EXPECT_EQ(std::get<0>(args.frag1[0]), -1);
  EXPECT_EQ(std::get<1>(args.frag1[0]), 2);
  EXPECT_EQ(std::get<2>(args.frag1[0]), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(args.frag2.empty());
  EXPECT_EQ(args.energy_cov, 2e-7);
  EXPECT_EQ(args.num_steps, 7);
  EXPECT_EQ(args.dr_cov, 0.5);
  EXPECT_EQ(args.grad_cov, 3e-4);
}

struct BadLine {
  const char* line;
  const char* message;
};

class MECPBlockMessage : public ::testing::TestWithParam<BadLine> {};

TEST_P(MECPBlockMessage, StopsWhileReading) {
  Args args;
  EXPECT_FATAL_ERROR(args.Set({GetParam().line}), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    All, MECPBlockMessage,
    ::testing::Values(
        BadLine{"num_steps", "There should be one argument for \"num_steps\"."},
        BadLine{"num_steps 0", "Invalid argument \"0\" for \"num_steps\". It should be a positive integer."},
        BadLine{"Num_Steps 2.5", "Invalid argument \"2.5\" for \"Num_Steps\". It should be a positive integer."},
        BadLine{"energy_cov 0", "Invalid argument \"0\" for \"energy_cov\". It should be a positive real number."},
        BadLine{"grad_cov 1e-3 2", "There should be one argument for \"grad_cov\"."},
        BadLine{"dr_cov -1", "Invalid argument \"-1\" for \"dr_cov\". It should be a positive real number."},
        BadLine{"steps 3", "Unknown keyword in \"mecp\": \"steps\"."},
        BadLine{"orb3 1 1 1 : 1", "In \"mecp\", only \"orb1\" and \"orb2\" are valid, but not \"orb3\"."},
        BadLine{"orbital 1 1 1 : 1", "In \"mecp\", only \"orb1\" and \"orb2\" are valid, but not \"orbital\"."},
        BadLine{"orb1 1 1 1 :", "There should be at least 6 arguments for \"orb1\"."},
        BadLine{"orb1 -1 1 1 : 1", "The first argument for \"orb1\" should be a non-negative integer but not \"-1\"."},
        BadLine{"orb2 1 0 1 : 1", "The second argument for \"orb2\" should be a non-zero integer but not \"0\"."},
        BadLine{"orb1 1 1 1 : 1 : 2", "There should not be more than 1 colons in for \"orb1\"."},
        BadLine{"orb1 1 1 1-x : 1", "Invalid argument \"1-x\" for \"orb1\". It should be \"1-6\" or \"8\"."},
        BadLine{"orb2 1 1 3-1 : 1", "Invalid argument \"3-1\" for \"orb2\". The first number should not be greater the second one."},
        BadLine{"orb1 1 1 1-2000000000 : 1", "Invalid argument \"1-2000000000\" for \"orb1\" in block \"mecp\"."},
        BadLine{"orb1 0 1 0 : 1", "The orbital numbers for \"orb1\" should be positive integers but not \"0\"."},
        BadLine{"orb2 0 1 1 : -1", "The orbital numbers for \"orb2\" should be positive integers but not \"-1\"."},
        BadLine{"frag3 0 1 1", "In \"mecp\", only \"frag1\" and \"frag2\" are valid, but not \"frag3\"."},
        BadLine{"frag1 0 1", "There should be at least 3 arguments for \"frag1\"."},
        BadLine{"frag1 a 1 1", "The first argument for \"frag1\" should be an integer but not \"a\"."},
        BadLine{"frag2 0 0 1", "The second argument for \"frag2\" should be a non-zero integer but not \"0\"."},
        BadLine{"frag1 0 1 2-", "Invalid argument \"2-\" for \"frag1\". It should be \"1-6\" or \"8\"."},
        BadLine{"frag2 0 1 5-4", "Invalid argument \"5-4\" for \"frag2\". The first number should not be greater the second one."}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
      return tarnu_test::CaseName(info.index, info.param.line);
    });

double Dot(const std::vector<Vec3D>& a, const std::vector<Vec3D>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i].x * b[i].x + a[i].y * b[i].y + a[i].z * b[i].z;
  return s;
}

TEST(MECPEffectiveGradient, PenaltyAlongTheDifferenceAndTheProjectedGradient) {
  const MECPPredictor p;
  const double E[3] = {-1.0, -2.0, -1.99};
  std::vector<Vec3D> grad[3] = {{Vec3D(0.5, -0.25, 1.0), Vec3D(2.0, 0.0, -1.0)},
                                {Vec3D(0.1, 0.2, 0.3), Vec3D(-0.4, 0.5, 0.6)},
                                {Vec3D(0.3, -0.1, 0.2), Vec3D(0.2, 0.7, -0.1)}};
  std::vector<Vec3D> F(2), x(2), G(2);
  EXPECT_NEAR(p.CalculateEffecitveGradients(false, E, grad, F, x, G), 0.01, 1e-15);
  // x = g2 - g1 by hand; a = x.g2 / x.x.
  const std::vector<Vec3D> x_ref = {Vec3D(0.2, -0.3, -0.1), Vec3D(0.6, 0.2, -0.7)};
  const double a = Dot(x_ref, grad[2]) / Dot(x_ref, x_ref);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(x[i].x, x_ref[i].x, 1e-15);
    EXPECT_NEAR(x[i].z, x_ref[i].z, 1e-15);
    EXPECT_NEAR(F[i].y, grad[2][i].y - a * x_ref[i].y, 1e-15);
    EXPECT_NEAR(G[i].x, 140.0 * 0.01 * x_ref[i].x + F[i].x, 1e-14);
    EXPECT_NEAR(G[i].z, 140.0 * 0.01 * x_ref[i].z + F[i].z, 1e-14);
  }
  EXPECT_NEAR(Dot(F, x), 0.0, 1e-15);  // the seam part is orthogonal to the difference
  // The diabatic form projects the adiabatic gradient with its own coefficient x.g0 / x.x, so
  // that its seam part is orthogonal to the difference too.
  std::vector<Vec3D> Fd(2), xd(2), Gd(2);
  p.CalculateEffecitveGradients(true, E, grad, Fd, xd, Gd);
  const double a0 = Dot(x_ref, grad[0]) / Dot(x_ref, x_ref);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(Fd[i].x, grad[0][i].x - a0 * x_ref[i].x, 1e-15);
    EXPECT_NEAR(Fd[i].z, grad[0][i].z - a0 * x_ref[i].z, 1e-15);
    EXPECT_NEAR(Gd[i].y, 1.4 * x_ref[i].y + Fd[i].y, 1e-14);
  }
  EXPECT_NEAR(Dot(Fd, x_ref), 0.0, 1e-15);
}

// A symmetric exchange A + BC -> AB + C at its mirror point (linear, the mirror z -> -z swaps
// the end atoms): the two diabatic gradients are mirror images of each other, the adiabatic one
// is symmetric and the gap is zero. The difference gradient is then antisymmetric and
// orthogonal to g0, so the effective gradient is g0 itself: it has no part across the seam
// that would push the search off the mirror point.
TEST(MECPEffectiveGradient, DiabaticGradientAtAMirrorPointIsTheAdiabaticOne) {
  const MECPPredictor p;
  const double E[3] = {-1.55, -1.50, -1.50};
  std::vector<Vec3D> grad[3] = {
      {Vec3D(0, 0, -0.004), Vec3D(0, 0, 0), Vec3D(0, 0, 0.004)},
      {Vec3D(0, 0, 0.03), Vec3D(0, 0, -0.05), Vec3D(0, 0, 0.02)},
      {Vec3D(0, 0, -0.02), Vec3D(0, 0, 0.05), Vec3D(0, 0, -0.03)}};
  std::vector<Vec3D> F(3), x(3), G(3);
  EXPECT_EQ(p.CalculateEffecitveGradients(true, E, grad, F, x, G), 0.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(F[i].z, grad[0][i].z, 1e-15);
    EXPECT_NEAR(G[i].z, grad[0][i].z, 1e-15);
  }
}

TEST(MECPEffectiveGradient, EqualStateGradientsStopWithAMessage) {
  const MECPPredictor p;
  const double E[3] = {-1.0, -1.5, -1.5};
  std::vector<Vec3D> grad[3] = {{Vec3D(0.1, 0.2, 0.3)}, {Vec3D(0.3, 0.2, 0.1)},
                                {Vec3D(0.3, 0.2, 0.1)}};
  std::vector<Vec3D> F(1), x(1), G(1);
  EXPECT_FATAL_ERROR(p.CalculateEffecitveGradients(false, E, grad, F, x, G),
                     "The two states of the MECP search have the same gradient");
}

Eigen::VectorXd Flat(const std::vector<Vec3D>& v) {
  Eigen::VectorXd out(3 * v.size());
  for (size_t i = 0; i < v.size(); ++i) out.segment<3>(3 * i) << v[i].x, v[i].y, v[i].z;
  return out;
}

TEST(MECPStep, FirstStepIsScaledIdentityAndEveryStepIsCapped) {
  const MECPPredictor p;
  Eigen::MatrixXd H, H_old;
  std::vector<Vec3D> d(2), none(2);
  const std::vector<Vec3D> G = {Vec3D(0.01, -0.02, 0.0), Vec3D(0.1, 0.0, 0.05)};
  p.UpdataCoordinates(true, G, none, none, none, H, H_old, d);
  EXPECT_TRUE(H.isApprox(0.7 * Eigen::MatrixXd::Identity(6, 6)));
  EXPECT_TRUE(H_old.isApprox(H));
  EXPECT_NEAR(d[0].y, 0.014, 1e-15);
  EXPECT_NEAR(d[1].x, -0.07, 1e-15);
  // -0.7 G = (-0.35, 0.07, ...): the largest component is cut to 0.1, the rest in proportion.
  const std::vector<Vec3D> big = {Vec3D(0.5, -0.1, 0.0), Vec3D(0.0, 0.0, 0.2)};
  p.UpdataCoordinates(true, big, none, none, none, H, H_old, d);
  EXPECT_NEAR(d[0].x, -0.1, 1e-15);
  EXPECT_NEAR(d[0].y, 0.02, 1e-15);
  EXPECT_NEAR(d[1].z, -0.04, 1e-15);
}

TEST(MECPStep, InverseBFGSMeetsTheSecantConditionOrKeepsTheEstimate) {
  const MECPPredictor p;
  Eigen::MatrixXd H0(6, 6);
  H0.setZero();
  for (int i = 0; i < 6; ++i) H0(i, i) = 0.5 + 0.1 * i;
  H0(0, 3) = H0(3, 0) = 0.05;
  Eigen::MatrixXd H, H_old = H0;
  const std::vector<Vec3D> X_old = {Vec3D(0, 0, 0), Vec3D(1, 0, 0)};
  const std::vector<Vec3D> X = {Vec3D(0.01, -0.02, 0.005), Vec3D(1.03, 0.01, -0.01)};
  const std::vector<Vec3D> G_old = {Vec3D(0.02, 0.01, -0.03), Vec3D(0.0, 0.01, 0.02)};
  const std::vector<Vec3D> G = {Vec3D(0.03, -0.01, -0.02), Vec3D(0.05, 0.02, 0.0)};
  std::vector<Vec3D> d(2);
  p.UpdataCoordinates(false, G, G_old, X, X_old, H, H_old, d);
  const Eigen::VectorXd s = Flat(X) - Flat(X_old), y = Flat(G) - Flat(G_old);
  ASSERT_GT(y.dot(s), 1e-10);
  EXPECT_LT((H * y - s).norm(), 1e-12);
  EXPECT_LT((H - H.transpose()).norm(), 1e-15);
  EXPECT_TRUE(H_old.isApprox(H));
  EXPECT_LT((Flat(d) + H * Flat(G)).norm(), 1e-15);  // uncapped: all components below 0.1

  // A pair with y.s <= 1e-10 (here y.s < 0) keeps the previous estimate.
  const std::vector<Vec3D> G_back = {Vec3D(0.01, 0.03, -0.035), Vec3D(-0.01, 0.01, 0.03)};
  const Eigen::VectorXd y_back = Flat(G_back) - Flat(G_old);
  ASSERT_LE(y_back.dot(s), 1e-10);
  H_old = H0;
  p.UpdataCoordinates(false, G_back, G_old, X, X_old, H, H_old, d);
  EXPECT_EQ(H, H0);
  EXPECT_EQ(H_old, H0);
  EXPECT_LT((Flat(d) + H0 * Flat(G_back)).norm(), 1e-15);
  // y = 0 exactly (y.s = 0) also keeps it, with finite steps.
  p.UpdataCoordinates(false, G_old, G_old, X, X_old, H, H_old, d);
  EXPECT_EQ(H, H0);
  EXPECT_TRUE(std::isfinite(d[0].x));
}

// Only the SCF and SCF/CHARMM kinds have the states the search needs; the handler admits no
// other, so the model's kind is changed after the build to reach the refusal of the search.
TEST(MECPStates, OtherModelKindsAreRefusedAtTheFirstState) {
  const std::string data = TARNU_TEST_DATA_DIR;
  const std::string root = data.substr(0, data.rfind("/src/md/tests/data"));
  InputFile input = tarnu_test::InputFromText("mol\n H 0 0 0\n H 0 0 0.74\nend\nbasis\n " + root +
                                              "/data/basis/sto-3g\nend\n");
  ComputationalData::Model scf_model, nddo_model;
  scf_model.kind = 0;
  scf_model.derivative = 1;
  scf_model.scf_method = "hf";
  nddo_model.kind = 3;
  ComputationalData model_data(scf_model, input, false);
  model_data.model = &nddo_model;
  std::vector<Vec3D> grad;
  EXPECT_FATAL_ERROR(MECPPredictor().CalcEnergGrad(SCFArgs(), SCFGuess(), model_data, grad),
                     "MECP search cannot use method 3.");
}

}  // namespace
}  // namespace vexalo
