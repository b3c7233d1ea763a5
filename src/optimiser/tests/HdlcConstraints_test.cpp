// Constraints of HDLC residues: assignment to a residue, microiteration regions, and the
// check-in that ties each constraint to a primitive (appending missing ones).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_constraint_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using Record = std::array<int32_t, 5>;

// Turns the records into the 5-row, one-based array of the constraint routines: the kind in row 1,
// then four atom slots. An empty list still gets one zeroed column, so the caller must pass the
// true count separately.
Array<int32_t> Records(const std::vector<Record>& recs) {
  Array<int32_t> a;
  allocate_i2(a, 5, std::max<int32_t>(1, static_cast<int32_t>(recs.size())));
  a.fill(0);
  for (size_t m = 0; m < recs.size(); ++m)
    for (int r = 0; r < 5; ++r) a(r + 1, static_cast<int32_t>(m) + 1) = recs[m][r];
  return a;
}

// Copies the seven rows of constraint k: four atoms in rows 1 to 4, the type in row 5 and the
// target value in row 7.
std::vector<double> Column(const matrix& cns, int32_t k) {
  std::vector<double> c;
  for (int r = 1; r <= 7; ++r) c.push_back(cns.data(r, k));
  return c;
}

TEST(HdlcAssignConstraints, RecordsOfTheResidueInResidueNumbering) {
  // The residue holds system atoms 3, 5, 7 and 9, which become 1, 2, 3 and 4 in residue numbering.
  const int32_t at[4] = {3, 5, 7, 9};
  // There is one value for each input record, including the record that is skipped, so a value
  // goes with its record and not with its output column.
  const std::vector<double> values = {1.5, 2.5, 3.5, 4.5, 5.5};
  Array<int32_t> rec = Records({{1, 5, 9, 0, 0},      // bond inside
                                {3, 1, 2, 4, 6},      // torsion of another residue: skipped
                                {4, 7, 0, -2, 0},     // Cartesian y of atom 7
                                {5, 3, 5, 7, 9},      // bond difference, fourth atom ignored
                                {2, 9, 7, 3, 0}});    // angle
  matrix cns;
  // Start from an impossible count, so that a call that fails to set n is noticed.
  int32_t n = -1;
  // The 0 after the values leaves row 7 at zero; the later calls pass 1 and get the values copied
  // there.
  assign_cons(cns, rec, 5, values.data(), 0, 4, at, false, n);
  ASSERT_EQ(n, 4);
  ASSERT_EQ(cns.np[0], 7);
  ASSERT_EQ(cns.np[1], 4);
  EXPECT_EQ(Column(cns, 1), (std::vector<double>{2, 4, 0, 0, 1, 0, 0}));
  // A Cartesian is reduced to one index into the flat coordinates of the residue. Atom 7 is the
  // third atom, so two atoms of three components come before it, and y adds 2, giving 8.
  EXPECT_EQ(Column(cns, 2), (std::vector<double>{3 * 2 + 2, 0, 0, 0, 4, 0, 0}));
  // In a bond difference the fourth atom is dropped, so atom 9 of the record appears as 0.
  EXPECT_EQ(Column(cns, 3), (std::vector<double>{1, 2, 3, 0, 5, 0, 0}));
  // Atoms 9, 7, 3 become 4, 3, 1: the order of the record is kept and not sorted, so the middle
  // atom stays the apex.
  EXPECT_EQ(Column(cns, 4), (std::vector<double>{4, 3, 1, 0, 2, 0, 0}));
  matrix_destroy(cns);

  assign_cons(cns, rec, 5, values.data(), 1, 4, at, false, n);
  EXPECT_EQ(cns.data(7, 1), 1.5);
  // Column 4 takes the fifth value, since the second record belongs to another residue and yields
  // no column.
  EXPECT_EQ(cns.data(7, 4), 5.5);
  matrix_destroy(cns);

  // No records still produce a matrix that can be destroyed, with zero columns.
  assign_cons(cns, rec, 0, values.data(), 1, 4, at, false, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(cns.np[1], 0);
  matrix_destroy(cns);
  deallocate_i2(rec);
}

TEST(HdlcAssignConstraints, RegionsCountInnerAndOuter) {
  // The Cartesian record carries its component as a negative number in the third atom slot. It
  // must not be looked up as an atom when the regions are determined.
  Array<int32_t> rec = Records({{1, 1, 2, 0, 0}, {2, 1, 2, 3, 0}, {4, 3, 0, -1, 0}});
  const int32_t atom_spec[3] = {0, 1, 0};
  // Region 0 counts as outer and 1 as inner. A constraint has to lie wholly in one of them, so
  // uniform lists give 0 and 3 or 3 and 0.
  const int32_t outer[3] = {0, 0, 0}, inner[3] = {1, 1, 1};
  int32_t ni = -1, no = -1;
  get_cons_regions(3, rec, 3, atom_spec, outer, ni, no);
  EXPECT_EQ(ni, 0);
  EXPECT_EQ(no, 3);
  get_cons_regions(3, rec, 3, atom_spec, inner, ni, no);
  EXPECT_EQ(ni, 3);
  EXPECT_EQ(no, 0);
  get_cons_regions(0, rec, 3, atom_spec, inner, ni, no);
  EXPECT_EQ(ni + no, 0);
  deallocate_i2(rec);
}

// One expected stop: run makes the failing call, output is the complete text printed on the way,
// and message is the text of the failure itself.
struct StopCase {
  std::string name;
  std::function<void()> run;
  std::string output;
  std::string message;
};

class HdlcConstraintStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(HdlcConstraintStops, MessageAndLines) {
  std::string message;
  // The failure is caught inside the capture, so the lines printed before the stop are kept and
  // can be compared together with the message.
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = rivevu_test::FailureOf(GetParam().run); });
  EXPECT_EQ(message, GetParam().message);
  EXPECT_EQ(out, GetParam().output);
}

// Assigns the records to the same residue of atoms 3, 5, 7 and 9. With internal set, Cartesian
// constraints are refused. The value array has four entries, so at most four records may be given.
void Assign(const std::vector<Record>& recs, bool internal) {
  const int32_t at[4] = {3, 5, 7, 9};
  const double v[4] = {0, 0, 0, 0};
  Array<int32_t> rec = Records(recs);
  matrix cns;
  int32_t n = 0;
  assign_cons(cns, rec, static_cast<int32_t>(recs.size()), v, 1, 4, at, internal, n);
}

// The number of atoms is taken from atom_spec, so mic needs at least as many entries. An entry of
// -1 in atom_spec marks a frozen atom.
void Regions(const std::vector<Record>& recs, std::vector<int32_t> atom_spec, std::vector<int32_t> mic) {
  Array<int32_t> rec = Records(recs);
  int32_t ni = 0, no = 0;
  get_cons_regions(static_cast<int32_t>(recs.size()), rec, static_cast<int32_t>(atom_spec.size()),
                   atom_spec.data(), mic.data(), ni, no);
}

const std::string kStop = "HDLC-errflag, action: stop\n";

// A foreign atom, a filled slot that should be zero and an unknown kind share the residue boundary
// message. The region cases print the one-based position of the offending record: in KindSix the
// first record passes and number 2 is reported. AtomOutsideTheSystem names atom 4 in a system of
// two.
INSTANTIATE_TEST_SUITE_P(
    Cases, HdlcConstraintStops,
    ::testing::Values(
        StopCase{"BondCrossesResidue", [] { Assign({{1, 5, 8, 0, 0}}, false); },
                 "Constraint     5 -     8 -     0 -     0 crosses residue boundary!\n" + kStop,
                 "Constraints error"},
        StopCase{"CartesianOfWrongForm", [] { Assign({{4, 7, 1, -2, 0}}, false); },
                 "Constraint     7 -     1 -    -2 -     0 crosses residue boundary!\n" + kStop,
                 "Constraints error"},
        StopCase{"UnknownKindInsideResidue", [] { Assign({{6, 3, 5, 0, 0}}, false); },
                 "Constraint     3 -     5 -     0 -     0 crosses residue boundary!\n" + kStop,
                 "Constraints error"},
        StopCase{"CartesianUnderPureInternals", [] { Assign({{4, 7, 0, -2, 0}}, true); },
                 "Constraint     7: no Cartesian components can be constrained with DLC\n" + kStop,
                 "Constraints error"},
        StopCase{"KindZero", [] { Regions({{0, 1, 2, 0, 0}}, {0, 0}, {1, 1}); },
                 "Constraint     1 type     0 not recognised!\n" + kStop, "Constraints error"},
        StopCase{"KindSix", [] { Regions({{1, 1, 2, 0, 0}, {6, 1, 2, 0, 0}}, {0, 0}, {1, 1}); },
                 "Constraint     2 type     6 not recognised!\n" + kStop, "Constraints error"},
        StopCase{"FrozenAtom", [] { Regions({{2, 1, 2, 3, 0}}, {0, -1, 0}, {1, 1, 1}); },
                 "Constraint     1 includes frozen atom     2\niconstr=    2    1    2    3    0\n" + kStop,
                 "Constraints error"},
        StopCase{"InnerAndOuter", [] { Regions({{1, 1, 2, 0, 0}}, {0, 0}, {1, 0}); },
                 "Constraint     1 crosses inner/outer boundary!\niconstr=    1    1    2    0    0\n" + kStop,
                 "Constraints error"},
        StopCase{"UnknownRegion", [] { Regions({{1, 1, 2, 0, 0}}, {0, 0}, {2, 2}); },
                 "Constraint     1 iregion=    2\niconstr=    1    1    2    0    0\n" + kStop,
                 "Constraints error"},
        StopCase{"AtomOutsideTheSystem", [] { Regions({{1, 1, 4, 0, 0}}, {0, 0}, {1, 1}); },
                 "Constraint     1 includes atom     4 outside the system!\niconstr=    1    1    4    0    0\n" + kStop,
                 "Constraints error"},
        StopCase{"LinearCheckinTooManyAtoms",
                 [] {
                   // Nine rows are three atoms, one more than the two asked for, and this trips
                   // check A.
                   matrix m = matrix_create(9, 1, "XYZ");
                   double x[2], y[2], z[2];
                   hdlc_linear_checkin(m, 2, x, y, z);
                 },
                 kStop, "Error in hdlc_linear_checkin A"},
        StopCase{"LinearCheckinTooManyColumns",
                 [] {
                   // Three rows get past check A, so it is the three columns that trip check B.
                   matrix m = matrix_create(3, 3, "XYZ");
                   double x[2], y[2], z[2];
                   hdlc_linear_checkin(m, 2, x, y, z);
                 },
                 kStop, "Error in hdlc_linear_checkin B"},
        StopCase{"ConnectionCountMismatch",
                 [] {
                   // The matrix lists three connections while the caller announces two, which is
                   // also the room in iconn.
                   int_matrix m = int_matrix_create(2, 3, "connections");
                   Array<int32_t> iconn;
                   allocate_i2(iconn, 2, 2);
                   hdlc_con_checkin(m, 2, iconn);
                 },
                 kStop, "Error in hdlc_con_checkin"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A residue's lists for the check-in tests.
struct Lists {
  Array<int32_t> iconn, ibend, irots, icons;
  Array<double> vcons;
  int32_t nconn = 0, nbend = 0, nrots = 0;
  // The counts hold the real lengths, while an empty bend or dihedral array still gets one column.
  // Tests must therefore judge by nbend and nrots, not by the extents.
  Lists(const std::vector<std::array<int32_t, 2>>& conn, const std::vector<std::array<int32_t, 4>>& bends,
        const std::vector<std::array<int32_t, 4>>& rots) {
    nconn = static_cast<int32_t>(conn.size());
    nbend = static_cast<int32_t>(bends.size());
    nrots = static_cast<int32_t>(rots.size());
    allocate_i2(iconn, 2, nconn);
    allocate_i2(ibend, 4, std::max(1, nbend));
    allocate_i2(irots, 4, std::max(1, nrots));
    for (int32_t k = 1; k <= nconn; ++k) iconn(1, k) = conn[k - 1][0], iconn(2, k) = conn[k - 1][1];
    for (int32_t k = 1; k <= nbend; ++k)
      for (int r = 1; r <= 4; ++r) ibend(r, k) = bends[k - 1][r - 1];
    for (int32_t k = 1; k <= nrots; ++k)
      for (int r = 1; r <= 4; ++r) irots(r, k) = rots[k - 1][r - 1];
  }
  // Constraint columns: atoms (4), type; value 0.
  void CheckIn(const std::vector<std::array<int32_t, 5>>& cons, bool angles = true) {
    // Checks the constraints in. Rows 6 and 7 stay zero from the fill, so the primitive numbers
    // found later in row 6 of icons come from the routines under test.
    const int32_t n = static_cast<int32_t>(cons.size());
    matrix cns = matrix_create(7, n, "constraints");
    cns.data.fill(0.0);
    for (int32_t k = 1; k <= n; ++k)
      for (int r = 1; r <= 5; ++r) cns.data(r, k) = cons[k - 1][r - 1];
    allocate_i2(icons, 6, std::max(1, n));
    allocate_r1(vcons, std::max(1, n));
    // This call has to come first: it fills icons and may append stretches, which raises nconn.
    // The angle check then numbers bends and dihedrals after the final count of stretches.
    ci_cons(cns, n, icons, vcons, nconn, iconn);
    if (angles) ck_angle_cons(n, icons, nconn, ibend, nbend, irots, nrots);
    matrix_destroy(cns);
  }
  std::array<int32_t, 2> Conn(int32_t k) const { return {iconn(1, k), iconn(2, k)}; }
};

TEST(HdlcCheckIn, BondConstraintsFindOrAppendTheirStretch) {
  Lists l({{2, 1}, {3, 1}, {2, 1}}, {}, {});
  // The list holds 2-1 twice and lacks 2-3. The last two constraints name that missing pair in
  // opposite orders.
  l.CheckIn({{{1, 2, 0, 0, 1}}, {{3, 1, 0, 0, 1}}, {{3, 2, 0, 0, 1}}, {{2, 3, 0, 0, 1}}}, false);
  EXPECT_EQ(l.icons(6, 1), 1);  // first occurrence of a repeated pair
  EXPECT_EQ(l.icons(6, 2), 2);  // given in the other order
  EXPECT_EQ(l.icons(6, 3), 4);  // appended after the existing three
  EXPECT_EQ(l.icons(6, 4), 5);  // the same missing pair again: its own copy
  ASSERT_EQ(l.nconn, 5);
  // The appended entries keep the atom order of their constraint.
  EXPECT_EQ(l.Conn(4), (std::array<int32_t, 2>{3, 2}));
  EXPECT_EQ(l.Conn(5), (std::array<int32_t, 2>{2, 3}));
  EXPECT_EQ(l.iconn.extent(2), 5);
}

TEST(HdlcCheckIn, BondDifferencePositions) {
  Lists l({{2, 1}}, {}, {});
  // A bond difference needs two stretches and so two positions: the stretch 1-2 goes to row 6 and
  // 2-3 to row 4, which has no atom to hold for this type.
  l.CheckIn({{{1, 2, 3, 0, 5}}}, false);
  EXPECT_EQ(l.icons(6, 1), 1);  // stretch 1-2 found
  EXPECT_EQ(l.icons(4, 1), 2);  // stretch 2-3 appended
  EXPECT_EQ(l.nconn, 2);
}

TEST(HdlcCheckIn, AnglesMatchOrdinaryBendsOnly) {
  // Entries: 1 bend (1,2,3), 2 linear (2,3,4), 3 bend (3,4,5), 4 bend (4,5,6), 5 bend (5,6,7).
  Lists l({{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}},
          {{1, 2, 3, 0}, {2, 3, 4, -1}, {3, 4, 5, 0}, {4, 5, 6, 0}, {5, 6, 7, 0}}, {});
  // The six stretches already contain the sides of these angles, so nconn stays 6 and bend numbers
  // start at 7.
  l.CheckIn({{{3, 2, 1, 0, 2}}, {{5, 6, 7, 0, 2}}, {{2, 3, 4, 0, 2}}});
  EXPECT_EQ(l.icons(6, 1), 6 + 1);      // swapped ends match entry 1
  // A linear bend takes up two primitive numbers, which moves every later entry up by one: entry 5
  // becomes 6 + 5 + 1 = 12.
  EXPECT_EQ(l.icons(6, 2), 6 + 5 + 1);  // entry 5 after one linear bend
  // The linear entry does not match: an ordinary bend is appended (the array grew by one).
  ASSERT_EQ(l.nbend, 6);
  EXPECT_EQ(l.ibend.extent(2), 6);
  EXPECT_EQ(l.ibend(1, 6), 2);
  // A zero in row 4 marks an ordinary bend; the linear entries carry a negative number there.
  EXPECT_EQ(l.ibend(4, 6), 0);
  EXPECT_EQ(l.ibend(3, 5), 7);  // earlier entries kept
  EXPECT_EQ(l.icons(6, 3), 6 + 6 + 1);
}

TEST(HdlcCheckIn, TorsionsMatchEitherWayOrAreAppended) {
  Lists l({{2, 1}, {3, 2}, {4, 3}, {5, 4}}, {{1, 2, 3, 0}, {2, 3, 4, -2}, {3, 4, 5, 0}},
          {{1, 2, 3, 4}});
  l.CheckIn({{{4, 3, 2, 1, 3}}, {{2, 3, 4, 5, 3}}});
  // Dihedrals are numbered after four stretches and three bends, plus one extra number for the
  // linear bend, so the first is 9 and the appended one 10.
  EXPECT_EQ(l.icons(6, 1), 4 + 3 + 1 + 1);  // reverse order matches dihedral 1
  ASSERT_EQ(l.nrots, 2);
  EXPECT_EQ(l.irots.extent(2), 2);
  EXPECT_EQ(l.irots(4, 2), 5);
  EXPECT_EQ(l.icons(6, 2), 4 + 3 + 1 + 2);
  EXPECT_EQ(l.nconn, 4);  // the torsion's stretches were all there
}

TEST(HdlcCheckIn, UnbondedAngleGetsItsStretchesAppended) {
  // Stretch 2-1 exists but 2-3 does not, and the bend list is empty, so both a stretch and a bend
  // have to be added.
  Lists l({{2, 1}}, {}, {});
  l.CheckIn({{{1, 2, 3, 0, 2}}});
  EXPECT_EQ(l.nconn, 2);
  EXPECT_EQ(l.Conn(2), (std::array<int32_t, 2>{2, 3}));
  EXPECT_EQ(l.nbend, 1);
  // The offset is the grown count of 2; with the initial count of 1 the number would point at the
  // new stretch.
  EXPECT_EQ(l.icons(6, 1), 2 + 1);
}

TEST(HdlcCheckIn, LinearCheckinFillsAtomByAtom) {
  matrix m = matrix_create(6, 1, "XYZ");
  const double a[6] = {1, 2, 3, 4, 5, 6};
  matrix_set(m, 6, a);
  double x[2], y[2], z[2];
  hdlc_linear_checkin(m, 2, x, y, z);
  EXPECT_EQ(x[1], 4.0);
  EXPECT_EQ(y[0], 2.0);
  EXPECT_EQ(z[1], 6.0);
  // A second fill with the signs reversed shows that the arrays are overwritten by a later call.
  const double b[6] = {-1, -2, -3, -4, -5, -6};
  matrix_set(m, 6, b);
  hdlc_linear_checkin(m, 2, x, y, z);
  EXPECT_EQ(z[1], -6.0);
  matrix_destroy(m);
}

}  // namespace
