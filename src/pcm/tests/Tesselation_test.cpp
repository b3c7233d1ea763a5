// The cavity tesselation: closed forms of one sphere, far-apart and overlapping spheres, the
// switching functions at their zone edges, the fatal paths, and the derivatives of surface
// functions against central differences.
#include "pcm/Tesselation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

constexpr double kPi = 3.141592653589793;

Tesselation Make(int method, const std::vector<double>& radii, int points = 302) {
  Tesselation t;
  Tesselation::TSSArgs args;
  args.Method = method;
  args.NumPoints = points;
  t.Initialize(args, radii);
  return t;
}

double Norm(const Vec3D& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

struct MethodCase {
  const char* name;
  int method;
};
const MethodCase kMethods[] = {{"swig", 0}, {"switching", 1}, {"sphere", 2}};
std::string MethodName(const ::testing::TestParamInfo<MethodCase>& info) {
  return tarnu_test::CaseName(info.index, info.param.name);
}

class OneSphere : public ::testing::TestWithParam<MethodCase> {};

// One atom: every dot is kept on the sphere of radius R, and the areas add up to 4 pi R^2.
TEST_P(OneSphere, KeepsEveryDotAndItsAreasSumToTheSphereArea) {
  const double R = 2.7;
  const Vec3D c(0.3, -1.1, 0.4);
  Tesselation t = Make(GetParam().method, {R});
  Tesselation::TSSResults r;
  t.Do({c}, r);
  ASSERT_EQ(r.NumSurfacePoints, 302);
  ASSERT_EQ(r.Points.size(), 302u);
  double sum = 0.0;
  for (int i = 0; i < r.NumSurfacePoints; ++i) {
    sum += r.Areas[i];
    const Vec3D d(r.Points[i].x - c.x, r.Points[i].y - c.y, r.Points[i].z - c.z);
    EXPECT_NEAR(Norm(d), R, 1e-12);
    EXPECT_NEAR(Norm(r.Normals[i]), 1.0, 1e-12);
    EXPECT_NEAR(d.x * r.Normals[i].x + d.y * r.Normals[i].y + d.z * r.Normals[i].z, R, 1e-12);
    EXPECT_DOUBLE_EQ(r.PointRadii[i], R);
    EXPECT_DOUBLE_EQ(r.Areas[i], r.SphereAreas[i]);
  }
  EXPECT_NEAR(sum, 4.0 * kPi * R * R, 1e-10);
  if (GetParam().method == 2) {
    EXPECT_TRUE(r.Buried.empty());
    EXPECT_TRUE(r.AtomEnds.empty());
  } else {
    EXPECT_EQ(r.AtomEnds, std::vector<int>{302});
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, OneSphere, ::testing::ValuesIn(kMethods), MethodName);

// Two spheres 40 bohr apart: nothing is switched, nothing dropped, nothing buried.
TEST(Tesselation, TwoDistantSpheresKeepAllTheirDots) {
  for (int method : {0, 1}) {
    Tesselation t = Make(method, {2.0, 3.0}, 110);
    Tesselation::TSSResults r;
    t.Do({Vec3D(0, 0, 0), Vec3D(0, 0, 40.0)}, r);
    ASSERT_EQ(r.NumSurfacePoints, 220) << method;
    EXPECT_EQ(r.AtomEnds, (std::vector<int>{110, 220}));
    for (int i = 0; i < 220; ++i) {
      EXPECT_EQ(r.SwitchingFactors[i], 1.0);
      EXPECT_FALSE(r.Buried[i]);
    }
  }
}

// Two overlapping spheres: dots deep inside the other sphere are dropped, the kept ones that
// lie inside it are flagged, and every kept factor is at least the drop threshold.
TEST(Tesselation, OverlappingSpheresDropTheirBuriedDots) {
  for (int method : {0, 1}) {
    Tesselation t = Make(method, {2.0, 2.0});
    Tesselation::TSSResults r;
    t.Do({Vec3D(0, 0, 0), Vec3D(0, 0, 2.0)}, r);
    // A quarter of each sphere lies inside the other; the switching zones keep a rim of it.
    EXPECT_LT(r.NumSurfacePoints, 2 * 302 * 0.85) << method;
    EXPECT_GT(r.NumSurfacePoints, 2 * 302 * 0.65) << method;
    EXPECT_EQ(r.AtomEnds[0], r.NumSurfacePoints / 2);  // mirror images
    for (int i = 0; i < r.NumSurfacePoints; ++i) {
      EXPECT_GE(r.SwitchingFactors[i], 1e-8);
      const Vec3D& p = r.Points[i];
      const Vec3D other = i < r.AtomEnds[0] ? Vec3D(0, 0, 2.0) : Vec3D(0, 0, 0);
      const double d = Norm(Vec3D(p.x - other.x, p.y - other.y, p.z - other.z));
      EXPECT_EQ(r.Buried[i], d < 2.0) << i;
    }
  }
}

// SWIG at 302 points: R_sw = 0.21530818817230277 R and alpha = 0.5038463817794492, so the
// zone runs from R - alpha R_sw to R + (1 - alpha) R_sw and its middle gives 1/2.
TEST(Tesselation, SwigSwitchingZoneAt302Points) {
  Tesselation t = Make(0, {1.0});
  const double R = 3.0, w = 0.21530818817230277 * R, a = 0.5038463817794492;
  auto at = [&](double r) { return t.YKSwitching(Vec3D(0, 0, r), Vec3D(0, 0, 0), R); };
  EXPECT_EQ(at(R - a * w - 1e-9), 0.0);
  EXPECT_EQ(at(R + (1.0 - a) * w + 1e-9), 1.0);
  EXPECT_NEAR(at(R + (0.5 - a) * w), 0.5, 1e-12);
  // m = 1/4: m^3 (10 - 15 m + 6 m^2) = 0.103515625.
  EXPECT_NEAR(at(R + (0.25 - a) * w), 0.103515625, 1e-12);
}

// The switching method's zone: 1 from 0.279 bohr outside the sphere, 0 from
// 0.0010000000000000009 bohr outside inwards, 1/2 at 0.14 bohr outside.
TEST(Tesselation, SwitchingMethodZoneEdges) {
  Tesselation t = Make(1, {1.0});
  const double R = 2.0;
  auto at = [&](double r) { return t.SwitchingAuxiliary(Vec3D(r, 0, 0), Vec3D(0, 0, 0), R); };
  EXPECT_EQ(at(R + 0.279), 1.0);
  EXPECT_EQ(at(R + 0.3), 1.0);
  EXPECT_EQ(at(R + 0.0010000000000000009), 0.0);
  EXPECT_EQ(at(R - 0.5), 0.0);
  EXPECT_NEAR(at(R + 0.14), 0.5, 1e-14);
  EXPECT_GT(at(R + 0.2), 0.5);
  EXPECT_LT(at(R + 0.05), 0.5);
}

TEST(Tesselation, SwitchingDerivativesAgreeWithCentralDifferences) {
  Tesselation swig = Make(0, {1.0});
  Tesselation sw = Make(1, {1.0});
  const double R = 2.0, h = 1e-6;
  for (double r : {1.7, 1.95, 2.02, 2.1, 2.2, 2.25}) {
    auto f0 = [&](double x) { return swig.YKSwitching(Vec3D(0, x, 0), Vec3D(0, 0, 0), R); };
    auto f1 = [&](double x) { return sw.SwitchingAuxiliary(Vec3D(0, x, 0), Vec3D(0, 0, 0), R); };
    EXPECT_NEAR(swig.YKSwitchingDerivative(Vec3D(0, r, 0), Vec3D(0, 0, 0), R),
                (f0(r + h) - f0(r - h)) / (2 * h), 1e-6) << r;
    EXPECT_NEAR(sw.SwitchingAuxiliaryDerivative(Vec3D(0, r, 0), Vec3D(0, 0, 0), R),
                (f1(r + h) - f1(r - h)) / (2 * h), 1e-5) << r;
  }
}

// A smooth function of the surface, F = sum_i a_i (k.s_i) + a_i^2 / 2, through AddGradient
// against central differences of F over the atom positions, for three overlapping atoms.
class SurfaceGradient : public ::testing::TestWithParam<MethodCase> {};

TEST_P(SurfaceGradient, AgreesWithCentralDifferences) {
  const std::vector<double> radii = {2.6, 2.1, 2.3};
  const std::vector<Vec3D> atoms = {Vec3D(0.0, 0.1, 0.2), Vec3D(0.2, 1.6, -1.1),
                                    Vec3D(-0.1, -1.4, -1.2)};
  Tesselation t = Make(GetParam().method, radii, 110);
  const Vec3D k(0.3, -0.7, 0.5);
  auto value = [&](const std::vector<Vec3D>& coords, int& count) {
    Tesselation::TSSResults r;
    t.Do(coords, r);
    count = r.NumSurfacePoints;
    double f = 0.0;
    for (int i = 0; i < r.NumSurfacePoints; ++i)
      f += r.Areas[i] * (k.x * r.Points[i].x + k.y * r.Points[i].y + k.z * r.Points[i].z) +
           0.5 * r.Areas[i] * r.Areas[i];
    return f;
  };
  Tesselation::TSSResults r;
  t.Do(atoms, r);
  std::vector<Vec3D> dPoints(r.NumSurfacePoints);
  std::vector<double> dAreas(r.NumSurfacePoints);
  for (int i = 0; i < r.NumSurfacePoints; ++i) {
    dPoints[i] = Vec3D(r.Areas[i] * k.x, r.Areas[i] * k.y, r.Areas[i] * k.z);
    dAreas[i] = k.x * r.Points[i].x + k.y * r.Points[i].y + k.z * r.Points[i].z + r.Areas[i];
  }
  std::vector<Vec3D> grad(3);
  t.AddGradient(atoms, r, dPoints, dAreas, grad);
  const double h = 1e-5;
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) {
      std::vector<Vec3D> plus = atoms, minus = atoms;
      double* p = c == 0 ? &plus[a].x : c == 1 ? &plus[a].y : &plus[a].z;
      double* m = c == 0 ? &minus[a].x : c == 1 ? &minus[a].y : &minus[a].z;
      *p += h;
      *m -= h;
      int np = 0, nm = 0;
      const double fd = (value(plus, np) - value(minus, nm)) / (2 * h);
      ASSERT_EQ(np, r.NumSurfacePoints);
      ASSERT_EQ(nm, r.NumSurfacePoints);
      const double g = c == 0 ? grad[a].x : c == 1 ? grad[a].y : grad[a].z;
      EXPECT_NEAR(g, fd, 1e-6 * std::max(1.0, std::fabs(fd))) << "atom " << a << " dir " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, SurfaceGradient, ::testing::ValuesIn(kMethods), MethodName);

TEST(TesselationFatal, PointCountWithoutALebedevRule) {
  for (int n : {0, -6, 7, 303}) {
    EXPECT_FATAL_ERROR(Make(0, {1.0}, n),
                       "The number of Lebedev points (" + std::to_string(n) + ") is invalid.");
  }
}

TEST(TesselationFatal, UnknownMethod) {
  Tesselation t = Make(5, {1.0});
  Tesselation::TSSResults r;
  EXPECT_FATAL_ERROR(t.Do({Vec3D()}, r), "Unknown method: 5.");
}

}  // namespace
}  // namespace vexalo
