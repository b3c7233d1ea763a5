// RATTLE: X-H pairs and their grouping by heavy atom, and the two stages on XH1, XH2 and XH3
// groups: after the position stage every bond has its length within 1e-8 A^2, after the
// velocity stage no relative velocity has a component along its bond.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charmm/CHARMMParameterFiles.h"
#include "charmm/MolecularMechanicsTopology.h"
#include "md/Rattle.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

// Methanol without its usual atom order, one water molecule with an H-H bond (as in rigid
// water topologies), and a lone hydroxyl radical.
struct Fixture {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  std::vector<Vec3D> x;
  Fixture() {
    files.filenames.push_back("test.prm");
    files.Parse(
        "BONDS\nCT3 HA 322.0 1.111\nCT3 OH1 428.0 1.42\nOH1 H 545.0 0.96\nOT HT 450.0 0.9572\n"
        "HT HT 0.0 1.5139\n");
    auto atom = [&](const char* type, double mass) {
      MolecularMechanicsTopology::Atom a;
      a.type = type;
      a.name = type;
      a.mass = mass;
      top.atoms.push_back(a);
    };
    atom("HA", 1.008);    // 0
    atom("CT3", 12.011);  // 1
    atom("HA", 1.008);    // 2
    atom("OH1", 15.999);  // 3
    atom("H", 1.008);     // 4
    atom("HA", 1.008);    // 5
    atom("OT", 15.9994);  // 6
    atom("HT", 1.008);    // 7
    atom("HT", 1.008);    // 8
    atom("OH1", 15.999);  // 9
    atom("H", 1.008);     // 10
    top.bonds = {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {5, 1}, {6, 7}, {6, 8}, {7, 8}, {10, 9}};
    x = {Vec3D(-0.5, 0.9, 0.1),  Vec3D(0, 0, 0),      Vec3D(-0.6, -0.9, 0.2), Vec3D(1.4, 0.05, 0),
         Vec3D(1.7, 0.9, 0.3),   Vec3D(-0.3, 0.1, -1.0), Vec3D(5, 5, 5),       Vec3D(5.9, 5.1, 5.2),
         Vec3D(4.8, 5.9, 4.9),   Vec3D(-4, 2, 1),    Vec3D(-4.8, 2.5, 1.3)};
  }
};

double Dist2(const Vec3D& a, const Vec3D& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

TEST(Rattle, PairsAndGroupsByHeavyAtom) {
  Fixture f;
  Rattle rattle;
  rattle.Initialize(f.files, f.top);
  EXPECT_EQ(rattle.num_atoms, 11);
  EXPECT_EQ(rattle.num_pairs, 7);  // not C-O, not H-H
  ASSERT_EQ(rattle.num_xh3, 1);
  ASSERT_EQ(rattle.num_xh2, 1);
  ASSERT_EQ(rattle.num_xh1, 2);
  EXPECT_EQ(rattle.xh3_groups[0].heavy, 1);
  EXPECT_EQ(rattle.xh3_groups[0].h1, 0);
  EXPECT_EQ(rattle.xh3_groups[0].h2, 2);
  EXPECT_EQ(rattle.xh3_groups[0].h3, 5);
  EXPECT_DOUBLE_EQ(rattle.xh3_groups[0].length2, 1.111 * 1.111);
  EXPECT_DOUBLE_EQ(rattle.xh3_groups[0].inv_mass, 1.0 / 12.011);
  EXPECT_EQ(rattle.xh2_groups[0].heavy, 6);
  EXPECT_EQ(rattle.xh2_groups[0].h3, -1);
  EXPECT_DOUBLE_EQ(rattle.xh2_groups[0].length2, 0.9572 * 0.9572);
  EXPECT_EQ(rattle.xh1_groups[0].heavy, 3);
  EXPECT_EQ(rattle.xh1_groups[0].h1, 4);
  EXPECT_EQ(rattle.xh1_groups[1].heavy, 9);  // bond written hydrogen first
  EXPECT_EQ(rattle.xh1_groups[1].h1, 10);
  EXPECT_EQ(rattle.xh1_groups[1].h2, -1);
}

TEST(Rattle, PositionStageRestoresEveryBondLength) {
  Fixture f;
  Rattle rattle;
  rattle.Initialize(f.files, f.top);
  // A drift of 1 fs with velocities of a few Angstrom/ps from the stretched start geometry.
  const double dt = 0.001;
  std::vector<Vec3D> v(11), moved(11);
  for (int i = 0; i < 11; ++i) {
    v[i] = Vec3D(3.0 * std::sin(i + 1.0), 4.0 * std::cos(2.0 * i), 2.0 * std::sin(3.0 * i + 0.5));
    moved[i] = Vec3D(f.x[i].x + dt * v[i].x, f.x[i].y + dt * v[i].y, f.x[i].z + dt * v[i].z);
  }
  const std::vector<Vec3D> before = moved;
  std::vector<Vec3D> v0 = v;
  rattle.UpdateR(f.x.data(), moved.data(), v.data(), dt);
  for (size_t p = 0; p < rattle.pairs.size(); ++p) {
    const auto [heavy, h] = rattle.pairs[p];
    EXPECT_NEAR(Dist2(moved[heavy], moved[h]), rattle.pair_lengths[p], 1e-8) << heavy << "-" << h;
  }
  // Velocities change by the displacements over dt; the constraint forces are internal, so the
  // group's momentum (heavy mass x, hydrogen 1.008) is unchanged.
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(v[i].x - v0[i].x, (moved[i].x - before[i].x) / dt, 1e-9);
    EXPECT_NEAR(v[i].z - v0[i].z, (moved[i].z - before[i].z) / dt, 1e-9);
  }
  const int methyl[4] = {1, 0, 2, 5};
  double px = 0.0;
  for (int a : methyl) px += (a == 1 ? 12.011 : 1.008) * (moved[a].x - before[a].x);
  EXPECT_NEAR(px, 0.0, 1e-12);
}

TEST(Rattle, VelocityStageRemovesBondStretching) {
  Fixture f;
  Rattle rattle;
  rattle.Initialize(f.files, f.top);
  std::vector<Vec3D> v(11);
  for (int i = 0; i < 11; ++i) v[i] = Vec3D(std::cos(1.3 * i), 2.0 * std::sin(0.7 * i + 0.2), -std::cos(i));
  rattle.UpdateV(f.x.data(), v.data());
  for (const auto& [heavy, h] : rattle.pairs) {
    const Vec3D r(f.x[heavy].x - f.x[h].x, f.x[heavy].y - f.x[h].y, f.x[heavy].z - f.x[h].z);
    const Vec3D u(v[heavy].x - v[h].x, v[heavy].y - v[h].y, v[heavy].z - v[h].z);
    EXPECT_NEAR(r.x * u.x + r.y * u.y + r.z * u.z, 0.0, 1e-12) << heavy << "-" << h;
  }
  // A second pass finds every group already perpendicular and changes nothing.
  std::vector<Vec3D> again = v;
  rattle.UpdateV(f.x.data(), again.data());
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(again[i].x, v[i].x);
    EXPECT_EQ(again[i].y, v[i].y);
    EXPECT_EQ(again[i].z, v[i].z);
  }
}

TEST(Rattle, CofactorInverses) {
  double m2[4] = {4, 7, 2, 6};
  Rattle::CalcInvMatrix2(m2);
  EXPECT_DOUBLE_EQ(m2[0], 0.6);
  EXPECT_DOUBLE_EQ(m2[1], -0.7);
  EXPECT_DOUBLE_EQ(m2[2], -0.2);
  EXPECT_DOUBLE_EQ(m2[3], 0.4);
  const double a[9] = {2, -1, 0, -1, 2, -1, 0, -1, 2};
  double m3[9];
  for (int i = 0; i < 9; ++i) m3[i] = a[i];
  Rattle::CalcInvMatrix3(m3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[3 * i + k] * m3[3 * k + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
}

}  // namespace
}  // namespace vexalo
