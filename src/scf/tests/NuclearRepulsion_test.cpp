// Point-charge repulsion against the closed forms of two charges.
#include "scf/NuclearRepulsion.h"

#include <gtest/gtest.h>

namespace vexalo {
namespace {

// Energies and gradients of small charge lists are compared with closed forms, with zero for lists
// that hold no pair, and with finite differences. The one-list calls sum over pairs within a list,
// while the two-list calls sum only pairs across the lists.
TEST(NuclearRepulsion, TwoChargesInOneList) {
  NuclearRepulsion nr;
  struct Case { double q1, q2, e, g0z; };
  // At distance 2 the energy is q1*q2/2 and its derivative in z of the first charge is q1*q2/4, so
  // unit charges give 0.5 and 0.25.
  const Case cases[] = {{1.0, 1.0, 0.5, 0.25}, {1.0, -1.0, -0.5, -0.25}};
  for (const Case& c : cases) {
    PointChargeList list = {{c.q1, Vec3D(0, 0, 0)}, {c.q2, Vec3D(0, 0, 2)}};
    EXPECT_DOUBLE_EQ(nr.CalcPointNuclearEnergy(list), c.e);
    // The nonzero start values show that the gradient call overwrites its output instead of adding
    // to it.
    Vec3D g[2] = {Vec3D(9, 9, 9), Vec3D(9, 9, 9)};
    EXPECT_DOUBLE_EQ(nr.CalcPointNuclearEnergyGrad(list, g), c.e);
    EXPECT_DOUBLE_EQ(g[0].z, c.g0z);
    EXPECT_DOUBLE_EQ(g[1].z, -c.g0z);
    EXPECT_EQ(g[0].x, 0.0);
    EXPECT_EQ(g[1].y, 0.0);
  }
}

TEST(NuclearRepulsion, EmptyAndSingleLists) {
  NuclearRepulsion nr;
  PointChargeList one = {{2.0, Vec3D(1, 2, 3)}};
  Vec3D g[1] = {Vec3D(5, 5, 5)};
  EXPECT_EQ(nr.CalcPointNuclearEnergy(PointChargeList{}), 0.0);
  EXPECT_EQ(nr.CalcPointNuclearEnergyGrad(one, g), 0.0);
  EXPECT_EQ(g[0].x, 0.0);
  Vec3D gb[1] = {Vec3D(5, 5, 5)};
  // The empty list has no gradient entries, so null is accepted for it.
  EXPECT_EQ(nr.CalcPointNuclearEnergyGrad(PointChargeList{}, one, nullptr, gb), 0.0);
  EXPECT_EQ(gb[0].z, 0.0);
}

TEST(NuclearRepulsion, TwoListsMatchTheJoinedListCrossTerm) {
  NuclearRepulsion nr;
  PointChargeList a = {{-8.0, Vec3D(0, 0, 0.2)}, {-1.0, Vec3D(0, 1.4, -0.9)}};
  PointChargeList b = {{0.4, Vec3D(3, 0, 0)}, {-0.8, Vec3D(3.5, 1, 0)}};
  PointChargeList all = a;
  all.insert(all.end(), b.begin(), b.end());
  // Removing the pairs inside a and inside b leaves just the a-b pairs.
  double cross = nr.CalcPointNuclearEnergy(all) - nr.CalcPointNuclearEnergy(a) - nr.CalcPointNuclearEnergy(b);
  EXPECT_NEAR(nr.CalcPointNuclearEnergy(a, b), cross, 1e-14);
  Vec3D ga[2], gb[2];
  EXPECT_NEAR(nr.CalcPointNuclearEnergyGrad(a, b, ga, gb), cross, 1e-14);
  // Central finite difference of the cross energy in x of a[1].
  const double h = 1e-5;
  PointChargeList ap = a, am = a;
  std::get<1>(ap[1]).x += h;
  std::get<1>(am[1]).x -= h;
  double fd = (nr.CalcPointNuclearEnergy(ap, b) - nr.CalcPointNuclearEnergy(am, b)) / (2 * h);
  EXPECT_NEAR(ga[1].x, fd, 1e-9);
  // Moving both lists together leaves the energy unchanged, so the gradients sum to zero along y.
  EXPECT_NEAR(ga[0].y + ga[1].y + gb[0].y + gb[1].y, 0.0, 1e-14);
}

}  // namespace
}  // namespace vexalo
