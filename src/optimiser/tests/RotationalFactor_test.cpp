// The rotational factor of the partition functions: the reduced-mass moment of a diatomic, the
// determinant of the inertia tensor of a non-linear molecule (formed here by cofactors) and its
// invariance under rotation and translation, and the cases that count no rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"

namespace {

using namespace rivevu;

// Masses of O, H, D (amu) for the first three atoms of the system.
class RotationalFactor : public ::testing::Test {
 protected:
  void SetUp() override {
    glob = glob_type();
    glob.nat = 3;
    glob.mass.Acquire(3, 1, 1);
    glob.mass(1) = 15.99491461957;
    glob.mass(2) = 1.00782503223;
    glob.mass(3) = 2.01410177812;
  }
  void TearDown() override { glob = glob_type(); }
  static double Factor(int32_t nat, int32_t nzero, const std::vector<double>& x) {
    double q = -1.0;
    rotational_partition_function(nat, nzero, x.data(), q);
    return q;
  }
};

// A bent O-H-D molecule, far from the origin.
const std::vector<double> kBent = {3.0, -1.0, 2.0, 4.8, -1.0, 2.0, 2.5, 0.75, 2.4};

// sqrt(det I) with the inertia tensor about the centre of mass, det by cofactors.
double DeterminantRoot(const std::vector<double>& x, const double* m) {
  double c[3] = {0, 0, 0}, mt = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) c[k] += m[i] * x[3 * i + k];
    mt += m[i];
  }
  double t[3][3] = {};
  for (int i = 0; i < 3; ++i) {
    const double r[3] = {x[3 * i] - c[0] / mt, x[3 * i + 1] - c[1] / mt, x[3 * i + 2] - c[2] / mt};
    const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) t[a][b] += m[i] * ((a == b ? r2 : 0.0) - r[a] * r[b]);
  }
  const double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                     t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                     t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
  return std::sqrt(det);
}

TEST_F(RotationalFactor, NonLinearMoleculeIsTheRootOfTheInertiaDeterminant) {
  const double m[3] = {glob.mass(1), glob.mass(2), glob.mass(3)};
  const double want = DeterminantRoot(kBent, m);
  EXPECT_NEAR(Factor(3, 6, kBent), want, 1e-12 * want);
  // Turned by 40 degrees about z and moved: the same factor.
  std::vector<double> turned(9);
  const double cs = std::cos(0.698131700797732), sn = std::sin(0.698131700797732);
  for (int i = 0; i < 3; ++i) {
    turned[3 * i] = cs * kBent[3 * i] - sn * kBent[3 * i + 1] - 7.0;
    turned[3 * i + 1] = sn * kBent[3 * i] + cs * kBent[3 * i + 1] + 0.5;
    turned[3 * i + 2] = kBent[3 * i + 2] + 11.0;
  }
  EXPECT_NEAR(Factor(3, 6, turned), want, 1e-12 * want);
}

TEST_F(RotationalFactor, DiatomicIsTheReducedMassMoment) {
  // O-H at 1.83 bohr along (1, 2, 2)/3: m1 m2 d^2 / (m1 + m2).
  const double d = 1.83, m1 = glob.mass(1), m2 = glob.mass(2);
  const std::vector<double> x = {1.0, 1.0, 1.0, 1.0 + d / 3, 1.0 + 2 * d / 3, 1.0 + 2 * d / 3};
  EXPECT_NEAR(Factor(2, 5, x), m1 * m2 * d * d / (m1 + m2), 1e-12);
}

struct NoRotationCase {
  const char* name;
  int32_t nat, nzero;
};

class NoRotation : public RotationalFactor, public ::testing::WithParamInterface<NoRotationCase> {};

TEST_P(NoRotation, FactorIsOne) {
  EXPECT_EQ(Factor(GetParam().nat, GetParam().nzero, kBent), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoRotation,
    ::testing::Values(NoRotationCase{"atom", 1, 3}, NoRotationCase{"no_zero_modes", 3, 0},
                      NoRotationCase{"linear_triatomic", 3, 5}, NoRotationCase{"linear_single_atom", 1, 5}),
    [](const ::testing::TestParamInfo<NoRotationCase>& info) { return std::string(info.param.name); });

}  // namespace
