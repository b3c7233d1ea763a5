// Cartesian to HDLC: primitive values with torsions kept continuous through their biases,
// their projection on the delocalised rows, and the gradient transform checked against
// central finite differences of the coordinates themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

// A residue built the way residue creation builds one without constraints: connections from
// covalent radii, primitives, B matrix, U matrix, zero biases.
void Build(residue_type& r, const std::vector<int32_t>& types, const std::vector<double>& xyz) {
  pi = 3.141592653589793;
  const int32_t n = static_cast<int32_t>(types.size());
  // Starting from an empty record matters because some tests call Build twice on the same residue,
  // and counts or flags of the first round must not survive.
  r = residue_type{};
  // Number 1 ties the residue to its master record hdlc.res[1], which the fixture has to provide.
  r.number = 1;
  r.natom = n;
  allocate_i2(r.iconn, 2, n);
  int32_t maxcon = n;
  matrix m = matrix_create(3 * n, 1, "XYZ");
  matrix_set(m, 3 * n, xyz.data());
  connect_prim(n, maxcon, types.data(), r.nconn, r.iconn, m);
  allocate_r1(r.x, n);
  allocate_r1(r.y, n);
  allocate_r1(r.z, n);
  // This splits the single coordinate vector into the separate x, y and z arrays that valcoor and
  // the B matrix need, so it has to come before both.
  hdlc_linear_checkin(m, n, r.x.data(), r.y.data(), r.z.data());
  valcoor(r.nconn, r.iconn, n, r.x.data(), r.y.data(), r.z.data(), r.nbend, r.ibend, r.nrots, r.irots);
  allocate_r1(r.xweight, n);
  r.xweight.fill(1.0);
  matrix b, pw;
  int32_t nprim = 0;
  hdlc_make_bprim(n, r.x.data(), r.y.data(), r.z.data(), r.nconn, r.iconn, r.nbend, r.ibend, r.nrots,
                  r.irots, r.np, b, nprim, r.xweight.data(), pw);
  // U is derived from B, so the B matrix must exist first; once r.ut is made, b and pw are no
  // longer needed and are released.
  hdlc_make_ut(r.ut, b);
  matrix_destroy(b);
  matrix_destroy(pw);
  // The number of primitives np is known only after the B matrix was made. It can exceed the
  // number of list entries, since one linear bend supplies two values.
  allocate_r1(r.biasv, r.np);
  r.biasv.fill(0.0);
  r.oldxyz = matrix_create(3 * n, 1, "old XYZ");
  // With the flag at 0 the first forward conversion stores the torsions it finds as biases; the
  // zeros above are only placeholders until then.
  r.bias_set = 0;
  matrix_destroy(m);
}

std::vector<double> Values(residue_type& r, const std::vector<double>& xyz, bool from_back = false,
                           std::vector<double>* prims = nullptr) {
  const int32_t n = r.natom;
  // Pure internals leave out the three translations and three rotations: 6 values for four atoms,
  // against 12 in the hybrid case.
  const int32_t d = hdlc.internal ? 3 * n - 6 : 3 * n;
  matrix m = matrix_create(3 * n, 1, "XYZ");
  matrix_set(m, 3 * n, xyz.data());
  matrix q = matrix_create(d, 1, "HDLC");
  Array<double> prim;
  // The primitive values come back only in a back-transformation call, so prim is allocated just
  // for that case. A caller that passes prims must therefore also set from_back.
  if (from_back) allocate_r1(prim, r.np);
  coord_cart_to_hdlc(r, m, q, prim, from_back);
  if (prims != nullptr)
    for (int32_t k = 1; k <= r.np; ++k) prims->push_back(prim(k));
  // The results are copied before the matrices that hold them are destroyed.
  std::vector<double> out(q.data.data(), q.data.data() + d);
  if (from_back) deallocate_r1(prim);
  matrix_destroy(m);
  matrix_destroy(q);
  return out;
}

// Hydrogen peroxide with the torsion near 110 degrees, on a scale at which the covalent-radius
// rule finds exactly the chemical bonds (so the residue has its H-O-O-H dihedral).
std::vector<double> Peroxide() {
  // Atoms 1 and 2 are the oxygens, atom 3 is the hydrogen on 1 and atom 4 the one on 2, so the
  // dihedral runs 3-1-2-4.
  const std::vector<double> a = {0, 0.7, 0, 0, -0.7, 0, 0.9, 0.95, 0.1, -0.3, -0.95, 0.85};
  std::vector<double> s;
  for (double v : a) s.push_back(1.8897 * v);
  return s;
}

class HdlcTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    hdlc = hdlc_ctrl{};
    // Two elements are needed because residue numbers start at 1, so residue 1 uses hdlc.res[1]
    // and element 0 stays idle.
    hdlc.res.resize(2);
  }
  void TearDown() override {
    // printl and hdlc are globals. Resetting them here also covers a test that ended early at a
    // failed ASSERT, so its print level or its internal flag cannot reach the next one.
    printl = 0;
    hdlc = hdlc_ctrl{};
  }
  residue_type r;
};

TEST_F(HdlcTransform, FirstCallStoresTheBiasesAndTheGeometry) {
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  ASSERT_EQ(r.nrots, 1);
  Values(r, xyz);
  EXPECT_TRUE(r.bias_set);
  EXPECT_TRUE(hdlc.res[1].bias_set);  // the master record too
  // Primitives are ordered as stretches, bends, dihedrals, so the first dihedral follows the other
  // two groups. This simple sum works because the molecule has no linear bend, which would take
  // two places.
  const int32_t pos = r.nconn + r.nbend + 1;
  // The arguments are the atoms in the order 3, 1, 2, 4, starting at elements 6, 0, 3 and 9 of
  // xyz.
  EXPECT_NEAR(r.biasv(pos), vdihedral(xyz[6], xyz[7], xyz[8], xyz[0], xyz[1], xyz[2], xyz[3], xyz[4],
                                      xyz[5], xyz[9], xyz[10], xyz[11]),
              1e-15);
  EXPECT_EQ(std::vector<double>(r.oldxyz.data.data(), r.oldxyz.data.data() + 12), xyz);
  // From the back-transformation the stored geometry stays.
  std::vector<double> moved = xyz;
  moved[0] += 0.1;
  Values(r, moved, true);
  EXPECT_EQ(std::vector<double>(r.oldxyz.data.data(), r.oldxyz.data.data() + 12), xyz);
}

TEST_F(HdlcTransform, LinearBendValuesAreTheCentresCoordinates) {
  // Straight triatomic along x with its centre at (1, 2, 3): a linear bend of kind -1. The
  // ends are far enough apart not to count as bonded.
  const std::vector<double> xyz = {1, 2, 3, 3.27, 2, 3, -1.27, 2, 3};
  Build(r, {6, 8, 8}, xyz);
  ASSERT_EQ(r.nbend, 1);
  ASSERT_EQ(r.ibend(4, 1), -1);
  std::vector<double> prims;
  Values(r, xyz, true, &prims);
  // The vector counts from 0, so the first value after the stretches is at index nconn. The
  // molecule runs along x, and the linear bend contributes the y and z of its centre, 2 and 3, in
  // two successive places.
  EXPECT_EQ(prims[static_cast<size_t>(r.nconn)], 2.0);
  EXPECT_EQ(prims[static_cast<size_t>(r.nconn) + 1], 3.0);
}

TEST_F(HdlcTransform, TorsionsStayContinuousAcrossPi) {
  // One dihedral 1-2-3-4 at -3.1 rad: a chain of bonds of 2.0 between hydrogens (bonded
  // below 2.236) with right angles, so that 1-3 and 2-4 (2.83) are not bonded.
  const double t = -3.1;
  const std::vector<double> xyz = {2, 0, 0, 0, 0, 0, 0, 0, 2, 2 * std::cos(t), 2 * std::sin(t), 2};
  Build(r, {1, 1, 1, 1}, xyz);
  ASSERT_EQ(r.nrots, 1);
  const int32_t pos = r.nconn + r.nbend + 1;
  auto raw = [&] {
    return vdihedral(xyz[0], xyz[1], xyz[2], xyz[3], xyz[4], xyz[5], xyz[6], xyz[7], xyz[8], xyz[9],
                     xyz[10], xyz[11]);
  };
  ASSERT_NEAR(std::fabs(raw()), 3.1, 1e-12);
  // The test does not depend on the sign convention: whichever sign the torsion has, the bias gets
  // the opposite one.
  const double sign = raw() < 0 ? 1.0 : -1.0;  // the bias on the other side of pi
  // Setting the flag by hand makes the conversion use the bias written on the next line instead of
  // storing the current torsion.
  r.bias_set = 1;
  r.biasv(pos) = sign * 3.1;
  std::vector<double> prims;
  printl = 3;
  const std::string quiet = tarnu_test::CaptureStdout([&] { Values(r, xyz, true, &prims); });
  EXPECT_EQ(quiet, "");
  // The raw torsion of size 3.1 and the bias differ by 6.2 as numbers but only by 0.083 as angles.
  // Adding a full turn towards the bias, for example -3.1 + 6.283 = 3.183, gives the value next to
  // it.
  EXPECT_NEAR(prims[static_cast<size_t>(pos - 1)], raw() + sign * 2 * pi, 1e-12);

  // A full turn would now lead away from the bias, from 3.1 to 3.183 in size, so the value stays
  // as it is. The distance of 3.1 is still above 3.0 and brings the warning.
  r.biasv(pos) = 0.0;  // a real turn of more than 3.0 rad: kept, warned above level 3
  prims.clear();
  printl = 4;
  const std::string warned = tarnu_test::CaptureStdout([&] { Values(r, xyz, true, &prims); });
  EXPECT_NEAR(prims[static_cast<size_t>(pos - 1)], raw(), 1e-15);
  EXPECT_THAT(warned, ::testing::HasSubstr("Warning, Torsion or improper number "));
  EXPECT_THAT(warned, ::testing::HasSubstr(" differs by more than 3.0 from bias. Troubles likely\n"));
}

TEST_F(HdlcTransform, StopsOnInconsistentInput) {
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  // A regular conversion first stores the biases, so each stop below comes from the one thing that
  // was made inconsistent.
  Values(r, xyz);
  std::string message;
  std::string out = tarnu_test::CaptureStdout([&] {
    message = rivevu_test::FailureOf([&] {
      // Nine numbers describe three atoms while the residue has four, and the report names both
      // counts.
      matrix m = matrix_create(9, 1, "XYZ");
      matrix q = matrix_create(12, 1, "HDLC");
      Array<double> prim;
      coord_cart_to_hdlc(r, m, q, prim, false);
    });
  });
  EXPECT_EQ(message, "Size mismatch");
  EXPECT_EQ(out, "Residue    1, natom:    4; coordinates, natom:    3\nHDLC-errflag, action: abort\n");

  out = tarnu_test::CaptureStdout([&] {
    message = rivevu_test::FailureOf([&] {
      // The coordinates fit here and only the gradient, with 6 numbers for 2 atoms, is too short.
      // The report gives the size of the gradient although it speaks of coordinates.
      matrix m = matrix_create(12, 1, "XYZ"), g = matrix_create(6, 1, "G"), gq = matrix_create(12, 1, "Q");
      grad_cart_to_hdlc(r, m, g, gq);
    });
  });
  EXPECT_EQ(message, "Size mismatch");
  EXPECT_EQ(out, "Residue    1, natom:    4; coordinates, natom:    2\nHDLC-errflag, action: abort\n");

  const int32_t np = r.np;
  // One primitive more is announced than the lists produce. The true count returns straight after
  // the call, because the last case uses the residue again.
  r.np = np + 1;
  out = tarnu_test::CaptureStdout([&] { message = rivevu_test::FailureOf([&] { Values(r, xyz); }); });
  r.np = np;
  EXPECT_EQ(message, "Error converting Cartesians to HDLC");
  // The report pads its numbers to four places, so the expected text adds three blanks before one
  // digit and two before two digits.
  EXPECT_EQ(out, "\nError, nip: " + std::string(np < 10 ? "   " : "  ") + std::to_string(np) +
                     ", np: " + std::string(np + 1 < 10 ? "   " : "  ") + std::to_string(np + 1) +
                     "\nHDLC-errflag, action: stop\n");

  // A bias that no wrap can reach (only a corrupted residue has one).
  r.biasv(r.nconn + r.nbend + 1) = 20.0;
  out = tarnu_test::CaptureStdout([&] { message = rivevu_test::FailureOf([&] { Values(r, xyz); }); });
  EXPECT_EQ(message, "HDLC Bias problem");
}

TEST_F(HdlcTransform, GradientTransformObeysTheChainRule) {
  // g_x = J^T g_q with J the Jacobian of the HDLC values, by central finite differences.
  for (logical internal : {0, 1}) {
    SCOPED_TRACE(internal ? "pure internals" : "hybrid");
    // The flag decides how many coordinates there are, so it is set before Build and stays the
    // same until the pass ends.
    hdlc.internal = internal;
    const auto xyz = Peroxide();
    Build(r, {8, 8, 1, 1}, xyz);
    Values(r, xyz);
    const int32_t nx = 12, d = internal ? 6 : 12;
    std::vector<double> jac(static_cast<size_t>(d * nx));
    // The error of a central difference falls with h squared, about 1e-10 here, and rounding adds
    // roughly 1e-16 / 1e-5 = 1e-11. Both are far below the tolerance of 1e-6.
    const double h = 1e-5;
    for (int32_t c = 0; c < nx; ++c) {
      std::vector<double> p = xyz, m = xyz;
      p[c] += h;
      m[c] -= h;
      // Passing from_back leaves the stored geometry at xyz, so the displaced points do not move
      // the reference they are measured against.
      const auto qp = Values(r, p, true), qm = Values(r, m, true);
      for (int32_t i = 0; i < d; ++i) jac[static_cast<size_t>(i * nx + c)] = (qp[i] - qm[i]) / (2 * h);
    }
    // A gradient in the range of J^T: g_x = J^T v, so g_q must be v.
    std::vector<double> v(d), gx(nx, 0.0);
    // Any vector without special symmetry will do; the sines give unequal components of both
    // signs, so swapped or negated entries would be noticed.
    for (int32_t i = 0; i < d; ++i) v[i] = std::sin(1.7 * i + 0.3);
    for (int32_t c = 0; c < nx; ++c)
      for (int32_t i = 0; i < d; ++i) gx[c] += jac[static_cast<size_t>(i * nx + c)] * v[i];
    matrix mx = matrix_create(nx, 1, "XYZ"), mg = matrix_create(nx, 1, "G"), gq = matrix_create(d, 1, "Q");
    matrix_set(mx, nx, xyz.data());
    matrix_set(mg, nx, gx.data());
    grad_cart_to_hdlc(r, mx, mg, gq);
    EXPECT_TRUE(r.valid);
    double vmax = 0.0;
    for (double e : v) vmax = std::max(vmax, std::fabs(e));
    // The limit scales with the largest component, so small components are judged by the size of
    // the whole vector.
    for (int32_t i = 0; i < d; ++i) EXPECT_NEAR(gq.data(i + 1, 1), v[i], 1e-6 * vmax) << "component " << i;
    for (matrix* mm : {&mx, &mg, &gq}) matrix_destroy(*mm);
  }
}

// Target HDLC values of xyz0, back-transformed from xyz0 plus a perturbation.
std::vector<double> BackTransform(residue_type& r, const std::vector<double>& target_xyz,
                                  const std::vector<double>& start, const std::vector<double>& shift = {}) {
  const int32_t nc = static_cast<int32_t>(start.size());
  const int32_t nq = hdlc.internal ? nc - 6 : nc;
  // The target values are taken with from_back set, so computing them does not replace the
  // geometry stored in the residue.
  std::vector<double> q = Values(r, target_xyz, true);
  // A shift may be shorter than q and then changes only the leading components; the empty default
  // changes none.
  for (size_t i = 0; i < shift.size(); ++i) q[i] += shift[i];
  matrix t = matrix_create(nq, 1, "target");
  matrix_set(t, nq, q.data());
  matrix x = matrix_create(nc, 1, "CXYZ");
  matrix_set(x, nc, start.data());
  // x goes in as the starting geometry and comes back as the result. Success is reported through
  // r.valid, so the callers check that flag.
  coord_hdlc_to_cart(r, x, t);
  std::vector<double> out(x.data.data(), x.data.data() + nc);
  matrix_destroy(t);
  matrix_destroy(x);
  return out;
}

TEST_F(HdlcTransform, RoundTripReproducesTheCartesians) {
  for (logical internal : {0, 1}) {
    SCOPED_TRACE(internal ? "pure internals" : "hybrid");
    hdlc.internal = internal;
    const auto xyz = Peroxide();
    Build(r, {8, 8, 1, 1}, xyz);
    Values(r, xyz);
    std::vector<double> start = xyz;
    // The start is off by at most 0.02 in each coordinate, near enough for the iteration to find
    // the same structure again, and the sine makes the shifts repeatable.
    for (size_t i = 0; i < start.size(); ++i) start[i] += 0.02 * std::sin(3.1 * i + 0.7);
    const auto back = BackTransform(r, xyz, start);
    EXPECT_TRUE(r.valid);
    if (!internal) {
      // The hybrid set has as many values as there are Cartesians, including position and
      // orientation, so the coordinates themselves must return.
      for (size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(back[i], xyz[i], 1e-8) << "component " << i;
    } else {
      // Internal values fix the structure up to a rigid motion: compare all distances.
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) {
          double d0 = 0, d1 = 0;
          for (int k = 0; k < 3; ++k) {
            d0 += std::pow(xyz[3 * a + k] - xyz[3 * b + k], 2);
            d1 += std::pow(back[3 * a + k] - back[3 * b + k], 2);
          }
          EXPECT_NEAR(std::sqrt(d1), std::sqrt(d0), 1e-8);
        }
    }
  }
}

TEST_F(HdlcTransform, BackTransformAtTheTargetTakesNoStep) {
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  Values(r, xyz);
  printl = 6;
  std::vector<double> back;
  const std::string out = tarnu_test::CaptureStdout([&] { back = BackTransform(r, xyz, xyz); });
  printl = 0;
  // The start already meets the target, so the iteration ends after checking step 0 and the
  // coordinates come back bit for bit, not merely close.
  EXPECT_EQ(back, xyz);
  EXPECT_TRUE(r.valid);
  EXPECT_THAT(out, ::testing::HasSubstr("     Step   0, max error= "));
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("     Step   1,")));
}

TEST_F(HdlcTransform, UnreachableTargetReturnsTheStartNotValid) {
  // A stretch 20 length units longer than the others allow: no geometry has these values.
  hdlc.internal = 1;
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  Values(r, xyz);
  std::vector<double> start = xyz;
  // The start differs slightly from xyz, so the last check can tell that the caller's own start
  // came back and not the target geometry or a half-finished iterate.
  start[0] += 0.01;
  // Only the first of the six values is shifted, by 20.
  const auto back = BackTransform(r, xyz, start, {20.0});
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(back, start);
}

// Constraint columns (atoms unused here; type, primitive position; for a bond difference the
// second stretch's position in row 4).
Array<int32_t> Icons(const std::vector<std::array<int32_t, 3>>& cons) {
  Array<int32_t> icons;
  // An empty list of constraints still gets one column, as elsewhere in these arrays.
  allocate_i2(icons, 6, std::max<int32_t>(1, static_cast<int32_t>(cons.size())));
  icons.fill(0);
  for (size_t i = 0; i < cons.size(); ++i) {
    const int32_t c = static_cast<int32_t>(i) + 1;
    icons(5, c) = cons[i][0];
    icons(6, c) = cons[i][1];
    icons(4, c) = cons[i][2];
  }
  return icons;
}

double Distance(const std::vector<double>& xyz, int a, int b) {
  double s = 0.0;
  // Atoms are numbered from 1 here to match the connection lists, hence the a - 1.
  for (int k = 0; k < 3; ++k) s += std::pow(xyz[3 * (a - 1) + k] - xyz[3 * (b - 1) + k], 2);
  return std::sqrt(s);
}

int32_t StretchPosition(const residue_type& r, int32_t a, int32_t b) {
  // A bond may be listed in either order. Stretches come first among the primitives, so the column
  // found is also the primitive's position; 0 means that there is no such bond.
  for (int32_t k = 1; k <= r.nconn; ++k)
    if ((r.iconn(1, k) == a && r.iconn(2, k) == b) || (r.iconn(1, k) == b && r.iconn(2, k) == a)) return k;
  return 0;
}

TEST_F(HdlcTransform, BondConstraintBecomesTheLastCoordinate) {
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  const int32_t k = StretchPosition(r, 1, 2);
  ASSERT_GT(k, 0);
  Array<int32_t> icons = Icons({{1, k, 0}});
  // ortho_cons rewrites U in place: the active rows stay in front and the constraint moves to the
  // end, so that split_cons can cut it off as the tail of the vector.
  ortho_cons(r.ut, 1, icons);
  const int32_t d = 12, p = r.np;
  for (int32_t j = 1; j <= p; ++j) EXPECT_EQ(r.ut.data(d, j), j == k ? 1.0 : 0.0);
  // Active rows: orthonormal and orthogonal to the constrained primitive.
  for (int32_t i = 1; i < d; ++i) {
    EXPECT_NEAR(r.ut.data(i, k), 0.0, 1e-12) << "row " << i;
    for (int32_t i2 = 1; i2 < d; ++i2) {
      double s = 0.0;
      for (int32_t j = 1; j <= p; ++j) s += r.ut.data(i, j) * r.ut.data(i2, j);
      EXPECT_NEAR(s, i == i2 ? 1.0 : 0.0, 1e-12);
    }
  }
  const auto q = Values(r, xyz);
  // The last row picks out one primitive with weight 1, so the last coordinate is the bond length
  // itself.
  EXPECT_NEAR(q[d - 1], Distance(xyz, 1, 2), 1e-14);

  matrix full = matrix_create(d, 1, "HDLC");
  matrix_set(full, d, q.data());
  double vcons = -1.0;
  split_cons(full, false, false, 4, 1, &vcons);
  EXPECT_EQ(vcons, -1.0);  // the gradient case stores nothing
  EXPECT_EQ(full.np[0], d - 1);
  matrix_destroy(full);
  // The first split shortened the vector to 11 values, so it is built afresh before the second.
  full = matrix_create(d, 1, "HDLC");
  matrix_set(full, d, q.data());
  split_cons(full, true, false, 4, 1, &vcons);
  EXPECT_EQ(vcons, q[d - 1]);
  EXPECT_EQ(full.tag.substr(0, 11), "HDLC active");
  // The stored value is changed on purpose: finding 1.25 at the end shows that rest_cons takes the
  // constraint from vcons and not from what was in the vector before the split.
  vcons = 1.25;
  rest_cons(full, false, 4, 1, &vcons);
  ASSERT_EQ(full.np[0], d);
  EXPECT_EQ(full.data(d, 1), 1.25);
  EXPECT_EQ(full.data(1, 1), q[0]);
  matrix_destroy(full);
  deallocate_i2(icons);
}

TEST_F(HdlcTransform, BondDifferenceIsScaledByRootTwo) {
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  const int32_t k6 = StretchPosition(r, 3, 1), k4 = StretchPosition(r, 1, 2);
  // Positions start at 1 and a missing bond gives 0, so the product is positive only if both were
  // found.
  ASSERT_GT(k6 * k4, 0);
  Array<int32_t> icons = Icons({{5, k6, k4}});
  ortho_cons(r.ut, 1, icons);
  const auto q = Values(r, xyz);
  // The O-H length is about 1.775 and the O-O length 2.646, so the coordinate is 1.4142 x (1.775 -
  // 2.646), about -1.231. The stretch in row 6 counts positively and the one in row 4 negatively.
  EXPECT_NEAR(q[11], std::sqrt(2.0) * (Distance(xyz, 3, 1) - Distance(xyz, 1, 2)), 1e-14);
  deallocate_i2(icons);
}

TEST_F(HdlcTransform, DependentOrSurplusConstraintsStop) {
  const auto xyz = Peroxide();
  Build(r, {8, 8, 1, 1}, xyz);
  const int32_t k = StretchPosition(r, 1, 2);
  Array<int32_t> twice = Icons({{1, k, 0}, {1, k, 0}});
  std::string message;
  std::string out = tarnu_test::CaptureStdout(
      [&] { message = rivevu_test::FailureOf([&] { ortho_cons(r.ut, 2, twice); }); });
  EXPECT_EQ(message, "Constraints error");
  // Two constraints leave room for 12 - 2 = 10 active rows, but the same bond named twice removes
  // one direction only, so too many independent rows remain.
  EXPECT_EQ(out, "Too many active vectors, required:    10\nHDLC-errflag, action: abort\n");
  deallocate_i2(twice);

  // ortho_cons works on U in place, so the second case starts from a newly built residue.
  Build(r, {8, 8, 1, 1}, xyz);
  // Thirteen constraints against twelve coordinates give 12 - 13 = -1 active rows, the number in
  // the report.
  std::vector<std::array<int32_t, 3>> many(13, {1, k, 0});
  Array<int32_t> surplus = Icons(many);
  out = tarnu_test::CaptureStdout(
      [&] { message = rivevu_test::FailureOf([&] { ortho_cons(r.ut, 13, surplus); }); });
  EXPECT_EQ(message, "Constraints error");
  EXPECT_EQ(out, "Too many active vectors, required:    -1\nHDLC-errflag, action: abort\n");
  deallocate_i2(surplus);
}

TEST_F(HdlcTransform, NoConstraintsLeaveTheVectorWhole) {
  matrix v = matrix_create(6, 1, "HDLC");
  const double a[6] = {1, 2, 3, 4, 5, 6};
  matrix_set(v, 6, a);
  // With zero constraints both calls must leave length and contents alone, and there is no
  // constraint value to keep, so the pointer may be null.
  split_cons(v, true, false, 2, 0, nullptr);
  EXPECT_EQ(v.np[0], 6);
  rest_cons(v, false, 2, 0, nullptr);
  EXPECT_EQ(v.np[0], 6);
  EXPECT_EQ(v.data(6, 1), 6.0);
  matrix_destroy(v);
}

}  // namespace
