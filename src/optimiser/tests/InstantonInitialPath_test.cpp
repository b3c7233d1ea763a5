// The initial instanton path before the first cycle: images and Hessians reused from the
// Hessian file, the reactant energy, the imaginary-time intervals (equal, or from the energy
// profile against their defining ratio and total), the path around a midpoint against the sine
// profile, the input images spread over the path and interpolated, the convergence values in
// Cartesian terms and the named integer queries; every stop with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_convergence_d.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_initpath_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

constexpr double kPi = 3.14159265358979323846;

using ResetRecords = rivevu_test::ResetInstantonRecords;

using rivevu_test::Fresh;

// The set-up looks for qts_hessian.txt and qts_reactant.txt by bare name, and several cases depend
// on their absence, so the tests run in a scratch directory where a file from elsewhere cannot
// change the outcome.
class InitialPath : public tarnu_test::InScratchDirectory<> {
 protected:
  InitialPath() : InScratchDirectory("instanton_initial_path") {}
};

// A band of nimage images of nat atoms (Cartesian, unit weights) as the band set-up leaves it
// for an instanton search with optimiser code iopt; the input structures fill the first
// columns and are marked in useimage.
struct Band {
  // One flag per image, counted from 1. The constructor marks the images that have an input
  // structure, and the path set-up marks the others as it fills them.
  Array<logical> useimage;

  // Expects at most nimage input structures, each with 3 * nat coordinates. Settings such as
  // distort, neb_spring or other masses are not touched here, so a test sets them between
  // construction and Define().
  Band(int32_t nimage, int32_t iopt, const std::vector<std::vector<double>>& inputs, int32_t nat = 1) {
    pi = kPi;
    glob.nat = nat;
    glob.nvar = 3 * nat;
    glob.icoord = 190;
    glob.iopt = iopt;
    glob.atoms_input = 1;
    glob.temperature = 200.0;
    glob.maxrot = 10;
    glob.atom_spec.Release();
    glob.atom_spec.Acquire(nat, 1, 1);
    glob.micspec.Release();
    glob.micspec.Acquire(nat, 1, 1);
    glob.micspec.fill(1);
    Fresh(glob.mass, nat);
    // With unit masses and weights, mass-weighted and Cartesian values coincide, so expected
    // positions can be written down directly. Tests that are about masses overwrite this
    // afterwards.
    glob.mass.fill(1.0);
    const int32_t v = 3 * nat;
    neb.nimage = nimage;
    neb.varperimage = v;
    neb.coreperimage = v;
    glob.nivar = v * nimage;
    neb.cstart.Release();
    neb.cend.Release();
    neb.cstart.Acquire(nimage, 1, 1);
    neb.cend.Acquire(nimage, 1, 1);
    for (int32_t i = 1; i <= nimage; ++i) {
      // Ranges count from 1 and include both ends: with one atom, image 2 covers elements 4 to 6
      // of the flat arrays.
      neb.cstart(i) = (i - 1) * v + 1;
      neb.cend(i) = i * v;
    }
    Fresh(neb.ene, nimage);
    Fresh(neb.xcoords, v, nimage);
    Fresh(glob.icoords, v * nimage);
    Fresh(glob.igradient, v * nimage);
    Fresh(glob.step, v * nimage);
    Fresh(glob.iweight, v * nimage);
    glob.iweight.fill(1.0);
    Fresh(glob.xgradient, 3, nat);
    Fresh(glob.xcoords, 3, nat);
    useimage.Acquire(nimage, 1, 1);
    for (size_t f = 0; f < inputs.size(); ++f) {
      for (int32_t k = 0; k < v; ++k) neb.xcoords(k + 1, static_cast<int32_t>(f) + 1) = inputs[f][k];
      useimage(static_cast<int32_t>(f) + 1) = 1;
    }
    // The current structure starts as the first input, or as zeros when there is none. Tests later
    // compare it with image 1 to see that the set-up has moved it onto the finished path.
    for (int32_t k = 0; k < v; ++k) glob.xcoords(k + 1) = inputs.empty() ? 0.0 : inputs[0][k];
  }

  // The record set-up and the initial path; the failure message, or "(no failure)".
  std::string Define(std::string* out = nullptr) {
    // The record set-up runs before the path definition, and both sit inside one FailureOf, so a
    // stop in either ends up in the message. FailureOf is nested inside the capture so that text
    // printed ahead of a stop is still returned through out.
    std::string message;
    const std::string text = tarnu_test::CaptureStdout([&] {
      message = FailureOf([&] {
        rv_qts_init();
        rv_qts_definepath(neb.nimage, useimage);
      });
    });
    if (out != nullptr) *out = text;
    return message;
  }

  // Tests that never call Define() leave qts.tau unallocated and have nothing to destroy. A band
  // is declared after the test's ResetRecords, so it is destroyed first, while the records it
  // checks still hold their arrays.
  ~Band() {
    bool set_up = qts.tau.allocated();
    if (set_up) rv_qts_destroy();
  }
};

// Coordinate k of an image, both counted from 1, read from the per-image columns rather than the
// flat glob.icoords. The tests compare the two to see that they agree.
double X(int32_t image, int32_t k = 1) { return neb.xcoords(k, image); }

// ---- The imaginary-time intervals ----------------------------------------------------------

struct IntervalCase {
  const char* name;
  int32_t nimage;
  // Goes into glob.neb_spring, which here is the weight of the energy-shaped intervals against
  // equal ones: 0 gives equal intervals, 1 fully shaped ones, and values above 1 count as 1.
  double nebk;
  // When true, the distances are measured from the start of the path and entry nimage + 1 holds
  // its full length. When false, image 1 is at 0 and the last image marks the end.
  bool dist_read;
  // Energy at distance s (the path's profile) and the images' distances.
  std::function<double(double)> profile;
  std::function<double(int32_t)> dist;
  // The energy at which the classical speed falls to zero. In the shaped cases it has to lie below
  // the whole profile, or the square root in the test has no real value.
  double ers;
};

class Intervals : public InitialPath, public ::testing::WithParamInterface<IntervalCase> {};

// The shaped intervals keep the total beta_hbar, inner ones counted twice, and (before the
// blend with equal intervals) an interval times sqrt(2 (E - E_t)) at its target point is the
// same for all: the time to cover one share of the path at the classical speed.
TEST_P(Intervals, TotalAndClassicalSpeed) {
  ResetRecords reset;
  const IntervalCase& c = GetParam();
  const int32_t n = c.nimage;
  beta_hbar = 20.0;
  glob.neb_spring = c.nebk;
  qts.ers = c.ers;
  Fresh(qts.dtau, n + 1);
  Fresh(neb.ene, n);
  QtsPathStart s;
  s.nread = n;
  s.dist_read = c.dist_read;
  // Entries 1 to n + 1 are used and entry 0 is not, hence n + 2 elements. A value of -1 stands for
  // a distance that is not known.
  s.dist.assign(static_cast<size_t>(n) + 2, -1.0);
  for (int32_t k = 1; k <= (c.dist_read ? n + 1 : n); ++k) s.dist[k] = c.dist(k);
  for (int32_t k = 1; k <= n; ++k) neb.ene(k) = c.profile(s.dist[k]);
  printl = 4;
  const std::string out = tarnu_test::CaptureStdout([&] { qts_initial_dtau(n, s); });
  // The two end intervals count once and the inner ones twice, which makes 2n shares in all. With
  // n = 10 and beta_hbar = 20 an equal interval is therefore 20 / 20 = 1.
  double total = qts.dtau(1) + qts.dtau(n + 1);
  for (int32_t i = 2; i <= n; ++i) total += 2.0 * qts.dtau(i);
  EXPECT_NEAR(total, beta_hbar, 1e-13 * beta_hbar);
  EXPECT_NE(out.find("dtau (image    1) "), std::string::npos) << out;
  const double even = beta_hbar / (2.0 * n);
  // The limit itself still belongs to the equal intervals, as the case with nebk = 1e-20 shows.
  // The speed check must be skipped here because undoing the blend would divide by a vanishing
  // alpha.
  if (c.nebk <= 1e-20) {
    for (int32_t i = 1; i <= n + 1; ++i) EXPECT_DOUBLE_EQ(qts.dtau(i), even) << i;
    EXPECT_EQ(out.find("Calculating dtau"), std::string::npos);
    return;
  }
  const double alpha = std::min(1.0, c.nebk);
  const double L = c.dist_read ? s.dist[n + 1] : s.dist[n];
  double speed = 0.0;
  // Runs over the inner intervals only. For eight images without read distances and a length of 3,
  // interval 2 has its target at 0.5 * 3 / 7 = 0.214, halfway between images 1 and 2. With six
  // images and read distances it is at 3 / 6 = 0.5, halfway between the centres 0.25 and 0.75.
  for (int32_t i = 2; i <= n; ++i) {
    // Interior targets lie between images, where the profile is the spline (exact here for a
    // linear or constant profile).
    const double target = c.dist_read ? (i - 1.0) * L / n : (i - 1.5) * L / (n - 1);
    // Undoes the blend dtau = alpha * shaped + (1 - alpha) * even. For eight images and alpha =
    // 0.5, even is 20 / 16 = 1.25, so 0.625 is taken off and the rest doubled.
    const double shaped = (qts.dtau(i) - (1.0 - alpha) * even) / alpha;
    const double v = shaped * std::sqrt(2.0 * (c.profile(target) - c.ers));
    // The first inner interval sets the reference, so the check at i = 2 is trivially met and the
    // later intervals are the real comparison.
    if (i == 2) speed = v;
    EXPECT_NEAR(v, speed, 1e-12 * speed) << i;
  }
  EXPECT_NE(out.find(" Alpha for setting dtau"), std::string::npos);
  // Equal end energies stand for a flat profile, which holds for the profiles listed below.
  // Constant speed then has to give equal intervals, and this also covers the two end intervals
  // that the loop above leaves out.
  if (c.profile(0.0) == c.profile(L))
    for (int32_t i = 1; i <= n + 1; ++i) EXPECT_NEAR(qts.dtau(i), even, 1e-14 * even) << i;
}

constexpr double kLength = 3.0;

// The shaped profiles stay above their ers of 0.1: the flat one is 0.3, the rising one goes from
// 0.2 to 0.35 and the falling one from 0.4 to 0.34. A new case has to keep this margin.
INSTANTIATE_TEST_SUITE_P(
    Start, Intervals,
    ::testing::Values(
        IntervalCase{"equal_when_nebk_is_zero", 10, 0.0, false, [](double) { return 0.5; },
                     [](int32_t k) { return (k - 1) * kLength / 9; }, 0.0},
        IntervalCase{"equal_at_the_threshold", 10, 1e-20, false, [](double) { return 0.5; },
                     [](int32_t k) { return (k - 1) * kLength / 9; }, 0.0},
        // Images at the centres of six equal stretches of the path: every interval the same.
        IntervalCase{"flat_profile_with_distances_read", 6, 1.0, true, [](double) { return 0.3; },
                     [](int32_t k) { return k <= 6 ? (k - 0.5) * kLength / 6 : kLength; }, 0.1},
        IntervalCase{"linear_profile", 8, 1.0, false, [](double s) { return 0.2 + 0.05 * s; },
                     [](int32_t k) { return (k - 1) * kLength / 7; }, 0.1},
        IntervalCase{"linear_profile_half_blended", 8, 0.5, false,
                     [](double s) { return 0.2 + 0.05 * s; },
                     [](int32_t k) { return (k - 1) * kLength / 7; }, 0.1},
        IntervalCase{"weight_above_one_clamps", 5, 3.0, false, [](double s) { return 0.4 - 0.02 * s; },
                     [](int32_t k) { return (k - 1) * kLength / 4; }, 0.1}),
    [](const ::testing::TestParamInfo<IntervalCase>& info) { return std::string(info.param.name); });

struct IntervalStop {
  const char* name;
  int32_t nread, printl;
  // ers at the lowest double means that no reactant energy was read. The dip replaces the energy
  // of image 3, whose neighbours are at 0.5; a dip of 0.5 therefore leaves the profile flat.
  double ers, dip;  // energy of the middle image above 0
  const char* message;
  const char* first_line;  // of the report before the stop ("" none)
};

class IntervalStops : public InitialPath, public ::testing::WithParamInterface<IntervalStop> {};

TEST_P(IntervalStops, EndTheRunWithTheirMessage) {
  ResetRecords reset;
  const IntervalStop& c = GetParam();
  const int32_t n = 5;
  beta_hbar = 10.0;
  glob.neb_spring = 1.0;
  qts.ers = c.ers;
  Fresh(qts.dtau, n + 1);
  Fresh(neb.ene, n);
  neb.ene.fill(0.5);
  // With ers = 0.1 a dip of -1 puts the middle image below the reactant energy, where the speed
  // would be the root of a negative number. The stop has to come before that value is used.
  neb.ene(3) = c.dip;
  QtsPathStart s;
  s.nread = c.nread;
  s.dist.assign(n + 2, -1.0);
  for (int32_t k = 1; k <= n; ++k) s.dist[k] = k - 1.0;
  printl = c.printl;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([&] { qts_initial_dtau(n, s); }); });
  EXPECT_EQ(message, c.message);
  // An empty first_line asks that the diagnosis is absent from the printed report. The stop
  // message itself is still required above, so print level 1 silences the details but not the
  // failure.
  if (*c.first_line == '\0') {
    EXPECT_EQ(out.find("Error in defining dtau"), std::string::npos) << out;
  } else {
    EXPECT_NE(out.find(c.first_line), std::string::npos) << out;
    EXPECT_NE(out.find(" target dist"), std::string::npos) << out;
  }
}

// The last two cases keep a flat profile at 0.5 so that the energies cannot be the cause: one
// stops because just 2 of the 5 images were read, the other because there is no reactant energy.
INSTANTIATE_TEST_SUITE_P(
    Start, IntervalStops,
    ::testing::Values(
        IntervalStop{"image_below_the_reactant_energy", 5, 2, 0.1, -1.0, "Error in defining dtau",
                     " Error in defining dtau: ene-etunnel < 0 for image "},
        IntervalStop{"quietly_below_print_level_two", 5, 1, 0.1, -1.0, "Error in defining dtau", ""},
        IntervalStop{"profile_of_part_of_the_path", 2, 0, 0.1, 0.5,
                     "Energy-based intervals of the initial qTS path need every image in "
                     "qts_hessian.txt: set nebk to 0 for equal intervals",
                     ""},
        IntervalStop{"no_reactant_energy", 5, 0, -std::numeric_limits<double>::max(), 0.5,
                     "Energy-based intervals of the initial qTS path need the reactant energy of "
                     "qts_reactant.txt: set nebk to 0 for equal intervals",
                     ""}),
    [](const ::testing::TestParamInfo<IntervalStop>& info) { return std::string(info.param.name); });

// ---- The path around a midpoint ------------------------------------------------------------

struct DistortCase {
  const char* name;
  int32_t nimage;
  // The amplitude of the sine, in the length units of the coordinates.
  double distort;
  // When true, the second structure is itself the direction; otherwise the direction is the second
  // structure minus the midpoint.
  bool relative;
  std::vector<double> second;
  // These are offsets from the midpoint's x of 0.5, which the test adds back before comparing.
  std::vector<double> expect_x;  // image positions along x
};

class Distortion : public InitialPath, public ::testing::WithParamInterface<DistortCase> {};

TEST_P(Distortion, SineProfileAboutTheMidpoint) {
  ResetRecords reset;
  const DistortCase& c = GetParam();
  // The first input is the midpoint and the second gives the direction, so neither is kept as an
  // end of the path. Both occupy image columns at first and must be overwritten by the constructed
  // images.
  Band band(c.nimage, 3, {{0.5, -0.25, 1.0}, c.second});
  glob.distort = c.distort;
  glob.relative_coords2 = c.relative;
  printl = 4;
  std::string out;
  ASSERT_EQ(band.Define(&out), "(no failure)");
  EXPECT_NE(out.find("Constructing initial qTS path midpoint+distortion\n"), std::string::npos);
  EXPECT_NE(out.find("Distributing image    1"), std::string::npos) << out;
  for (int32_t i = 1; i <= c.nimage; ++i) {
    EXPECT_NEAR(X(i), 0.5 + c.expect_x[i - 1], 1e-12) << i;
    // The direction has no y component, so y must come through unchanged to the last bit.
    EXPECT_EQ(X(i, 2), -0.25);
    EXPECT_EQ(glob.icoords(neb.cstart(i)), X(i));
    EXPECT_EQ(band.useimage(i), 1);
  }
  // The current structure began as the midpoint and must now be the displaced first image.
  EXPECT_EQ(glob.xcoords(1), X(1));
  for (int32_t i = 1; i <= c.nimage + 1; ++i) EXPECT_DOUBLE_EQ(qts.dtau(i), beta_hbar / (2.0 * c.nimage));
}

// Image i of n sits at the phase pi * ((i - 0.5) / n - 0.5). For n = 3 that is -60, 0 and 60
// degrees, so the outer images are 0.2 * sin(60 degrees) = 0.173 away from the midpoint.
const double kS3 = 0.2 * std::sin(kPi / 3.0);

// In the relative case the direction (-7, 0, 0) has its length discarded. Its sign remains and
// swaps the ends: image 1, at a negative phase, lands on the positive side. With four images the
// phases are -67.5, -22.5, 22.5 and 67.5 degrees, and none falls on the midpoint.
INSTANTIATE_TEST_SUITE_P(
    Start, Distortion,
    ::testing::Values(
        DistortCase{"three_images_one_at_the_midpoint", 3, 0.2, false, {1.5, -0.25, 1.0}, {-kS3, 0.0, kS3}},
        DistortCase{"four_images_none_at_the_midpoint", 4, 0.2, false, {1.5, -0.25, 1.0},
                    {0.2 * std::sin(-0.375 * kPi), 0.2 * std::sin(-0.125 * kPi), 0.2 * std::sin(0.125 * kPi),
                     0.2 * std::sin(0.375 * kPi)}},
        DistortCase{"relative_direction_only_its_orientation", 3, 0.2, true, {-7.0, 0.0, 0.0},
                    {kS3, 0.0, -kS3}}),
    [](const ::testing::TestParamInfo<DistortCase>& info) { return std::string(info.param.name); });

// ---- The path from input images ------------------------------------------------------------

struct SpreadCase {
  const char* name;
  int32_t nimage;
  std::vector<double> inputs;  // x of each input structure
  std::vector<double> expect_x;
  const char* report;  // a line of the report at print level 4
};

class Spread : public InitialPath, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(Spread, InputImagesOnTheirSlotsAndInterpolation) {
  ResetRecords reset;
  const SpreadCase& c = GetParam();
  std::vector<std::vector<double>> inputs;
  // With y = 0.1 x the inputs lie on a straight line, so y checks the interpolation independently
  // of x. The constant z must survive it exactly.
  for (double x : c.inputs) inputs.push_back({x, 0.1 * x, -2.0});
  Band band(c.nimage, 3, inputs);
  printl = 4;
  std::string out;
  ASSERT_EQ(band.Define(&out), "(no failure)");
  EXPECT_NE(out.find(c.report), std::string::npos) << out;
  for (int32_t i = 1; i <= c.nimage; ++i) {
    EXPECT_NEAR(X(i), c.expect_x[i - 1], 1e-14) << i;
    EXPECT_NEAR(X(i, 2), 0.1 * c.expect_x[i - 1], 1e-14) << i;
    EXPECT_NEAR(glob.icoords(neb.cstart(i)), X(i), 1e-14) << i;
    EXPECT_EQ(glob.icoords(neb.cstart(i) + 2), -2.0);
  }
}

// Both ends are included. n must be at least 2, since the step divides by n - 1.
std::vector<double> Ramp(int32_t n, double a, double b) {
  std::vector<double> v;
  for (int32_t k = 0; k < n; ++k) v.push_back(a + (b - a) * k / (n - 1));
  return v;
}

// Input f of m goes to slot 1 + (f - 1)(n - 1) / (m - 1), rounded with halves upwards. Three
// inputs over ten images put the second at 5.5, hence slot 6, and the gaps 0 to 5 and 5 to 9 fill
// in unit steps. Over four images it is at 2.5, hence slot 3, so only image 2 is interpolated. In
// the last case 0.6 in x and 0.06 in y give the reported separation 0.60299.
INSTANTIATE_TEST_SUITE_P(
    Start, Spread,
    ::testing::Values(
        SpreadCase{"two_inputs_over_ten_images", 10, {0.0, 9.0}, Ramp(10, 0.0, 9.0),
                   " moving coords           2 to           10\n"},
        SpreadCase{"three_inputs_over_ten_images", 10, {0.0, 5.0, 9.0},
                   Ramp(10, 0.0, 9.0),
                   " Image           2svar   5.5000000000000000     map(iimage)           6\n"},
        SpreadCase{"three_inputs_over_four_images", 4, {0.0, 2.0, 4.0}, {0.0, 1.0, 2.0, 4.0},
                   "Image  2 is interpolated\n"},
        SpreadCase{"every_image_from_input", 3, {0.0, 0.4, 1.0}, {0.0, 0.4, 1.0},
                   "Image   3 along path:    1.00499 dist to prev. image:   0.60299\n"}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) { return std::string(info.param.name); });

// ---- Images, Hessians and energies from earlier runs, and the stops of the set-up ----------

// "qts_hessian.txt" of nimage images of one atom at x = 0.1 i along x, with Hessians
// diag(hx, hy, hz), energies 0.01 i, distances from dist1 on (-1: none) and the masses of
// glob scaled by mass_factor.
void WriteHessianFile(int32_t nimage, double dist1, double mass_factor = 1.0,
                      std::vector<double> diag = {1.0, 2.0, 3.0}) {
  // The band must already exist, because the number of atoms and their masses are taken from glob.
  std::vector<double> ene, x, h, dist;
  for (int32_t i = 1; i <= nimage; ++i) {
    ene.push_back(0.01 * i);
    x.insert(x.end(), {0.1 * i, 0.7, -0.3});
    for (int32_t q = 0; q < 3; ++q)
      for (int32_t p = 0; p < 3; ++p) h.push_back(p == q ? diag[p] : 0.0);
  }
  // There is one distance more than there are images, the last one closing the path. A negative
  // dist1 writes -1 throughout, which the reader reports as distances not read.
  for (int32_t i = 0; i <= nimage; ++i) dist.push_back(dist1 < 0.0 ? -1.0 : dist1 + 0.5 * i);
  // The file takes its masses from glob, so they are scaled just for the write and put back
  // afterwards. Without the restore the set-up would compare the file with the scaled masses and
  // find no difference.
  const Array<double> mass = glob.mass;
  for (int32_t a = 1; a <= glob.nat; ++a) glob.mass(a) *= mass_factor;
  write_qts_hessian(1, nimage, 3, 150.0, ene.data(), x.data(), h.data(), 0.0, dist.data(), "");
  glob.mass = mass;
}

struct StopCase {
  const char* name;
  int32_t nimage, iopt, ninput;
  double distort;
  std::function<void()> files;
  const char* message;
  const char* out;  // part of the report at print level 2 ("" none checked)
};

class SetUpStops : public InitialPath, public ::testing::WithParamInterface<StopCase> {};

TEST_P(SetUpStops, EndTheRunWithTheirMessage) {
  ResetRecords reset;
  const StopCase& c = GetParam();
  std::vector<std::vector<double>> inputs;
  // Structure 2 is placed exactly on structure 1 at x = 0.5, and a third would be at 2.5. Two
  // inputs thus make a path of zero length, which the end-point check has to refuse.
  for (int32_t f = 0; f < c.ninput; ++f) inputs.push_back({f == 1 ? 0.5 : 0.5 + f, 0.0, 0.0});
  Band band(c.nimage, c.iopt, inputs);
  glob.distort = c.distort;
  // Runs after the band is built, since the file writer reads glob, and before Define(), which
  // looks for the file.
  if (c.files) c.files();
  printl = 2;
  std::string out;
  EXPECT_EQ(band.Define(&out), c.message);
  // Searching for an empty string succeeds at position 0, so cases without an expected report pass
  // here.
  EXPECT_NE(out.find(c.out), std::string::npos) << out;
}

// The order of the checks matters: optimiser code 10 stops on the missing Hessian file although
// its two structures also coincide, while code 3 goes on without the file to the end-point check.
// A distortion of 1e-10 still counts as none, so a lone structure fails as it does with 0.
INSTANTIATE_TEST_SUITE_P(
    Start, SetUpStops,
    ::testing::Values(
        StopCase{"only_the_first_structure", 4, 3, 1, 0.0, nullptr,
                 "Start and endpoint too close in qTS search",
                 "No file qts_reactant.txt present, no reactant energy used\n"},
        StopCase{"second_structure_on_the_first_with_distortion", 4, 3, 2, 0.3, nullptr,
                 "Start and endpoint too close in qTS search", ""},
        StopCase{"three_structures_with_distortion", 4, 3, 3, 0.3, nullptr,
                 "Distort can only be used in qTS if only two images are defined, coords being the "
                 "midpoint, coords2 the direction",
                 ""},
        StopCase{"distortion_at_its_threshold_is_none", 4, 3, 1, 1e-10, nullptr,
                 "Start and endpoint too close in qTS search", ""},
        StopCase{"hessians_needed_without_their_file", 4, 10, 2, 0.0, nullptr,
                 "File qts_hessian.txt is required but could not be found.", ""},
        StopCase{"file_of_more_images_than_the_path", 3, 3, 2, 0.0, [] { WriteHessianFile(4, -1.0); },
                 "Reading more images from qts_hessian.txt than used is not implemented",
                 " Read            4 images, using only            3\n"
                 "Sorry, reduction of the number of images not yet implemented\n"},
        StopCase{"file_of_one_image_with_its_distance", 4, 3, 2, 0.0, [] { WriteHessianFile(1, 0.25); },
                 "Last image undefined in qTS", "Distances read from file\n"},
        StopCase{"single_hessian_without_distortion", 4, 10, 2, 0.0, [] { WriteHessianFile(1, -1.0); },
                 "Start and endpoint too close in qTS search", "Distances not read from file\n"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(InitialPath, HarmonicRatesLeaveThePathAlone) {
  ResetRecords reset;
  Band band(3, 13, {{1.0, 2.0, 3.0}});
  // An arbitrary fill that any write to the images would disturb. The record set-up is not called,
  // so the path definition has to return for this optimiser code without needing those arrays.
  glob.icoords.fill(4.0);
  rv_qts_definepath(3, band.useimage);
  for (int32_t k = 1; k <= 9; ++k) EXPECT_EQ(glob.icoords(k), 4.0);
}

TEST_F(InitialPath, FileWithEveryImageReplacesTheInputs) {
  ResetRecords reset;
  Band band(3, 3, {{5.0, 5.0, 5.0}, {6.0, 5.0, 5.0}});
  WriteHessianFile(3, -1.0);
  printl = 4;
  std::string out;
  ASSERT_EQ(band.Define(&out), "(no failure)");
  // The report names the band's 200 K although the file was written for 150 K: Hessians from
  // another temperature are accepted as a start.
  EXPECT_NE(out.find("Using the qTS hessian for           200.00000 K\n"
                     "Distances not read from file\n"
                     "All images and their Hessians read from file qts_hessian.txt\n"),
            std::string::npos)
      << out;
  // The inputs at x = 5 and 6 are far from the file's 0.1, 0.2 and 0.3, so any input that survived
  // would show. Exact comparison also requires the file to return the doubles it was given.
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(neb.ene(i), 0.01 * i);
    EXPECT_EQ(X(i), 0.1 * i);
    EXPECT_EQ(glob.icoords(neb.cstart(i) + 1), 0.7);
    EXPECT_EQ(band.useimage(i), 1);
  }
  EXPECT_EQ(glob.xcoords(1), 0.1);
  EXPECT_FALSE(qts.first_hessian);
}

// One transition-state Hessian: copied to every image, and with a distortion its lowest mode
// (y here) is the direction of the path, whatever the second structure says.
TEST_F(InitialPath, SingleTransitionStateHessianGivesTheDirection) {
  ResetRecords reset;
  Band band(4, 10, {{5.0, 5.0, 5.0}, {6.0, 5.0, 5.0}});
  // The curvatures are 1, -2 and 3 along x, y and z, so the lowest mode is y. The midpoint is the
  // file's geometry (0.1, 0.7, -0.3), and both input structures must drop out.
  WriteHessianFile(1, -1.0, 1.0, {1.0, -2.0, 3.0});
  glob.distort = 0.3;
  printl = 2;
  std::string out;
  ASSERT_EQ(band.Define(&out), "(no failure)");
  EXPECT_NE(out.find("The lowest eigenvector of qts_hessian.txt is used rather than the coordinates in coords2\n"),
            std::string::npos);
  EXPECT_EQ(qts.hessian_mode, 31);
  EXPECT_TRUE(qts.first_hessian);
  for (int32_t i = 1; i <= 4; ++i) {
    const double svar = (i - 0.5) / 4 - 0.5;
    EXPECT_NEAR(X(i, 1), 0.1, 1e-15);
    // An eigenvector has no fixed sign, so only the size of the displacement can be tested: about
    // 0.277 for the outer images and 0.115 for the inner ones.
    EXPECT_NEAR(std::fabs(X(i, 2) - 0.7), std::fabs(0.3 * std::sin(kPi * svar)), 1e-12) << i;
    EXPECT_NEAR(X(i, 3), -0.3, 1e-15);
    EXPECT_EQ(qts.vhessian(2, 2, i), -2.0);
    EXPECT_EQ(qts.oldcoords(1, i), 0.1);  // where the Hessian was taken
  }
  // Restores what the absolute values above cannot see: the two ends must lie on opposite sides of
  // the midpoint.
  EXPECT_NEAR(X(1, 2) - 0.7, -(X(4, 2) - 0.7), 1e-15);
}

struct MassCase {
  const char* name;
  double file_factor;  // file masses over the system's
  double hessian_factor;  // expected change of the mass-weighted Hessian
  const char* out;
};

class HessianMasses : public InitialPath, public ::testing::WithParamInterface<MassCase> {};

// A Hessian file of another isotope: k / m_file becomes k / m_system.
TEST_P(HessianMasses, ReweightedToTheSystemMasses) {
  ResetRecords reset;
  const MassCase& c = GetParam();
  Band band(3, 10, {});
  // The mass is in electron masses, as a product of amu and the conversion factor. It has to be
  // set before the file is written, because the file's mass is a multiple of it.
  glob.mass(1) = 1.00782503223 * 1822.888484264545;
  WriteHessianFile(3, -1.0, c.file_factor);
  // High enough for a mass change to be printed, which gives meaning to the absence of the line in
  // the cases that expect none.
  printl = 6;
  std::string out;
  ASSERT_EQ(band.Define(&out), "(no failure)");
  for (int32_t i = 1; i <= 3; ++i) {
    // For a deuterium file the factor is 2.014102 / 1.007825 = 1.9985, so the curvature 3 becomes
    // about 5.995. In the threshold case the masses differ by 5e-11; reweighting would shift the
    // result by more than the tolerance of 1e-12, so the test proves that the Hessian was left
    // alone.
    EXPECT_NEAR(qts.vhessian(1, 1, i), 1.0 * c.hessian_factor, 1e-12) << i;
    EXPECT_NEAR(qts.vhessian(3, 3, i), 3.0 * c.hessian_factor, 1e-12) << i;
    EXPECT_EQ(qts.vhessian(2, 1, i), 0.0);
  }
  if (*c.out != '\0') {
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
  } else {
    EXPECT_EQ(out.find("Mass of atom "), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Start, HessianMasses,
    ::testing::Values(
        MassCase{"same_masses", 1.0, 1.0, ""},
        MassCase{"within_the_threshold", 1.0 + 5e-11, 1.0, ""},
        MassCase{"deuterium_file_for_hydrogen", 2.01410177812 / 1.00782503223,
                 2.01410177812 / 1.00782503223,
                 "Mass change atom    1: old mass   2.014102 new mass   1.007825\n"}),
    [](const ::testing::TestParamInfo<MassCase>& info) { return std::string(info.param.name); });

TEST_F(InitialPath, ReactantEnergyEvenFromARejectedFile) {
  ResetRecords reset;
  Band band(3, 3, {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
  // Written with the system's masses in electron masses where amu are expected: the reader
  // rejects the masses after the energy line, and the energy counts all the same.
  const std::vector<double> x = {0.0, 0.0, 0.0}, eig = {0.0, 0.0, 0.0};
  write_qts_reactant(1, 3, -0.125, x.data(), eig.data(), "");
  printl = 2;
  std::string out;
  ASSERT_EQ(band.Define(&out), "(no failure)");
  EXPECT_EQ(qts.ers, -0.125);
  EXPECT_NE(out.find(" Reactant energy read:  -0.12500000000000000     \n"), std::string::npos) << out;
}

// ---- Convergence values and named integers -------------------------------------------------

// Two atoms (the second frozen) of masses 4 and 9 on two images, mass-weighted: the test sees
// every Cartesian component, frozen ones as zeros, the gradient times sqrt(m) and the step
// divided by it, and the energy S_ins / beta_hbar.
TEST_F(InitialPath, ConvergenceInCartesianTerms) {
  ResetRecords reset;
  // Built for two atoms, six coordinates per image. Freezing the second atom then leaves three
  // optimised coordinates per image, so the image ranges are laid out again below.
  Band band(2, 3, {{0, 0, 0, 0, 0, 0}}, 2);
  glob.atom_spec(2) = -1;
  glob.mass(1) = 4.0;
  glob.mass(2) = 9.0;
  glob.massweight = 1;
  glob.tolerance = 1e-3;
  neb.varperimage = 3;
  for (int32_t i = 1; i <= 2; ++i) neb.cstart(i) = 3 * i - 2, neb.cend(i) = 3 * i;
  // Six values are the three free components of image 1 followed by those of image 2. The largest
  // magnitudes, 0.6 and 0.8, are both in places where sqrt(4) = 2 applies, giving 1.2 for the
  // gradient and 0.4 for the step.
  const std::vector<double> g = {0.1, -0.3, 0.2, 0.05, 0.0, -0.6}, st = {0.4, 0.2, -0.8, 0.1, 0.0, 0.3};
  for (int32_t k = 1; k <= 6; ++k) glob.igradient(k) = g[k - 1], glob.step(k) = st[k - 1];
  qts.S_ins = 3.0;
  beta_hbar = 1.5;
  printl = 1;
  bool converged = false;
  // The first call prepares the values that the second one tests and reports, so their order is
  // fixed.
  tarnu_test::CaptureStdout([&] {
    rv_qts_convergence();
    convergence_test(1, true, converged);
  });
  const auto& report = rivevu_test::Host().conv;
  ASSERT_EQ(report.size(), 1u);
  double g2 = 0.0, s2 = 0.0;
  // The squares scale with the mass 4 itself, giving 2.01 and 0.235. The mean divides by 12, two
  // images of six components with the frozen zeros included, so the rms values are about 0.409 and
  // 0.140.
  for (int32_t k = 0; k < 6; ++k) g2 += g[k] * g[k] * 4.0, s2 += st[k] * st[k] / 4.0;
  EXPECT_DOUBLE_EQ(report[0].energy, 2.0);
  EXPECT_DOUBLE_EQ(report[0].max_gradient, 0.6 * 2.0);
  EXPECT_DOUBLE_EQ(report[0].max_step, 0.8 / 2.0);
  EXPECT_NEAR(report[0].rms_gradient, std::sqrt(g2 / 12.0), 1e-15);
  EXPECT_NEAR(report[0].rms_step, std::sqrt(s2 / 12.0), 1e-15);
}

struct CoordsStop {
  const char* name;
  std::function<void()> call;
  const char* message;
};

class CoordinateStops : public InitialPath, public ::testing::WithParamInterface<CoordsStop> {};

TEST_P(CoordinateStops, EndTheRunWithTheirMessage) {
  ResetRecords reset;
  // Gives the calls a valid Cartesian band with icoord 190, so that each failure comes from what
  // the case itself changes or passes.
  Band band(2, 3, {{0.0, 0.0, 0.0}});
  EXPECT_EQ(FailureOf(GetParam().call), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Start, CoordinateStops,
    ::testing::Values(
        CoordsStop{"gradient_of_other_coordinates",
                   [] {
                     glob.icoord = 191;
                     double x[3];
                     rv_cartesian_gradient_itox(1, 3, 3, false, glob.igradient.data(), x);
                   },
                   "rv_cartesian_gradient_itox can only be used for cartesian coordinates"},
        // Only an image list without its first image, which no input of the set-up gives.
        CoordsStop{"spreading_without_a_first_image",
                   [] {
                     QtsPathStart s;
                     s.lastimage = 2;
                     Array<logical> use;
                     use.Acquire(2, 1, 1);
                     use(2) = 1;
                     qts_path_from_images(2, s, use);
                   },
                   "First image undefined in qTS"},
        CoordsStop{"reweighting_other_atom_count",
                   [] {
                     // Two atoms have six coordinates, which contradicts the Hessian order of 3.
                     double m[2] = {1.0, 1.0}, h[9] = {};
                     rv_re_mass_weight_hessian(2, 3, m, m, h);
                   },
                   "Number of atoms inconsistent in rv_re_mass_weight_hessian"},
        CoordsStop{"reweighting_negative_mass",
                   [] {
                     // One atom agrees with the order 3, so the count check passes and the
                     // negative mass is what stops the call.
                     double m[1] = {-1.0}, h[9] = {};
                     rv_re_mass_weight_hessian(1, 3, m, m, h);
                   },
                   "error in mass-array conversion"}),
    [](const ::testing::TestParamInfo<CoordsStop>& info) { return std::string(info.param.name); });

struct QueryCase {
  const char* name;
  const char* label;
  int32_t value;  // -1: the query fails
};

class NamedIntegers : public ::testing::TestWithParam<QueryCase> {};

// Before any instanton set-up: the farm mode 1 and no image.
TEST_P(NamedIntegers, AtProgramStart) {
  ResetRecords reset;
  const QueryCase& c = GetParam();
  // A value that no query returns: it must still be there after a failed query, which shows that
  // the output is left untouched.
  int32_t v = 99;
  const std::string message = FailureOf([&] { rv_qts_get_int(c.label, v); });
  if (c.value < 0) {
    EXPECT_EQ(message, "Wrong label in rv_qts_get_int");
    EXPECT_EQ(v, 99);
  } else {
    EXPECT_EQ(message, "(no failure)");
    EXPECT_EQ(v, c.value);
  }
}

// Trailing blanks are ignored, as with blank-padded strings, whereas case and leading blanks
// count.
INSTANTIATE_TEST_SUITE_P(
    Start, NamedIntegers,
    ::testing::Values(QueryCase{"farm_mode", "TASKFARM_MODE", 1},
                      QueryCase{"farm_mode_with_trailing_blanks", "TASKFARM_MODE   ", 1},
                      QueryCase{"image_status", "IMAGE_STATUS", 0},
                      QueryCase{"lower_case", "taskfarm_mode", -1},
                      QueryCase{"leading_blank", " IMAGE_STATUS", -1}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

}  // namespace
