// Geometric quantities against central finite differences, limiting cases, the orthonormal
// complement and the delocalised-coordinate basis.
#include "geom/ComputationalGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using vexalo::ComputationalGeometry;
using vexalo::Vec3D;

namespace {

const double kPi = 3.141592653589793;

double& Component(Vec3D& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// Central differences of f over every component of every point, compared with the gradient.
void CheckGradient(std::vector<Vec3D> p, const std::function<double(const std::vector<Vec3D>&)>& f,
                   const std::vector<Vec3D>& g, double tol) {
  const double h = 1e-5;
  Vec3D sum;
  for (size_t i = 0; i < p.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      double keep = Component(p[i], k);
      Component(p[i], k) = keep + h;
      double fp = f(p);
      Component(p[i], k) = keep - h;
      double fm = f(p);
      Component(p[i], k) = keep;
      Vec3D gi = g[i];
      EXPECT_NEAR(Component(gi, k), (fp - fm) / (2 * h), tol) << "atom " << i << " comp " << k;
    }
    sum.x += g[i].x;
    sum.y += g[i].y;
    sum.z += g[i].z;
  }
  EXPECT_NEAR(sum.x, 0.0, 1e-12);
  EXPECT_NEAR(sum.y, 0.0, 1e-12);
  EXPECT_NEAR(sum.z, 0.0, 1e-12);
}

std::vector<Vec3D> RandomPoints(std::mt19937& gen, int n) {
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<Vec3D> p(n);
  for (auto& v : p) v = Vec3D(u(gen), u(gen), u(gen));
  return p;
}

// An angle well away from 0 and pi keeps the finite differences clean.
bool Bent(const Vec3D& a, const Vec3D& b, const Vec3D& c) {
  double t = ComputationalGeometry::CalcAngle(a, b, c);
  return t > 0.3 && t < kPi - 0.3 && ComputationalGeometry::CalcLength(a, b) > 0.5 &&
         ComputationalGeometry::CalcLength(b, c) > 0.5;
}

}  // namespace

TEST(ComputationalGeometry, GradientsAgreeWithFiniteDifferences) {
  std::mt19937 gen(20231);
  int checked = 0;
  while (checked < 25) {
    std::vector<Vec3D> p = RandomPoints(gen, 4);
    if (!Bent(p[0], p[1], p[2]) || !Bent(p[1], p[2], p[3])) continue;
    ++checked;
    std::vector<Vec3D> g(4);
    ComputationalGeometry::CalcLengthD1(p[0], p[1], g.data());
    CheckGradient({p[0], p[1]},
                  [](const std::vector<Vec3D>& q) { return ComputationalGeometry::CalcLength(q[0], q[1]); },
                  {g[0], g[1]}, 1e-8);
    EXPECT_NEAR(g[0].x * g[0].x + g[0].y * g[0].y + g[0].z * g[0].z, 1.0, 1e-14);

    double t = ComputationalGeometry::CalcAngleD1(p[0], p[1], p[2], g.data());
    EXPECT_EQ(t, ComputationalGeometry::CalcAngle(p[0], p[1], p[2]));
    CheckGradient({p[0], p[1], p[2]},
                  [](const std::vector<Vec3D>& q) { return ComputationalGeometry::CalcAngle(q[0], q[1], q[2]); },
                  {g[0], g[1], g[2]}, 1e-8);

    double phi = ComputationalGeometry::CalcDihedralD1(p[0], p[1], p[2], p[3], g.data());
    // The torsion and the out-of-plane angle of the same four points coincide.
    EXPECT_NEAR(phi, ComputationalGeometry::CalcOutOfPlane(p[0], p[1], p[2], p[3]), 1e-12);
    if (std::fabs(std::fabs(phi) - kPi) < 0.05) continue;  // stay clear of the branch cut
    Vec3D tmp[4];
    CheckGradient(p,
                  [&](const std::vector<Vec3D>& q) {
                    return ComputationalGeometry::CalcDihedralD1(q[0], q[1], q[2], q[3], tmp);
                  },
                  g, 1e-8);
    ComputationalGeometry::CalcOutOfPlaneD1(p[0], p[1], p[2], p[3], g.data());
    CheckGradient(p,
                  [](const std::vector<Vec3D>& q) {
                    return ComputationalGeometry::CalcOutOfPlane(q[0], q[1], q[2], q[3]);
                  },
                  g, 1e-8);
  }
}

TEST(ComputationalGeometry, StraightAngles) {
  Vec3D d[3] = {Vec3D(9, 9, 9), Vec3D(9, 9, 9), Vec3D(9, 9, 9)};
  Vec3D a(1, 0, 0), b(0, 0, 0);
  EXPECT_EQ(ComputationalGeometry::CalcAngle(a, b, Vec3D(-1, 0, 0)), kPi);
  EXPECT_EQ(ComputationalGeometry::CalcAngleD1(a, b, Vec3D(-1, 0, 0), d), kPi);
  for (auto& v : d) EXPECT_EQ(v.x * v.x + v.y * v.y + v.z * v.z, 0.0);
  EXPECT_EQ(ComputationalGeometry::CalcAngle(a, b, Vec3D(2, 0, 0)), 0.0);
  EXPECT_EQ(ComputationalGeometry::CalcAngleD1(a, b, Vec3D(2, 0, 0), d), 0.0);
  // Cosines right at the bounds count as straight; just inside they do not.
  const double c = 0.999999, s = std::sqrt(1 - c * c);
  EXPECT_EQ(ComputationalGeometry::CalcAngle(a, b, Vec3D(c, s, 0)), 0.0);
  EXPECT_EQ(ComputationalGeometry::CalcAngle(a, b, Vec3D(-c, s, 0)), kPi);
  EXPECT_GT(ComputationalGeometry::CalcAngle(a, b, Vec3D(0.9999, std::sqrt(1 - 0.9999 * 0.9999), 0)), 0.0);
}

TEST(ComputationalGeometry, DihedralSign) {
  Vec3D g[4];
  Vec3D a(1, 0, 0), b(0, 0, 0), c(0, 0, 1);
  EXPECT_NEAR(ComputationalGeometry::CalcDihedralD1(a, b, c, Vec3D(0, 1, 1), g), kPi / 2, 1e-15);
  EXPECT_NEAR(ComputationalGeometry::CalcOutOfPlane(a, b, c, Vec3D(0, 1, 1)), kPi / 2, 1e-15);
  EXPECT_NEAR(ComputationalGeometry::CalcDihedralD1(a, b, c, Vec3D(0, -1, 1), g), -kPi / 2, 1e-15);
  EXPECT_NEAR(ComputationalGeometry::CalcOutOfPlane(a, b, c, Vec3D(0, -1, 1)), -kPi / 2, 1e-15);
  // Trans arrangement: pi, inside (-pi, pi].
  EXPECT_NEAR(ComputationalGeometry::CalcDihedralD1(a, b, c, Vec3D(-1, 0, 1), g), kPi, 1e-15);
}

// A torsion whose half is collinear has no defined value: it reads zero with zero gradients
// instead of non-numbers.
TEST(ComputationalGeometry, DihedralAcrossLinearTriple) {
  Vec3D g[4] = {Vec3D(7, 7, 7), Vec3D(7, 7, 7), Vec3D(7, 7, 7), Vec3D(7, 7, 7)};
  EXPECT_EQ(ComputationalGeometry::CalcDihedralD1(Vec3D(-1, 0, 0), Vec3D(0, 0, 0), Vec3D(1, 0, 0),
                                                  Vec3D(2, 1, 0), g),
            0.0);
  for (auto& v : g) EXPECT_EQ(std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z), 0.0);
  EXPECT_EQ(ComputationalGeometry::CalcDihedralD1(Vec3D(0, 1, 0), Vec3D(0, 0, 0), Vec3D(1, 0, 0),
                                                  Vec3D(3, 0, 0), g),
            0.0);
  for (auto& v : g) EXPECT_TRUE(std::isfinite(v.x) && v.x == 0.0 && v.y == 0.0 && v.z == 0.0);
  // Nearly straight within the bond-angle bound counts as straight too; just outside it the
  // torsion is computed.
  const double c = 0.9999995, s = std::sqrt(1 - c * c);
  EXPECT_EQ(ComputationalGeometry::CalcDihedralD1(Vec3D(-c, s, 0), Vec3D(0, 0, 0), Vec3D(1, 0, 0),
                                                  Vec3D(1, 1, 1), g),
            0.0);
  const double c2 = 0.9999, s2 = std::sqrt(1 - c2 * c2);
  EXPECT_NE(ComputationalGeometry::CalcDihedralD1(Vec3D(-c2, s2, 0), Vec3D(0, 0, 0), Vec3D(1, 0, 0),
                                                  Vec3D(1, 1, 1), g),
            0.0);
}

TEST(ComputationalGeometry, OutOfPlaneDropsNearlyStraightSide) {
  // a-b-c within 0.001 rad of straight: only the c-d side contributes.
  Vec3D a(-1, 1e-4, 0), b(0, 0, 0), c(1, 0, 0), d(1.5, 1, 0.3);
  Vec3D g[4];
  ComputationalGeometry::CalcOutOfPlaneD1(a, b, c, d, g);
  EXPECT_EQ(g[0].x, 0.0);
  EXPECT_EQ(g[0].y, 0.0);
  EXPECT_EQ(g[0].z, 0.0);
  // The c-d side terms of the full formula: P1 on c, P3 split between b and c.
  Vec3D u(d.x - c.x, d.y - c.y, d.z - c.z);
  double lv = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  Vec3D v(u.x / lv, u.y / lv, u.z / lv), w(1, 0, 0);
  double cv = v.x;
  Vec3D vw(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
  double f1 = 1 / ((1 - cv * cv) * lv), f3 = cv / ((1 - cv * cv) * 1.0);
  EXPECT_NEAR(g[1].y, -f3 * vw.y, 1e-14);
  EXPECT_NEAR(g[2].z, f1 * vw.z + f3 * vw.z, 1e-14);
  EXPECT_NEAR(g[3].z, -f1 * vw.z, 1e-14);
}

TEST(ComputationalGeometry, CenterIsPlainMean) {
  Vec3D p[3] = {Vec3D(0, 0, 0), Vec3D(3, 0, 0), Vec3D(0, 6, 9)};
  Vec3D c = ComputationalGeometry::CalcCenter(3, p, nullptr);
  EXPECT_EQ(c.x, 1.0);
  EXPECT_EQ(c.y, 2.0);
  EXPECT_EQ(c.z, 3.0);
}

TEST(ComputationalGeometry, SchmidtComplement) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Eigen::VectorXd> given;
  for (int i = 0; i < 6; ++i) {
    Eigen::VectorXd v(9);
    for (int k = 0; k < 9; ++k) v(k) = u(gen);
    given.push_back(v);
  }
  Eigen::MatrixXd comp;
  ComputationalGeometry::DoSchmidtOrthogonalization(given, comp);
  ASSERT_EQ(comp.rows(), 9);
  ASSERT_EQ(comp.cols(), 3);
  EXPECT_LT((comp.transpose() * comp - Eigen::MatrixXd::Identity(3, 3)).norm(), 1e-12);
  for (const auto& v : given) EXPECT_LT((comp.transpose() * v).norm(), 1e-12);

  // A full set leaves the matrix as it was.
  Eigen::MatrixXd keep = Eigen::MatrixXd::Constant(2, 2, 5.0);
  std::vector<Eigen::VectorXd> full = {Eigen::VectorXd::Unit(2, 0), Eigen::VectorXd::Unit(2, 1)};
  ComputationalGeometry::DoSchmidtOrthogonalization(full, keep);
  EXPECT_EQ(keep, Eigen::MatrixXd::Constant(2, 2, 5.0));
}

TEST(ComputationalGeometry, DelocalisedBasis) {
  // Two identical rows: G has one zero eigenvalue, which is dropped.
  Eigen::MatrixXd B(3, 4);
  B << 1, 2, 0, 1,  //
      1, 2, 0, 1,   //
      0, 1, 3, -1;
  Eigen::VectorXd values;
  Eigen::MatrixXd vectors;
  ComputationalGeometry::CalcDLC(B, values, vectors);
  ASSERT_EQ(values.size(), 2);
  ASSERT_EQ(vectors.rows(), 3);
  ASSERT_EQ(vectors.cols(), 2);
  EXPECT_LE(values(0), values(1));
  // Exact eigenvalues of G = [[6,6,1],[6,6,1],[1,1,11]]: the non-zero ones solve
  // l^2 - 23 l + 130 = 0.
  EXPECT_NEAR(values(0), (23 - std::sqrt(23.0 * 23 - 4 * 130)) / 2, 1e-12);
  EXPECT_NEAR(values(1), (23 + std::sqrt(23.0 * 23 - 4 * 130)) / 2, 1e-12);
  const Eigen::MatrixXd G = B * B.transpose();
  for (int j = 0; j < 2; ++j) {
    EXPECT_NEAR(vectors.col(j).norm(), 1.0, 1e-14);
    EXPECT_LT((G * vectors.col(j) - values(j) * vectors.col(j)).norm(), 1e-12);
  }
  // The threshold on |eigenvalue| is 1e-6.
  Eigen::MatrixXd small = Eigen::MatrixXd::Zero(2, 2);
  small(0, 0) = std::sqrt(0.9e-6);
  small(1, 1) = std::sqrt(1.1e-6);
  ComputationalGeometry::CalcDLC(small, values, vectors);
  ASSERT_EQ(values.size(), 1);
  EXPECT_NEAR(values(0), 1.1e-6, 1e-18);
  // Nothing passes: empty outputs.
  ComputationalGeometry::CalcDLC(Eigen::MatrixXd::Zero(3, 6), values, vectors);
  EXPECT_EQ(values.size(), 0);
  EXPECT_EQ(vectors.rows(), 3);
  EXPECT_EQ(vectors.cols(), 0);
}
