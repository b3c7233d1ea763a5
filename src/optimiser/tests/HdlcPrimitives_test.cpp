// Primitive internal coordinates of an HDLC residue: bends, linear bends, impropers and
// dihedrals generated from the connections, and the angle and dihedral values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using Entry = std::array<int32_t, 4>;
using Entries = std::vector<Entry>;

struct Lists {
  // In each entry the first three numbers of a bend are atoms with the centre in the middle. The
  // fourth is 0 for a plain bend, negative for a linear bend, and for an improper the remaining
  // neighbour of the centre. A dihedral uses all four numbers as atoms.
  Entries bends, rots;
};

// Runs valcoor on atoms xyz (x, y, z per atom) with the given connections.
Lists Primitives(const std::vector<std::pair<int32_t, int32_t>>& conn, const std::vector<double>& xyz) {
  // pi is a library global, so the tests that call library routines directly set it first; without
  // it the angles would rest on whatever value was left there.
  pi = 3.141592653589793;
  const int32_t natom = static_cast<int32_t>(xyz.size() / 3);
  std::vector<double> x(natom), y(natom), z(natom);
  for (int32_t a = 0; a < natom; ++a) x[a] = xyz[3 * a], y[a] = xyz[3 * a + 1], z[a] = xyz[3 * a + 2];
  Array<int32_t> iconn, ibend, irots;
  allocate_i2(iconn, 2, static_cast<int32_t>(conn.size()));
  // Library arrays count from 1 and hold one connection per column, with the two atoms in rows 1
  // and 2.
  for (size_t i = 0; i < conn.size(); ++i) iconn(1, i + 1) = conn[i].first, iconn(2, i + 1) = conn[i].second;
  int32_t nbend = -1, nrots = -1;
  valcoor(static_cast<int32_t>(conn.size()), iconn, natom, x.data(), y.data(), z.data(), nbend,
          ibend, nrots, irots);
  Lists out;
  for (int32_t i = 1; i <= nbend; ++i) out.bends.push_back({ibend(1, i), ibend(2, i), ibend(3, i), ibend(4, i)});
  for (int32_t i = 1; i <= nrots; ++i) out.rots.push_back({irots(1, i), irots(2, i), irots(3, i), irots(4, i)});
  // Even an empty list must come back with one allocated column. Checking it here covers the tests
  // that expect no bends or no dihedrals.
  EXPECT_GE(ibend.extent(2), 1);
  EXPECT_GE(irots.extent(2), 1);
  // valcoor hands back ibend and irots allocated, so they are released here together with iconn,
  // after their entries have been copied to out.
  deallocate_i2(iconn);
  deallocate_i2(ibend);
  deallocate_i2(irots);
  return out;
}

// Connections as the covalent-radius rule finds them.
std::vector<std::pair<int32_t, int32_t>> Bonds(const std::vector<int32_t>& types,
                                               const std::vector<double>& xyz) {
  const int32_t natom = static_cast<int32_t>(types.size());
  Array<int32_t> iconn;
  // The list starts with room for natom connections and maxcon passes that capacity on. Butyne,
  // for example, has 10 atoms and needs 9 columns.
  allocate_i2(iconn, 2, natom);
  int32_t nconn = 0, maxcon = natom;
  matrix m = matrix_create(3 * natom, 1, "XYZ");
  matrix_set(m, 3 * natom, xyz.data());
  connect_prim(natom, maxcon, types.data(), nconn, iconn, m);
  matrix_destroy(m);
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t k = 1; k <= nconn; ++k) out.emplace_back(iconn(1, k), iconn(2, k));
  deallocate_i2(iconn);
  return out;
}

TEST(HdlcPrimitives, ZigzagChainMakesOneDihedralAndWithdrawsItsReverse) {
  const Lists l = Primitives({{1, 2}, {2, 3}, {3, 4}}, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0.2});
  // Each inner atom has two neighbours and so gives one bend. The single dihedral 1-2-3-4 is the
  // same torsion as 4-3-2-1, so just one of the two may remain in the list.
  EXPECT_EQ(l.bends, (Entries{{1, 2, 3, 0}, {4, 3, 2, 0}}));
  EXPECT_EQ(l.rots, (Entries{{1, 2, 3, 4}}));
}

TEST(HdlcPrimitives, PropaneHas18BendsAnd21Dihedrals) {
  // Carbons 1-3, hydrogens 4-6 on C1, 7-8 on C2, 9-11 on C3; staggered, no straight angles.
  const std::vector<double> xyz = {
      -1.27, 0.88, 0.0,   0.0, 0.0, 0.0,    1.27, 0.88, 0.0,    -1.30, 1.52, 0.89,
      -1.30, 1.52, -0.89, -2.16, 0.24, 0.02, 0.0, -0.64, 0.88,  0.0, -0.64, -0.88,
      1.30, 1.52, 0.89,   1.30, 1.52, -0.89, 2.16, 0.24, -0.02};
  const Lists l = Primitives(
      {{2, 1}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 3}, {10, 3}, {11, 3}}, xyz);
  // Each of the three carbons has four neighbours, which form 6 pairs, so there are 3 x 6 = 18
  // bends.
  EXPECT_EQ(l.bends.size(), 18u);
  for (const Entry& b : l.bends) EXPECT_EQ(b[3], 0);
  // Hydrogen or carbon pairs across the two C-C bonds give 2 x 3 x 3 = 18 dihedrals. The three
  // entries looked for next, which end in a hydrogen bonded to carbon 1, bring the number to 21.
  EXPECT_EQ(l.rots.size(), 21u);
  for (int32_t h : {4, 5, 6}) EXPECT_THAT(l.rots, ::testing::Contains(Entry{1, 2, 3, h}));
}

// 2-butyne along one axis (Angstrom geometry scaled by 1.8897 so that the covalent-radius
// rule finds exactly the chemical bonds).
std::vector<double> Butyne(bool along_z) {
  std::vector<double> xyz;
  // The third argument is the position along the molecular axis and the first two lie across it.
  // Swapping the first and the third turns the whole molecule from the z axis onto the x axis
  // without changing a distance.
  auto add = [&](double a, double b, double c) {
    const double s = 1.8897;
    if (along_z) xyz.insert(xyz.end(), {a * s, b * s, c * s});
    else xyz.insert(xyz.end(), {c * s, b * s, a * s});
  };
  // The order fixes the atom numbers used in the test: carbons 1 to 4 along the axis, then
  // hydrogens 5 to 7 on carbon 1 and 8 to 10 on carbon 4.
  add(0, 0, 0);
  add(0, 0, 1.46);
  add(0, 0, 2.67);
  add(0, 0, 4.13);
  for (int k = 0; k < 3; ++k) add(1.03 * std::cos(2.0944 * k), 1.03 * std::sin(2.0944 * k), -0.37);
  // The second methyl group is turned by 1.0472 rad, or 60 degrees, against the first, so the
  // hydrogens are staggered.
  for (int k = 0; k < 3; ++k)
    add(1.03 * std::cos(2.0944 * k + 1.0472), 1.03 * std::sin(2.0944 * k + 1.0472), 4.50);
  return xyz;
}

TEST(HdlcPrimitives, ButyneDihedralsRunAcrossBothLinearCentres) {
  const std::vector<int32_t> types = {6, 6, 6, 6, 1, 1, 1, 1, 1, 1};
  // The molecule is tried along two axes because the kind stored for a linear bend depends on its
  // direction: -2 along z and -1 along x.
  for (bool along_z : {true, false}) {
    SCOPED_TRACE(along_z ? "along z" : "along x");
    const auto xyz = Butyne(along_z);
    const auto conn = Bonds(types, xyz);
    // Three C-C and six C-H bonds make nine. The counts below mean nothing with other connections,
    // so the test stops here if they differ.
    ASSERT_EQ(conn.size(), 9u);
    const Lists l = Primitives(conn, xyz);
    int linear = 0;
    for (const Entry& b : l.bends) {
      if (b[3] < 0) {
        ++linear;
        EXPECT_EQ(b[3], along_z ? -2 : -1);
      }
    }
    // Carbons 2 and 3 are the straight centres, each with two neighbours.
    EXPECT_EQ(linear, 2);
    // Three hydrogens at one end and three at the other make 9 pairs, and 18 is twice that. The
    // middle atoms are a methyl carbon and its neighbour, 1 2 or 4 3, because a torsion about a
    // straight stretch such as 1-2-3 would be undefined.
    EXPECT_EQ(l.rots.size(), 18u);
    for (const Entry& r : l.rots) EXPECT_TRUE((r[1] == 1 && r[2] == 2) || (r[1] == 4 && r[2] == 3));
  }
}

TEST(HdlcPrimitives, PlanarCentreGetsAnImproper) {
  // Atom 1 is at the origin and its three neighbours lie with it in the plane z = 0, the flattest
  // case there is.
  const std::vector<double> formaldehyde = {0, 0, 0, 0, 2.28, 0, 1.77, -1.02, 0, -1.77, -1.02, 0};
  // Level 5 makes valcoor print the lines checked below. The level is a global, so it goes back to
  // 0 right after the capture to keep later tests quiet.
  printl = 5;
  Lists l;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { l = Primitives({{2, 1}, {3, 1}, {4, 1}}, formaldehyde); });
  printl = 0;
  // In a flat centre the three bends add up to 360 degrees and cannot describe a move out of the
  // plane. The last bend therefore becomes an improper, with neighbour 2 in its fourth place.
  EXPECT_EQ(l.bends, (Entries{{3, 1, 2, 0}, {4, 1, 2, 0}, {4, 1, 3, 2}}));
  EXPECT_TRUE(l.rots.empty());
  EXPECT_THAT(out, ::testing::HasSubstr("       Dot-product about     1 is   1.00000000\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("       System near planar - making improper\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("     Atom no     1 has valence =     2     3     4\n"));

  std::vector<double> lifted = formaldehyde;
  // Elements 8 and 11 are the z values of atoms 3 and 4. Raising both by 0.5 bends the centre
  // enough to bring the printed dot product from 1 down to about 0.86, and the third bend then
  // stays a plain one.
  lifted[8] = lifted[11] = 0.5;
  printl = 5;
  const std::string out2 = tarnu_test::CaptureStdout(
      [&] { l = Primitives({{2, 1}, {3, 1}, {4, 1}}, lifted); });
  printl = 0;
  EXPECT_EQ(l.bends, (Entries{{3, 1, 2, 0}, {4, 1, 2, 0}, {4, 1, 3, 0}}));
  EXPECT_THAT(out2, ::testing::HasSubstr("       Dot-product about     1 is   0.86"));
}

TEST(HdlcPrimitives, StraightTriatomicIsOneLinearBend) {
  // The centre has exactly two neighbours, so its straight angle is kept as a linear bend instead
  // of being dropped as in the T-shaped case below.
  const Lists z = Primitives({{2, 1}, {3, 1}}, {0, 0, 0, 0, 0, 1.2, 0, 0, -1.2});
  EXPECT_EQ(z.bends, (Entries{{2, 1, 3, -2}}));
  EXPECT_TRUE(z.rots.empty());
  const Lists x = Primitives({{2, 1}, {3, 1}}, {0, 0, 0, 1.2, 0, 0, -1.2, 0, 0});
  EXPECT_EQ(x.bends, (Entries{{2, 1, 3, -1}}));
}

TEST(HdlcPrimitives, TShapedCentreDropsItsStraightPairAndGetsNoImproper) {
  printl = 5;
  Lists l;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { l = Primitives({{2, 1}, {3, 1}, {4, 1}}, {0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0}); });
  printl = 0;
  // Atoms 2 and 3 lie opposite each other across atom 1. As the centre has a third neighbour,
  // their straight pair is left out and the two right angles remain. No improper is made although
  // all four atoms share a plane.
  EXPECT_EQ(l.bends, (Entries{{4, 1, 2, 0}, {4, 1, 3, 0}}));
  EXPECT_THAT(out, ::testing::HasSubstr("       Bend ignored, linear non bivalent\n"));
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("making improper")));
}

// Identical stretches, as constraints that need the same missing bond append them: the copies
// name one partner, so the bends and dihedrals are those of the bond listed once.
struct CopiesCase {
  // The name becomes part of the test's name, so it must be unique and may hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> conn;
  std::vector<double> xyz;
  Entries bends, rots;
};

// GoogleTest finds this function through the type's namespace and then reports a case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const CopiesCase& c, std::ostream* os) { *os << c.name; }

class HdlcIdenticalStretches : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(HdlcIdenticalStretches, CountOnce) {
  const CopiesCase& c = GetParam();
  Lists l;
  rivevu_test::EndsWithin(20, "valcoor", [&] { l = Primitives(c.conn, c.xyz); });
  EXPECT_EQ(l.bends, c.bends);
  EXPECT_EQ(l.rots, c.rots);
}

// Water with one O-H bond stretched to 3.2 A: the spanning tree joins the far hydrogen to the
// near one, a fixed bond and a fixed angle over the long bond each append O-H; a 3-ring.
const std::vector<double> kStretchedWater = {0, 0, 0.1173, 0, 0.7572, -3.0, 0, -0.7572, -0.4692};
// The zigzag chain of the first test.
const std::vector<double> kZigzag = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0.2};

// Most copies are listed with the atoms the other way round, so equality must not depend on their
// order. The ring has one bend per atom and no dihedral, since three atoms cannot supply four
// different ones. The chain must give the same lists as in the zigzag test.
INSTANTIATE_TEST_SUITE_P(
    Table, HdlcIdenticalStretches,
    ::testing::Values(
        CopiesCase{"ring_bond_twice", {{3, 1}, {2, 3}, {1, 2}, {2, 1}}, kStretchedWater,
                   {{3, 1, 2, 0}, {3, 2, 1, 0}, {1, 3, 2, 0}}, {}},
        CopiesCase{"ring_bond_three_times", {{3, 1}, {2, 3}, {1, 2}, {2, 1}, {1, 2}}, kStretchedWater,
                   {{3, 1, 2, 0}, {3, 2, 1, 0}, {1, 3, 2, 0}}, {}},
        CopiesCase{"middle_chain_bond_twice", {{1, 2}, {2, 3}, {3, 4}, {3, 2}}, kZigzag,
                   {{1, 2, 3, 0}, {4, 3, 2, 0}}, {{1, 2, 3, 4}}},
        CopiesCase{"end_chain_bond_twice", {{1, 2}, {2, 3}, {3, 4}, {4, 3}}, kZigzag,
                   {{1, 2, 3, 0}, {4, 3, 2, 0}}, {{1, 2, 3, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HdlcPrimitives, TwoAtomsGiveEmptyListsOfOneColumn) {
  // The single bond leaves no atom with two neighbours, hence no bend and no dihedral. The check
  // for at least one column is made inside Primitives.
  const Lists l = Primitives({{2, 1}}, {0, 0, 0, 1, 0, 0});
  EXPECT_TRUE(l.bends.empty());
  EXPECT_TRUE(l.rots.empty());
}

TEST(HdlcPrimitives, ConnectionOutOfRangeStops) {
  // With two atoms the valid numbers are 1 and 2, so 3 is just above the range and 0 just below
  // it. The valid bond comes first, which is why the report speaks of connection number 2.
  for (const auto& bad : {std::make_pair(3, 1), std::make_pair(0, 1)}) {
    std::string msg;
    // The capture encloses FailureOf, so the lines printed before the stop and the message of the
    // stop are both kept for checking.
    const std::string lines = tarnu_test::CaptureStdout(
        [&] { msg = rivevu_test::FailureOf([&] { Primitives({{2, 1}, bad}, {0, 0, 0, 1, 0, 0}); }); });
    EXPECT_EQ(msg, "Error: atom of connection out of range");
    EXPECT_EQ(lines, " Connection no 2\n Connection between atoms " + std::to_string(bad.first) +
                         " 1\n Number of atoms 2\nHDLC-errflag, action: stop\n");
  }
}

TEST(HdlcPrimitives, GrowingTheDihedralListKeepsItsEntries) {
  Array<int32_t> list;
  allocate_i2(list, 4, 2);
  // Each value spells out its place, ten times the column plus the row, so an entry that was
  // shifted while copying would show. For example row 3 of column 2 holds 23.
  for (int32_t k = 1; k <= 2; ++k)
    for (int32_t r = 1; r <= 4; ++r) list(r, k) = 10 * k + r;
  // The list grows from 2 to 7 columns with 4 rows throughout. The new columns are not looked at,
  // only that the old entries are still in place.
  rots_grow(list, 2, 7, 2);
  EXPECT_EQ(list.extent(1), 4);
  EXPECT_EQ(list.extent(2), 7);
  EXPECT_EQ(list(3, 2), 23);
  EXPECT_EQ(list(4, 1), 14);
  deallocate_i2(list);
}

double Angle(const std::array<double, 9>& p) {
  // p holds the atoms one after another, but vangled wants the three x values first, then the y
  // and the z values. Atom 2 is the apex and the result is in degrees.
  return vangled(p[0], p[3], p[6], p[1], p[4], p[7], p[2], p[5], p[8]);
}

TEST(HdlcValues, AngleSpecialCases) {
  pi = 3.141592653589793;
  EXPECT_EQ(Angle({0, 0, 0, 1, 0, 0, 2.5, 0, 0}), 180.0);   // atom 2 between the others
  EXPECT_EQ(Angle({0, 0, 0, 0.0005, 0, 0, 1, 1, 0}), 0.0);  // two atoms within 1e-3
  EXPECT_NEAR(Angle({1, 0, 0, 0, 0, 0, 0, 1, 0}), 90.0, 1e-12);
  // The same right angle as on the line before, now through the variant that answers in radians.
  EXPECT_NEAR(vangle(1, 0, 0, 0, 0, 1, 0, 0, 0), pi / 2, 1e-15);
  // Nearly coincident directions: the cosine is clamped, never not a number.
  for (double d : {1e-9, 3e-9, 7e-9}) {
    // The true angle is about d / 2, a few 1e-9 rad, and its cosine differs from 1 by less than a
    // double can resolve. Rounding could push the quotient above 1, where acos gives no number.
    const double a = Angle({1, 0, 0, 0, 0, 0, 2, d, 0});
    EXPECT_FALSE(std::isnan(a));
    EXPECT_LT(a, 1e-3);
  }
}

double Dihedral(const std::array<double, 12>& p) {
  // Unlike vangled, vdihedral takes its arguments atom by atom, so the elements pass in their
  // stored order.
  return vdihedral(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]);
}

// The usual atan2 form, an independent formula for the same angle.
double Atan2Dihedral(const std::array<double, 12>& p) {
  double b1[3], b2[3], b3[3];
  for (int k = 0; k < 3; ++k) b1[k] = p[3 + k] - p[k], b2[k] = p[6 + k] - p[3 + k], b3[k] = p[9 + k] - p[6 + k];
  auto cross = [](const double* a, const double* b, double* r) {
    r[0] = a[1] * b[2] - a[2] * b[1], r[1] = a[2] * b[0] - a[0] * b[2], r[2] = a[0] * b[1] - a[1] * b[0];
  };
  // n1 and n2 are the normals of the planes 1-2-3 and 2-3-4, and the dihedral is the angle between
  // them.
  double n1[3], n2[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  const double l2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  // The first argument is proportional to the sine and the second to the cosine, with the same
  // positive factor, so no normalising is needed. Without an acos the formula also stays accurate
  // near 0 and pi.
  return std::atan2(l2 * (b1[0] * n2[0] + b1[1] * n2[1] + b1[2] * n2[2]),
                    n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]);
}

TEST(HdlcValues, DihedralSignAndDegenerateCases) {
  pi = 3.141592653589793;
  // Looking along z, atom 1 is on the x axis and atom 4 on the y axis. This fixes the sign
  // convention: +90 degrees here, and -90 degrees when atom 4 goes to -y.
  EXPECT_NEAR(Dihedral({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}), pi / 2, 1e-15);
  EXPECT_NEAR(vdihedrald(1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1), 90.0, 1e-12);
  EXPECT_NEAR(Dihedral({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1, 1}), -pi / 2, 1e-15);
  // At trans, +pi and -pi are the same torsion and rounding may choose either, so just the size is
  // compared.
  EXPECT_NEAR(std::fabs(Dihedral({1, 0, 0, 0, 0, 0, 0, 0, 1, -1, 0, 1})), pi, 1e-15);  // trans
  EXPECT_NEAR(Dihedral({1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1}), 0.0, 1e-15);             // cis
  // When three atoms are in line or two coincide, a plane normal vanishes and the torsion is
  // undefined. The agreed answer is exactly 0.0 instead of rounding noise.
  EXPECT_EQ(Dihedral({0, 0, -1, 0, 0.005, 0, 0, 0, 1, 0, 1, 1}), 0.0);  // nearly straight 1-2-3
  EXPECT_EQ(Dihedral({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}), 0.0);       // coincident atoms
  const std::vector<std::array<double, 12>> general = {
      {0.3, -1.2, 0.4, 0.1, 0.2, -0.3, 1.4, 0.5, 0.2, 1.9, 1.6, -0.8},
      {-0.7, 0.9, 1.1, 0.0, 0.0, 0.0, 1.1, -0.2, 0.3, 1.0, -1.4, -0.6},
      {2.0, 0.1, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, -0.5, 0.3, -0.8}};
  for (const auto& p : general) EXPECT_NEAR(Dihedral(p), Atan2Dihedral(p), 1e-13);
}

TEST(HdlcReport, PrimitivesAreListedAboveLevelThree) {
  pi = 3.141592653589793;
  // Straight triatomic along z (one linear bend) plus a fourth atom for a dihedral-free list.
  const std::vector<double> x = {0, 0, 0}, y = {0, 0, 0}, z = {0, 1.2, -1.2};
  Array<int32_t> iconn, ibend, irots;
  allocate_i2(iconn, 2, 2);
  // The lists are filled by hand, so the report is tested without relying on valcoor to build
  // them.
  iconn(1, 1) = 2, iconn(2, 1) = 1, iconn(1, 2) = 3, iconn(2, 2) = 1;
  allocate_i2(ibend, 4, 1);
  ibend(1, 1) = 2, ibend(2, 1) = 1, ibend(3, 1) = 3, ibend(4, 1) = -2;
  // The list has one column although the number of dihedrals passed below is 0, in keeping with
  // the rule that empty lists still have a column.
  allocate_i2(irots, 4, 1);
  // Level 3 is the last silent level and 4 the first that prints, so the two calls mark both sides
  // of the limit.
  printl = 3;
  EXPECT_EQ(tarnu_test::CaptureStdout(
                [&] { valcoor_print(2, iconn, 1, ibend, 0, irots, x.data(), y.data(), z.data(), 3); }),
            "");
  printl = 4;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { valcoor_print(2, iconn, 1, ibend, 0, irots, x.data(), y.data(), z.data(), 3); });
  printl = 0;
  // The running number goes on from the stretches to the bends, so the only bend is number 3. The
  // text is compared as a whole, so column widths and blank lines count too.
  EXPECT_EQ(out,
            "\n   The Cartesian coordinates\n"
            "         1     0.00000000000000     0.00000000000000     0.00000000000000\n"
            "         2     0.00000000000000     0.00000000000000     1.20000000000000\n"
            "         3     0.00000000000000     0.00000000000000    -1.20000000000000\n"
            "\n   The primitive internal coordinates\n\n\n"
            "     The system has     2 stretches\n"
            "         1 Stre     2     1              =    1.20000000\n"
            "         2 Stre     3     1              =    1.20000000\n"
            "\n\n     The system has     1 bends and impropers\n"
            "         3 Line     2     1     3  wrt yz\n"
            "\n\n     The system has     0 dihedrals\n\n\n");
  deallocate_i2(iconn);
  deallocate_i2(ibend);
  deallocate_i2(irots);
}

}  // namespace
