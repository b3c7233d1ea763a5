// Wilson B matrix of the HDLC primitives: rows against central finite differences of the
// primitive values, the Cartesian block, linear bends, degenerate angles and the weights.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_primitive_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;

// Checks the matrix built by hdlc_make_bprim row by row. A Residue turns plain vectors into the
// coordinate arrays and 1-based index lists which the builder takes, and Build passes them on.
// ExpectRowMatchesFiniteDifference then shifts the coordinates of that same Residue and compares
// the numerical slope of Dist, Ang or Dih with a row of the matrix. The internal rows come first,
// in the order stretches, bends, rotations, followed by one unit row for each Cartesian unless
// hdlc.internal is 1. The fixture holds the matrices and resets the global settings between tests.
struct Residue {
  std::vector<double> x, y, z, w;
  Array<int32_t> iconn, ibend, irots;
  int32_t nconn = 0, nbend = 0, nrots = 0;
  Residue(const std::vector<double>& xyz, const std::vector<std::array<int32_t, 2>>& conn,
          const std::vector<std::array<int32_t, 4>>& bends,
          const std::vector<std::array<int32_t, 4>>& rots) {
    const size_t n = xyz.size() / 3;
    for (size_t a = 0; a < n; ++a) x.push_back(xyz[3 * a]), y.push_back(xyz[3 * a + 1]), z.push_back(xyz[3 * a + 2]);
    w.assign(n, 1.0);
    nconn = static_cast<int32_t>(conn.size());
    nbend = static_cast<int32_t>(bends.size());
    nrots = static_cast<int32_t>(rots.size());
    // An empty list still gets one column, which stays unfilled; the count of 0 passed beside it
    // says that nothing is there.
    allocate_i2(iconn, 2, std::max(1, nconn));
    allocate_i2(ibend, 4, std::max(1, nbend));
    allocate_i2(irots, 4, std::max(1, nrots));
    for (int32_t i = 1; i <= nconn; ++i) iconn(1, i) = conn[i - 1][0], iconn(2, i) = conn[i - 1][1];
    for (int32_t i = 1; i <= nbend; ++i)
      for (int r = 1; r <= 4; ++r) ibend(r, i) = bends[i - 1][r - 1];
    for (int32_t i = 1; i <= nrots; ++i)
      for (int r = 1; r <= 4; ++r) irots(r, i) = rots[i - 1][r - 1];
  }
  ~Residue() {
    deallocate_i2(iconn);
    deallocate_i2(ibend);
    deallocate_i2(irots);
  }
  int32_t natom() const { return static_cast<int32_t>(x.size()); }
  // Builds B; returns rows filled, fills nprim and the two matrices.
  int32_t Build(matrix& b, matrix& pw, int32_t& nprim) const {
    // Starts at an impossible count, so a builder that leaves it unset cannot match an expected
    // number of rows.
    int32_t np = -1;
    hdlc_make_bprim(natom(), x.data(), y.data(), z.data(), nconn, iconn, nbend, ibend, nrots, irots,
                    np, b, nprim, w.data(), pw);
    return np;
  }
};

double Dist(const Residue& r, int a, int b) {
  // Atom numbers count from 1, as in the index lists, while the vectors count from 0.
  const double dx = r.x[a - 1] - r.x[b - 1], dy = r.y[a - 1] - r.y[b - 1], dz = r.z[a - 1] - r.z[b - 1];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
double Ang(const Residue& r, int a, int b, int c) {
  // vangle wants the three x values, then the y and the z values; vdihedral below takes its points
  // one after another.
  return vangle(r.x[a - 1], r.x[b - 1], r.x[c - 1], r.y[a - 1], r.y[b - 1], r.y[c - 1], r.z[a - 1],
                r.z[b - 1], r.z[c - 1]);
}
double Dih(const Residue& r, int a, int b, int c, int d) {
  return vdihedral(r.x[a - 1], r.y[a - 1], r.z[a - 1], r.x[b - 1], r.y[b - 1], r.z[b - 1], r.x[c - 1],
                   r.y[c - 1], r.z[c - 1], r.x[d - 1], r.y[d - 1], r.z[d - 1]);
}

// Central finite difference of value(residue) against every Cartesian, compared with a row.
void ExpectRowMatchesFiniteDifference(Residue& r, const matrix& b, int32_t row,
                                      const std::function<double(const Residue&)>& value) {
  // The truncation error of a central difference goes with h squared, about 1e-10, and rounding
  // adds roughly 1e-16 / 1e-5 = 1e-11, so both stay well below the tolerance of 1e-8.
  const double h = 1e-5;
  for (int32_t a = 1; a <= r.natom(); ++a) {
    for (int k = 1; k <= 3; ++k) {
      // A reference into the residue, so that value(r) sees the shift. The saved number is put
      // back afterwards, because adding and subtracting h could leave a rounding error.
      double& c = k == 1 ? r.x[a - 1] : (k == 2 ? r.y[a - 1] : r.z[a - 1]);
      const double keep = c;
      c = keep + h;
      const double vp = value(r);
      c = keep - h;
      const double vm = value(r);
      c = keep;
      EXPECT_NEAR(b.data(row, 3 * (a - 1) + k), (vp - vm) / (2 * h), 1e-8)
          << "row " << row << " atom " << a << " component " << k;
    }
  }
}

class HdlcBMatrix : public ::testing::Test {
 protected:
  void SetUp() override {
    pi = 3.141592653589793;
    hdlc.internal = 0;
  }
  // Some tests have already destroyed b and pw when this runs, so matrix_destroy has to accept a
  // matrix without data.
  void TearDown() override {
    matrix_destroy(b);
    matrix_destroy(pw);
    hdlc.internal = 0;
    printl = 0;
  }
  matrix b, pw;
  int32_t nprim = -1;
};

TEST_F(HdlcBMatrix, BentTriatomicInTheHybridScheme) {
  // Two stretches, one bend and nine Cartesians make 12 rows. The bend's centre is its second
  // atom, and the 0 in fourth place marks an ordinary bend.
  Residue r({0.0, 0.0, 0.0, 0.96, 0.1, -0.05, -0.3, 0.9, 0.2}, {{2, 1}, {3, 1}}, {{2, 1, 3, 0}}, {});
  EXPECT_EQ(r.Build(b, pw, nprim), 12);
  EXPECT_EQ(nprim, 12);
  ASSERT_EQ(b.np[0], 12);
  ASSERT_EQ(b.np[1], 9);
  ExpectRowMatchesFiniteDifference(r, b, 1, [](const Residue& s) { return Dist(s, 2, 1); });
  ExpectRowMatchesFiniteDifference(r, b, 2, [](const Residue& s) { return Dist(s, 3, 1); });
  ExpectRowMatchesFiniteDifference(r, b, 3, [](const Residue& s) { return Ang(s, 2, 1, 3); });
  // Moving all three atoms by the same amount leaves the angle unchanged, so for each component
  // the entries of the three atoms must cancel.
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(b.data(3, k) + b.data(3, 3 + k) + b.data(3, 6 + k), 0.0, 1e-14);
  for (int32_t i = 1; i <= 9; ++i)
    for (int32_t j = 1; j <= 9; ++j) EXPECT_EQ(b.data(3 + i, j), i == j ? 1.0 : 0.0);
  // Stretch (2, 1): the unit vector from atom 1 to atom 2 in atom 2's columns, its negative
  // in atom 1's.
  const double d = Dist(r, 2, 1);
  EXPECT_NEAR(b.data(1, 4), 0.96 / d, 1e-15);
  EXPECT_NEAR(b.data(1, 1), -0.96 / d, 1e-15);

  matrix b2, pw2;
  // Without the Cartesian block only the two stretches and the bend remain. Fresh matrices are
  // needed because one that already holds data keeps its row count.
  hdlc.internal = 1;
  EXPECT_EQ(r.Build(b2, pw2, nprim), 3);
  EXPECT_EQ(b2.np[0], 3);
  matrix_destroy(b2);
  matrix_destroy(pw2);
}

TEST_F(HdlcBMatrix, DihedralsAndImpropersMatchFiniteDifferences) {
  // A positive fourth atom in a bend makes it an improper, measured here as the same dihedral as
  // the rotation. Row 1 is the bend, row 2 the rotation.
  Residue r({0.3, -1.2, 0.4, 0.1, 0.2, -0.3, 1.4, 0.5, 0.2, 1.9, 1.6, -0.8}, {},
            {{1, 2, 3, 4}}, {{1, 2, 3, 4}});
  EXPECT_EQ(r.Build(b, pw, nprim), 2 + 12);
  ExpectRowMatchesFiniteDifference(r, b, 1, [](const Residue& s) { return Dih(s, 1, 2, 3, 4); });
  ExpectRowMatchesFiniteDifference(r, b, 2, [](const Residue& s) { return Dih(s, 1, 2, 3, 4); });
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(b.data(2, k) + b.data(2, 3 + k) + b.data(2, 6 + k) + b.data(2, 9 + k), 0.0, 1e-13);
}

TEST_F(HdlcBMatrix, LinearBendRowsAreUnitEntriesOfTheCentre) {
  for (int32_t kind : {-1, -2}) {
    SCOPED_TRACE(kind);
    Residue r({1.2, 0.01, 0.02, 0.0, 0.0, 0.0, -1.2, 0.0, 0.0}, {{2, 1}, {3, 2}}, {{1, 2, 3, kind}}, {});
    printl = 6;
    int32_t np = 0;
    const std::string out = tarnu_test::CaptureStdout([&] { np = r.Build(b, pw, nprim); });
    printl = 0;
    EXPECT_THAT(out, ::testing::HasSubstr("     Linear bend     1 counts as two primitives\n"));
    // Two stretches, two rows for the one linear bend, nine Cartesians.
    EXPECT_EQ(np, 2 + 2 + 9);
    for (int32_t j = 1; j <= 9; ++j) {
      EXPECT_EQ(b.data(3, j), j == 5 ? 1.0 : 0.0);  // centre's y
      EXPECT_EQ(b.data(4, j), j == (kind == -1 ? 6 : 4) ? 1.0 : 0.0);  // centre's z or x
    }
    EXPECT_EQ(pw.data(3, 1), 1.0);
    // Released in each pass, so that the next kind builds new matrices instead of filling the old
    // ones.
    matrix_destroy(b);
    matrix_destroy(pw);
  }
}

TEST_F(HdlcBMatrix, DegenerateAnglesGiveFiniteRows) {
  // A straight ordinary bend: zero row. A dihedral whose first three atoms are collinear:
  // finite entries, the first atom's all zero.
  Residue r({0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0}, {}, {{1, 2, 3, 0}}, {{1, 2, 3, 4}});
  EXPECT_EQ(r.Build(b, pw, nprim), 2 + 12);
  for (int32_t j = 1; j <= 12; ++j) {
    // The derivative of an angle divides by its sine, which is zero for a straight bend; the row
    // must come out as exact zeros, not as infinities.
    EXPECT_EQ(b.data(1, j), 0.0);
    EXPECT_TRUE(std::isfinite(b.data(2, j)));
  }
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(b.data(2, j), 0.0);
}

TEST_F(HdlcBMatrix, WeightsAndBendListStartWithoutStretches) {
  Residue r({0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.2, 1.1, 0.0}, {{2, 1}}, {{2, 1, 3, 0}}, {});
  r.w = {1.0, 3.0, 2.0};
  EXPECT_EQ(r.Build(b, pw, nprim), 11);
  EXPECT_EQ(pw.data(1, 1), 2.0);        // stretch between weights 1 and 3
  EXPECT_EQ(pw.data(2, 1), 2.0);        // bend: (3 + 1 + 2) / 3
  // Cartesian rows carry the weight of their atom: rows 3 to 5 belong to atom 1, rows 6 to 8 to
  // atom 2.
  EXPECT_EQ(pw.data(3, 1), 1.0);        // x of atom 1
  EXPECT_EQ(pw.data(6, 1), 3.0);        // x of atom 2
  matrix_destroy(b);
  matrix_destroy(pw);

  Residue nb({0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.2, 1.1, 0.0}, {}, {{2, 1, 3, 0}}, {});
  EXPECT_EQ(nb.Build(b, pw, nprim), 10);
  ExpectRowMatchesFiniteDifference(nb, b, 1, [](const Residue& s) { return Ang(s, 2, 1, 3); });
}

TEST_F(HdlcBMatrix, MatrixWithDataIsFilledInPlaceWithinItsRows) {
  Residue r({0.0, 0.0, 0.0, 0.96, 0.1, -0.05, -0.3, 0.9, 0.2}, {{2, 1}, {3, 1}}, {{2, 1, 3, 0}}, {});
  // Five rows for 12 primitives: the builder still reports 12 but must stop writing at row 5. The
  // filler 7.0 shows that zeros are really written as well.
  b = matrix_create(5, 9, "B matrix");
  pw = matrix_create(12, 1, "Prim Weight");
  b.data.fill(7.0);
  EXPECT_EQ(r.Build(b, pw, nprim), 12);
  EXPECT_EQ(b.np[0], 5);
  EXPECT_EQ(b.data(5, 2), 1.0);  // row 5 = Cartesian y of atom 1
  EXPECT_EQ(b.data(5, 1), 0.0);
}

}  // namespace
