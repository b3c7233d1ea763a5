// Component orders and walks of CartesianAngularMomentum and SphericalAngularMomentum.
#include <gtest/gtest.h>

#include "basis/CartesianAngularMomentum.h"
#include "basis/SphericalAngularMomentum.h"

namespace vexalo {
namespace {

// Compares l on its own as well as the three exponents, so a stale l beside correct exponents is
// caught.
void ExpectComp(CartesianAngularMomentum const& c, int l, int lx, int ly, int lz) {
  EXPECT_EQ(c.l, l);
  EXPECT_EQ(c.lx, lx);
  EXPECT_EQ(c.ly, ly);
  EXPECT_EQ(c.lz, lz);
}

TEST(CartesianAngularMomentum, Constructors) {
  ExpectComp(CartesianAngularMomentum(), 0, 0, 0, 0);
  ExpectComp(CartesianAngularMomentum(4), 4, 4, 0, 0);
  CartesianAngularMomentum xyz(3, 1, 1);
  ExpectComp(xyz, 3, 1, 1, 1);
  // Before (1,1,1) in the f shell come (3,0,0), (2,1,0), (2,0,1) and (1,2,0), hence index 4.
  EXPECT_EQ(xyz.GetIdx(), 4);
  // (l + 1)(l + 2) / 2 components: 6 * 7 / 2 = 21 for l = 5, 7 * 8 / 2 = 28 for l = 6.
  EXPECT_EQ(CartesianAngularMomentum::GetNumLLz(5), 21);
  EXPECT_EQ(CartesianAngularMomentum(6).GetNumLLz(), 28);
}

TEST(CartesianAngularMomentum, WalkThroughDShellAndOnward) {
  CartesianAngularMomentum c(2);
  const int expect[6][3] = {{2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2}};
  for (int i = 0; i < 6; ++i, ++c) {
    ExpectComp(c, 2, expect[i][0], expect[i][1], expect[i][2]);
    EXPECT_EQ(c.GetIdx(), i);
  }
  // The loop header steps once more after the sixth component, which carries c into shell 3.
  ExpectComp(c, 3, 3, 0, 0);
  // An s shell has a single component, so the first step already leaves it.
  CartesianAngularMomentum s(0);
  ++s;
  ExpectComp(s, 1, 1, 0, 0);
}

TEST(CartesianAngularMomentum, OrderIsLxThenLyDescending) {
  // Index formula against a count of the components before each one in the stated order.
  for (int l = 0; l <= 8; ++l) {
    int idx = 0;
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly, ++idx) {
        CartesianAngularMomentum c(l, lx, ly);
        EXPECT_EQ(c.GetIdx(), idx);
        CartesianAngularMomentum back = CartesianAngularMomentum::GetLLz(l, idx);
        ExpectComp(back, l, lx, ly, l - lx - ly);
      }
    // After the loops idx has counted the whole shell, which ties the component count to the same
    // enumeration.
    EXPECT_EQ(idx, CartesianAngularMomentum::GetNumLLz(l));
  }
}

// A round trip alone would also accept a consistently wrong order; the test above fixes the order
// itself up to l = 8.
TEST(CartesianAngularMomentum, GetLLzInvertsGetIdxUpToLargeShells) {
  for (int l = 0; l <= 40; ++l)
    for (int i = 0; i < CartesianAngularMomentum::GetNumLLz(l); ++i)
      EXPECT_EQ(CartesianAngularMomentum::GetLLz(l, i).GetIdx(), i) << "l=" << l << " i=" << i;
}

TEST(CartesianAngularMomentum, OneWalkCoversConsecutiveShells) {
  // c is never reset between shells, so each shell must start exactly where the previous one
  // ended.
  CartesianAngularMomentum c(0);
  for (int l = 0; l <= 5; ++l)
    for (int i = 0; i < CartesianAngularMomentum::GetNumLLz(l); ++i, ++c) {
      EXPECT_EQ(c.l, l);
      EXPECT_EQ(c.GetIdx(), i);
      EXPECT_EQ(c.lx + c.ly + c.lz, l);
    }
  ExpectComp(c, 6, 6, 0, 0);
}

TEST(SphericalAngularMomentum, WalkAndIndex) {
  SphericalAngularMomentum s(1);
  EXPECT_EQ(s.m, 1);
  ++s;
  EXPECT_EQ(s.m, 0);
  ++s;
  EXPECT_EQ(s.m, -1);
  ++s;
  EXPECT_EQ(s.l, 2);
  EXPECT_EQ(s.m, 2);
  EXPECT_EQ(SphericalAngularMomentum::GetNumLLz(3), 7);
  EXPECT_EQ(s.GetNumLLz(), 5);
  // m = l - i = 4 - 6 = -2.
  SphericalAngularMomentum t = SphericalAngularMomentum::GetLLz(4, 6);
  EXPECT_EQ(t.l, 4);
  EXPECT_EQ(t.m, -2);
}

}  // namespace
}  // namespace vexalo
