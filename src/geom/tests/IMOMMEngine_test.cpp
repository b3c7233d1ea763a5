// Link atoms: placement, Jacobians, and the chain rule against finite differences.
#include "geom/IMOMMEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using vexalo::IMOMMEngine;
using vexalo::Vec3D;

TEST(IMOMMEngine, CarbonBoundaryAlongX) {
  IMOMMEngine e;
  const double d = 0.75 + 0.32, s = d / 1.53;
  Vec3D link = e.Push(0, 1, Vec3D(0, 0, 0), Vec3D(1.53, 0, 0), d);
  EXPECT_NEAR(link.x, 1.07, 1e-15);
  EXPECT_EQ(link.y, 0.0);
  EXPECT_EQ(link.z, 0.0);
  const auto& w = e.GetWilsonBs()[0];
  const double mm[9] = {0, 0, 0, 0, s, 0, 0, 0, s};
  const double qm[9] = {1, 0, 0, 0, 1 - s, 0, 0, 0, 1 - s};
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(w.jacobianMM[k], mm[k], 1e-15) << k;
    EXPECT_NEAR(w.jacobianQM[k], qm[k], 1e-15) << k;
  }
  // Along the bond everything goes to the QM atom; across it is shared (1 - s) : s.
  std::vector<Vec3D> g = {Vec3D(0.1, 0.2, 0.3), Vec3D(2.0, 0, 0)};
  e.Transform(g);
  EXPECT_NEAR(g[0].x, 2.1, 1e-15);
  EXPECT_NEAR(g[1].x, 0.0, 1e-15);
  g = {Vec3D(0, 0, 0), Vec3D(0, 3.0, -1.0)};
  e.Transform(g);
  EXPECT_NEAR(g[0].y, (1 - s) * 3.0, 1e-15);
  EXPECT_NEAR(g[1].y, s * 3.0, 1e-15);
  EXPECT_NEAR(g[0].z + g[1].z, -1.0, 1e-15);
  // Moving the boundary atom along the bond keeps the link where it was.
  Vec3D moved = e.Update(0, Vec3D(0, 0, 0), Vec3D(2.5, 0, 0));
  EXPECT_NEAR(moved.x, 1.07, 1e-15);
  e.Clear();
  EXPECT_TRUE(e.GetWilsonBs().empty());
}

namespace {
// A smooth test energy of the QM atom, the link atom and a spectator atom.
double Energy(const Vec3D& q, const Vec3D& l, const Vec3D& x) {
  double dx = l.x - x.x, dy = l.y - x.y, dz = l.z - x.z;
  return std::sin(q.x + 0.3 * l.y) + 0.5 * (dx * dx + 2 * dy * dy + 3 * dz * dz) + q.z * l.z;
}
Vec3D Link(const Vec3D& q, const Vec3D& m, double d) {
  double rx = m.x - q.x, ry = m.y - q.y, rz = m.z - q.z, r = std::sqrt(rx * rx + ry * ry + rz * rz);
  return Vec3D(q.x + d * rx / r, q.y + d * ry / r, q.z + d * rz / r);
}
double& C(Vec3D& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
}  // namespace

TEST(IMOMMEngine, ChainRuleMatchesFiniteDifferences) {
  // Two boundary bonds on one QM atom (index 0), boundary atoms 1 and 2, spectator 3.
  std::vector<Vec3D> r = {Vec3D(0.1, -0.2, 0.05), Vec3D(1.4, 0.3, -0.2), Vec3D(-0.5, 1.2, 0.9),
                          Vec3D(0.7, 0.8, -1.1)};
  const double d1 = 1.07, d2 = 1.01;
  auto total = [&](const std::vector<Vec3D>& p) {
    return Energy(p[0], Link(p[0], p[1], d1), p[3]) + Energy(p[0], Link(p[0], p[2], d2), p[3]);
  };
  IMOMMEngine e;
  Vec3D l1 = e.Push(0, 1, r[0], r[1], d1);
  Vec3D l2 = e.Push(0, 2, r[0], r[2], d2);
  // Analytic gradient with the links as independent atoms (links in the boundary slots).
  auto partial = [&](int which, int k, int slot) {
    std::vector<Vec3D> p = {r[0], which == 1 ? l1 : l2, r[3]};
    const double h = 1e-6;
    double keep = C(p[slot], k);
    C(p[slot], k) = keep + h;
    double fp = Energy(p[0], p[1], p[2]);
    C(p[slot], k) = keep - h;
    double fm = Energy(p[0], p[1], p[2]);
    return (fp - fm) / (2 * h);
  };
  std::vector<Vec3D> g(4);
  for (int k = 0; k < 3; ++k) {
    C(g[0], k) = partial(1, k, 0) + partial(2, k, 0);
    C(g[1], k) = partial(1, k, 1);
    C(g[2], k) = partial(2, k, 1);
    C(g[3], k) = partial(1, k, 2) + partial(2, k, 2);
  }
  e.Transform(g);
  const double h = 1e-5;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      std::vector<Vec3D> p = r;
      C(p[i], k) += h;
      double fp = total(p);
      C(p[i], k) -= 2 * h;
      double fm = total(p);
      EXPECT_NEAR(C(g[i], k), (fp - fm) / (2 * h), 1e-8) << i << " " << k;
    }
}
