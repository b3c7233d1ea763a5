// Lebedev rules: weights, unit points, exactness through each rule's degree (Legendre
// averages), the published sample values, the orbit generator and the order check.
#include "dft/SphereLebedev.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "dft/BeckeIntegrator.h"

namespace vexalo {
namespace {

const int kDegrees[32] = {3,  5,  7,  9,  11, 13, 15, 17, 19,  21,  23,  25,  27,  29,  31,  35,
                          41, 47, 53, 59, 65, 71, 77, 83, 89, 95, 101, 107, 113, 119, 125, 131};

// Legendre polynomial P_L(t) by the three-term recurrence.
double Legendre(int L, double t) {
  double p0 = 1.0, p1 = t;
  if (L == 0) return p0;
  for (int l = 1; l < L; ++l) {
    double p2 = ((2 * l + 1) * t * p1 - l * p0) / (l + 1);
    p0 = p1;
    p1 = p2;
  }
  return p1;
}

TEST(SphereLebedev, EveryRuleIsExactThroughItsDegreeAndNoFurther) {
  // A general direction: no symmetry of the octahedron maps it to itself.
  const double u[3] = {0.3716, -0.5523, 0.7464};
  const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (int r = 0; r < SphereLebedev::NumRules; ++r) {
    const int n = SphereLebedev::Orders[r];
    std::vector<double> x(n, 9), y(n, 9), z(n, 9), w(n, 9);
    ASSERT_TRUE(SphereLebedev::Rule(n, x.data(), y.data(), z.data(), w.data()));
    double wsum = 0.0;
    for (int i = 0; i < n; ++i) {
      wsum += w[i];
      EXPECT_NEAR(x[i] * x[i] + y[i] * y[i] + z[i] * z[i], 1.0, 1e-14) << n << " " << i;
    }
    EXPECT_NEAR(wsum, 1.0, 1e-13) << n;
    double worst = 0.0;
    for (int L = 1; L <= kDegrees[r] + 1; ++L) {
      double avg = 0.0;
      for (int i = 0; i < n; ++i)
        avg += w[i] * Legendre(L, (u[0] * x[i] + u[1] * y[i] + u[2] * z[i]) / un);
      if (L <= kDegrees[r]) worst = std::max(worst, std::fabs(avg));
      // Odd L vanish by inversion symmetry for every rule; an even L beyond the degree is not
      // integrated exactly.
      if (L == kDegrees[r] + 1) {
        EXPECT_GT(std::fabs(avg), 1e-11) << n;
      }
    }
    EXPECT_LT(worst, 1e-11) << n;
  }
}

TEST(SphereLebedev, PublishedSampleValues) {
  double x[302], y[302], z[302], w[302];
  SphereLebedev::LD0006(x, y, z, w);
  const double six[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(x[i], six[i][0]);
    EXPECT_EQ(y[i], six[i][1]);
    EXPECT_EQ(z[i], six[i][2]);
    EXPECT_NEAR(w[i], 1.0 / 6.0, 1e-16);
  }
  SphereLebedev::LD0014(x, y, z, w);
  EXPECT_NEAR(w[0], 0.06666666666666667, 1e-17);
  EXPECT_NEAR(w[6], 0.075, 1e-17);
  EXPECT_NEAR(x[6], std::sqrt(1.0 / 3.0), 1e-16);
  SphereLebedev::LD0302(x, y, z, w);
  EXPECT_NEAR(w[0], 0.0008545911725128148, 1e-19);
  // The first code-4 orbit follows the 6 + 8 points of codes 1 and 3.
  EXPECT_NEAR(x[14], 0.3515640345570105, 1e-16);
  EXPECT_NEAR(w[14], 0.003449788424305883, 1e-18);
}

TEST(SphereLebedev, OrbitGeneratorOrderAndSigns) {
  double x[48], y[48], z[48], w[48];
  EXPECT_EQ(SphereLebedev::GenOh(0, 0.1, 0.2, 1.0, x, y, z, w), 0);
  EXPECT_EQ(SphereLebedev::GenOh(7, 0.1, 0.2, 1.0, x, y, z, w), 0);
  EXPECT_EQ(SphereLebedev::GenOh(2, 0, 0, 0.5, x, y, z, w), 12);
  EXPECT_EQ(x[5], -std::sqrt(0.5));
  EXPECT_EQ(z[5], std::sqrt(0.5));
  EXPECT_EQ(SphereLebedev::GenOh(4, 0.3, 0, 0.5, x, y, z, w), 24);
  // (a, a, b) in eight signs, then (a, b, a): point 9 is (-a, b, a).
  EXPECT_EQ(x[9], -0.3);
  EXPECT_NEAR(y[9], std::sqrt(1.0 - 0.18), 1e-16);
  EXPECT_EQ(z[9], 0.3);
  EXPECT_EQ(SphereLebedev::GenOh(5, 0.6, 0, 0.5, x, y, z, w), 24);
  // (a, 0, b) is the third arrangement: its (+,-) point is (a, 0, -b).
  EXPECT_EQ(x[10], 0.6);
  EXPECT_EQ(y[10], 0.0);
  EXPECT_NEAR(z[10], -0.8, 1e-15);
  EXPECT_EQ(SphereLebedev::GenOh(6, 0.2, 0.4, 0.5, x, y, z, w), 48);
  // Arrangement (b, c, a) is the fourth: point 3 x 8 + 7 = 31 is (-b, -c, -a).
  EXPECT_EQ(x[31], -0.4);
  EXPECT_NEAR(y[31], -std::sqrt(0.8), 1e-15);
  EXPECT_EQ(z[31], -0.2);
  EXPECT_EQ(w[47], 0.5);
}

TEST(SphereLebedev, EntryPointScalesToFourPi) {
  BeckeIntegrator grid;
  std::vector<double> x(590), y(590), z(590), w(590);
  grid.GenerateAngularRootsWeights(590, x.data(), y.data(), z.data(), w.data());
  double sum = 0.0;
  for (double v : w) sum += v;
  EXPECT_NEAR(sum, 4.0 * M_PI, 1e-13);
}

TEST(SphereLebedevDeath, OrdersWithoutARuleStopTheRun) {
  const std::string message =
      "Error occurs: The number of Lebedev points \\(%d\\) is invalid\\. The accepted values are: "
      "6, 14, 26, 38, 50, 74, 86, 110, 146, 170, 194, 230, 266, 302, 350, 434, 590, 770, 974, "
      "1202, 1454, 1730, 2030, 2354, 2702, 3074, 3470, 3890, 4334, 4802, 5294, and 5810\\. \\(in "
      "src/dft/BeckeIntegrator";
  for (int n : {7, 0}) {
    char expected[1024];
    std::snprintf(expected, sizeof expected, message.c_str(), n);
    double x[8], y[8], z[8], w[8];
    EXPECT_EXIT((dup2(2, 1), BeckeIntegrator().GenerateAngularRootsWeights(n, x, y, z, w)),
                ::testing::ExitedWithCode(1), expected);
  }
}

}  // namespace
}  // namespace vexalo
