// The steps of the constraint orthogonalisation on small model sets, checked against explicit
// matrix products, and the split and restoration of constrained HDLC values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "optimiser/rv_hdlc_constraint_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"

namespace {

using namespace rivevu;

// Two orthonormal rows over four primitives.
matrix TwoRowUt() {
  // Vectors are stored as the rows of UT here, whereas the constraint and V matrices below hold
  // theirs as columns, so the index order swaps between the two.
  matrix ut = matrix_create(2, 4, "UT");
  const double h = 0.5, r = 1.0 / std::sqrt(2.0);
  // Row 1 has squared length 4 * 0.25 = 1, row 2 has 0.5 + 0.5 = 1, and their product is h*r - h*r
  // = 0. The projection checks need this, because ut^T ut is a projector only for orthonormal
  // rows.
  const double rows[2][4] = {{h, h, h, h}, {r, -r, 0.0, 0.0}};
  for (int j = 1; j <= 2; ++j)
    for (int k = 1; k <= 4; ++k) ut.data(j, k) = rows[j - 1][k - 1];
  return ut;
}

// Overlap of columns a and b over the np[0] rows; with a equal to b it is the squared length, not
// the length.
double ColumnDot(const matrix& m, int a, int b) {
  double s = 0.0;
  for (int k = 1; k <= m.np[0]; ++k) s += m.data(k, a) * m.data(k, b);
  return s;
}

TEST(HdlcConstraintSteps, ProjectionIsUtTransposeUtTimesVectorAndIdempotent) {
  matrix ut = TwoRowUt();
  matrix c = matrix_create(4, 2, "C matrix");
  // By hand, the first vector projects to (0.75, -0.25, 0.25, 0.25). The second has row products
  // 0.9 and 1.5/sqrt(2), which gives (1.2, -0.3, 0.45, 0.45).
  const double raw[2][4] = {{1.0, 0.0, 0.0, 0.0}, {0.3, -1.2, 2.0, 0.7}};
  for (int i = 1; i <= 2; ++i)
    for (int k = 1; k <= 4; ++k) c.data(k, i) = raw[i - 1][k - 1];
  Array<double> work;
  allocate_r1(work, 6);
  // The projection overwrites c, so the expected values below are built from raw.
  proj_cons(c.data, ut.data, work, 2, 2, 4);
  for (int i = 1; i <= 2; ++i)
    for (int l = 1; l <= 4; ++l) {
      double expected = 0.0;  // sum_j ut(j, l) sum_k ut(j, k) c(k)
      for (int j = 1; j <= 2; ++j) {
        double w = 0.0;
        for (int k = 1; k <= 4; ++k) w += ut.data(j, k) * raw[i - 1][k - 1];
        expected += ut.data(j, l) * w;
      }
      EXPECT_NEAR(c.data(l, i), expected, 1e-15) << "constraint " << i << " primitive " << l;
    }
  // Keep a copy before the second call; projecting a vector that already lies in the row space
  // must leave it as it is.
  matrix once = matrix_create(4, 2, "once");
  matrix_copy(c, once);
  proj_cons(c.data, ut.data, work, 2, 2, 4);
  for (int i = 1; i <= 2; ++i)
    for (int l = 1; l <= 4; ++l) EXPECT_NEAR(c.data(l, i), once.data(l, i), 1e-15);
}

TEST(HdlcConstraintSteps, GramSchmidtGivesOrthonormalColumnsAndZeroesDependentOnes) {
  // Columns: a, b, a + 2b (dependent), e4.
  matrix v = matrix_create(4, 4, "V matrix");
  const double cols[4][4] = {{1, 1, 0, 0}, {0, 1, 1, 0}, {1, 3, 2, 0}, {0, 0, 0, 2}};
  for (int i = 1; i <= 4; ++i)
    for (int k = 1; k <= 4; ++k) v.data(k, i) = cols[i - 1][k - 1];
  Array<double> work;
  allocate_r1(work, 6);
  // The counts 3 and 1 add up to the four columns, and 4 is their length. Column 3 is (1,1,0,0) +
  // 2(0,1,1,0) = (1,3,2,0), so nothing is left of it after columns 1 and 2 are taken out.
  ortho_mat(v.data, work, 3, 1, 4);
  EXPECT_NEAR(ColumnDot(v, 3, 3), 0.0, 1e-20) << "the dependent column is zeroed";
  for (int a : {1, 2, 4})
    for (int b : {1, 2, 4}) EXPECT_NEAR(ColumnDot(v, a, b), a == b ? 1.0 : 0.0, 1e-14);
  // The first column keeps its direction: (1, 1, 0, 0) / sqrt(2).
  EXPECT_NEAR(v.data(1, 1), 1.0 / std::sqrt(2.0), 1e-15);
}

TEST(HdlcConstraintSteps, MergeMoveAndUnprojectPlaceVectorsAndSkipZeroColumns) {
  matrix ut = TwoRowUt();
  matrix c = matrix_create(4, 1, "C matrix");
  for (int k = 1; k <= 4; ++k) c.data(k, 1) = k == 3 ? 1.0 : 0.0;
  matrix v = matrix_create(4, 3, "V matrix");
  Array<double> work;
  allocate_r1(work, 6);
  // The constraint goes in front of the active vectors. Orthogonalisation keeps the direction of
  // the first column, so a linear dependence then falls on an active vector and not on the
  // constraint.
  merge_cons(v, c, ut, work, 2, 1, 4);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(v.data(k, 1), c.data(k, 1));
    EXPECT_EQ(v.data(k, 2), ut.data(1, k));
    EXPECT_EQ(v.data(k, 3), ut.data(2, k));
  }
  // A zero first active column is skipped: the second moves into row 1.
  for (int k = 1; k <= 4; ++k) v.data(k, 2) = 0.0;
  // Save the surviving active column before the move, to compare it bit for bit with the row it
  // lands in.
  const double second[4] = {v.data(1, 3), v.data(2, 3), v.data(3, 3), v.data(4, 3)};
  move_cons(v, ut, work, 2, 1, 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ut.data(1, k), second[k - 1]);
  // With two rows and one constraint, the active vector has taken row 1 and the constraint fills
  // the last row.
  unproj_cons(ut, c, work, 2, 1, 4);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ut.data(2, k), c.data(k, 1));
}

TEST(HdlcConstraintSteps, OrthoConsRowsAreOrthonormalAndActiveRowsOrthogonalToConstraint) {
  matrix ut = TwoRowUt();
  Array<int32_t> icons;
  allocate_i2(icons, 6, 1);
  for (int r = 1; r <= 6; ++r) icons(r, 1) = 0;
  icons(5, 1) = 1;  // a bond
  icons(6, 1) = 1;  // on primitive 1
  ortho_cons(ut, 1, icons);
  // Row 1: the active vector, orthogonal to the projected constraint; row 2: the raw constraint.
  double norm = 0.0;
  for (int k = 1; k <= 4; ++k) norm += ut.data(1, k) * ut.data(1, k);
  EXPECT_NEAR(norm, 1.0, 1e-14);
  // The projected constraint ut^T ut e1 lies along (0.75, -0.25, 0.25, 0.25).
  const double projected[4] = {0.75, -0.25, 0.25, 0.25};
  double overlap = 0.0;
  for (int k = 1; k <= 4; ++k) overlap += ut.data(1, k) * projected[k - 1];
  EXPECT_NEAR(overlap, 0.0, 1e-14);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(ut.data(2, k), k == 1 ? 1.0 : 0.0);
}

TEST(HdlcConstraintSteps, CopyCoordsCopiesTheLeadingValues) {
  const double source[4] = {1.5, -2.0, 3.25, 9.0};
  // The 7.0 lies past the count of 3 and shows whether the copy runs too far.
  double target[4] = {0, 0, 0, 7.0};
  copy_coords(target, source, 3);
  EXPECT_EQ(target[0], 1.5);
  EXPECT_EQ(target[2], 3.25);
  EXPECT_EQ(target[3], 7.0);
}

TEST(HdlcConstraintSteps, SplitThenRestoreGivesBackTheFullVector) {
  hdlc = hdlc_ctrl{};
  residue_type res;
  res.natom = 2;
  res.ncons = 2;
  allocate_r1(res.vcons, 2);
  const std::vector<double> full = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  matrix values = matrix_create(6, 1, "CHDLC");
  matrix_set(values, 6, full.data());
  // Two atoms give six values; with two constraints, the last two go to vcons and the matrix
  // shrinks to four.
  hdlc_split_cons(res, values, true);
  ASSERT_EQ(values.np[0], 4);
  EXPECT_EQ(values.tag.substr(0, 11), "HDLC active");
  EXPECT_EQ(res.vcons(1), 5.0);
  EXPECT_EQ(res.vcons(2), 6.0);
  // Without store the stored values stay.
  matrix gradient = matrix_create(6, 1, "GHDLC");
  const std::vector<double> g = {-1, -2, -3, -4, -5, -6};
  matrix_set(gradient, 6, g.data());
  // Storing here would put -5 and -6 into vcons, and the restoration of values below would then
  // append the wrong numbers.
  hdlc_split_cons(res, gradient, false);
  EXPECT_EQ(res.vcons(1), 5.0);
  hdlc_rest_cons(res, values);
  ASSERT_EQ(values.np[0], 6);
  EXPECT_EQ(values.tag.substr(0, 8), "HDLC all");
  for (int k = 0; k < 6; ++k) EXPECT_EQ(values.data.data()[k], full[static_cast<size_t>(k)]);
}

}  // namespace
