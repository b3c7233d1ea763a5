// Initial velocities, degrees of freedom, kinetic energy, temperature and pressure sums.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "md/MolecularDynamics.h"

namespace vexalo {
namespace {

// Checks the starting velocities and bookkeeping sums of MolecularDynamics against independently
// worked values. Measure recomputes momentum, angular momentum and twice the kinetic energy, so
// the tests do not lean on the class's own sums. The result of CountDegreesOfFreedom goes into
// GenerateVelocities, which fits the kinetic energy to it, and must go into CalcKineticEnergy too.
// Masses are ten times g/mol, so m v^2 with v in Angstrom/ps is directly in J/mol.
struct Moments {
  double p[3] = {0, 0, 0}, l[3] = {0, 0, 0}, twice_k = 0.0;
};

// Two passes, because the angular momentum is taken about the centre of mass, where a common drift
// adds nothing to it. r and v need at least m.size() entries, and the total mass must not be zero.
Moments Measure(const std::vector<double>& m, const std::vector<Vec3D>& r, const std::vector<Vec3D>& v) {
  Moments out;
  double total = 0.0, c[3] = {0, 0, 0};
  for (size_t i = 0; i < m.size(); ++i) {
    total += m[i];
    c[0] += m[i] * r[i].x;
    c[1] += m[i] * r[i].y;
    c[2] += m[i] * r[i].z;
  }
  for (double& x : c) x /= total;
  for (size_t i = 0; i < m.size(); ++i) {
    const double d[3] = {r[i].x - c[0], r[i].y - c[1], r[i].z - c[2]};
    out.p[0] += m[i] * v[i].x;
    out.p[1] += m[i] * v[i].y;
    out.p[2] += m[i] * v[i].z;
    out.l[0] += m[i] * (d[1] * v[i].z - d[2] * v[i].y);
    out.l[1] += m[i] * (d[2] * v[i].x - d[0] * v[i].z);
    out.l[2] += m[i] * (d[0] * v[i].y - d[1] * v[i].x);
    out.twice_k += m[i] * (v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
  }
  return out;
}

// A bent, asymmetric six-atom system with masses of C, H, O (stored as 10 x g/mol).
const std::vector<double> kMasses = {120.11, 10.08, 10.08, 159.99, 10.08, 140.07};
const std::vector<Vec3D> kCoords = {Vec3D(0, 0, 0),      Vec3D(1.09, 0, 0),   Vec3D(-0.4, 1.0, 0.1),
                                    Vec3D(-0.5, -0.8, 0.9), Vec3D(0.3, -1.2, 1.6), Vec3D(1.9, 1.1, -0.7)};

TEST(GenerateVelocities, NoDriftNoRotationAndTheTargetTemperature) {
  MolecularDynamics md;
  const int n = 6;
  const int dof = MolecularDynamics::CountDegreesOfFreedom(n, kMasses.data(), kCoords.data(), nullptr, false);
  EXPECT_EQ(dof, 3 * n - 6);
  std::vector<Vec3D> v(n);
  md.GenerateVelocities(310.0, n, kMasses.data(), kCoords.data(), v.data(), dof);
  Moments mo = Measure(kMasses, kCoords, v);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(mo.p[k], 0.0, 1e-9);
    EXPECT_NEAR(mo.l[k], 0.0, 1e-9);
  }
  // Kinetic energy (1/2) dof R T over the degrees of freedom that remain.
  EXPECT_NEAR(0.5 * mo.twice_k, 0.5 * dof * 8.3144598 * 310.0, 1e-8);
  double temperature = 0.0;
  // The count must be the one used for scaling: sharing the same energy among 18 instead of 12
  // would read 310 * 12 / 18 = 206.7 K.
  md.CalcKineticEnergy(n, kMasses.data(), v.data(), temperature, dof);
  EXPECT_NEAR(temperature, 310.0, 1e-9);
  // Generated within the same second: the same deviates, the same velocities.
  std::vector<Vec3D> again(n);
  md.GenerateVelocities(310.0, n, kMasses.data(), kCoords.data(), again.data(), dof);
  int same = 0;
  for (int i = 0; i < n; ++i) same += again[i].x == v[i].x && again[i].z == v[i].z;
  EXPECT_TRUE(same == n || same == 0);  // a second boundary may fall between the two calls
}

TEST(GenerateVelocities, LinearMoleculeAndSingleAtom) {
  MolecularDynamics md;
  const std::vector<double> m = {120.11, 159.99, 120.11};
  const std::vector<Vec3D> r = {Vec3D(0, 0, -1.2), Vec3D(0, 0, 0), Vec3D(0, 0, 1.2)};
  const int dof = MolecularDynamics::CountDegreesOfFreedom(3, m.data(), r.data(), nullptr, false);
  EXPECT_EQ(dof, 4);  // 9 - 3 - 2
  std::vector<Vec3D> v(3);
  md.GenerateVelocities(200.0, 3, m.data(), r.data(), v.data(), dof);
  Moments mo = Measure(m, r, v);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(mo.p[k], 0.0, 1e-9);
  // l[2] is zero for any velocities here, since x and y of all three atoms are zero; the two axes
  // across the molecule carry the test.
  EXPECT_NEAR(mo.l[0], 0.0, 1e-9);
  EXPECT_NEAR(mo.l[1], 0.0, 1e-9);
  EXPECT_NEAR(0.5 * mo.twice_k, 0.5 * dof * 8.3144598 * 200.0, 1e-8);
  // One atom: nothing is left after the drift is removed; it starts at rest.
  std::vector<Vec3D> one(1, Vec3D(7, 7, 7));
  // Starting from 7 shows that the entries are overwritten. Three degrees of freedom are passed,
  // yet no kinetic energy is left to scale, so dividing by it would spoil the exact zeros.
  md.GenerateVelocities(300.0, 1, m.data(), r.data(), one.data(), 3);
  EXPECT_EQ(one[0].x, 0.0);
  EXPECT_EQ(one[0].y, 0.0);
  EXPECT_EQ(one[0].z, 0.0);
}

TEST(CountDegreesOfFreedom, PeriodicAndGivenVelocities) {
  const int n = 6;
  EXPECT_EQ(MolecularDynamics::CountDegreesOfFreedom(n, kMasses.data(), kCoords.data(), nullptr, true), 15);
  EXPECT_EQ(MolecularDynamics::CountDegreesOfFreedom(1, kMasses.data(), kCoords.data(), nullptr, false), 3);
  // Velocities with drift keep all 3N; a pure translation of two atoms, too.
  std::vector<Vec3D> drift(n, Vec3D(1.0, 0.0, 0.0));
  // A uniform velocity has no angular momentum about the centre of mass, so three rotations are
  // subtracted while the drift keeps its three.
  EXPECT_EQ(MolecularDynamics::CountDegreesOfFreedom(n, kMasses.data(), kCoords.data(), drift.data(), false),
            3 * n - 3 + 3 - 3);  // no drift removed, but no rotation either: 18 - 3
  MolecularDynamics md;
  std::vector<Vec3D> v(n);
  md.GenerateVelocities(300.0, n, kMasses.data(), kCoords.data(), v.data(), 12);
  EXPECT_EQ(MolecularDynamics::CountDegreesOfFreedom(n, kMasses.data(), kCoords.data(), v.data(), false), 12);
  EXPECT_EQ(MolecularDynamics::CountDegreesOfFreedom(n, kMasses.data(), kCoords.data(), v.data(), true), 15);
}

TEST(CalcKineticEnergy, OneAtomOfOneGramPerMoleAtOneAngstromPerPicosecond) {
  MolecularDynamics md;
  const double m = 10.0;
  const Vec3D v(1.0, 0.0, 0.0);
  double temperature = 0.0;
  // Without a count the single atom gets 3: K = 0.5 * 10 * 1 = 5 J/mol and T = 2 * 5 / (3 *
  // 8.3144598) = 0.4009 K.
  EXPECT_DOUBLE_EQ(md.CalcKineticEnergy(1, &m, &v, temperature), 5.0);
  EXPECT_NEAR(temperature, 0.4009079860285491, 1e-15);
}

TEST(CalcPressure, KineticAndVirialSumsOverTheVolume) {
  MolecularDynamics md;
  const double m[2] = {10.0, 20.0};
  const Vec3D r[2] = {Vec3D(1, 2, 3), Vec3D(-1, 0, 2)};
  const Vec3D v[2] = {Vec3D(1, 0, 2), Vec3D(0, 3, -1)};
  const Vec3D g[2] = {Vec3D(0.5, -1, 2), Vec3D(1, 1, 1)};
  double p[7];
  // p holds XX, XY, XZ, YY, YZ, ZZ, then the scalar, a third of the trace: 244.5 / 300 = 0.815.
  // Entry ab sums m v_a v_b - g_a r_b, without a factor one half. XY fixes the index order: r_x
  // g_y in place of g_x r_y would give 2, not -1.
  const double scalar = md.CalcPressure(2, m, r, v, g, 100.0, p);
  // By hand: XX = 10 - 0.5 + 0 + 1 = 10.5; YY = 0 + 2 + 180 - 0 = 182; ZZ = 40 - 6 + 20 - 2 = 52.
  EXPECT_DOUBLE_EQ(p[0], 10.5 / 100.0);
  EXPECT_DOUBLE_EQ(p[3], 182.0 / 100.0);
  EXPECT_DOUBLE_EQ(p[5], 52.0 / 100.0);
  // XY = 0 - 0.5*2 + 0 - 1*0 = -1; XZ = 20 - 1.5 + 0 - 2 = 16.5; YZ = 0 + 3 - 60 - 2 = -59.
  EXPECT_DOUBLE_EQ(p[1], -1.0 / 100.0);
  EXPECT_DOUBLE_EQ(p[2], 16.5 / 100.0);
  EXPECT_DOUBLE_EQ(p[4], -59.0 / 100.0);
  EXPECT_DOUBLE_EQ(scalar, (10.5 + 182.0 + 52.0) / 300.0);
  EXPECT_EQ(p[6], scalar);
}

}  // namespace
}  // namespace vexalo
