// Delocalised coordinates of a residue: the U matrix from the primitive B matrix, the HDLC B
// matrix and the inverse of its G matrix with the singularity test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// Stretch rows of a structure (x, y, z per atom) for the given pairs, plus the Cartesian
// block when `cartesians` is set: a B matrix laid out as the primitive builder lays it out.
matrix StretchB(const std::vector<double>& xyz, const std::vector<std::pair<int, int>>& pairs,
                bool cartesians) {
  const int n = static_cast<int>(xyz.size() / 3);
  const int rows = static_cast<int>(pairs.size()) + (cartesians ? 3 * n : 0);
  matrix b = matrix_create(rows, 3 * n, "B matrix");
  b.data.fill(0.0);
  int row = 0;
  for (const auto& [i, j] : pairs) {
    ++row;
    double d[3], r = 0.0;
    for (int k = 0; k < 3; ++k) d[k] = xyz[3 * (i - 1) + k] - xyz[3 * (j - 1) + k], r += d[k] * d[k];
    r = std::sqrt(r);
    for (int k = 0; k < 3; ++k) {
      b.data(row, 3 * (i - 1) + k + 1) = d[k] / r;
      b.data(row, 3 * (j - 1) + k + 1) = -d[k] / r;
    }
  }
  if (cartesians)
    for (int c = 1; c <= 3 * n; ++c) b.data(++row, c) = 1.0;
  return b;
}

class HdlcDelocalise : public ::testing::Test {
 protected:
  void SetUp() override { hdlc = hdlc_ctrl{}; }
  void TearDown() override {
    hdlc = hdlc_ctrl{};
    printl = 0;
  }
};

TEST_F(HdlcDelocalise, HybridSchemeKeepsEveryCartesianDirection) {
  const std::vector<double> water = {0, 0, 0, 0, 0.757, 0.587, 0, -0.757, 0.587};
  matrix b = StretchB(water, {{2, 1}, {3, 1}, {3, 2}}, true);
  matrix ut, bh, ig;
  hdlc_make_ut(ut, b);
  ASSERT_EQ(ut.np[0], 9);
  ASSERT_EQ(ut.np[1], 12);
  // Orthonormal rows.
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) {
      double s = 0.0;
      for (int p = 1; p <= 12; ++p) s += ut.data(i, p) * ut.data(j, p);
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
    }
  hdlc_make_bhdlc(b, bh, ut);
  ASSERT_EQ(bh.np[0], 9);
  ASSERT_EQ(bh.np[1], 9);
  for (int i = 1; i <= 9; ++i)
    for (int c = 1; c <= 9; ++c) {
      double s = 0.0;
      for (int p = 1; p <= 12; ++p) s += ut.data(i, p) * b.data(p, c);
      EXPECT_NEAR(bh.data(i, c), s, 1e-14);
    }
  const std::vector<double> first(bh.data.data(), bh.data.data() + 81);
  hdlc_make_bhdlc(b, bh, ut);  // reuse in place
  EXPECT_EQ(std::vector<double>(bh.data.data(), bh.data.data() + 81), first);

  bool fail = true;
  hdlc_make_ighdlc(bh, ig, fail);
  EXPECT_FALSE(fail);
  // ig times (bh bh^T) is the identity.
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 9; ++k) {
        double g = 0.0;
        for (int c = 1; c <= 9; ++c) g += bh.data(k, c) * bh.data(j, c);
        s += ig.data(i, k) * g;
      }
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10);
    }
  for (matrix* m : {&b, &ut, &bh, &ig}) matrix_destroy(*m);
}

struct StopCase {
  std::string name;
  logical internal;
  int32_t contyp;
  int32_t nres;
  std::vector<std::pair<int, int>> pairs;
  std::string output;
  std::string message;
};

class HdlcDelocaliseStops : public HdlcDelocalise, public ::testing::WithParamInterface<StopCase> {};

TEST_P(HdlcDelocaliseStops, MessageAndLines) {
  // A planar four-atom ring: its six stretches leave the out-of-plane motion undetermined.
  const std::vector<double> planar = {0, 0, 0, 1.1, 0, 0, 1.3, 1.0, 0, -0.2, 0.9, 0};
  const StopCase& c = GetParam();
  hdlc.internal = c.internal;
  hdlc.contyp = c.contyp;
  hdlc.nres = c.nres;
  matrix b = StretchB(planar, c.pairs, false);
  matrix ut;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([&] { hdlc_make_ut(ut, b); }); });
  EXPECT_EQ(message, c.message);
  EXPECT_EQ(out, c.output);
  matrix_destroy(b);
  matrix_destroy(ut);
}

const std::vector<std::pair<int, int>> kRing = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}};
const std::string kDegrees =
    "\n     The system has     6 degrees of freedom, and     5 non-zero eigenvalues\n\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HdlcDelocaliseStops,
    ::testing::Values(
        StopCase{"TooFewPrimitives", 1, 0, 1, {{2, 1}, {3, 1}, {4, 1}},
                 "There are     3 primitives and     6 required!\nHDLC-errflag, action: abort\n",
                 "Insufficient primitive coordinates"},
        StopCase{"PlanarTotalConnection", 1, 1, 1, kRing,
                 kDegrees + "HDLC-errflag, action: stop\n",
                 "DLC based on total connection cannot be used for a planar system"},
        StopCase{"PlanarCovalentConnection", 1, 0, 1, kRing,
                 kDegrees + "HDLC-errflag, action: stop\n",
                 "Too few delocalised coordinates with non-zero values"},
        StopCase{"PlanarTotalConnectionSecondResidue", 1, 1, 2, kRing,
                 kDegrees + "HDLC-errflag, action: stop\n",
                 "Too few delocalised coordinates with non-zero values"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// G of a one-row B with entry v is v^2; the root of a 1 x 1 determinant is the value itself.
bool FailFor(const std::vector<std::vector<double>>& rows, std::string* out = nullptr) {
  const int r = static_cast<int>(rows.size()), c = static_cast<int>(rows[0].size());
  matrix bh = matrix_create(r, c, "B HDLC"), ig;
  for (int i = 1; i <= r; ++i)
    for (int j = 1; j <= c; ++j) bh.data(i, j) = rows[i - 1][j - 1];
  bool fail = false;
  const std::string text = tarnu_test::CaptureStdout([&] { hdlc_make_ighdlc(bh, ig, fail); });
  if (out != nullptr) *out = text;
  matrix_destroy(bh);
  matrix_destroy(ig);
  return fail;
}

TEST_F(HdlcDelocalise, SingularityTestOfTheInverseG) {
  EXPECT_FALSE(FailFor({{1.0, 0.0}, {0.0, 2.0}}));
  EXPECT_FALSE(FailFor({{1.0001e-4}}));  // det 1.0002e-8
  EXPECT_TRUE(FailFor({{0.9999e-4}}));   // det 0.9998e-8
  // A zero row: exactly singular, det 0, the inversion warns at every print level.
  std::string out;
  EXPECT_TRUE(FailFor({{1.0, 0.0}, {0.0, 0.0}}, &out));
  EXPECT_THAT(out, ::testing::HasSubstr("singular matrix"));
  // Two rows equal up to rounding: whatever the sign of the determinant that rounding
  // leaves, the inverse is refused.
  const double e = 1.0 + 2.220446049250313e-16;
  EXPECT_TRUE(FailFor({{0.3, 0.7, 1.1}, {0.3 * e, 0.7, 1.1}}));
}

TEST_F(HdlcDelocalise, NegativeDeterminantFromRoundingIsRefused) {
  // Search rounding-level perturbations of a repeated row until the LU determinant of G
  // comes out negative; such a G must not be accepted (the real n-th root has no value).
  int negatives = 0;
  for (int t = 1; t <= 200 && negatives < 3; ++t) {
    const double e = 1.0 + t * 2.220446049250313e-16;
    const std::vector<std::vector<double>> rows = {{0.3, 0.7, 1.1}, {0.3 * e, 0.7 / e, 1.1}};
    std::string out;
    printl = 6;
    const bool fail = FailFor(rows, &out);
    printl = 0;
    const auto at = out.find("determinant is ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string field = out.substr(at + 15, 13);
    SCOPED_TRACE(field);
    const double det = std::strtod(field.c_str(), nullptr);
    if (det < 0.0) {
      ++negatives;
      EXPECT_TRUE(fail) << "det " << det;
    }
  }
  EXPECT_GT(negatives, 0) << "no negative determinant met; the search needs other rows";
}

}  // namespace
