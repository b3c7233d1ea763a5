// Rigid superposition of a further structure on the start structure, and the translation
// removal of a Cartesian dimer direction.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"

namespace {

using namespace rivevu;
using Coords = std::vector<double>;

// A non-planar, non-linear five-atom structure (a distorted methane, Angstrom).
const Coords kMethane = {0.00, 0.00, 0.00,  0.63, 0.63, 0.63,  -0.60, -0.65, 0.62,
                         -0.64, 0.61, -0.63, 0.66, -0.62, -0.61};

// The tests share the library's global state through glob, so each one calls SetUpAtoms before the
// library and relies on TearDown to release atom_spec and clear atoms_input for the next test.
class Superposition : public ::testing::Test {
 protected:
  // The codes vector counts from 0 and atom_spec from 1, so {0, 0, -1, 0, 0} puts -1 into
  // atom_spec(3). An empty vector gives code 0 to all atoms; any other must hold at least nat
  // entries, because the loop reads it without a size check.
  void SetUpAtoms(int32_t nat, std::vector<int32_t> codes = {}) {
    glob.nat = nat;
    glob.atoms_input = 1;
    glob.icoord = 100;
    glob.massweight = 0;
    allocate_i1(glob.atom_spec, nat);
    for (int32_t i = 1; i <= nat; ++i) glob.atom_spec(i) = codes.empty() ? 0 : codes[i - 1];
  }
  void TearDown() override {
    // The check lets TearDown run when no array is held, for instance when a test ends before
    // SetUpAtoms.
    if (glob.atom_spec.allocated()) deallocate_i1(glob.atom_spec);
    glob.atoms_input = 0;
  }
};

// Rotation by angle t about the unit axis n (Rodrigues), then a shift.
Coords RotateShift(const Coords& x, std::array<double, 3> n, double t, std::array<double, 3> s) {
  // Callers may pass an axis of any length, such as {1, 2, 3}, because it is normalised here. A
  // zero axis would divide by zero and fill the result with NaN.
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= len;
  const double c = std::cos(t), si = std::sin(t), k = 1.0 - c;
  // For the axis (0, 0, 1) the rows reduce to (c, -si, 0), (si, c, 0) and (0, 0, 1), a
  // counter-clockwise turn for positive t. The turn is about the origin, so a caller wanting
  // another centre subtracts it first and passes it back as the shift.
  const double r[3][3] = {{c + n[0] * n[0] * k, n[0] * n[1] * k - n[2] * si, n[0] * n[2] * k + n[1] * si},
                          {n[1] * n[0] * k + n[2] * si, c + n[1] * n[1] * k, n[1] * n[2] * k - n[0] * si},
                          {n[2] * n[0] * k - n[1] * si, n[2] * n[1] * k + n[0] * si, c + n[2] * n[2] * k}};
  Coords y(x.size());
  for (size_t a = 0; a < x.size() / 3; ++a)
    for (int i = 0; i < 3; ++i)
      y[3 * a + i] = r[i][0] * x[3 * a] + r[i][1] * x[3 * a + 1] + r[i][2] * x[3 * a + 2] + s[i];
  return y;
}

// The sum is divided by the number of atoms, not of coordinates: two atoms that differ by 1 in a
// single component give sqrt(1/2). Both structures must have the same, non-zero length.
double Rmsd(const Coords& a, const Coords& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s / (a.size() / 3));
}

double MaxDiff(const Coords& a, const Coords& b) {
  double m = 0.0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// Every atom has the same weight; masses play no part.
std::array<double, 3> Centroid(const Coords& x) {
  std::array<double, 3> c{0, 0, 0};
  const size_t n = x.size() / 3;
  for (size_t a = 0; a < n; ++a)
    for (int i = 0; i < 3; ++i) c[i] += x[3 * a + i] / n;
  return c;
}

// Signed volume of atoms 1-4: its sign tells a structure from its mirror image.
double SignedVolume(const Coords& x) {
  // The three edges start at atom 1 and their triple product is six times the tetrahedron's
  // volume. For kMethane it is about -0.961, and +0.961 for its mirror image. At least four atoms
  // are needed.
  double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) u[i] = x[3 + i] - x[i], v[i] = x[6 + i] - x[i], w[i] = x[9 + i] - x[i];
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// The result is a rigid proper motion of the input: all pair distances and the handedness
// are kept.
void ExpectRigidProperMotion(const Coords& before, const Coords& after) {
  const size_t n = before.size() / 3;
  for (size_t a = 0; a < n; ++a) {
    // Starting at a + 1 visits each pair once, 10 pairs for five atoms. A mirror image passes this
    // distance check too, which is why the signed volume is compared afterwards.
    for (size_t b = a + 1; b < n; ++b) {
      double d0 = 0, d1 = 0;
      for (int i = 0; i < 3; ++i) {
        d0 += std::pow(before[3 * a + i] - before[3 * b + i], 2);
        d1 += std::pow(after[3 * a + i] - after[3 * b + i], 2);
      }
      EXPECT_NEAR(std::sqrt(d0), std::sqrt(d1), 1e-12);
    }
  }
  // With fewer than four atoms SignedVolume would read past the end of the vectors.
  if (n >= 4) {
    EXPECT_NEAR(SignedVolume(before), SignedVolume(after), 1e-12);
  }
}

// Least-squares optimality: no small extra rotation of the result about its centroid lowers
// the deviation from the reference.
void ExpectNoBetterRotation(const Coords& ref, const Coords& moved) {
  // The structure is centred and the centroid handed back as the shift, so the trial turns of
  // 0.001 rad in both directions leave the centroid in place and test the rotation alone. The
  // margin of 1e-12 absorbs rounding.
  const double best = Rmsd(ref, moved);
  const auto c = Centroid(moved);
  Coords centred = moved;
  for (size_t a = 0; a < moved.size() / 3; ++a)
    for (int i = 0; i < 3; ++i) centred[3 * a + i] -= c[i];
  const std::array<std::array<double, 3>, 3> axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (const auto& axis : axes)
    for (double t : {-1e-3, 1e-3}) EXPECT_GE(Rmsd(ref, RotateShift(centred, axis, t, c)), best - 1e-12);
}

TEST_F(Superposition, IdenticalStructureStaysUnchanged) {
  SetUpAtoms(5);
  Coords moved = kMethane;
  rv_cartesian_align(5, kMethane.data(), moved.data());
  EXPECT_LT(MaxDiff(moved, kMethane), 1e-12);
}

TEST_F(Superposition, RotatedAndShiftedCopyCoincidesWithTheReference) {
  SetUpAtoms(5);
  Coords moved = RotateShift(kMethane, {0.3, -0.5, 0.8}, 2.1, {1.5, -0.7, 3.0});
  rv_cartesian_align(5, kMethane.data(), moved.data());
  EXPECT_LT(MaxDiff(moved, kMethane), 1e-11);
}

TEST_F(Superposition, MirrorImageGetsTheBestProperRotationNotAReflection) {
  SetUpAtoms(5);
  Coords mirror = RotateShift(kMethane, {1, 1, 0}, 0.4, {0.2, 0.1, -0.3});
  // Negating one coordinate of all atoms reverses the handedness while keeping the pair distances.
  for (size_t a = 0; a < 5; ++a) mirror[3 * a + 2] = -mirror[3 * a + 2];
  Coords moved = mirror;
  EXPECT_EQ(rivevu_test::FailureOf([&] { rv_cartesian_align(5, kMethane.data(), moved.data()); }),
            "(no failure)");
  ExpectRigidProperMotion(mirror, moved);
  EXPECT_GT(MaxDiff(moved, kMethane), 0.1);  // a mirror image cannot be superimposed
  // The best rigid fit also brings the centroids together, whatever deviation remains in the
  // shape.
  const auto c0 = Centroid(kMethane), c1 = Centroid(moved);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c0[i], c1[i], 1e-12);
  ExpectNoBetterRotation(kMethane, moved);
}

TEST_F(Superposition, PlanarStructureIsRotatedProperlyOntoTheReference) {
  // Planar formaldehyde-like frame: the smallest eigenvalue vanishes and the first direction
  // is completed by a cross product.
  const Coords planar = {0.0, 0.0, 0.0, 1.2, 0.0, 0.0, -0.55, 0.95, 0.0, -0.55, -0.95, 0.0};
  SetUpAtoms(4);
  Coords moved = RotateShift(planar, {0.2, 0.9, -0.4}, 1.3, {-2.0, 0.5, 0.7});
  rv_cartesian_align(4, planar.data(), moved.data());
  EXPECT_LT(MaxDiff(moved, planar), 1e-10);
}

TEST_F(Superposition, LinearStructureAndTwoAtomsAreOnlyTranslated) {
  const Coords line = {0.0, 0.0, 0.0, 1.1, 0.0, 0.0, 2.3, 0.0, 0.0};
  SetUpAtoms(3);
  // This copy has the same turn but no shift. The expected result is this copy moved from its own
  // centroid to that of the line, which shows that the turn was not undone.
  const Coords turned = RotateShift(line, {0, 0, 1}, 0.5, {0, 0, 0});
  Coords moved = RotateShift(line, {0, 0, 1}, 0.5, {1.0, 2.0, 3.0});
  rv_cartesian_align(3, line.data(), moved.data());
  const auto c = Centroid(line), ct = Centroid(turned);
  for (size_t a = 0; a < 3; ++a)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved[3 * a + i], turned[3 * a + i] - ct[i] + c[i], 1e-12);
  // Releases the three-atom array before SetUpAtoms allocates one for two atoms; the framework's
  // own TearDown later releases that second array.
  TearDown();

  const Coords pair = {0.0, 0.0, 0.0, 0.0, 0.0, 0.74};
  SetUpAtoms(2);
  Coords pmoved = {5.0, 5.0, 5.0, 5.74, 5.0, 5.0};
  rv_cartesian_align(2, pair.data(), pmoved.data());
  // The centroid (5.37, 5, 5) moves to (0, 0, 0.37), so the first atom lands at x = 5 - 5.37 =
  // -0.37 and z = 0.37. The pair still lies along x although the reference lies along z.
  const Coords expected = {-0.37, 0.0, 0.37, 0.37, 0.0, 0.37};
  EXPECT_LT(MaxDiff(pmoved, expected), 1e-12);
}

TEST_F(Superposition, OneFrozenAtomIsThePivot) {
  SetUpAtoms(5, {0, 0, -1, 0, 0});
  Coords moved = RotateShift(kMethane, {0.7, 0.1, 0.2}, 0.9, {0.4, -1.1, 0.6});
  // An exact fit would come out the same about the pivot and about the centroid, so it could not
  // tell the two apart.
  moved[0] += 0.05;  // a small distortion so that the fit is not exact
  // Taken after the distortion, since the rigidity check must compare with what the alignment
  // received.
  const Coords before = moved;
  rv_cartesian_align(5, kMethane.data(), moved.data());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved[6 + i], kMethane[6 + i], 1e-12);
  ExpectRigidProperMotion(before, moved);
  // Optimal among rotations about the pivot.
  const double best = Rmsd(kMethane, moved);
  // Offset 6 is the x coordinate of atom 3, the frozen one.
  const std::array<double, 3> pivot = {moved[6], moved[7], moved[8]};
  Coords centred = moved;
  for (size_t a = 0; a < 5; ++a)
    for (int i = 0; i < 3; ++i) centred[3 * a + i] -= pivot[i];
  const std::array<std::array<double, 3>, 3> axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (const auto& axis : axes)
    for (double t : {-1e-3, 1e-3}) EXPECT_GE(Rmsd(kMethane, RotateShift(centred, axis, t, pivot)), best - 1e-12);
}

struct UntouchedCase {
  std::string name;
  std::vector<int32_t> codes;
  bool atoms_input;
};

class SuperpositionUntouched : public Superposition,
                               public ::testing::WithParamInterface<UntouchedCase> {};

TEST_P(SuperpositionUntouched, StructureIsNotEvenTranslated) {
  SetUpAtoms(5, GetParam().codes);
  // This must follow SetUpAtoms, which sets the flag to 1.
  glob.atoms_input = GetParam().atoms_input ? 1 : 0;
  const Coords start = RotateShift(kMethane, {1, 2, 3}, 0.7, {1.0, 1.0, 1.0});
  Coords moved = start;
  rv_cartesian_align(5, kMethane.data(), moved.data());
  // The comparison is exact on purpose: moving the atoms away and back could already change the
  // last bits. The start is both turned and shifted, so either kind of motion would show.
  EXPECT_EQ(moved, start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuperpositionUntouched,
    ::testing::Values(UntouchedCase{"TwoFrozenAtoms", {-1, 0, 0, -1, 0}, true},
                      UntouchedCase{"FrozenXComponent", {0, -2, 0, 0, 0}, true},
                      UntouchedCase{"FrozenYZComponents", {0, 0, 0, 0, -34}, true},
                      UntouchedCase{"NoAtomsInput", {0, 0, 0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<UntouchedCase>& info) { return info.param.name; });

TEST_F(Superposition, TranslationRemovalOnlyForFreeCartesianDimerDirections) {
  SetUpAtoms(2);
  const Coords dir = {0.1, 0.2, 0.3, 0.5, -0.2, 0.1};
  glob.icoord = 220;
  Coords v = dir;
  rv_coords_tranrot(6, v.data());
  // The mean over the two atoms is (0.3, 0, 0.2), and it is subtracted from each: 0.1 - 0.3 = -0.2
  // and 0.5 - 0.3 = 0.2 in x.
  const Coords expected = {-0.2, 0.2, 0.1, 0.2, -0.2, -0.1};
  EXPECT_LT(MaxDiff(v, expected), 1e-15);

  glob.icoord = 222;  // internal coordinates: nothing to remove
  v = dir;
  rv_coords_tranrot(6, v.data());
  EXPECT_EQ(v, dir);

  glob.icoord = 220;
  glob.massweight = 1;
  // v still equals dir after the preceding check, so it needs no new copy.
  rv_coords_tranrot(6, v.data());
  EXPECT_EQ(v, dir);
  glob.massweight = 0;

  // Mass weighting is off again by now, which leaves the frozen atom as the one reason for v to
  // stay unchanged.
  glob.atom_spec(2) = -1;  // a frozen atom
  rv_coords_tranrot(6, v.data());
  EXPECT_EQ(v, dir);
}

}  // namespace
