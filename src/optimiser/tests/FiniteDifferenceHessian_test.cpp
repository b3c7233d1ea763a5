// Finite-difference Hessians (whole, fractional and diagonal) driven call by call on analytic
// surfaces, against their analytic Hessians: exact on quadratic surfaces, and on the
// Mueller-Brown surface with the error order of the differences (first for one-point, second
// for two-point); the sequence of displaced points and the printed lines.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
class DiagonalFdHessian : public rivevu_test::HessianStateTest {};
class FdHessian : public rivevu_test::HessianStateTest {};

// Energy and gradient at x (n values).
using Gradient = std::function<double(const std::vector<double>& x, std::vector<double>& g)>;

struct FdRun {
  std::vector<double> hess, coords, gradient;
  double energy = 0.0;
  std::vector<std::vector<double>> points;  // the displaced geometries, in order
  std::string out;
  bool early_present = false;  // a call before the last one reported a Hessian
};

// Drives one finite-difference run the way the main cycle does: the first call at the
// reference point, then one evaluation at the coordinates left by each call.
FdRun DriveFd(const Gradient& surface, const std::vector<double>& x0, bool twopoint, double delta,
              bool fracrec = false, const std::vector<double>& hess_in = {}) {
  const int32_t n = static_cast<int32_t>(x0.size());
  rivevu_test::SetUpHessianState(n);
  glob.delta = delta;
  rv_hessian.twopoint = twopoint;
  FdRun r;
  r.coords = x0;
  r.gradient.resize(n);
  r.energy = surface(r.coords, r.gradient);
  r.hess = hess_in.empty() ? std::vector<double>(static_cast<size_t>(n) * n, 0.0) : hess_in;
  bool present = true;
  r.out = tarnu_test::CaptureStdout([&] {
    rv_fdhessian(n, fracrec, r.energy, r.coords.data(), r.gradient.data(), r.hess.data(), present);
    while (rv_hessian.fd_hess_running) {
      r.early_present = r.early_present || present;
      r.points.push_back(r.coords);
      r.energy = surface(r.coords, r.gradient);
      rv_fdhessian(n, fracrec, r.energy, r.coords.data(), r.gradient.data(), r.hess.data(), present);
    }
  });
  EXPECT_TRUE(present);
  EXPECT_FALSE(r.early_present);
  return r;
}

// E = 1/2 x.K x + b.x with a fixed symmetric K.
const std::vector<double> kK = {6.0, 1.0, 0.5, 1.0, 4.0, -0.3, 0.5, -0.3, 2.0};
const std::vector<double> kB = {0.2, -0.1, 0.3};
double Quadratic(const std::vector<double>& x, std::vector<double>& g) {
  g = rivevu_test::Apply(kK, x);
  double e = 0.0;
  for (size_t i = 0; i < x.size(); ++i) g[i] += kB[i], e += 0.5 * (g[i] + kB[i]) * x[i];
  return e;
}

double MuellerBrownPoint(const std::vector<double>& x, std::vector<double>& g) {
  return rivevu_test::MuellerBrown2(x[0], x[1], g.data(), nullptr);
}

double ErrorNorm(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

struct WholeCase {
  const char* name;
  bool twopoint;
};

class WholeFdHessian : public rivevu_test::HessianStateParamTest<WholeCase> {};

TEST_P(WholeFdHessian, QuadraticIsExactAndPointsAreSingleDisplacements) {
  const bool two = GetParam().twopoint;
  const std::vector<double> x0 = {0.3, -0.2, 0.1};
  std::vector<double> g0(3);
  const double e0 = Quadratic(x0, g0);
  const FdRun r = DriveFd(Quadratic, x0, two, 0.01);
  ASSERT_EQ(r.points.size(), two ? 6u : 3u);
  for (size_t p = 0; p < r.points.size(); ++p) {
    const int32_t var = static_cast<int32_t>(two ? p / 2 : p);
    const double sign = (two && p % 2 == 1) ? -1.0 : 1.0;
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_NEAR(r.points[p][k], x0[k] + (k == var ? sign * 0.01 : 0.0), 1e-15) << p << " " << k;
  }
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(r.hess[i], kK[i], 1e-10) << i;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(r.coords[k], x0[k], 1e-15);
    EXPECT_EQ(r.gradient[k], g0[k]);
  }
  EXPECT_EQ(r.energy, e0);
  EXPECT_EQ(r.out, "");  // print level 0
}

TEST_P(WholeFdHessian, MuellerBrownErrorHasTheOrderOfTheDifferences) {
  const bool two = GetParam().twopoint;
  const std::vector<double> x0 = {-0.5, 0.9};
  std::vector<double> exact(4);
  rivevu_test::MuellerBrown2(x0[0], x0[1], nullptr, exact.data());
  const double e1 = ErrorNorm(DriveFd(MuellerBrownPoint, x0, two, 2e-3).hess, exact);
  const double e2 = ErrorNorm(DriveFd(MuellerBrownPoint, x0, two, 1e-3).hess, exact);
  // Halving the step halves a first-order error and quarters a second-order one.
  const double order = std::log2(e1 / e2);
  EXPECT_NEAR(order, two ? 2.0 : 1.0, 0.1) << e1 << " " << e2;
  EXPECT_LT(e2 / ErrorNorm(exact, std::vector<double>(4, 0.0)), two ? 1e-4 : 1e-2);
}

INSTANTIATE_TEST_SUITE_P(Differences, WholeFdHessian,
                         ::testing::Values(WholeCase{"one_point", false}, WholeCase{"two_point", true}),
                         [](const ::testing::TestParamInfo<WholeCase>& info) {
                           return std::string(info.param.name);
                         });

struct FarmCase {
  const char* name;
  int32_t taskfarm_mode;  // of the instanton code
  bool rows_shared;
};

class FdHessianTaskFarm : public rivevu_test::HessianStateParamTest<FarmCase> {
 protected:
  void TearDown() override {
    taskfarm_mode = 1;
    HessianStateParamTest<FarmCase>::TearDown();
  }
};

// Process 0 of a farm of two: in task-farm mode 1 it evaluates only the points of the even
// rows (the sum over the farm, which changes nothing in one process, would bring in the other
// rows); in mode 2 the farm shares images, and each Hessian is made whole by one process.
TEST_P(FdHessianTaskFarm, SharesRowsOnlyInModeOne) {
  const FarmCase& c = GetParam();
  rivevu_test::SetUpHessianState(3);
  glob.delta = 0.01;
  rv_hessian.twopoint = true;
  glob.ntasks = 2;
  glob.mytask = 0;
  glob.dotask = 1;
  taskfarm_mode = c.taskfarm_mode;
  std::vector<double> x = {0.3, -0.2, 0.1}, g(3), hess(9, 0.0);
  double energy = Quadratic(x, g);
  bool present = false;
  std::vector<int32_t> evaluates;  // glob.dotask at each displaced point
  rv_fdhessian(3, false, energy, x.data(), g.data(), hess.data(), present);
  while (rv_hessian.fd_hess_running) {
    evaluates.push_back(glob.dotask);
    energy = Quadratic(x, g);
    rv_fdhessian(3, false, energy, x.data(), g.data(), hess.data(), present);
  }
  ASSERT_TRUE(present);
  EXPECT_EQ(glob.dotask, 1);
  const std::vector<int32_t> shared = {0, 0, 1, 1, 0, 0}, whole(6, 1);
  EXPECT_EQ(evaluates, c.rows_shared ? shared : whole);
  if (c.rows_shared) {
    EXPECT_EQ(hess[0], 0.0);  // row 1 falls to the other process
  } else {
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(hess[i], kK[i], 1e-10) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FdHessianTaskFarm,
                         ::testing::Values(FarmCase{"rows_within_one_image", 1, true},
                                           FarmCase{"images_over_the_farm", 2, false}),
                         [](const ::testing::TestParamInfo<FarmCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FdHessian, SingleVariableOnePoint) {
  const Gradient cubic = [](const std::vector<double>& x, std::vector<double>& g) {
    g[0] = 3.0 * x[0] * x[0];
    return x[0] * x[0] * x[0];
  };
  const FdRun r = DriveFd(cubic, {1.0}, false, 0.01);
  ASSERT_EQ(r.points.size(), 1u);
  EXPECT_NEAR(r.points[0][0], 1.01, 1e-15);
  EXPECT_NEAR(r.hess[0], (3.0 * 1.01 * 1.01 - 3.0) / 0.01, 1e-10);
  EXPECT_NEAR(r.coords[0], 1.0, 1e-15);
  EXPECT_EQ(r.energy, 1.0);
}

TEST_F(FdHessian, PrintedLinesFollowThePrintLevel) {
  const std::vector<double> x0 = {0.3, -0.2, 0.1};
  printl = 3;
  const std::string three = DriveFd(Quadratic, x0, true, 0.01).out;
  printl = 4;
  const std::string four = DriveFd(Quadratic, x0, true, 0.01).out;
  printl = 0;
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(three, " Energy difference to midpoint:        "), 6u);
  EXPECT_EQ(count(three, " Abs. Gradient difference to midpoint: "), 6u);
  EXPECT_EQ(count(three, "Finite-difference"), 0u);
  EXPECT_EQ(count(four, " Finite-difference calculation of the whole Hessian\n"), 1u);
  EXPECT_EQ(count(four, " Delta :   1.00E-02\n"), 1u);
  // Directions +1, -1 for each variable in turn.
  std::string order;
  for (int v = 1; v <= 3; ++v)
    for (int d : {1, -1}) {
      char line[80];
      std::snprintf(line, sizeof line, " Finite-difference Hessian: variable %4d/%4d direction=%2d\n", v, 3, d);
      order += line;
    }
  std::string printed;
  for (size_t at = four.find(" Finite-difference Hessian: variable"); at != std::string::npos;
       at = four.find(" Finite-difference Hessian: variable", at + 1))
    printed += four.substr(at, four.find('\n', at) - at + 1);
  EXPECT_EQ(printed, order);
}

// A fractional run recomputes the modes of the old Hessian up to the first one above the soft
// threshold; the modes above it keep their old eigenvalues.
struct FractionalCase {
  const char* name;
  std::vector<double> old_eigenvalues;
  int32_t numfd;
};

class FractionalFdHessian : public rivevu_test::HessianStateParamTest<FractionalCase> {};

TEST_P(FractionalFdHessian, RecomputesTheLowestModes) {
  const FractionalCase& c = GetParam();
  // The old Hessian: eigenvectors of a rotation, the given eigenvalues.
  Eigen::Matrix3d v = (Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized())).toRotationMatrix();
  const Eigen::Vector3d old(c.old_eigenvalues[0], c.old_eigenvalues[1], c.old_eigenvalues[2]);
  const Eigen::Matrix3d hold = v * old.asDiagonal() * v.transpose();
  std::vector<double> hin(hold.data(), hold.data() + 9);
  printl = 4;
  const FdRun r = DriveFd(Quadratic, {0.3, -0.2, 0.1}, true, 0.01, true, hin);
  printl = 0;
  EXPECT_EQ(rv_hessian.numfd, c.numfd);
  char line[80];
  std::snprintf(line, sizeof line, " Finite-difference calculation of the%3d lowest Hessian eigenmodes\n", c.numfd);
  EXPECT_EQ(r.out.find(line), 0u) << r.out;
  EXPECT_EQ(r.points.size(), 2u * c.numfd);
  // Expected: in the old eigenbasis, rows of recomputed modes from K, the rest old.
  const Eigen::Map<const Eigen::Matrix3d> k(kK.data());
  Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
  const Eigen::Matrix3d vkv = v.transpose() * k * v;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i < c.numfd || j < c.numfd)
        m(i, j) = vkv(i, j);
      else if (i == j)
        m(i, j) = old(i);
    }
  const Eigen::Matrix3d expected = v * m * v.transpose();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.hess[i], expected.data()[i], 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FractionalFdHessian,
    ::testing::Values(FractionalCase{"all_above_threshold", {1.0, 2.0, 3.0}, 1},
                      FractionalCase{"one_soft", {-0.5, 2.0, 3.0}, 2},
                      FractionalCase{"none_above_threshold", {-3.0, -2.0, 0.001}, 3}),
    [](const ::testing::TestParamInfo<FractionalCase>& info) { return std::string(info.param.name); });

// Diagonal Hessian of a separable quadratic: each element is its own curvature, floored at 1.
TEST_F(DiagonalFdHessian, CurvaturesFloorsAndSignsOfTheDisplacement) {
  const std::vector<double> k = {5.0, 3.0, 0.0, -2.0, 4.0};
  const std::vector<double> x0 = {0.1, 0.0, 0.2, -0.025, 0.0};
  // Gradient components: positive, +0, 0 change, negative curvature, -0.
  const auto gradient = [&](const std::vector<double>& x, std::vector<double>& g) {
    double e = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      g[i] = k[i] * x[i];
      e += 0.5 * k[i] * x[i] * x[i];
    }
    g[2] = 0.7;    // no change between the points
    g[4] = x[4] == 0.0 ? -0.0 : 4.0 * x[4];
    return e;
  };
  const int32_t n = 5;
  rivevu_test::SetUpHessianState(n);
  glob.delta = 0.01;
  std::vector<double> x = x0, g(n), h(n * n, 9.0);
  double e = gradient(x, g);
  const std::vector<double> g0 = g;
  bool present = true;
  printl = 4;
  std::vector<double> moved;
  bool after_first = true, running = false;
  const std::string out = tarnu_test::CaptureStdout([&] {
    rv_diaghessian(n, e, x.data(), g.data(), h.data(), present);
    after_first = present;
    running = rv_hessian.fd_hess_running;
    moved = x;
    e = gradient(x, g);
    rv_diaghessian(n, e, x.data(), g.data(), h.data(), present);
  });
  EXPECT_FALSE(after_first);
  EXPECT_TRUE(running);
  // Each coordinate moved against its gradient component: +0 counts as positive, -0 as
  // negative.
  const std::vector<double> expected_moved = {0.09, -0.01, 0.19, -0.035, 0.01};
  for (int i = 0; i < n; ++i) EXPECT_NEAR(moved[i], expected_moved[i], 1e-15) << i;
  printl = 0;
  EXPECT_TRUE(present);
  EXPECT_FALSE(rv_hessian.fd_hess_running);
  // 5 and 3 exact; no change -> 0 -> floor 1; -2 -> |g0|/delta = 5; 4 exact.
  const std::vector<double> diagonal = {5.0, 3.0, 1.0, 0.05 / 0.01, 4.0};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(h[i + n * j], i == j ? diagonal[i] : 0.0, 1e-12) << i << " " << j;
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(x[i], x0[i], 1e-15);
    EXPECT_EQ(g[i], g0[i]);
  }
  EXPECT_EQ(out.find(" Finite-difference calculation for a diagonal Hessian\n"), 0u) << out;
  EXPECT_NE(out.find(" Delta :   1.00E-02\n"), std::string::npos);
  EXPECT_NE(out.find(" Finite-difference diagonal Hessian: 2nd point\n"), std::string::npos);
  EXPECT_NE(out.find(" Energy difference to 1st point:        "), std::string::npos);
  EXPECT_NE(out.find(" Abs. Gradient difference to 1st point: "), std::string::npos);
  // Below print level 4 nothing.
  rivevu_test::SetUpHessianState(n);
  glob.delta = 0.01;
  printl = 3;
  x = x0;
  const std::string quiet = tarnu_test::CaptureStdout([&] {
    rv_diaghessian(n, e, x.data(), g.data(), h.data(), present);
    rv_diaghessian(n, e, x.data(), g.data(), h.data(), present);
  });
  printl = 0;
  EXPECT_EQ(quiet, "");
}

}  // namespace
