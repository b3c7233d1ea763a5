// The nudged elastic band through the test host: the initial path, the saddles of the
// Mueller-Brown surface found by the climbing image, frozen images, the band report handed to
// the host after every band evaluation, and the messages of the set-up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_global_module_d.h"
#include "support/CaptureStdout.h"

namespace {

using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::RunOptimiser;

// The Mueller-Brown surface with its standard parameters, on (x, y) of one atom.
double MuellerBrown(const double* p, double* g, int32_t) {
  static const double A[4] = {-200, -100, -170, 15}, a[4] = {-1, -1, -6.5, 0.7},
                      b[4] = {0, 0, 11, 0.6}, c[4] = {-10, -10, -6.5, 0.7},
                      x0[4] = {1, 0, -0.5, -1}, y0[4] = {0, 0.5, 1.5, 1};
  const double x = p[0], y = p[1];
  double e = 0.0;
  g[0] = g[1] = g[2] = 0.0;
  for (int k = 0; k < 4; ++k) {
    const double dx = x - x0[k], dy = y - y0[k];
    const double t = A[k] * std::exp(a[k] * dx * dx + b[k] * dx * dy + c[k] * dy * dy);
    e += t;
    g[0] += t * (2 * a[k] * dx + b[k] * dy);
    g[1] += t * (b[k] * dx + 2 * c[k] * dy);
  }
  return e;
}

// Minima of the surface by Newton iteration on its analytic gradient and Hessian (Python,
// converged to 1e-9); the saddles below come from the same iteration.
constexpr double kMinA[2] = {-0.558223635, 1.441725842};
constexpr double kMinB[2] = {0.623499405, 0.028037759};
constexpr double kMinC[2] = {-0.050010823, 0.466694105};

HostSettings Band(const double* from, const double* to, int32_t nimage, double k) {
  HostSettings s;
  s.start = {from[0], from[1], 0.0};
  s.coords2 = {to[0], to[1], 0.0};
  s.codes = {-4};  // z frozen
  s.icoord = 100;
  s.nimage = nimage;
  s.neb_spring = k;
  s.tolerance = 1e-3;
  s.etolerance = 1e-6;
  s.maxcycle = 3000;
  s.maxstep = 0.05;
  return s;
}

struct SaddleCase {
  const char* name;
  const double* from;
  const double* to;
  double x, y, energy;
};

class MuellerBrownBand : public ::testing::TestWithParam<SaddleCase> {};

TEST_P(MuellerBrownBand, ClimbingImageReachesTheSaddle) {
  const SaddleCase& c = GetParam();
  // Spring constant 3 and gradient tolerance 0.01 in the surface's units: the band relaxes to
  // the climbing threshold (3 x 0.01) before its images freeze (0.01).
  HostSettings s = Band(c.from, c.to, 16, 3.0);
  s.tolerance = 0.01;
  std::string message;
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, MuellerBrown); });
  ASSERT_EQ(message, "");
  // Only the kink corrections print at this level.
  EXPECT_EQ(out.find_first_not_of(" -------- Path corrections -----------\n"), std::string::npos);
  ASSERT_FALSE(Host().neb.empty());
  EXPECT_EQ(Host().conv.back().converged, 1);
  // One band report per band evaluation, i.e. per convergence test.
  EXPECT_EQ(Host().neb.size(), Host().conv.size());
  const rivevu_test::NebReport& last = Host().neb.back();
  const size_t climb = 15;
  EXPECT_NEAR(last.coords[3 * climb], c.x, 1e-3);
  EXPECT_NEAR(last.coords[3 * climb + 1], c.y, 1e-3);
  EXPECT_NEAR(last.energies[climb], c.energy, 1e-2);
  // The end images relax into their minima and stay put in z.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(last.coords[3 * i + 2], 0.0);
  // The convergence test judged the climbing image: its energy is the reported one.
  EXPECT_EQ(Host().conv.back().energy, last.energies[climb]);
}

INSTANTIATE_TEST_SUITE_P(
    Saddles, MuellerBrownBand,
    ::testing::Values(SaddleCase{"S1_between_A_and_C", kMinA, kMinC, -0.822001559, 0.624312803, -40.66484351},
                      SaddleCase{"S2_between_C_and_B", kMinC, kMinB, 0.212486582, 0.292988325, -72.24894011}),
    [](const auto& info) { return std::string(info.param.name); });

// E = (x^2 + y^2) / 2 on one atom, z frozen.
double Bowl(const double* x, double* g, int32_t) {
  g[0] = x[0];
  g[1] = x[1];
  g[2] = 0.0;
  return 0.5 * (x[0] * x[0] + x[1] * x[1]);
}

TEST(NudgedElasticBand, InitialPathSpacesTheImagesEvenlyAndLeavesTheClimbingSlotEmpty) {
  const double from[2] = {1.0, 2.0}, to[2] = {3.0, -2.0};
  HostSettings s = Band(from, to, 10, 0.01);
  s.maxcycle = 1;
  ASSERT_EQ(RunOptimiser(s, Bowl), "");
  ASSERT_EQ(Host().neb.size(), 1u);
  const rivevu_test::NebReport& r = Host().neb[0];
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(r.coords[3 * i], 1.0 + 2.0 * i / 8.0, 1e-15);
    EXPECT_NEAR(r.coords[3 * i + 1], 2.0 - 4.0 * i / 8.0, 1e-15);
    EXPECT_NEAR(r.energies[i], 0.5 * (std::pow(1.0 + 2.0 * i / 8.0, 2) + std::pow(2.0 - 4.0 * i / 8.0, 2)), 1e-14);
  }
  // Nine evaluations, one per band image; the climbing slot holds the start and no energy.
  EXPECT_EQ(Host().evaluated.size(), 9u);
  EXPECT_EQ(r.energies[9], 0.0);
  EXPECT_EQ(r.coords[27], 1.0);
  // Even spacing: every segment has the same length, no spring force acts.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.dist[i], std::sqrt(20.0) / 8.0, 1e-14);
  for (int i = 1; i < 8; ++i) EXPECT_NEAR(r.gtang[i], 0.0, 1e-15);
}

TEST(NudgedElasticBand, MonotonicBandFreezesEveryImageAndWarnsOfNoTransitionState) {
  // E = x along a straight band in x: no image feels a perpendicular force and the end images'
  // gradient (1) lies within the freeze tolerance (1.5), so the first band evaluation freezes
  // every image. The run ends as converged without a climbing image and says so.
  const double from[2] = {0.0, 0.0}, to[2] = {0.5, 0.0};
  HostSettings s = Band(from, to, 6, 0.5);
  s.tolerance = 1.5;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] {
    message = RunOptimiser(s, [](const double* x, double* g, int32_t) {
      g[0] = 1.0;
      g[1] = 0.0;
      g[2] = 0.0;
      return x[0];
    });
  });
  EXPECT_EQ(message, "");
  EXPECT_EQ(out,
            "All images are frozen and no climbing image exists.\n"
            "Either the climbing image threshold was not reached or the path is monotonic.\n"
            "Maximum gradient component converged to the frozen image tolerance of 1.5000E+00\n");
  ASSERT_EQ(Host().conv.size(), 1u);
  EXPECT_EQ(Host().conv.back().converged, 1);
  EXPECT_EQ(Host().conv.back().max_gradient, 0.0);
  EXPECT_EQ(Host().neb.back().energies[5], 0.0);  // never a climbing image
}

struct NebMessageCase {
  const char* name;
  int32_t nimage;
  int32_t icoord;
  int32_t nframe;
  bool same_end;
  std::string message;
  double end_x = 3.0;  // x of the second structure
};

class NebSetupMessages : public ::testing::TestWithParam<NebMessageCase> {};

TEST_P(NebSetupMessages, StopBeforeAnyEvaluation) {
  const NebMessageCase& c = GetParam();
  const double from[2] = {1.0, 2.0}, to[2] = {c.end_x, -2.0};
  HostSettings s = Band(from, c.same_end ? from : to, c.nimage, 0.01);
  s.icoord = c.icoord;
  s.nframe = c.nframe;
  if (c.nframe == 0) s.coords2.clear();
  EXPECT_EQ(RunOptimiser(s, Bowl), c.message);
  EXPECT_TRUE(Host().evaluated.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Setup, NebSetupMessages,
    ::testing::Values(
        NebMessageCase{"two_images", 2, 100, 1, false, "More than 2 images have to be used in NEB"},
        NebMessageCase{"no_second_structure", 10, 100, 0, false, "Second set of coordinates required for NEB!"},
        NebMessageCase{"mode_above_five", 10, 160, 1, false, "Mode in NEB has to be 0-5"},
        NebMessageCase{"same_ends", 10, 100, 1, true, "Start and endpoint too close in NEB"},
        NebMessageCase{"coordinate_type_five", 10, 105, 1, false, "Coordinate type error in NEB"},
        // Before any array of the band is sized.
        NebMessageCase{"more_slots_than_an_index_reaches", 2147483647, 100, 1, false,
                       "Too many images for the number of variables"},
        NebMessageCase{"end_at_the_largest_double", 10, 100, 1, false,
                       "Length of the initial NEB path is not finite", 1e308},
        NebMessageCase{"end_at_infinity", 10, 100, 1, false, "Length of the initial NEB path is not finite",
                       HUGE_VAL},
        NebMessageCase{"end_not_a_number", 10, 100, 1, false, "Length of the initial NEB path is not finite",
                       std::nan("")}),
    [](const auto& info) { return std::string(info.param.name); });

// A surface along x alone through given values at x = 0, 1, 2, 3, 4 (the Lagrange quartic): a
// straight band along x feels no perpendicular force, so its inner images freeze at once and
// the climbing threshold is reached in the first band evaluation.
rivevu_test::Surface AlongX(const std::vector<double>& v) {
  return [v](const double* p, double* g, int32_t) {
    const double x = p[0];
    double e = 0.0, de = 0.0;
    for (int j = 0; j < 5; ++j) {
      double l = 1.0, dl = 0.0;
      for (int m = 0; m < 5; ++m) {
        if (m == j) continue;
        const double f = (x - m) / (j - m);
        dl = dl * f + l / (j - m);
        l *= f;
      }
      e += v[j] * l;
      de += v[j] * dl;
    }
    g[0] = de;
    g[1] = g[2] = 0.0;
    return e;
  };
}

HostSettings StraightBand(int32_t printl) {
  const double from[2] = {0.0, 0.0}, to[2] = {4.0, 0.0};
  HostSettings s = Band(from, to, 6, 0.01);
  s.printl = printl;
  s.maxcycle = 2;
  return s;
}

TEST(NudgedElasticBand, ClimbingImageStartsOnTheParabolaThroughTheHighestImage) {
  // Energies 0, 1, 0.5 at images 2, 3, 4: the parabola's vertex lies at 7/6, so the climbing
  // image starts 5/6 of image 3 and 1/6 of image 4.
  std::string message;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { message = RunOptimiser(StraightBand(4), AlongX({-1.0, 0.0, 1.0, 0.5, -1.0})); });
  EXPECT_EQ(message, "");
  EXPECT_THAT(out, ::testing::HasSubstr("Spawning climbing image\n"));
  EXPECT_THAT(out, ::testing::HasSubstr(
                       "Initial climbing image is  83.3% of image    3 and  16.7% of image    4\n"));
  ASSERT_EQ(Host().neb.size(), 2u);
  EXPECT_NEAR(Host().neb[1].coords[15], 2.0 + 1.0 / 6.0, 1e-12);
  EXPECT_EQ(Host().evaluated.back()[0], Host().neb[1].coords[15]);  // evaluated last in its pass
}

TEST(NudgedElasticBand, BandThatFreezesAsItReachesTheClimbingThresholdHandsOverToTheClimbingImage) {
  // Mode 2 holds the end images; the straight band's inner images feel no perpendicular force.
  // The first band evaluation thus reaches the climbing threshold and freezes every image at
  // once. The maximum lies inside the band, so the run goes on with a climbing image on the
  // parabola's vertex (2 + 1/6) instead of ending without a transition state.
  HostSettings s = StraightBand(0);
  s.icoord = 120;
  const rivevu_test::Surface surface = AlongX({-1.0, 0.0, 1.0, 0.5, -1.0});
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, surface); });
  EXPECT_EQ(message, "");
  EXPECT_EQ(out, "");
  ASSERT_EQ(Host().conv.size(), 2u);
  EXPECT_EQ(Host().conv[0].converged, 0);
  const double x = 2.0 + 1.0 / 6.0, p[3] = {x, 0.0, 0.0};
  double g[3];
  ASSERT_EQ(Host().neb.size(), 2u);
  EXPECT_NEAR(Host().neb[1].coords[15], x, 1e-12);
  EXPECT_NEAR(Host().neb[1].energies[5], surface(p, g, 0), 1e-12);
  // The second test judges the climbing image.
  EXPECT_EQ(Host().conv[1].energy, Host().neb[1].energies[5]);
  EXPECT_NEAR(Host().conv[1].max_gradient, std::fabs(g[0]), 1e-12);
}

TEST(NudgedElasticBand, NoClimbingImageWhenTheMaximumIsAnEnd) {
  std::string message;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { message = RunOptimiser(StraightBand(4), AlongX({0.0, 0.5, 1.0, 1.5, 2.0})); });
  EXPECT_EQ(message, "");
  EXPECT_THAT(out, ::testing::HasSubstr(
                       "No climbing image spawned because the energy maximum is an endpoint of the path\n"));
  EXPECT_EQ(Host().neb.back().energies[5], 0.0);
}

struct TangentCase {
  const char* name;
  std::vector<double> energies;  // images 1 to 4
  double forward, backward;      // weights of the segments after and before image 2
};

class ImprovedTangent : public ::testing::TestWithParam<TangentCase> {};

TEST_P(ImprovedTangent, FollowsTheEnergiesOfTheNeighbours) {
  // A bent band given image by image (three further structures fill slots 2 to 4 of five); the
  // surface gives each image its energy and no gradient, so the tangent of image 2 depends on
  // the energies alone: weights of the segment after it (0.5, 1) and before it (1, 0).
  const TangentCase& c = GetParam();
  const std::vector<std::array<double, 2>> pos = {{0, 0}, {1, 0}, {1.5, 1}, {2, 3}};
  HostSettings s;
  s.start = {0.0, 0.0, 0.0};
  s.coords2 = {1.0, 0.0, 0.0, 1.5, 1.0, 0.0, 2.0, 3.0, 0.0};
  s.nframe = 3;
  s.codes = {-4};
  s.icoord = 100;
  s.nimage = 5;
  s.maxcycle = 1;
  const auto surface = [&](const double* p, double* g, int32_t) {
    g[0] = g[1] = g[2] = 0.0;
    for (size_t i = 0; i < pos.size(); ++i)
      if (std::fabs(p[0] - pos[i][0]) < 1e-12 && std::fabs(p[1] - pos[i][1]) < 1e-12) return c.energies[i];
    ADD_FAILURE() << "evaluated off the band at " << p[0] << ", " << p[1];
    return 0.0;
  };
  std::vector<double> tau;
  std::string message;
  tarnu_test::CaptureStdout([&] {
    message = RunOptimiser(s, surface, [&] {
      tau.assign(rivevu::neb.tau.data() + 2, rivevu::neb.tau.data() + 4);
    });
  });
  ASSERT_EQ(message, "");
  const double tx = c.forward * 0.5 + c.backward * 1.0, ty = c.forward * 1.0;
  const double len = std::sqrt(tx * tx + ty * ty);
  ASSERT_EQ(tau.size(), 2u);
  EXPECT_NEAR(tau[0], tx / len, 1e-12);
  EXPECT_NEAR(tau[1], ty / len, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Energies, ImprovedTangent,
    ::testing::Values(TangentCase{"rising_takes_the_segment_ahead", {0, 1, 2, 3}, 1, 0},
                      TangentCase{"falling_takes_the_segment_behind", {3, 2, 1, 0}, 0, 1},
                      TangentCase{"maximum_higher_behind", {0.5, 2, 0, -1}, 1.5, 2},
                      TangentCase{"maximum_higher_ahead", {0, 2, 0.5, -1}, 2, 1.5},
                      TangentCase{"repeat_after_a_rise", {0, 1, 1, 2}, 1, 0},
                      TangentCase{"flat", {1, 1, 1, 1}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  int32_t nimage;
  std::vector<double> inputs;  // x of the start and of each further structure, in slot order
  std::vector<double> band;    // x of band images 1 to nimage - 1 in the first report
  std::string printed;         // expected at print level 2 (empty: nothing)
};

class InitialPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(InitialPath, SpreadsTheInputStructuresInProportionToThePathLength) {
  const PathCase& c = GetParam();
  HostSettings s;
  s.start = {c.inputs[0], 0.0, 0.0};
  s.coords2.clear();
  for (size_t f = 1; f < c.inputs.size(); ++f) s.coords2.insert(s.coords2.end(), {c.inputs[f], 0.0, 0.0});
  s.nframe = static_cast<int32_t>(c.inputs.size()) - 1;
  s.codes = {-4};
  s.icoord = 100;
  s.nimage = c.nimage;
  s.maxcycle = 1;
  s.printl = 2;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, Bowl); });
  ASSERT_EQ(message, "");
  EXPECT_EQ(out.rfind(c.printed, 0), 0u) << out;
  ASSERT_EQ(Host().neb.size(), 1u);
  for (size_t i = 0; i < c.band.size(); ++i) EXPECT_NEAR(Host().neb[0].coords[3 * i], c.band[i], 1e-14) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Structures, InitialPath,
    ::testing::Values(
        // Targets 4, 6 and 9 (1 + 8/3 rounds to 4, 1 + 16/3 to 6); the rest interpolated.
        PathCase{"ten_slots_four_structures", 10, {0, 1, 2, 3},
                 {0, 1.0 / 3, 2.0 / 3, 1, 1.5, 2, 2 + 1.0 / 3, 2 + 2.0 / 3, 3}, ""},
        // Targets 3, 3 and 5: the third structure loses slot 3 to the second and is dropped.
        PathCase{"six_slots_one_structure_dropped", 6, {0, 0.55, 0.6, 1},
                 {0, 0.275, 0.55, 0.775, 1},
                 "Dropping input image   3 because there are too may input images in this area\n"},
        PathCase{"four_slots_end_moves_to_three", 4, {0, 2}, {0, 1, 2}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NudgedElasticBand, CodeOutsideTheBandRangeIsRefused) {
  rivevu::glob.icoord = 0;
  rivevu::glob.has_coords2 = 1;
  EXPECT_EQ(rivevu_test::FailureOf([] { rivevu::rv_neb_init(10, 200); }), "Wrong icoord in NEB");
  rivevu::glob.has_coords2 = 0;
}

TEST(NudgedElasticBand, TooManyFramesAreCutWithAWarning) {
  // Three slots take one further structure; two are given, the first one is used.
  const double from[2] = {1.0, 2.0}, to[2] = {3.0, -2.0};
  HostSettings s = Band(from, to, 3, 0.01);
  s.nframe = 2;
  s.coords2 = {3.0, -2.0, 0.0, 9.0, 9.0, 0.0};
  s.maxcycle = 1;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, Bowl); });
  EXPECT_EQ(message, "");
  EXPECT_EQ(out, "Warning: too many frames input in NEB. Only the first   1 frames are used\n");
  ASSERT_EQ(Host().neb.size(), 1u);
  EXPECT_EQ(Host().neb[0].coords[3], 3.0);
  EXPECT_EQ(Host().neb[0].coords[4], -2.0);
}

}  // namespace
