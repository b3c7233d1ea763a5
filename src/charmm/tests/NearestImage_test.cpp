// The minimum image of the pair loops (rounding to nearest) against a brute-force search over
// whole box edges, per axis, for components inside the box, past its half, many edges away,
// exactly half an edge away and far beyond any box.
#include <cmath>

#include "CharmmTestSupport.h"

using namespace vexalo;

namespace {

// The d - n L of least magnitude over the n around d / L.
double Nearest(double d, double L) {
  const double n0 = std::floor(d / L);
  double best = d - n0 * L;
  for (int k = -1; k <= 2; ++k) {
    const double n = n0 + k;
    if (std::fabs(d - n * L) < std::fabs(best)) best = d - n * L;
  }
  return best;
}

}  // namespace

TEST(NearestImage, EachComponentIsTheNearestWholeEdgeShift) {
  struct Case {
    const char* name;
    double L;  // the box edge on every axis
    double d;  // the x component; y is -d and z is d / 3
  } cases[] = {{"inside half an edge", 10.0, 3.2},
               {"just past half an edge", 10.0, 5.000001},
               {"two edges and more away", 10.0, 23.7},
               {"many edges away, negative", 7.3, -51.9},
               {"a non-integral edge", 31.04, 15.53},
               {"far beyond any box", 10.0, 1.0e17}};
  for (const Case& c : cases) {
    CHARMMPotential ff;
    for (int a = 0; a < 3; ++a) {
      ff.box[a] = c.L;
      ff.inv_box[a] = 1.0 / c.L;
    }
    Vec3D d(c.d, -c.d, c.d / 3.0);
    const double in[3] = {d.x, d.y, d.z};
    ff.CalcNearestImage(d);
    const double out[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; ++a) {
      const double tol = 4.0 * 2.2e-16 * std::max(std::fabs(in[a]), c.L);
      EXPECT_NEAR(out[a], Nearest(in[a], c.L), tol) << c.name << ", axis " << a;
      EXPECT_LE(std::fabs(out[a]), 0.5 * c.L + tol) << c.name << ", axis " << a;
    }
  }
}

// Exactly half an edge away both images are equally near: either one, at the same distance as
// the half-away rounding of the bonded terms gives.
TEST(NearestImage, HalfAnEdgeAwayKeepsTheDistance) {
  CHARMMPotential ff;
  for (int a = 0; a < 3; ++a) {
    ff.box[a] = 8.0;
    ff.inv_box[a] = 0.125;
  }
  Vec3D nearest(4.0, -4.0, 12.0), away(4.0, -4.0, 12.0);
  ff.CalcNearestImage(nearest);
  ff.CalcMinimumImage(away);
  EXPECT_EQ(std::fabs(nearest.x), 4.0);
  EXPECT_EQ(std::fabs(nearest.y), 4.0);
  EXPECT_EQ(std::fabs(nearest.z), 4.0);
  EXPECT_EQ(nearest.x * nearest.x + nearest.y * nearest.y + nearest.z * nearest.z,
            away.x * away.x + away.y * away.y + away.z * away.z);
}
