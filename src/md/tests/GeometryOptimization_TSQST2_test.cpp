// The eigenvector-following pieces on quadratic models: the P-RFO shifts against their closed
// forms and secular equations, zero gradient components, Bofill's secant condition, mode
// tracking and the step cap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "geom/ComputationalGeometry.h"
#include "geom/CoordinateSystem.h"
#include "model/ComputationalData.h"
#include "md/GeometryOptimization.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"

namespace vexalo {
namespace {

using GO = GeometryOptimization;

// A fixed orthonormal basis of R^n, so that the eigenvectors are not the coordinate axes.
Eigen::MatrixXd Basis(int n) {
  Eigen::MatrixXd A(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) A(i, j) = std::sin(1.0 + 3 * i + 7 * j) + (i == j ? 2.0 : 0.0);
  Eigen::HouseholderQR<Eigen::MatrixXd> qr(A);
  return qr.householderQ() * Eigen::MatrixXd::Identity(n, n);
}

TEST(PRFOStep, ShiftsMatchTheirClosedFormAndSecularEquation) {
  const Eigen::Vector4d b(-0.4, 0.3, 0.8, 1.5);
  const Eigen::MatrixXd V = Basis(4);
  const Eigen::Vector4d g(0.05, -0.02, 0.07, 0.01);
  const Eigen::VectorXd s = GO::RunPRFO(b, V, g);
  const Eigen::VectorXd F = V.transpose() * g;
  const Eigen::VectorXd sigma = V.transpose() * s;
  // Climbing mode: lambda_p = (b0 + sqrt(b0^2 + 4 F0^2)) / 2.
  const double lambda_p = (b(0) + std::sqrt(b(0) * b(0) + 4 * F(0) * F(0))) / 2;
  EXPECT_NEAR(sigma(0), -F(0) / (b(0) - lambda_p), 1e-13);
  // Descending modes share one shift lambda_n below b1 that solves lambda = -sum F_i^2/(b_i - l).
  const double lambda_n = b(1) + F(1) / sigma(1);
  double secular = 0.0;
  for (int i = 1; i < 4; ++i) {
    EXPECT_NEAR(b(i) + F(i) / sigma(i), lambda_n, 1e-12);
    secular -= F(i) * F(i) / (b(i) - lambda_n);
  }
  EXPECT_LT(lambda_n, b(1));
  EXPECT_NEAR(secular, lambda_n, 1e-14);
}

// A mode without gradient gives no step along it, never NaN: the climbing mode of positive
// curvature (its shift equals its curvature) and a descending mode at the lowest curvature.
TEST(PRFOStep, ZeroGradientComponentsGiveZeroSteps) {
  const Eigen::Vector3d b(0.5, 0.5, 1.0);
  const Eigen::MatrixXd V = Eigen::Matrix3d::Identity();
  const Eigen::VectorXd s = GO::RunPRFO(b, V, Eigen::Vector3d(0.0, 0.0, 0.0));
  EXPECT_TRUE(s.allFinite());
  EXPECT_EQ(s.norm(), 0.0);
  const Eigen::VectorXd t = GO::RunPRFO(b, V, Eigen::Vector3d(0.0, 0.0, 0.02));
  ASSERT_TRUE(t.allFinite());
  EXPECT_EQ(t(0), 0.0);
  EXPECT_EQ(t(1), 0.0);
  EXPECT_LT(t(2), 0.0);
  // One coordinate: only the climbing part.
  const Eigen::VectorXd one =
      GO::RunPRFO(Eigen::VectorXd::Constant(1, -1.0), Eigen::MatrixXd::Identity(1, 1),
                  Eigen::VectorXd::Constant(1, 0.1));
  EXPECT_NEAR(one(0), -0.1 / (-1.0 - (-1.0 + std::sqrt(1.04)) / 2), 1e-14);
}

TEST(BofillUpdate, MeetsTheSecantConditionAndStaysSymmetric) {
  Eigen::MatrixXd H0(3, 3);
  H0 << 0.6, 0.1, -0.05, 0.1, 0.4, 0.02, -0.05, 0.02, 0.9;
  const Eigen::Vector3d s(0.1, -0.05, 0.2);
  const Eigen::Vector3d y_general(0.03, 0.01, 0.25);
  // xi = y - H s orthogonal to s: the symmetric rank-one weight phi is zero.
  const Eigen::Vector3d xi_orth = Eigen::Vector3d(0.2, 0.4, 0.0);
  ASSERT_EQ(xi_orth.dot(s), 0.0);
  for (const Eigen::Vector3d y : {y_general, Eigen::Vector3d(H0 * s + xi_orth)}) {
    Eigen::MatrixXd H = H0;
    GO::RunBofill(H, s, y);
    EXPECT_LT((H * s - y).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((H - H.transpose()).cwiseAbs().maxCoeff(), 1e-15);
  }
  Eigen::MatrixXd H = H0;
  GO::RunBofill(H, Eigen::Vector3d::Zero(), y_general);  // a zero step changes nothing
  EXPECT_EQ(H, H0);
  GO::RunBofill(H, s, Eigen::Vector3d(H0 * s));  // nor does a step the model already fits
  EXPECT_EQ(H, H0);
}

TEST(ModeTracking, OrdersAscendingAndMovesTheFollowedModeToTheFront) {
  const Eigen::MatrixXd U = Basis(3);
  const Eigen::Vector3d vals(2.0, -0.5, 1.0);
  const Eigen::MatrixXd H = U * vals.asDiagonal() * U.transpose();
  Eigen::VectorXd b;
  Eigen::MatrixXd V;
  GO::CalcRearrangeEV(H, b, V);
  EXPECT_NEAR(b(0), -0.5, 1e-14);
  EXPECT_NEAR(b(1), 1.0, 1e-14);
  EXPECT_NEAR(b(2), 2.0, 1e-14);
  EXPECT_LT((H * V - V * b.asDiagonal()).cwiseAbs().maxCoeff(), 1e-13);

  // Following the mode of eigenvalue 2 (the third in ascending order).
  std::string out = tarnu_test::CaptureStdout([&] { GO::CalcRearrangeEV(H, U.col(0), b, V); });
  EXPECT_EQ(out, "Overlap excceed: Swap vector 0, 2\n");
  EXPECT_NEAR(b(0), 2.0, 1e-14);
  EXPECT_NEAR(b(2), -0.5, 1e-14);
  EXPECT_NEAR(std::abs(V.col(0).dot(U.col(0))), 1.0, 1e-13);

  // The lowest mode followed: nothing moves, nothing is printed.
  out = tarnu_test::CaptureStdout([&] { GO::CalcRearrangeEV(H, U.col(1), b, V); });
  EXPECT_EQ(out, "");
  EXPECT_NEAR(b(0), -0.5, 1e-14);
  // Overlaps of 0.707 with two modes: no mode is followed, the ascending order stays.
  const Eigen::VectorXd mix = (U.col(0) + U.col(2)) / std::sqrt(2.0);
  out = tarnu_test::CaptureStdout([&] { GO::CalcRearrangeEV(H, mix, b, V); });
  EXPECT_EQ(out, "");
  EXPECT_NEAR(b(0), -0.5, 1e-14);
  EXPECT_NEAR(b(1), 1.0, 1e-14);
}

TEST(StepCap, ShortStepsPassSilentlyLongOnesAreScaledTo03) {
  Eigen::VectorXd s = Eigen::Vector2d(0.15, 0.2);  // length 0.25
  std::string out = tarnu_test::CaptureStdout([&] { GO::CapStep(s); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(s, Eigen::Vector2d(0.15, 0.2));
  s = Eigen::Vector2d(0.36, -0.48);  // length 0.6
  out = tarnu_test::CaptureStdout([&] { GO::CapStep(s); });
  EXPECT_EQ(out, "Step exceeded max step size 0.30 Bohr, scaled step size 0.60 by 0.50\n");
  EXPECT_NEAR(s(0), 0.18, 1e-15);
  EXPECT_NEAR(s(1), -0.24, 1e-15);
}

// The NDDO engine delivers kcal/mol and kcal/mol/Angstrom; the search gets Hartree and
// Hartree/Angstrom: each flat gradient component equals the central difference of the returned
// energy over a displacement of 1e-4 Angstrom (a gradient taken as per Bohr would be 1.89 times
// too large, one left in kcal/mol 627.5 times).
TEST(TSEnergyGrad, NddoEnergyAndGradientReachTheSearchInHartreeAndAngstrom) {
  ComputationalData::Model model;
  model.kind = 3;
  model.derivative = 1;
  model.nddo_method = "pm3";
  InputFile input = tarnu_test::InputFromText(
      "mol\n O 0.02 -0.01 0.0\n H 0.0 0.80 0.55\n H 0.03 -0.70 0.62\nend\n");
  std::unique_ptr<ComputationalData> data;
  tarnu_test::CaptureStdout([&] { data = std::make_unique<ComputationalData>(model, input, false); });
  GO::GeoOptArgs args;
  args.nddo_args.hamiltonian_name = "pm3";
  args.nddo_args.calc_grad = true;
  args.nddo_args.print_essentials = false;
  args.nddo_args.density_cov = 1e-12;
  const std::vector<Vec3D> x0 = data->mol_all.GetCRTcoordsAngstrom();
  auto evaluate = [&](const std::vector<Vec3D>& x, Eigen::VectorXd& flat) {
    double e = 0.0;
    std::vector<Vec3D> grad;
    tarnu_test::CaptureStdout([&] { e = GO::GetEnergyGrad(args, *data, x, grad, flat); });
    return e;
  };
  Eigen::VectorXd g, scratch;
  const double e0 = evaluate(x0, g);
  EXPECT_NEAR(e0, -40.0 / 627.5, 0.03);  // a heat of formation, in Hartree
  const double h = 1e-4;
  double largest = 0.0;
  for (int k = 0; k < 9; ++k) {
    std::vector<Vec3D> plus(x0), minus(x0);
    double* p = &plus[k / 3].x;
    double* m = &minus[k / 3].x;
    p[k % 3] += h;
    m[k % 3] -= h;
    const double numeric = (evaluate(plus, scratch) - evaluate(minus, scratch)) / (2.0 * h);
    EXPECT_NEAR(g(k), numeric, 2e-7) << "component " << k;
    largest = std::max(largest, std::fabs(numeric));
  }
  EXPECT_GT(largest, 0.015);
}

TEST(TSEnergyGrad, KindsWithoutASearchStopWithTheMethodMessage) {
  for (int kind : {6, 7}) {
    ComputationalData::Model model;
    model.kind = kind;
    InputFile input = tarnu_test::InputFromText("mol\n He 0 0 0\n He 0 0 1.5\nend\n");
    ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
    data.BuildMolecule();
    std::vector<Vec3D> grad;
    Eigen::VectorXd flat;
    EXPECT_FATAL_ERROR(GO::GetEnergyGrad(GO::GeoOptArgs(), data,
                                         data.mol_all.GetCRTcoordsAngstrom(), grad, flat),
                       "Compute grad/energy error with method: " + std::to_string(kind) + ".");
  }
}

// Water with two bond lengths and angles: three primitives, all of them delocalised coordinates.
PIC WaterPIC(double r, double angle_deg) {
  const double a = angle_deg * 3.141592653589793 / 180.0 / 2.0;
  const std::vector<Vec3D> xyz = {Vec3D(0, 0, 0), Vec3D(0, r * std::sin(a), r * std::cos(a)),
                                  Vec3D(0, -r * std::sin(a), r * std::cos(a))};
  Eigen::VectorXd radii(3);
  radii << 0.66, 0.31, 0.31;
  TopoGraph graph = ComputationalGeometry::MakeTopo(xyz, radii, false);
  PIC pic(graph, xyz);
  pic.ToAtomicUnit();
  return pic;
}

// The start lies halfway in primitive coordinates; there the tangent is the unit primitive
// difference in delocalised coordinates, and at an end point it points at the other end.
TEST(QST2Start, MidpointAndTangentInClosedForm) {
  PIC reactant = WaterPIC(0.96, 104.0);
  PIC product = WaterPIC(1.02, 118.0);
  ASSERT_EQ(reactant.definition.size(), 3u);
  const DLC R(reactant);
  DLC X = GO::GetQST2DLC0(R, product);
  const Eigen::VectorXd d = PIC::GetDiff(reactant, product);
  const Eigen::VectorXd half = PIC::GetDiff(reactant, X);
  EXPECT_LT((half - 0.5 * d).cwiseAbs().maxCoeff(), 1e-5) << half.transpose();
  const Eigen::VectorXd t = GO::GetTangent(X, reactant, product);
  const Eigen::VectorXd expected = (X.U.transpose() * d).normalized();
  EXPECT_NEAR(t.norm(), 1.0, 1e-14);
  EXPECT_NEAR(t.dot(expected), 1.0, 1e-6);
  DLC at_reactant(reactant);
  const Eigen::VectorXd t0 = GO::GetTangent(at_reactant, reactant, product);
  ASSERT_TRUE(t0.allFinite());
  EXPECT_NEAR(t0.dot((at_reactant.U.transpose() * d).normalized()), 1.0, 1e-12);
}

TEST(EigenHelpers, SortedStandardisedPairsSignAndShift) {
  const Eigen::MatrixXd U = Basis(3);
  const Eigen::Vector3d vals(0.7, -0.2, 0.1);
  Eigen::VectorXd b;
  Eigen::MatrixXd V;
  GO::SolveMatrixAndSort(U * vals.asDiagonal() * U.transpose(), b, V);
  EXPECT_NEAR(b(0), -0.2, 1e-13);
  EXPECT_NEAR(b(1), 0.1, 1e-13);
  EXPECT_NEAR(b(2), 0.7, 1e-13);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(V.col(k).norm(), 1.0, 1e-13);
    EXPECT_GT(V(0, k), 0.0);  // no component of U is below 1e-8
  }
  Eigen::MatrixXd W(2, 2);
  W << 0.0, 3.0, -2.0, 4.0;  // the first column's leading entry is zero
  Eigen::VectorXd none;
  GO::StandardizeEigenvectors(none, W);
  EXPECT_EQ(W.col(0), Eigen::Vector2d(0.0, 1.0));
  EXPECT_EQ(W.col(1), Eigen::Vector2d(0.6, 0.8));
  EXPECT_EQ(GO::GetSign(-2.0), -1.0);
  EXPECT_EQ(GO::GetSign(0.0), 0.0);
  EXPECT_EQ(GO::GetSign(3.0), 1.0);
  EXPECT_EQ(GO::GetLambda(false, Eigen::Vector2d(-0.3, 1.0)), 0.015 + 0.3);
  EXPECT_EQ(GO::GetLambda(false, Eigen::Vector2d(0.2, 1.0)), 0.005);
  EXPECT_FATAL_ERROR(GO::GetLambda(true, Eigen::Vector2d(0.2, 1.0)),
                     "GetLambda: no level shift is defined for this choice.");
}

// On H = diag(-0.5, 2) the step is -F_i / ((lambda + b_i) e) with lambda = 0.515, each component
// limited to 0.075, after the printed decomposition.
TEST(EigenHelpers, DampedStepInClosedForm) {
  Eigen::MatrixXd H = Eigen::Vector2d(-0.5, 2.0).asDiagonal();
  Eigen::VectorXd step;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { GO::RunEF1Step(H, Eigen::Vector2d(0.001, 0.5), step, 2); });
  EXPECT_EQ(out,
            "Solve Hessian, eigenvalues and eigenvectors:\neigenvalues:\n  -0.50000000\n"
            "   2.00000000\neigenvectors:\n   1.00000000    0.00000000 \n"
            "   0.00000000    1.00000000 \n");
  EXPECT_NEAR(step(0), -0.001 / (0.015 * 2), 1e-14);
  EXPECT_EQ(step(1), -0.075);  // -0.5 / (2.515 * 2) = -0.0994, limited
  // k = 0 damps like 1, k = 50 like 10.
  tarnu_test::CaptureStdout([&] { GO::RunEF1Step(H, Eigen::Vector2d(0.001, 0.1), step, 0); });
  EXPECT_NEAR(step(0), -0.001 / 0.015, 1e-14);
  EXPECT_NEAR(step(1), -0.1 / 2.515, 1e-14);
  tarnu_test::CaptureStdout([&] { GO::RunEF1Step(H, Eigen::Vector2d(0.001, 0.1), step, 50); });
  EXPECT_NEAR(step(0), -0.001 / 0.15, 1e-14);
}

}  // namespace
}  // namespace vexalo
