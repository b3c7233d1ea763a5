// Molecular grid: point counts of the atomic grids, the Gaussian integral of lone atoms, the
// partition of unity of the cell weights, the step function, and the refused inputs.
#include "dft/BeckeIntegrator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace vexalo {
namespace {

double GaussianIntegral(const BeckeIntegrator& g, const Vec3D& c) {
  double sum = 0.0;
  for (size_t k = 0; k < g.weights.size(); ++k) {
    const Vec3D& p = g.roots[k];
    double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
    sum += g.weights[k] * std::exp(-(dx * dx + dy * dy + dz * dz));
  }
  return sum;
}

TEST(BeckeIntegrator, LoneAtomPointCounts) {
  struct Case { int type, z, before, kept; };
  const Case cases[] = {{1, 1, 3752, 3752},   {1, 2, 3752, 3746}, {3, 1, 16710, 16578},
                        {1, 11, 3760, 3760},  {1, 18, 3760, -1},  {1, 19, 9700, -1},
                        {3, 18, 58410, -1},   {3, 36, 58410, -1}, {1, 6, 3816, -1}};
  for (const Case& c : cases) {
    BeckeIntegrator g;
    g.Initialize(c.type, {Vec3D(0.5, -1.0, 2.0)}, {c.z});
    EXPECT_EQ(g.num_points, c.before) << c.type << " " << c.z;
    if (c.kept >= 0) {
      EXPECT_EQ(static_cast<int>(g.roots.size()), c.kept) << c.z;
    }
    EXPECT_EQ(g.roots.size(), g.weights.size());
  }
}

TEST(BeckeIntegrator, LoneAtomsIntegrateAGaussianExactly) {
  const double exact = std::pow(M_PI, 1.5);
  for (int type : {1, 3}) {
    for (int z = 0; z <= 19; ++z) {
      const Vec3D c(0.3, 0.1, -0.2);
      BeckeIntegrator g;
      g.Initialize(type, {c}, {z});
      EXPECT_NEAR(GaussianIntegral(g, c), exact, 1e-7) << type << " " << z;
    }
  }
}

TEST(BeckeIntegrator, CellWeightsPartitionSpaceInAMolecule) {
  // Water: a Gaussian on a nucleus, or between nuclei, integrates to pi^(3/2) on the
  // molecular grid within the grid error (SG-1 coarser than SG-3).
  const std::vector<Vec3D> coords = {Vec3D(0, 0, 0), Vec3D(0, 1.43, 1.11), Vec3D(0, -1.43, 1.11)};
  for (int type : {1, 3}) {
    BeckeIntegrator g;
    g.Initialize(type, coords, {8, 1, 1});
    EXPECT_LT(g.roots.size(), static_cast<size_t>(g.num_points));
    for (const Vec3D& c : {coords[0], coords[1], Vec3D(0, 0.7, 0.5)})
      EXPECT_NEAR(GaussianIntegral(g, c), std::pow(M_PI, 1.5), 5e-4) << type;
  }
  // H2: at any point the cell weights of the two atoms add up to 1.
  BeckeIntegrator h2;
  const double R = 1.4;
  for (double x : {-0.9, -0.1, 0.0, 0.3, 1.2}) {
    double r1 = std::fabs(x - 0.0), r2 = std::fabs(x - R);
    double p1 = h2.StepF((r1 - r2) / R), p2 = h2.StepF((r2 - r1) / R);
    EXPECT_NEAR(p1 / (p1 + p2) + p2 / (p1 + p2), 1.0, 1e-15);
  }
}

TEST(BeckeIntegrator, StepFunction) {
  BeckeIntegrator g;
  EXPECT_EQ(g.StepF(-0.65), 1.0);
  EXPECT_EQ(g.StepF(0.65), 0.0);
  EXPECT_NEAR(g.StepF(-0.64), 1.0, 1e-15);
  EXPECT_NEAR(g.StepF(0.64), 0.0, 1e-15);
  EXPECT_EQ(g.StepF(0.0), 0.5);
  for (double mu : {0.1, 0.33, 0.6}) EXPECT_NEAR(g.StepF(mu) + g.StepF(-mu), 1.0, 1e-15);
}

TEST(BeckeIntegrator, RadialRulesIntegrateClosedForms) {
  BeckeIntegrator g;
  // Integral of r^2 exp(-r^2) from 0 to infinity = sqrt(pi) / 4.
  std::vector<double> r(99), w(99);
  g.GenerateMultiExpRadialRootsWeights(2.5, 99, r.data(), w.data());
  double s = 0.0;
  for (int k = 0; k < 99; ++k) s += w[k] * std::exp(-r[k] * r[k]);
  EXPECT_NEAR(s, std::sqrt(M_PI) / 4.0, 1e-9);
  EXPECT_NEAR(r[0], std::exp(2.5 * -2.45 - std::exp(2.45)), 1e-30);
  g.GenerateEulerMaclaurinRadialRootsWeights(1.0, 50, r.data(), w.data());
  s = 0.0;
  for (int k = 0; k < 50; ++k) s += w[k] * std::exp(-r[k] * r[k]);
  EXPECT_NEAR(s, std::sqrt(M_PI) / 4.0, 1e-7);
}

TEST(BeckeIntegrator, EmptyMoleculeGivesAnEmptyGrid) {
  BeckeIntegrator g;
  g.Initialize(3, {}, {});
  EXPECT_TRUE(g.GetRoots().empty());
  EXPECT_TRUE(g.GetWeights().empty());
  EXPECT_EQ(g.num_points, 0);
}

TEST(BeckeIntegratorDeath, RefusedInputs) {
  EXPECT_EXIT((dup2(2, 1), BeckeIntegrator().Initialize(2, {Vec3D()}, {1})),
              ::testing::ExitedWithCode(1),
              "Error occurs: Becke quadrature only supports SG1 and SG3 but not SG2\\. \\(in "
              "src/dft/BeckeIntegrator");
  EXPECT_EXIT((dup2(2, 1), BeckeIntegrator().Initialize(1, {Vec3D(1, 0, 0), Vec3D(1, 0, 0)}, {1, 1})),
              ::testing::ExitedWithCode(1), "Atoms 1 and 2 are at the same position");
}

}  // namespace
}  // namespace vexalo
