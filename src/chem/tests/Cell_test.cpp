// The periodic cell: orthorhombic and triclinic boxes, round trips, reciprocal vectors.
#include "chem/Cell.h"

#include <gtest/gtest.h>

#include <cmath>

using vexalo::Cell;
using vexalo::Vec3D;

namespace {
const double kPi = 3.141592653589793;
double Dot(const Vec3D& u, const Vec3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
}  // namespace

TEST(Cell, DefaultIsNotPeriodic) {
  Cell c;
  EXPECT_FALSE(c.isPeriodic);
  EXPECT_EQ(c.GetVolume(), 0.0);
  Vec3D a(1, 1, 1), b(1, 1, 1), cc(1, 1, 1);
  c.GetVectors(a, b, cc);
  EXPECT_EQ(a.x + a.y + a.z + b.x + b.y + b.z + cc.x + cc.y + cc.z, 0.0);
}

TEST(Cell, RightAngles) {
  Cell c;
  c.Set(10, 20, 30, kPi / 2, kPi / 2, kPi / 2);
  Vec3D a, b, v;
  c.GetVectors(a, b, v);
  EXPECT_EQ(a.x, 10.0);
  EXPECT_NEAR(b.x, 0.0, 1e-14);
  EXPECT_EQ(b.y, 20.0);
  EXPECT_NEAR(v.x, 0.0, 1e-14);
  EXPECT_NEAR(v.y, 0.0, 1e-14);
  EXPECT_NEAR(v.z, 30.0, 1e-14);
  EXPECT_NEAR(c.GetVolume(), 6000.0, 1e-9);
  Vec3D ra, rb, rc;
  c.GetReciprocalVectors(ra, rb, rc);
  EXPECT_NEAR(ra.x, 2 * kPi / 10, 1e-14);
  EXPECT_NEAR(rc.z, 2 * kPi / 30, 1e-14);
}

// A triclinic cell: lengths and angles survive the trip through the vectors, the volume is the
// closed formula abc sqrt(1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg), and the reciprocal vectors are
// dual to the lattice vectors.
TEST(Cell, TriclinicRoundTrip) {
  const double A = 5.1, B = 7.3, C = 9.2, al = 1.25, be = 1.45, ga = 1.9;
  Cell c;
  c.Set(A, B, C, al, be, ga);
  Cell d;
  d.Set(c.va, c.vb, c.vc);
  EXPECT_NEAR(d.a, A, 1e-12);
  EXPECT_NEAR(d.b, B, 1e-12);
  EXPECT_NEAR(d.c, C, 1e-12);
  EXPECT_NEAR(d.alpha, al, 1e-12);
  EXPECT_NEAR(d.beta, be, 1e-12);
  EXPECT_NEAR(d.gamma, ga, 1e-12);
  const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  const double vol = A * B * C * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  EXPECT_NEAR(c.GetVolume(), vol, 1e-10);
  const Vec3D* l[3] = {&c.va, &c.vb, &c.vc};
  const Vec3D* r[3] = {&c.ra, &c.rb, &c.rc};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(Dot(*l[i], *r[j]), i == j ? 2 * kPi : 0.0, 1e-12);
}

TEST(Cell, LeftHandedSetHasNegativeVolume) {
  Cell c;
  c.Set(Vec3D(0, 2, 0), Vec3D(3, 0, 0), Vec3D(0, 0, 4));
  EXPECT_NEAR(c.GetVolume(), -24.0, 1e-12);
  EXPECT_NEAR(c.ra.y, 2 * kPi / 2, 1e-12);  // still dual: va . ra = 2 pi
  EXPECT_NEAR(c.rc.z, 2 * kPi / 4, 1e-12);
  EXPECT_NEAR(c.rb.x, 2 * kPi / 3, 1e-12);
}
