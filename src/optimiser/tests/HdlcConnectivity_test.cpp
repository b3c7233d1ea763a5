// The HDLC residue list (destruction, kept failure gauges, singular-G record) and the
// connection graph of a residue.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// A list of n residues linked 1 -> 2 -> ... -> n, each with a small coordinate array.
void MakeList(const std::vector<int32_t>& gauges, const std::vector<int32_t>& ncons = {}) {
  // The number of gauges sets the length of the list. Slot 0 is left unused so that residue i sits
  // at index i, and -1 stands for no neighbour or an empty list.
  const int32_t n = static_cast<int32_t>(gauges.size());
  hdlc = hdlc_ctrl{};
  hdlc.res.resize(static_cast<size_t>(n) + 1);
  for (int32_t i = 1; i <= n; ++i) {
    residue_type& r = hdlc.res[static_cast<size_t>(i)];
    r.number = i;
    r.prev = i == 1 ? -1 : i - 1;
    r.next = i == n ? -1 : i + 1;
    r.err_cnt = gauges[static_cast<size_t>(i - 1)];
    r.ncons = ncons.empty() ? 0 : ncons[static_cast<size_t>(i - 1)];
    // Something small for the destroy calls to release, so that the tests can check that it is
    // gone.
    allocate_r1(r.x, 2);
    r.oldxyz = matrix_create(6, 1, "old XYZ");
  }
  hdlc.nres = n;
  hdlc.first = n > 0 ? 1 : -1;
  hdlc.last = n > 0 ? n : -1;
}

TEST(HdlcResidueList, DestroyingTheMiddleJoinsItsNeighbours) {
  MakeList({0, 0, 0});
  hdlc_destroy(hdlc.res[2]);
  EXPECT_EQ(hdlc.res[1].next, 3);
  EXPECT_EQ(hdlc.res[3].prev, 1);
  // A destroyed residue keeps its slot and is marked by number -1. The others do not move up, so
  // residue 3 is still found at index 3.
  EXPECT_EQ(hdlc.res[2].number, -1);
  EXPECT_FALSE(hdlc.res[2].x.allocated());
  EXPECT_FALSE(hdlc.res[2].oldxyz.data.allocated());
  EXPECT_EQ(hdlc.nres, 2);
  // A filler that no gauge in these tests uses; an element still holding it was not written.
  int32_t kept[3] = {-7, -7, -7};
  hdlc_destroy_all(false, 3, kept);
  EXPECT_EQ(hdlc.nres, 0);
  EXPECT_EQ(hdlc.first, -1);
  EXPECT_EQ(hdlc.last, -1);
  EXPECT_EQ(kept[0], -7);  // nothing kept without the request
}

TEST(HdlcResidueList, OnlyResidueAndFirstOfTwo) {
  MakeList({0});
  hdlc_destroy(hdlc.res[1]);
  EXPECT_EQ(hdlc.first, -1);
  EXPECT_EQ(hdlc.last, -1);
  MakeList({0, 0});
  // With the first of two gone, the head of the list must move on to residue 2, which in turn
  // loses its backward link.
  hdlc_destroy(hdlc.res[1]);
  EXPECT_EQ(hdlc.first, 2);
  EXPECT_EQ(hdlc.res[2].prev, -1);
  hdlc_destroy(hdlc.res[2]);
  EXPECT_EQ(hdlc.nres, 0);
}

TEST(HdlcResidueList, KeptGaugesSkipAnExhaustedResidueWithoutConstraints) {
  // The gauge of 2000 is past the limit and 1500 is not. The skipped residue leaves no gap: 1500
  // moves up to the second place and the third is not written.
  MakeList({500, 2000, 1500});
  int32_t kept[3] = {-7, -7, -7};
  hdlc_destroy_all(true, 3, kept);
  EXPECT_EQ(kept[0], 500);
  EXPECT_EQ(kept[1], 1500);
  EXPECT_EQ(kept[2], -7);

  // The same gauges, but residue 2 now has a constraint, so its gauge is kept despite being past
  // the limit.
  MakeList({500, 2000, 1500}, {0, 1, 0});
  hdlc_destroy_all(true, 3, kept);
  EXPECT_EQ(kept[0], 500);
  EXPECT_EQ(kept[1], 2000);
  EXPECT_EQ(kept[2], 1500);
}

TEST(HdlcResidueList, MessagesFollowThePrintLevel) {
  MakeList({});
  int32_t kept[1] = {-7};
  printl = 2;
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { hdlc_destroy_all(true, 1, kept); }),
            "Destroying all HDLC residues\n\n");
  EXPECT_EQ(kept[0], -7);
  MakeList({0});
  printl = 5;
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { hdlc_destroy(hdlc.res[1]); }),
            "Destroying HDLC residue    1\n\n");

  MakeList({0, 0, 0});
  residue_type& r = hdlc.res[3];
  printl = 1;
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { hdlc_report_failure(r, true, "getcrt"); }), "");
  // The failure is recorded in valid whether or not the message is printed.
  EXPECT_FALSE(r.valid);
  printl = 2;
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { hdlc_report_failure(r, true, "create"); }),
            "\nG matrix linear dependent in residue   3, routine: create\n\n");
  // A call without a failure prints nothing and makes the residue valid again.
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { hdlc_report_failure(r, false, "intgrd"); }), "");
  EXPECT_TRUE(r.valid);
  printl = 0;
  hdlc_destroy_all(false, 0, kept);

  // One element more than the count passed below, to show that the fill stops after three.
  double v[4] = {1, 1, 1, 1};
  vector_initialise(v, 3, -2.5);
  EXPECT_EQ(v[2], -2.5);
  EXPECT_EQ(v[3], 1.0);
}

struct RadiusCase {
  int32_t z;
  double radius;
};

class CovalentRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(CovalentRadius, TableLimits) { EXPECT_EQ(covrad(GetParam().z), GetParam().radius); }

// Each step of the table is tested from both sides, for example 2 gives 1.0 and 3 gives 1.6.
// Numbers below 1 fall into the first group.
INSTANTIATE_TEST_SUITE_P(Limits, CovalentRadius,
                         ::testing::Values(RadiusCase{-1, 1.0}, RadiusCase{0, 1.0}, RadiusCase{2, 1.0},
                                           RadiusCase{3, 1.6}, RadiusCase{10, 1.6}, RadiusCase{11, 2.5},
                                           RadiusCase{18, 2.5}, RadiusCase{19, 3.0}, RadiusCase{36, 3.0},
                                           RadiusCase{37, 4.0}, RadiusCase{54, 4.0}, RadiusCase{55, 5.0},
                                           RadiusCase{92, 5.0}),
                         [](const ::testing::TestParamInfo<RadiusCase>& info) {
                           // Test names may not contain a minus sign, so -1 becomes Zminus1.
                           return "Z" + std::string(info.param.z < 0 ? "minus" : "") +
                                  std::to_string(info.param.z < 0 ? -info.param.z : info.param.z);
                         });

// Runs connect_prim on a fresh list the way the HDLC interface does and returns the pairs.
Pairs Connect(const std::vector<int32_t>& types, const std::vector<double>& xyz,
              Array<int32_t>* keep = nullptr, int32_t* keep_n = nullptr) {
  const int32_t natom = static_cast<int32_t>(types.size());
  Array<int32_t> iconn;
  int32_t nconn = 0, maxcon = natom;
  // A list kept from an earlier call is handed in again with its pairs. Its capacity equals its
  // count, because connect_prim returns the list without spare columns, as checked below.
  if (keep != nullptr && keep->allocated()) {
    iconn = std::move(*keep);
    nconn = *keep_n;
    maxcon = nconn;
  } else {
    allocate_i2(iconn, 2, natom);
  }
  matrix m = matrix_create(3 * natom, 1, "XYZ");
  matrix_set(m, 3 * natom, xyz.data());
  connect_prim(natom, maxcon, types.data(), nconn, iconn, m);
  matrix_destroy(m);
  EXPECT_EQ(maxcon, nconn);
  EXPECT_EQ(iconn.extent(2), nconn);
  Pairs out;
  for (int32_t k = 1; k <= nconn; ++k) out.emplace_back(iconn(1, k), iconn(2, k));
  // The list goes back to the caller, who must then deallocate it, or is released here.
  if (keep != nullptr) {
    *keep = std::move(iconn);
    *keep_n = nconn;
  } else {
    deallocate_i2(iconn);
  }
  return out;
}

TEST(HdlcConnectivity, BondCutOffIsStrict) {
  // Two hydrogens 2.0 apart: 0.8 * 4.0 = 3.2 < 4.0, bonded; the tree adds nothing.
  EXPECT_EQ(Connect({1, 1}, {0, 0, 0, 0, 0, 2.0}), (Pairs{{2, 1}}));
  // 0.8 q = c^2 exactly (q = 5, c = 2): not bonded, the tree links them as (2, 1).
  EXPECT_EQ(Connect({1, 1}, {0, 0, 0, 1.0, 2.0, 0}), (Pairs{{2, 1}}));
  // Both cases above end in the same pair (2, 1), so only the printed line shows that the tree
  // made the link in the second: c is 1.0 + 1.0 = 2, q is 1 + 4 = 5, and 0.8 * 5 = 4 is not below
  // 4.
  printl = 4;
  const std::string out =
      tarnu_test::CaptureStdout([] { Connect({1, 1}, {0, 0, 0, 1.0, 2.0, 0}); });
  printl = 0;
  EXPECT_EQ(out, "     Adding inter fragment connction     2    1\n");
}

TEST(HdlcConnectivity, DistantAtomsInALineAreJoinedByTheTree) {
  // Carbons 5.0 apart: 0.8 * 25 = 20 > 3.2^2, no bonds; tree links (2,1) then (3,2).
  EXPECT_EQ(Connect({6, 6, 6}, {0, 0, 0, 5, 0, 0, 10, 0, 0}), (Pairs{{2, 1}, {3, 2}}));
}

TEST(HdlcConnectivity, TreeTiesTakeTheFirstPairInScanOrder) {
  // Atom 1 at the centre, atoms 2-4 at the same distance 10 from it and far from each other:
  // each step takes the lowest outside atom against atom 1.
  EXPECT_EQ(Connect({6, 6, 6, 6}, {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}),
            (Pairs{{2, 1}, {3, 1}, {4, 1}}));
}

TEST(HdlcConnectivity, WaterBondsAllPairsAndASecondCallAddsNothing) {
  // With radii acting on Angstrom, water's two hydrogens are bonded too (cut-off about 2.2).
  const std::vector<double> water = {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587};
  Array<int32_t> list;
  int32_t n = 0;
  EXPECT_EQ(Connect({8, 1, 1}, water, &list, &n), (Pairs{{2, 1}, {3, 1}, {3, 2}}));
  // The second call starts from the three pairs already found; it must neither list them twice nor
  // add a tree link.
  EXPECT_EQ(Connect({8, 1, 1}, water, &list, &n), (Pairs{{2, 1}, {3, 1}, {3, 2}}));
  deallocate_i2(list);
}

TEST(HdlcConnectivity, ListGrowsByTheAtomCount) {
  // Six hydrogens within 1 of each other: 15 bonds, more than the 6 columns first given.
  std::vector<double> xyz;
  // Even the farthest pair, atoms 1 and 6, is bonded: q = 0.25 + 1.5625 = 1.8125, and 0.8 q = 1.45
  // is below 4. All 6 * 5 / 2 = 15 pairs therefore count.
  for (int i = 0; i < 6; ++i) xyz.insert(xyz.end(), {0.1 * i, 0.05 * i * i, 0.0});
  const Pairs p = Connect({1, 1, 1, 1, 1, 1}, xyz);
  ASSERT_EQ(p.size(), 15u);
  EXPECT_EQ(p.front(), std::make_pair(2, 1));
  EXPECT_EQ(p.back(), std::make_pair(6, 5));
}

TEST(HdlcConnectivity, TotalConnection) {
  Array<int32_t> iconn;
  int32_t nconn = -1;
  connect_all(3, nconn, iconn);
  ASSERT_EQ(nconn, 3);
  // The pairs come with the higher atom first, each atom joined to all lower ones in turn: (2,1),
  // (3,1), (3,2).
  EXPECT_EQ(iconn(1, 1), 2);
  EXPECT_EQ(iconn(2, 1), 1);
  EXPECT_EQ(iconn(1, 2), 3);
  EXPECT_EQ(iconn(2, 2), 1);
  EXPECT_EQ(iconn(1, 3), 3);
  EXPECT_EQ(iconn(2, 3), 2);
  // connect_all allocates the list itself, so it is released before the next call, even when that
  // call finds no connections.
  deallocate_i2(iconn);
  connect_all(1, nconn, iconn);
  EXPECT_EQ(nconn, 0);
  deallocate_i2(iconn);
  printl = 2;
  const std::string out = tarnu_test::CaptureStdout([&] { connect_all(2, nconn, iconn); });
  printl = 0;
  EXPECT_EQ(out, "\nGenerating total connection\n\n     System has     1 connections\n\n");
  deallocate_i2(iconn);
}

TEST(HdlcConnectivity, UserConnectionsInsideTheResidueAreAppended) {
  Array<int32_t> iconn, incon;
  allocate_i2(iconn, 2, 1);
  iconn(1, 1) = 2, iconn(2, 1) = 1;
  allocate_i2(incon, 2, 3);
  incon(1, 1) = 30, incon(2, 1) = 10;  // inside: global atoms of positions 3 and 1
  incon(1, 2) = 99, incon(2, 2) = 10;  // first atom outside: dropped silently
  incon(1, 3) = 20, incon(2, 3) = 77;  // second atom outside: dropped, warned above level 5
  // Maps positions in the residue to global atom numbers. The user pair (30, 10) becomes (3, 1),
  // since the connections of a residue count its own atoms.
  const int32_t at[3] = {10, 20, 30};
  int_matrix con;
  printl = 6;
  const std::string out =
      tarnu_test::CaptureStdout([&] { ci_conn(con, 1, iconn, 3, incon, 3, at); });
  printl = 0;
  EXPECT_EQ(out, "Warning: user stretch   20 -   77crosses the residue boundary\n\n");
  // The one connection given plus the one accepted user pair; the existing connection stays in
  // front.
  ASSERT_EQ(con.np[1], 2);
  EXPECT_EQ(con.data(1, 1), 2);
  EXPECT_EQ(con.data(2, 1), 1);
  EXPECT_EQ(con.data(1, 2), 3);
  EXPECT_EQ(con.data(2, 2), 1);
  int_matrix_destroy(con);

  // The third pair now has both atoms outside. The first atom alone decides that it is dropped, so
  // the warning about the second is never reached.
  incon(1, 3) = 99;  // now every user pair starts outside: no message at any level
  incon(1, 1) = 98;
  printl = 6;
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { ci_conn(con, 1, iconn, 3, incon, 3, at); }), "");
  printl = 0;
  EXPECT_EQ(con.np[1], 1);
  int_matrix_destroy(con);
  deallocate_i2(iconn);
  deallocate_i2(incon);
}

}  // namespace
