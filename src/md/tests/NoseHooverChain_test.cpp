// Nose-Hoover chains: masses, the equilibrium and length-one updates, the weights, the
// barostat's scalar velocity, and the conserved energy of a chain on a free particle set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "md/NoseHooverChain.h"

namespace vexalo {
namespace {

TEST(NoseHooverChain, MassesTemperatureAndStartAtRest) {
  NoseHooverChain chain(3, 4, 10, 300.0, 0.5, 30, nullptr, nullptr);
  const double kT = 8.3144598 * 300.0;
  ASSERT_EQ(chain.GetMasses().size(), 4u);
  EXPECT_DOUBLE_EQ(chain.GetMasses()[0], 30 * 0.25 * kT);
  for (int j = 1; j < 4; ++j) EXPECT_DOUBLE_EQ(chain.GetMasses()[j], 0.25 * kT);
  EXPECT_NEAR(chain.GetTemp(), 300.0, 1e-9);
  EXPECT_EQ(chain.GetNumCoupledDOF(), 30);
  EXPECT_EQ(chain.CalcVirtualEnergy(), 0.0);
  const double xi[2] = {0.5, -0.25}, p[2] = {3.0, 4.0};
  NoseHooverChain given(1, 2, 1, 100.0, 0.2, 9, xi, p);
  EXPECT_EQ(given.GetCoords()[1], -0.25);
  EXPECT_EQ(given.GetMomenta()[0], 3.0);
  EXPECT_EQ(given.GetNumCoupledDOF(), 1);  // the barostat's chain: Q_0 from 9, one velocity
}

TEST(NoseHooverChain, WeightsSumToOne) {
  double sum = 0.0;
  for (double w : NoseHooverChain::Weights) sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-14);
}

// At K = N_f kT the first link feels no force: the scale factor is 1 and the first link stays
// at rest; the upper links, whose forces are p^2/Q - kT, start moving.
TEST(NoseHooverChain, EquilibriumUpdateKeepsTheFirstLinkAtRest) {
  NoseHooverChain chain(3, 5, 4, 250.0, 0.5, 12, nullptr, nullptr);
  const double kT = 8.3144598 * 250.0;
  EXPECT_EQ(chain.PrimitiveIntegrate(0.001, 12 * kT), 1.0);
  EXPECT_EQ(chain.GetMomenta()[0], 0.0);
  EXPECT_EQ(chain.GetCoords()[0], 0.0);
  EXPECT_LT(chain.GetMomenta()[4], 0.0);
  NoseHooverChain single(3, 1, 4, 250.0, 0.5, 12, nullptr, nullptr);
  EXPECT_EQ(single.PrimitiveIntegrate(0.001, 12 * kT), 1.0);
  EXPECT_EQ(single.GetMomenta()[0], 0.0);
  EXPECT_EQ(single.CalcVirtualEnergy(), 0.0);
}

// A hot system: the last link is kicked before the scale is formed, so even the first update
// of a length-one chain slows the velocities, by exp(-delta^2 G / (2 Q)).
TEST(NoseHooverChain, LengthOneChainSlowsAHotSystemAtOnce) {
  NoseHooverChain chain(3, 1, 2, 300.0, 0.1, 6, nullptr, nullptr);
  const double kT = 8.3144598 * 300.0, K = 3.0 * 6 * kT, delta = 0.001;
  const double G = K - 6 * kT, Q = 6 * 0.01 * kT;
  EXPECT_NEAR(chain.PrimitiveIntegrate(delta, K), std::exp(-delta * (0.5 * delta * G) / Q), 1e-15);
  EXPECT_LT(chain.PrimitiveIntegrate(delta, K), 1.0);
}

TEST(NoseHooverChain, ScalarVelocityOfTheBarostatIsScaled) {
  NoseHooverChain chain(1, 3, 1, 300.0, 0.5, 9, nullptr, nullptr);
  double W = 1000.0, v = 10.0;  // W v^2 well above kT: the chain slows v
  chain.Integrate(0.001, 20, &W, &v);
  EXPECT_LT(v, 10.0);
  EXPECT_GT(v, 0.0);
}

// A chain on free particles: the particles' kinetic energy plus the chain energy is the
// conserved quantity, and the half steps add up to the step: twice Integrate(dt) with a
// frozen chain scales like exp(-dt p/Q).
TEST(NoseHooverChain, ChainPlusKineticEnergyIsConserved) {
  const int n = 6;
  std::vector<double> m(n, 120.0);
  std::vector<Vec3D> v(n);
  for (int i = 0; i < n; ++i) v[i] = Vec3D(3.0 + i, -2.0 * i, 1.5);
  NoseHooverChain chain(3, 4, n, 150.0, 0.05, 3 * n, nullptr, nullptr);
  auto kinetic = [&]() {
    double K = 0.0;
    for (int i = 0; i < n; ++i) K += 0.5 * m[i] * (v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
    return K;
  };
  const double start = kinetic() + chain.CalcVirtualEnergy();
  double largest = 0.0;
  for (int s = 0; s < 400; ++s) {
    chain.Integrate(0.001, 5, m.data(), v.data());
    largest = std::max(largest, std::fabs(kinetic() + chain.CalcVirtualEnergy() - start));
  }
  EXPECT_LT(largest, 1e-6 * start);
  EXPECT_GT(std::fabs(kinetic() - start), 1e-2 * start);  // the chain did exchange energy
}

}  // namespace
}  // namespace vexalo
