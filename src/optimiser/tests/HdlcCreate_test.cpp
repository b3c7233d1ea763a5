// Creation of HDLC residues, with and without constraints, and the constrained coordinates
// held through a step and its back-transformation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_constraint_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;

// Hydrogen peroxide (Angstrom) with a skewed H-O-O-H; every pair lies within the covalent
// cut-off of the radii acting on Angstrom.
const std::vector<double> kPeroxide = {0, 0.7, 0, 0, -0.7, 0, 0.8, 0.95, 0.3, -0.2, -0.95, 0.75};
// Atomic numbers in the order of the coordinates: atoms 1 and 2 are the oxygens, 3 and 4 the
// hydrogens bonded to them in turn.
const std::vector<int32_t> kTypes = {8, 8, 1, 1};

class HdlcCreate : public ::testing::Test {
 protected:
  // The residue list and pi are program-wide, so they are set afresh for each test. Element 0 of
  // the list stays unused because residues are numbered from 1. Sizing the list up front also
  // keeps references returned by Create valid when further residues are made.
  void SetUp() override {
    pi = 3.141592653589793;
    hdlc = hdlc_ctrl{};
    hdlc.res.resize(4);
  }
  void TearDown() override {
    printl = 0;
    hdlc = hdlc_ctrl{};
  }
  // Builds residue `number` from atoms 1..n with the given constraint records, the way the
  // coordinate layer does: connections by covalent radii unless total, then assign_cons.
  residue_type& Create(int32_t number, const std::vector<double>& xyz, const std::vector<int32_t>& types,
                       const std::vector<std::array<int32_t, 5>>& records, bool total = false) {
    const int32_t n = static_cast<int32_t>(types.size());
    residue_type& r = hdlc.res[static_cast<size_t>(number)];
    allocate_i1(r.at, n);
    allocate_r1(r.xweight, n);
    // The residue holds atoms 1 to n in order, so system and residue numbering coincide and a
    // record's atoms can be compared directly with the primitives.
    for (int32_t i = 1; i <= n; ++i) r.at(i) = i, r.xweight(i) = 1.0;
    matrix m = matrix_create(3 * n, 1, "XYZ");
    matrix_set(m, 3 * n, xyz.data());
    int_matrix con;
    // For total connection con is left without entries, which hdlc_create takes as the request to
    // connect every pair.
    if (!total) {
      Array<int32_t> iconn, incon;
      // Room for n pairs is a starting size: peroxide has four atoms but ends with six
      // connections.
      allocate_i2(iconn, 2, n);
      allocate_i2(incon, 2, 0);
      int32_t nconn = 0, maxcon = n;
      connect_prim(n, maxcon, types.data(), nconn, iconn, m);
      ci_conn(con, nconn, iconn, 0, incon, n, r.at.data());
      deallocate_i2(iconn);
      deallocate_i2(incon);
    }
    Array<int32_t> rec;
    allocate_i2(rec, 5, std::max<int32_t>(1, static_cast<int32_t>(records.size())));
    for (size_t k = 0; k < records.size(); ++k)
      for (int f = 0; f < 5; ++f) rec(f + 1, static_cast<int32_t>(k) + 1) = records[k][f];
    // One spare element keeps the array from being empty when there are no records.
    std::vector<double> values(records.size() + 1, 0.0);
    matrix cns;
    int32_t ncons = 0;
    assign_cons(cns, rec, static_cast<int32_t>(records.size()), values.data(), 1, n, r.at.data(),
                false, ncons);
    // The constraint values handed over are zero. The value to hold is taken from the structure
    // later, when the tests split the coordinates with storing switched on.
    hdlc_create(r, m, con, cns, number);
    matrix_destroy(m);
    matrix_destroy(cns);
    int_matrix_destroy(con);
    deallocate_i2(rec);
    return r;
  }
  // Returns the 3 * natom HDLC values of a structure. With constraints present the last ncons of
  // them are the constrained coordinates, which is why the tests read q[11] for four atoms and one
  // constraint.
  std::vector<double> Q(residue_type& r, const std::vector<double>& xyz) {
    const int32_t nc = 3 * r.natom;
    matrix m = matrix_create(nc, 1, "XYZ");
    matrix_set(m, nc, xyz.data());
    matrix q = matrix_create(nc, 1, "HDLC");
    Array<double> prim;
    allocate_r1(prim, r.np);
    coord_cart_to_hdlc(r, m, q, prim, true);
    std::vector<double> out(q.data.data(), q.data.data() + nc);
    matrix_destroy(m);
    matrix_destroy(q);
    deallocate_r1(prim);
    return out;
  }
};

// Atoms are counted from 1 as in the records, and the result is in radians.
double Dihedral(const std::vector<double>& x, int a, int b, int c, int d) {
  auto p = [&](int i, int k) { return x[3 * (i - 1) + k]; };
  return vdihedral(p(a, 0), p(a, 1), p(a, 2), p(b, 0), p(b, 1), p(b, 2), p(c, 0), p(c, 1), p(c, 2),
                   p(d, 0), p(d, 1), p(d, 2));
}

TEST_F(HdlcCreate, ResidueWithoutConstraints) {
  residue_type& r = Create(1, kPeroxide, kTypes, {});
  EXPECT_EQ(hdlc.nres, 1);
  EXPECT_EQ(r.natom, 4);
  EXPECT_EQ(r.ncons, 0);
  // Without constraints the two constraint arrays still have one column or element, so ncons is
  // what tells that there are none.
  EXPECT_EQ(r.icons.extent(1), 6);
  EXPECT_EQ(r.icons.extent(2), 1);
  EXPECT_EQ(r.vcons.extent(1), 1);
  // One weight for each active coordinate: 3 * 4 without constraints, one less for each
  // constraint.
  EXPECT_EQ(r.iweight.np[0], 12);
  EXPECT_TRUE(r.valid);
  EXPECT_TRUE(r.bias_set);
  EXPECT_EQ(r.ut.np[0], 12);
  EXPECT_EQ(r.ut.np[1], r.np);
  // On the Angstrom scale all six pairs are bonded.
  EXPECT_EQ(r.nconn, 6);
}

TEST_F(HdlcCreate, TotalConnectionAndLinks) {
  // Four atoms give 4 * 3 / 2 = 6 pairs. Distances between every pair already fix the internal
  // structure, and no bends or dihedrals are made.
  residue_type& r1 = Create(1, kPeroxide, kTypes, {}, true);
  EXPECT_EQ(r1.nconn, 6);
  EXPECT_EQ(r1.nbend, 0);
  EXPECT_EQ(r1.nrots, 0);
  EXPECT_EQ(r1.ibend.extent(2), 1);
  EXPECT_EQ(r1.irots.extent(2), 1);
  Create(2, {0, 0, 0, 1, 0, 0}, {1, 1}, {}, true);
  Create(3, {0, 0, 0, 0, 1, 0}, {1, 1}, {}, true);
  EXPECT_EQ(hdlc.nres, 3);
  // Residues are chained in the order of creation, with -1 marking both ends.
  EXPECT_EQ(hdlc.res[1].prev, -1);
  EXPECT_EQ(hdlc.res[1].next, 2);
  EXPECT_EQ(hdlc.res[2].prev, 1);
  EXPECT_EQ(hdlc.res[2].next, 3);
  EXPECT_EQ(hdlc.res[3].next, -1);
}

TEST_F(HdlcCreate, ConstraintsUnderTotalConnectionAreRefused) {
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] {
    message = rivevu_test::FailureOf([&] { Create(1, kPeroxide, kTypes, {{1, 1, 2, 0, 0}}, true); });
  });
  EXPECT_EQ(message, "Constraints error");
  EXPECT_EQ(out,
            "Constraints cannot be applied to a residue with total connection\n"
            "HDLC-errflag, action: stop\n");
}

TEST_F(HdlcCreate, FixedTorsionIsAppendedAndHeldThroughASteppedBackTransformation) {
  // The leading 3 is the kind, a torsion; the atoms are 3-1-2-4, that is H-O-O-H.
  residue_type& r = Create(1, kPeroxide, kTypes, {{3, 3, 1, 2, 4}});
  ASSERT_EQ(r.ncons, 1);
  // The constraint points at a dihedral with its four atoms, found or appended.
  const int32_t k = r.icons(6, 1) - r.nconn - r.nbend;
  ASSERT_GE(k, 1);
  ASSERT_LE(k, r.nrots);
  // The sum does not depend on whether the dihedral is stored forwards or backwards.
  EXPECT_EQ(r.irots(1, k) + r.irots(2, k) + r.irots(3, k) + r.irots(4, k), 3 + 1 + 2 + 4);
  EXPECT_EQ(r.iweight.np[0], 11);
  const double phi0 = Dihedral(kPeroxide, 3, 1, 2, 4);
  std::vector<double> q = Q(r, kPeroxide);
  EXPECT_NEAR(q[11], phi0, 1e-14);

  // Split off the constraint, move every active coordinate, restore and back-transform.
  matrix v = matrix_create(12, 1, "HDLC");
  matrix_set(v, 12, q.data());
  // Moves the last value into vcons, leaving 12 - 1 = 11 active coordinates. It has to happen
  // before the step, so that the stored torsion is the one of the starting structure.
  split_cons(v, true, false, 4, 1, r.vcons.data());
  ASSERT_EQ(v.np[0], 11);
  // The displacements differ in size and sign, up to 0.01, so that the step is not the same for
  // every coordinate.
  for (int32_t i = 1; i <= 11; ++i) v.data(i, 1) += 0.01 * std::cos(0.9 * i);
  rest_cons(v, false, 4, 1, r.vcons.data());
  matrix x = matrix_create(12, 1, "CXYZ");
  // The back-transformation receives the old structure in x and replaces it with the new one.
  matrix_set(x, 12, kPeroxide.data());
  coord_hdlc_to_cart(r, x, v);
  EXPECT_TRUE(r.valid);
  const std::vector<double> moved(x.data.data(), x.data.data() + 12);
  // A back-transformation that returned its input would hold the torsion trivially, so the largest
  // displacement is checked as well.
  double change = 0.0;
  for (size_t i = 0; i < 12; ++i) change = std::max(change, std::fabs(moved[i] - kPeroxide[i]));
  EXPECT_GT(change, 1e-3);  // the structure did move
  EXPECT_NEAR(Dihedral(moved, 3, 1, 2, 4), phi0, 1e-8);
  // Going forward again from the new structure must reproduce the requested active values, which
  // shows the step was reached and not merely cut short.
  const std::vector<double> q2 = Q(r, moved);
  for (int32_t i = 0; i < 11; ++i) EXPECT_NEAR(q2[i], v.data(i + 1, 1), 1e-8);
  matrix_destroy(v);
  matrix_destroy(x);
}

TEST_F(HdlcCreate, FixedAngleIsHeldToo) {
  residue_type& r = Create(1, kPeroxide, kTypes, {{2, 3, 1, 2, 0}});
  ASSERT_EQ(r.ncons, 1);
  const std::vector<double> q = Q(r, kPeroxide);
  // Unlike the dihedral function, this one takes the x values of the three atoms first, then y,
  // then z. Offsets 6, 0 and 3 are atoms 3, 1 and 2, with the apex in the middle.
  const double theta0 = vangle(kPeroxide[6], kPeroxide[0], kPeroxide[3], kPeroxide[7], kPeroxide[1],
                               kPeroxide[4], kPeroxide[8], kPeroxide[2], kPeroxide[5]);
  EXPECT_NEAR(q[11], theta0, 1e-14);
  matrix v = matrix_create(12, 1, "HDLC");
  matrix_set(v, 12, q.data());
  split_cons(v, true, false, 4, 1, r.vcons.data());
  for (int32_t i = 1; i <= 11; ++i) v.data(i, 1) -= 0.01 * std::sin(1.3 * i);
  rest_cons(v, false, 4, 1, r.vcons.data());
  matrix x = matrix_create(12, 1, "CXYZ");
  matrix_set(x, 12, kPeroxide.data());
  coord_hdlc_to_cart(r, x, v);
  EXPECT_TRUE(r.valid);
  const double* m = x.data.data();
  EXPECT_NEAR(vangle(m[6], m[0], m[3], m[7], m[1], m[4], m[8], m[2], m[5]), theta0, 1e-8);
  matrix_destroy(v);
  matrix_destroy(x);
}

// Water whose first O-H bond is stretched beyond the covalent cut-off (hydrogen 2 at the
// given z, Angstrom), with that bond and the angle H-O-H over it fixed, in the order the
// system lists them. Each constraint appends its own copy of the missing O-H stretch.
struct StretchCase {
  const char* name;
  double z;
};

// Lets the test framework print the case by name in its messages instead of as raw bytes.
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.name; }

class StretchedFixedBond : public HdlcCreate, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(StretchedFixedBond, ResidueIsBuiltAndHoldsTheBondAndTheAngle) {
  // Oxygen is atom 1. Hydrogen 3 stays at about 0.96 from it, while z = -3.0 puts hydrogen 2 at
  // sqrt(0.7572^2 + 3.1173^2), about 3.21.
  const std::vector<double> xyz = {0, 0, 0.1173, 0, 0.7572, GetParam().z, 0, -0.7572, -0.4692};
  // A pointer carries the residue out of the lambda, as a reference could not be bound later.
  residue_type* made = nullptr;
  // The run is bounded, so that a loop that does not converge on a far stretched bond shows up as
  // a failure.
  rivevu_test::EndsWithin(20, "hdlc_create", [&] {
    made = &Create(1, xyz, {8, 1, 1}, {{1, 1, 2, 0, 0}, {2, 2, 1, 3, 0}});
  });
  residue_type& r = *made;
  ASSERT_EQ(r.ncons, 2);
  // Covalent O-H3, the spanning-tree H2-H3, and the two copies of O-H2.
  EXPECT_EQ(r.nconn, 4);
  // Two copies of one stretch share both atoms. Pairing them would give a bend that starts and
  // ends at the same atom, which has no meaningful angle.
  for (int32_t i = 1; i <= r.nbend; ++i) EXPECT_NE(r.ibend(1, i), r.ibend(3, i)) << "bend " << i;

  auto bond = [](const double* p) {
    return std::sqrt((p[3] - p[0]) * (p[3] - p[0]) + (p[4] - p[1]) * (p[4] - p[1]) +
                     (p[5] - p[2]) * (p[5] - p[2]));
  };
  auto angle = [](const double* p) {
    return vangle(p[3], p[0], p[6], p[4], p[1], p[7], p[5], p[2], p[8]);
  };
  // Reference values from the starting structure; the bond joins atoms 1 and 2, and the angle has
  // atom 1 as its apex.
  const double r0 = bond(xyz.data()), theta0 = angle(xyz.data());

  // Split off the constraints, move every active coordinate, restore and back-transform.
  std::vector<double> q = Q(r, xyz);
  matrix v = matrix_create(9, 1, "HDLC");
  matrix_set(v, 9, q.data());
  // Three atoms and two constraints: nine values split into seven active ones and two stored.
  split_cons(v, true, false, 3, 2, r.vcons.data());
  ASSERT_EQ(v.np[0], 7);
  for (int32_t i = 1; i <= 7; ++i) v.data(i, 1) += 0.01 * std::cos(0.7 * i);
  rest_cons(v, false, 3, 2, r.vcons.data());
  matrix x = matrix_create(9, 1, "CXYZ");
  matrix_set(x, 9, xyz.data());
  rivevu_test::EndsWithin(20, "coord_hdlc_to_cart", [&] { coord_hdlc_to_cart(r, x, v); });
  EXPECT_TRUE(r.valid);
  const double* m = x.data.data();
  double change = 0.0;
  for (size_t i = 0; i < 9; ++i) change = std::max(change, std::fabs(m[i] - xyz[i]));
  EXPECT_GT(change, 1e-3);  // the structure did move
  // The tolerance scales with the bond, which runs from about 3.2 to 469200: at the long end it
  // allows about 0.005. The angle keeps a fixed tolerance because its size does not grow with the
  // bond.
  EXPECT_NEAR(bond(m), r0, 1e-8 * r0);
  EXPECT_NEAR(angle(m), theta0, 1e-8);
  matrix_destroy(v);
  matrix_destroy(x);
}

INSTANTIATE_TEST_SUITE_P(Table, StretchedFixedBond,
                         ::testing::Values(StretchCase{"bond_3_2_angstrom", -3.0},
                                           StretchCase{"bond_5_1_angstrom", -5.0},
                                           StretchCase{"bond_10_angstrom", -10.0},
                                           StretchCase{"bond_100_angstrom", -100.0},
                                           StretchCase{"bond_469200_angstrom", -469200.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HdlcCreate, PeroxideAtItsConstrainedMinimumTiesTheTorsionToADihedral) {
  // Psi4 1.3.2 RHF/STO-3G minimum with H-O-O-H frozen at 90 degrees: every pair is within the
  // covalent cut-off; the constrained torsion is the last coordinate, at +-90 degrees.
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 1.40, 0.9355673654, 0, -0.1649657688,
                                   0, 0.9355673654, 1.5649657688};
  residue_type& r = Create(1, xyz, kTypes, {{3, 3, 1, 2, 4}});
  EXPECT_EQ(r.nconn, 6);
  const int32_t k = r.icons(6, 1) - r.nconn - r.nbend;
  ASSERT_GE(k, 1);
  ASSERT_LE(k, r.nrots);
  // The same torsion may be listed from either end, so both orders are accepted, but no other
  // arrangement of the four atoms.
  const bool same = r.irots(1, k) == 3 && r.irots(2, k) == 1 && r.irots(3, k) == 2 && r.irots(4, k) == 4;
  const bool reverse = r.irots(1, k) == 4 && r.irots(2, k) == 2 && r.irots(3, k) == 1 && r.irots(4, k) == 3;
  EXPECT_TRUE(same || reverse);
  const std::vector<double> q = Q(r, xyz);
  // The magnitude is compared, so that either sign of the right angle is accepted.
  EXPECT_NEAR(std::fabs(q[11]), pi / 2, 1e-9);
}

}  // namespace
