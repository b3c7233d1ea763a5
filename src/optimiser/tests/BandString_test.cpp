// The band's step corrections on hand-made bands: the kink correction of a step, and the
// string routines (spline tangents and even spacing in arc length).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;

// A band of `slots` slots with two variables per image, unit weights, the positions given
// image by image (the climbing slot at the origin), zero steps and no frozen image.
class BandFixture : public ::testing::Test {
 protected:
  void Make(const std::vector<std::array<double, 2>>& images) {
    pi = 3.141592653589793;
    const int32_t slots = static_cast<int32_t>(images.size()) + 1;
    neb.nimage = slots;
    neb.varperimage = 2;
    neb.mode = 0;
    neb.nearimage = 0;
    allocate_i1(neb.cstart, slots);
    allocate_i1(neb.cend, slots);
    allocate_l1(neb.frozen, slots);
    neb.frozen.fill(0);
    allocate_r1(neb.tau, 2 * slots);
    neb.tau.fill(0.0);
    glob.nivar = 2 * slots;
    glob.icoord = 100;
    glob.imicroiter = 0;
    for (Array<double>* a : {&glob.icoords, &glob.step, &glob.iweight}) {
      allocate_r1(*a, glob.nivar);
      a->fill(0.0);
    }
    glob.iweight.fill(1.0);
    for (int32_t i = 1; i <= slots; ++i) {
      neb.cstart(i) = 2 * i - 1;
      neb.cend(i) = 2 * i;
      if (i < slots) glob.icoords(2 * i - 1) = images[i - 1][0], glob.icoords(2 * i) = images[i - 1][1];
    }
  }
  void TearDown() override {
    for (Array<int32_t>* a : {&neb.cstart, &neb.cend})
      if (a->allocated()) deallocate_i1(*a);
    if (neb.frozen.allocated()) deallocate_l1(neb.frozen);
    for (Array<double>* a : {&neb.tau, &glob.icoords, &glob.step, &glob.iweight})
      if (a->allocated()) deallocate_r1(*a);
    printl = 0;
  }
  // Position of image i after its step.
  double After(int32_t i, int32_t k) { return glob.icoords(2 * i - 2 + k) + glob.step(2 * i - 2 + k); }
};

TEST_F(BandFixture, KinkedRunIsPutOnTheLineBetweenItsNeighbours) {
  // Six band images along x; images 3 and 4 fold back so that both make angles above 90 degrees.
  Make({{0, 0}, {1, 0}, {2.9, 0.1}, {2.0, 0.1}, {4, 0}, {5, 0}});
  const std::string out = tarnu_test::CaptureStdout([&] { rv_neb_checkstep(); });
  EXPECT_EQ(out, " -------- Path corrections -----------\n");
  // f = 1/3 and 2/3 on the line from image 2 to image 5.
  EXPECT_NEAR(After(3, 1), 1.0 + 3.0 / 3.0, 1e-15);
  EXPECT_NEAR(After(4, 1), 1.0 + 2.0 * 3.0 / 3.0, 1e-15);
  EXPECT_NEAR(After(3, 2), 0.0, 1e-15);
  EXPECT_NEAR(After(4, 2), 0.0, 1e-15);
  EXPECT_EQ(glob.step(3), 0.0);  // the bounding images keep their own (zero) steps
  EXPECT_EQ(glob.step(9), 0.0);
}

TEST_F(BandFixture, StraightBandIsLeftAloneAndFrozenStepsAreCleared) {
  Make({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  neb.frozen(2) = 1;
  glob.step(3) = 0.25;  // image 2
  glob.step(5) = 0.01;  // image 3
  const std::string out = tarnu_test::CaptureStdout([&] { rv_neb_checkstep(); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(glob.step(3), 0.0);
  EXPECT_EQ(glob.step(5), 0.01);
}

TEST_F(BandFixture, ThreeSlotStringTangentIsTheNormalisedSegment) {
  Make({{1, 2}, {4, 6}});
  string_get_tau();
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_NEAR(neb.tau(2 * i - 1), 0.6, 1e-14);
    EXPECT_NEAR(neb.tau(2 * i), 0.8, 1e-14);
  }
}

TEST_F(BandFixture, EvenlySpacedStraightStringKeepsZeroSteps) {
  Make({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  Array<logical> treduce;
  allocate_l1(treduce, neb.nimage);
  treduce.fill(0);
  const std::string out = tarnu_test::CaptureStdout([&] { string_reparametrise(treduce); });
  deallocate_l1(treduce);
  EXPECT_THAT(out, ::testing::StartsWith(" Number of images considered for the string:"));
  EXPECT_THAT(out, ::testing::HasSubstr("Img   1 Step lenth:   0.00000\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Img   4 Step lenth:   0.00000\n"));
  for (int32_t k = 1; k <= 8; ++k) EXPECT_NEAR(glob.step(k), 0.0, 1e-9);
}

TEST_F(BandFixture, ImageOffTheStringIsPlacedOnItsChord) {
  // Four slots; image 2 is not a support point, so the string is the chord from image 1 to
  // image 3 and image 2 lands at its midpoint.
  Make({{0, 0}, {0.3, 0.9}, {2, 0}});
  Array<logical> treduce;
  allocate_l1(treduce, neb.nimage);
  treduce.fill(0);
  treduce(2) = 1;
  const std::string out = tarnu_test::CaptureStdout([&] { string_reparametrise(treduce); });
  deallocate_l1(treduce);
  EXPECT_THAT(out, ::testing::StartsWith("Image   2 is reset to string\n"));
  EXPECT_NEAR(After(2, 1), 1.0, 1e-2);
  EXPECT_NEAR(After(2, 2), 0.0, 1e-12);
}

}  // namespace
