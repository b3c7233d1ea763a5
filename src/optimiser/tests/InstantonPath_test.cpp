// The instanton path: the Euclidean action and its gradient against central differences of the
// action and against its defining sums, the reference gradients of the first cycle, the
// tunnelling-energy file, the path file "qts_coords.txt" and the set-up flags by optimiser code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Eckart;
using rivevu_test::EckartInstanton;
using rivevu_test::Fresh;
using rivevu_test::kA;
using rivevu_test::kMass;
using rivevu_test::kV0;
using rivevu_test::Potential;
using rivevu_test::ResetInstantonRecords;
using rivevu_test::SetImageHessians;

// A smooth two-dimensional surface: a double well in x coupled to a harmonic y.
double Surface(const double* p, double* g) {
  const double x = p[0], y = p[1];
  // A null g asks for the energy alone. The gradient lines must stay the exact derivative of the
  // energy below, because the tests compare library results with both: 0.01 (x^2 - 1)^2 gives 0.04
  // x (x^2 - 1), and 0.002 y^3 / 3 gives 0.002 y^2.
  if (g != nullptr) {
    g[0] = 0.04 * x * (x * x - 1.0) + 0.003 * y;
    g[1] = 0.01 * y + 0.003 * x + 0.002 * y * y;
  }
  return 0.01 * (x * x - 1.0) * (x * x - 1.0) + 0.005 * y * y + 0.003 * x * y +
         0.002 * y * y * y / 3.0;
}

// Its Hessian (2 x 2, column by column).
void SurfaceHessian(const double* p, double* h) {
  const double x = p[0], y = p[1];
  // The curvature changes along the path through 3 x^2 in x and 0.004 y in y, so images at
  // different points have different Hessians and a mix-up of images shows. Only the coupling 0.003
  // is constant.
  h[0] = 0.04 * (3.0 * x * x - 1.0);
  h[1] = h[2] = 0.003;
  h[3] = 0.01 + 0.004 * y;
}

// A band of images with two variables each on the two-dimensional surface, unless another
// surface is given.
void SetPath(const std::vector<double>& y, const std::vector<double>& dtau, int32_t v = 2,
             Potential surface = Surface) {
  rivevu_test::LayOutPath(y, dtau, v, surface);
}

// The action of the path y from the routine itself (status 1).
double Action(const std::vector<double>& y, const std::vector<double>& dtau) {
  // Each call lays the whole path out anew in the shared records and discards the gradient. A
  // caller that still needs the gradient or beta_hbar of an earlier path must have its own copy
  // before calling.
  SetPath(y, dtau);
  std::vector<double> g(y.size());
  qts_gradient_etos(g.data());
  return qts.S_ins;
}

// y holds the images one after another, two variables each. dtau has one entry more than there are
// images, since an interval also precedes the first image and follows the last: three images take
// four intervals.
struct PathCase {
  const char* name;
  std::vector<double> y;
  std::vector<double> dtau;
};

class ActionGradient : public ::testing::TestWithParam<PathCase> {};

TEST_P(ActionGradient, AgreesWithDifferencesOfTheAction) {
  ResetInstantonRecords reset;
  const PathCase& c = GetParam();
  printl = -1;
  printf_level = 0;
  SetPath(c.y, c.dtau);
  std::vector<double> grad(c.y.size());
  qts_gradient_etos(grad.data());
  // Read before the differences below, as each of their action evaluations lays out a path again.
  // The gradient from qts_gradient_etos is the derivative of the action divided by this value.
  const double beta = beta_hbar;
  // The defining sums, formed here.
  const size_t n = c.dtau.size() - 1;
  // Every image weights its energy with the intervals on both sides, while a distance term belongs
  // to the single interval between its two images. The first and last intervals therefore enter
  // S_pot only. With all intervals 30, each energy counts 60 times and the first step (0.5, -0.05)
  // adds 2 * 0.2525 / 30 = 0.01683 to S_0.
  double s0 = 0.0, spot = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double e = Surface(&c.y[2 * i], nullptr);
    spot += e * (c.dtau[i] + c.dtau[i + 1]);
    if (i + 1 < n) {
      const double dx = c.y[2 * i + 2] - c.y[2 * i], dy = c.y[2 * i + 3] - c.y[2 * i + 1];
      s0 += 2.0 * (dx * dx + dy * dy) / c.dtau[i + 1];
    }
  }
  EXPECT_NEAR(qts.S_0, s0, 1e-13 * std::fabs(s0));
  EXPECT_NEAR(qts.S_pot, spot, 1e-13 * std::fabs(spot));
  EXPECT_NEAR(qts.S_ins, 0.5 * s0 + spot, 1e-13 * std::fabs(0.5 * s0 + spot));
  // The tolerance is scaled by the largest component, since a component close to zero has no
  // meaningful relative error of its own.
  double gmax = 0.0;
  for (double g : grad) gmax = std::max(gmax, std::fabs(g));
  for (size_t k = 0; k < c.y.size(); ++k) {
    // Fourth-order central differences of the action.
    const double h = 1e-3;
    // A fresh copy for each k, so that exactly one coordinate is displaced at a time.
    std::vector<double> p = c.y;
    double s[4];
    const double off[4] = {-2, -1, 1, 2};
    for (int j = 0; j < 4; ++j) {
      p[k] = c.y[k] + off[j] * h;
      s[j] = Action(p, c.dtau);
    }
    // The samples lie at -2h, -h, h and 2h in this order. The error of this formula starts with
    // the fifth derivative, and the action is at most quartic in one coordinate, so only rounding
    // is left and the fairly large step of 1e-3 costs no accuracy.
    const double fd = (s[0] - 8.0 * s[1] + 8.0 * s[2] - s[3]) / (12.0 * h) / beta;
    EXPECT_NEAR(grad[k], fd, 1e-7 * gmax) << k;
  }
}

// Equal intervals cannot tell dtau(i) from dtau(i+1). The second case gives neighbouring intervals
// different lengths, so a shifted index changes the result.
INSTANTIATE_TEST_SUITE_P(
    Paths, ActionGradient,
    ::testing::Values(
        PathCase{"three_images_equal_intervals", {-0.5, 0.1, 0.0, 0.05, 0.45, -0.02},
                 {30.0, 30.0, 30.0, 30.0}},
        PathCase{"five_images_unequal_intervals",
                 {-0.7, 0.2, -0.4, 0.1, 0.05, -0.03, 0.3, 0.02, 0.65, 0.11},
                 {5.0, 12.0, 20.0, 14.0, 9.0, 3.0}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(ActionGradient, EqualIntervalsGiveTheClosedForm) {
  ResetInstantonRecords reset;
  // With all intervals tau: 2 (2 y_i - y_{i-1} - y_{i+1}) / tau + 2 tau g_i at an inner image.
  printl = -1;
  printf_level = 0;
  const std::vector<double> y = {-0.5, 0.1, 0.0, 0.05, 0.45, -0.02};
  const double tau = 7.0;
  SetPath(y, {tau, tau, tau, tau});
  std::vector<double> grad(6);
  qts_gradient_etos(grad.data());
  double g[2];
  Surface(&y[2], g);
  // Only image 2 of the three has neighbours on both sides, which the closed form needs.
  // Multiplying by beta_hbar undoes the scaling of the returned gradient.
  for (int k = 0; k < 2; ++k)
    EXPECT_NEAR(grad[2 + k] * beta_hbar, 2.0 * (2 * y[2 + k] - y[k] - y[4 + k]) / tau + 2 * tau * g[k],
                1e-14);
}

// The cycle decides whether references are stored at all, the mode how they are formed, and the
// parity of the image count which images supply them.
struct ReferenceCase {
  const char* name;
  int32_t hessian_mode, nimage, cycle;
};

class FirstCycleGradients : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(FirstCycleGradients, BecomeTheReferenceOfTheImageUpdate) {
  ResetInstantonRecords reset;
  const ReferenceCase& c = GetParam();
  printl = -1;
  printf_level = 0;
  std::vector<double> y, dtau(static_cast<size_t>(c.nimage) + 1, 4.0);
  for (int32_t i = 0; i < c.nimage; ++i) y.insert(y.end(), {-0.6 + 0.3 * i, 0.01 * i * i});
  SetPath(y, dtau);
  rivevu::stat.ncycle = c.cycle;
  qts.needupdate = 1;
  qts.hessian_mode = c.hessian_mode;
  Fresh(qts.oldgradient, 2, c.nimage);
  // The value 99 marks columns that have not been written, so the later-cycle and other-mode cases
  // can show that the references were left alone.
  qts.oldgradient.fill(99.0);
  std::vector<double> grad(y.size());
  qts_gradient_etos(grad.data());
  for (int32_t j = 1; j <= c.nimage; ++j)
    for (int32_t k = 1; k <= 2; ++k) {
      double want = 99.0;
      if (c.cycle == 1 && c.hessian_mode == 33) want = glob.igradient((j - 1) * 2 + k);
      // In mode 31 every image gets the same reference, taken from the middle of the path. Five
      // images give m = 2 and the entries 4 + k, which is image 3; four images also give m = 2,
      // but then the mean of images 2 and 3 is used.
      if (c.cycle == 1 && c.hessian_mode == 31) {
        const int32_t m = c.nimage / 2;
        want = c.nimage % 2 == 1 ? glob.igradient(m * 2 + k)
                                 : 0.5 * (glob.igradient((m - 1) * 2 + k) + glob.igradient(m * 2 + k));
      }
      EXPECT_EQ(qts.oldgradient(k, j), want) << j << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FirstCycleGradients,
    ::testing::Values(ReferenceCase{"updated_each_image", 33, 4, 1},
                      ReferenceCase{"propagated_odd_middle_image", 31, 5, 1},
                      ReferenceCase{"propagated_even_mean_of_middle_images", 31, 4, 1},
                      ReferenceCase{"later_cycle_untouched", 33, 4, 2},
                      ReferenceCase{"other_mode_untouched", 0, 4, 1}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// The library reads and writes files of fixed names in the working directory, such as
// "qts_coords.txt", "etunnel" and "qts_hessian_intermediate.txt". Each test that touches them
// therefore runs in a scratch directory.
class InstantonFiles : public tarnu_test::InScratchDirectory<> {
 protected:
  InstantonFiles() : InScratchDirectory("instanton_files") {}
};

TEST_F(InstantonFiles, CollapsedPathWarnsFromPrintLevelZero) {
  ResetInstantonRecords reset;
  // All three images coincide, so every distance is exactly zero. S_0 vanishes without rounding
  // and S_ins equals S_pot, which permits the exact comparisons below.
  const std::vector<double> y = {0.2, 0.1, 0.2, 0.1, 0.2, 0.1};
  printf_level = 0;
  for (int32_t level : {-1, 0}) {
    printl = level;
    const std::string out = tarnu_test::CaptureStdout([&] { Action(y, {3.0, 3.0, 3.0, 3.0}); });
    EXPECT_EQ(out.find("Warning: Path is collapsed to a point, rate not well-defined.") !=
                  std::string::npos,
              level == 0);
    EXPECT_EQ(qts.S_0, 0.0);
    EXPECT_EQ(qts.S_ins, qts.S_pot);
  }
}

TEST_F(InstantonFiles, TunnellingEnergiesOfThreeImages) {
  ResetInstantonRecords reset;
  const std::vector<double> y = {-0.5, 0.0, 0.0, 0.0, 0.4, 0.0};
  // The two levels act separately: printl governs the console text and printf_level the "etunnel"
  // file together with the update of qts.etunnel. The end of this test lowers only the latter.
  printl = 4;
  printf_level = 4;
  std::string out = tarnu_test::CaptureStdout([&] { Action(y, {2.0, 3.0, 5.0, 2.0}); });
  // One inner image: E_t = V_2 - 0.5 |y2-y1| |y3-y2| / (dtau(3) dtau(2)).
  const double v2 = Surface(&y[2], nullptr);
  // The intervals 3 and 5 are the ones next to the inner image; the outer two of length 2 do not
  // enter. With V_2 = 0.01 at the origin this gives 0.01 - 0.1 / 15 = 0.00333.
  const double et = v2 - 0.5 * 0.5 * 0.4 / (5.0 * 3.0);
  EXPECT_NEAR(qts.etunnel, et, 1e-15);
  EXPECT_NE(out.find("Euclidean action in  Hartree   and      eV\nTotal action      "), std::string::npos);
  EXPECT_NE(out.find("Tunnelling energy "), std::string::npos);
  EXPECT_NE(out.find(" (average along the path)"), std::string::npos);
  const std::string text = tarnu_test::FileText("etunnel");
  std::vector<std::string> lines;
  // Only text closed by a newline becomes a line, so an unterminated tail would not be counted.
  size_t start = 0;
  for (size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
    lines.push_back(text.substr(start, p - start));
  const std::vector<std::string> labels = {"#r(iimage), tunnelling energy", "", "", "",
                                           "# Average energy", "", "", "", "# geometric mean",
                                           "", "", "# arithmetic mean", "", "",
                                           "#r(iimage), tunnelling energy: median of geometric mean",
                                           "", "", ""};
  ASSERT_EQ(lines.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i][0] == '#') EXPECT_EQ(lines[i], labels[i]) << i;
    // These rows separate the blocks of the file. The other rows with an empty label hold data and
    // are not compared as text; of them only row 9, the geometric mean of the single inner image,
    // is read back.
    const bool blank = i == 3 || i == 7 || i == 10 || i == 13 || i == 17;
    if (blank) EXPECT_EQ(lines[i], "") << i;
  }
  double r, e;
  ASSERT_EQ(std::sscanf(lines[9].c_str(), "%lf %lf", &r, &e), 2);
  EXPECT_NEAR(r, 0.5, 1e-15);
  EXPECT_NEAR(e, et, 1e-15);
  // With the file print level at 3 the tunnelling energy stays.
  printf_level = 3;
  // A marker that no evaluation of this path would give, so finding it unchanged shows that the
  // energy was not computed again.
  qts.etunnel = 5.0;
  out = tarnu_test::CaptureStdout([&] { Action(y, {2.0, 3.0, 5.0, 2.0}); });
  EXPECT_EQ(qts.etunnel, 5.0);
  EXPECT_EQ(out.find("Tunnelling energy"), std::string::npos);
}

// A path file of two atoms and three images, written by the library.
void WriteCoords() {
  // Three images of two atoms need 18 coordinates, four intervals and four distances. Several
  // values, such as 1/3 and the 1e-9/3 in the coordinates, have no short decimal form, so the
  // round trip is exact only if the file keeps enough digits.
  std::vector<double> ene = {-0.1, 0.02, -0.07}, x(18), dtau = {1.5, 2.25, 3.125, 0.1},
                      dist = {0.0, 0.3, 0.7, 1.1};
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.1 * static_cast<double>(i) - 0.37 + 1e-9 / 3.0;
  write_qts_coords(2, 3, 6, 250.0, 1.0 / 3.0, -2.0 / 7.0, 0.3e-5, ene.data(), x.data(),
                   dtau.data(), -0.0123, dist.data());
}

// What read_qts_coords returns. nimage goes in as the capacity of the arrays and comes back as the
// number of images in the file.
struct CoordsRead {
  int32_t nimage;
  double temperature, s0, spot, sins, etunnel;
  std::vector<double> ene, x, dtau, dist;
};

CoordsRead ReadCoords(int32_t capacity, int32_t nat = 2) {
  // The filler 9.0 makes visible which entries the reader leaves alone. Intervals and distances
  // have room for capacity + 1 values, one more than the energies.
  CoordsRead r{capacity, 0, 0, 0, 0, 0, std::vector<double>(capacity, 9.0),
               std::vector<double>(3 * nat * capacity, 9.0), std::vector<double>(capacity + 1, 9.0),
               std::vector<double>(capacity + 1, 9.0)};
  read_qts_coords(nat, r.nimage, 6, r.temperature, r.s0, r.spot, r.sins, r.ene.data(), r.x.data(),
                  r.dtau.data(), r.etunnel, r.dist.data());
  return r;
}

TEST_F(InstantonFiles, PathFileRoundTrips) {
  ResetInstantonRecords reset;
  glob.ntasks = 1;
  glob.iproc = 0;
  printl = 0;
  WriteCoords();
  const std::string first = tarnu_test::FileText("qts_coords.txt");
  // Searching backwards from position 0 can match at the start only, so this is a prefix test.
  EXPECT_EQ(first.rfind("Coordinates of the qTS path written by ri-vevu\n", 0), 0u);
  CoordsRead r = ReadCoords(3);
  EXPECT_EQ(r.nimage, 3);
  EXPECT_EQ(r.temperature, 250.0);
  EXPECT_EQ(r.s0, 1.0 / 3.0);
  EXPECT_EQ(r.spot, -2.0 / 7.0);
  EXPECT_EQ(r.sins, 0.3e-5);
  EXPECT_EQ(r.etunnel, -0.0123);
  // Writing back what was read must reproduce the file character for character, which also covers
  // the energies, coordinates and distances that are not compared one by one above.
  write_qts_coords(2, 3, 6, r.temperature, r.s0, r.spot, r.sins, r.ene.data(), r.x.data(),
                   r.dtau.data(), r.etunnel, r.dist.data());
  EXPECT_EQ(tarnu_test::FileText("qts_coords.txt"), first);
  // A larger capacity takes the file's images and reports their number.
  r = ReadCoords(4);
  EXPECT_EQ(r.nimage, 3);
  // Three images carry four intervals, so dtau[3] is still the last value of the file and dtau[4]
  // keeps its filler. The energy beyond the file's image count is set to zero instead.
  EXPECT_EQ(r.ene[3], 0.0);
  EXPECT_EQ(r.dtau[3], 0.1);
  EXPECT_EQ(r.dtau[4], 9.0);
  // Another process than the first writes nothing.
  glob.iproc = 1;
  // The file of the earlier writes has to go first, or it would be mistaken for output of process
  // 1.
  std::remove("qts_coords.txt");
  WriteCoords();
  EXPECT_FALSE(std::ifstream("qts_coords.txt").good());
  glob.iproc = 0;
}

TEST_F(InstantonFiles, PathFileWithoutIntervalsOrPotentialTerm) {
  ResetInstantonRecords reset;
  printl = 2;
  WriteCoords();
  std::string text = tarnu_test::FileText("qts_coords.txt");
  // Only S_0 on the action line.
  const size_t l3 = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
  const size_t l4 = text.find('\n', l3);
  std::string cut = text.substr(0, l3) + "  0.5\n" + text.substr(l4 + 1);
  // Everything from the interval heading on is dropped, and with it the tunnelling energy and the
  // distances. That is why all of these read as -1 below.
  cut = cut.substr(0, cut.find("Delta Tau"));
  { std::ofstream("qts_coords.txt") << cut; }
  CoordsRead r;
  const std::string out = tarnu_test::CaptureStdout([&] { r = ReadCoords(3); });
  // With S_pot absent, it is recovered from S_ins = S_0 / 2 + S_pot. S_ins stands outside the
  // shortened line and is still 0.3e-5, and S_0 is now 0.5, hence the 0.25.
  EXPECT_EQ(r.spot, 0.3e-5 - 0.25);
  EXPECT_EQ(r.etunnel, -1.0);
  for (double d : r.dtau) EXPECT_EQ(d, -1.0);
  for (double d : r.dist) EXPECT_EQ(d, -1.0);
  EXPECT_NE(out.find("Warning: could not read S_pot from qts_coords.txt\n"), std::string::npos);
  EXPECT_NE(out.find("Warning, dtau not read from qts_coords.txt, using constant dtau\n"),
            std::string::npos);
}

// file turns the text of a good path file into the faulty one, and an empty result means that no
// file is written. nat is the atom count the reader is asked for, so a case can also fail on a
// good file.
struct CoordsFault {
  const char* name;
  std::string (*file)(const std::string& good);
  int32_t nat;
  const char* message;
};

class PathFileFaults : public InstantonFiles, public ::testing::WithParamInterface<CoordsFault> {};

TEST_P(PathFileFaults, EndTheRunWithTheirMessage) {
  ResetInstantonRecords reset;
  const CoordsFault& c = GetParam();
  printl = 0;
  WriteCoords();
  const std::string bad = c.file(tarnu_test::FileText("qts_coords.txt"));
  std::remove("qts_coords.txt");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // reader opens it.
  if (!bad.empty()) std::ofstream("qts_coords.txt") << bad;
  EXPECT_EQ(FailureOf([&] { ReadCoords(3, c.nat); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PathFileFaults,
    ::testing::Values(
        CoordsFault{"missing", [](const std::string&) { return std::string(); }, 2,
                    "qts_coords.txt does not exist! Start structure for qts hessian is missing."},
        CoordsFault{"other_atom_count", [](const std::string& g) { return g; }, 3,
                    "Error reading qts_coords.txt file: Number of atoms not consistent"},
        CoordsFault{"ends_inside_the_coordinates",
                    [](const std::string& g) { return g.substr(0, g.find("Delta") - 200); }, 2,
                    "Error (EOF) reading qts_coords.txt file"},
        CoordsFault{"word_for_a_temperature",
                    [](const std::string& g) {
                      // a is the start of the third line, which holds the temperature. Only that
                      // line is replaced, so reading gets past the first two and stops at the
                      // word.
                      const size_t a = g.find('\n', g.find('\n') + 1) + 1;
                      return g.substr(0, a) + " warm\n" + g.substr(g.find('\n', a) + 1);
                    },
                    2, "Error reading qts_coords.txt file"}),
    [](const ::testing::TestParamInfo<CoordsFault>& info) { return std::string(info.param.name); });

TEST(InstantonQueries, NamedIntegers) {
  ResetInstantonRecords reset;
  taskfarm_mode = 2;
  qts.image_status = 7;
  int32_t v = 0;
  rv_qts_get_int("TASKFARM_MODE", v);
  EXPECT_EQ(v, 2);
  rv_qts_get_int("IMAGE_STATUS", v);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(FailureOf([&] { rv_qts_get_int("IMAGES", v); }), "Wrong label in rv_qts_get_int");
  // taskfarm_mode is a global that other tests compare with 1, so it is put back by hand.
  taskfarm_mode = 1;
}

}  // namespace

namespace {

// A path of five images of two variables, with its image Hessians.
const std::vector<double> kHessianPath = {-0.7, 0.2, -0.4, 0.1, 0.05, -0.03, 0.3, 0.02, 0.65, 0.11};
const std::vector<double> kHessianIntervals = {5.0, 12.0, 20.0, 14.0, 9.0, 3.0};

// The coordinates and the image Hessians must come from the same path, because the assembled
// matrix is compared with differences taken around exactly these points. first_hessian is raised
// here so that the check can see the assembly clear it.
void SetHessianPath() {
  SetPath(kHessianPath, kHessianIntervals);
  SetImageHessians(kHessianPath, 2, SurfaceHessian);
  qts.first_hessian = 1;
}

// The action Hessian in glob.ihessian against central differences of the action gradient.
void ExpectActionHessianOfThePath() {
  const std::vector<double>& y = kHessianPath;
  const std::vector<double>& dtau = kHessianIntervals;
  EXPECT_TRUE(glob.havehessian);
  EXPECT_FALSE(qts.first_hessian);
  EXPECT_TRUE(std::ifstream("qts_hessian_intermediate.txt").good());
  // Taken before the loop, whose calls of SetPath lay the path records out again.
  const Array<double> h = glob.ihessian;
  const size_t nv = y.size();
  const double h_step = 1e-4;
  for (size_t k = 0; k < nv; ++k) {
    std::vector<double> p = y, gp(nv), gm(nv);
    p[k] = y[k] + h_step;
    SetPath(p, dtau);
    qts_gradient_etos(gp.data());
    p[k] = y[k] - h_step;
    SetPath(p, dtau);
    qts_gradient_etos(gm.data());
    // Column k is the response of every gradient component to coordinate k. Since the differenced
    // gradient is already divided by beta_hbar, the comparison holds only if the action Hessian
    // carries the same factor. The coupling reaches neighbouring images, so all of the 10 x 10
    // entries are checked, zeros included.
    for (size_t i = 0; i < nv; ++i)
      EXPECT_NEAR(h(static_cast<int32_t>(i + 1), static_cast<int32_t>(k + 1)),
                  (gp[i] - gm[i]) / (2.0 * h_step), 1e-7)
          << i << " " << k;
  }
}

TEST_F(InstantonFiles, ActionHessianAgreesWithDifferencesOfTheGradient) {
  ResetInstantonRecords reset;
  printl = -1;
  SetHessianPath();
  qts_hessian_etos_halfpath();
  ExpectActionHessianOfThePath();
}

// The coordinate layer's Hessian transformation of an instanton path assembles the action
// Hessian from the image Hessians; the Cartesian Hessian handed in plays no part.
TEST_F(InstantonFiles, CoordinateLayerGivesTheActionHessianOfThePath) {
  ResetInstantonRecords reset;
  printl = -1;
  SetHessianPath();
  glob.icoord = 190;
  glob.nvar = 3;
  // A 3 x 3 matrix of sevens fits neither the size nor the values of the 10 x 10 action Hessian,
  // so any use of it would show in the comparison.
  const std::vector<double> xhessian(9, 7.0);
  ASSERT_EQ(FailureOf([&] { rv_coords_hessian_xtoi(glob.nvar, xhessian.data()); }), "(no failure)");
  ExpectActionHessianOfThePath();
}

TEST_F(InstantonFiles, EckartInstantonActionAgreesWithItsClosedForm) {
  ResetInstantonRecords reset;
  printl = -1;
  // Below the crossover temperature hbar omega_b / (2 pi k_B) = 234.5 K the instanton of
  // energy E has the period beta = pi a sqrt(2m / E) and the action
  // S = 2 pi a sqrt(2m) (sqrt(V0) - sqrt(E)) + beta E (the abbreviated action of the closed
  // orbit, exact for the sech^2 barrier, plus beta E).
  const double t = 100.0, beta = 1.0 / (3.1668153407261983e-6 * t);
  // This is sqrt(E), from solving beta = pi a sqrt(2m / E) for the energy. The action needs E only
  // through this root and its square.
  const double root = 3.14159265358979 * kA * std::sqrt(2.0 * kMass) / beta;
  const double exact = 2.0 * 3.14159265358979 * kA * std::sqrt(2.0 * kMass) * (std::sqrt(kV0) - root) +
                       beta * root * root;
  // The 64-image path has to be computed last, because the check of qts.etunnel at the end reads
  // the records that the last call leaves.
  const double coarse = EckartInstanton(16, t), fine = EckartInstanton(64, t);
  // Second-order convergence in the image count (about 16 times closer at 4 times the images)
  // to within 3e-4 of the closed form at 64 images.
  EXPECT_LT(std::fabs(fine - exact), 3e-4 * exact);
  // Four times the images should cut a second-order error by 16. Asking for 8 leaves room for
  // higher-order terms at 16 images and still rules out first-order convergence, which would give
  // only 4.
  EXPECT_GT(std::fabs(coarse - exact), 8.0 * std::fabs(fine - exact));
  // The median tunnelling-energy estimate of the 64-image path is the orbit's energy E.
  EXPECT_NEAR(qts.etunnel, root * root, 2e-3 * root * root);
}

}  // namespace

namespace {

// The first four numbers are the settings handed to rv_qts_init, and the rest is the state
// expected afterwards. out must follow the reference notice directly; an empty string asks for the
// notice alone.
struct InitCase {
  const char* name;
  int32_t iopt, nimage, ntasks, iqts;
  bool needhessian, needupdate;
  int32_t hessian_mode, taskfarm, maxupdate;
  bool tsplit;
  const char* out;  // at print level 2, after the notice
};

class InstantonSetUp : public InstantonFiles, public ::testing::WithParamInterface<InitCase> {};

// One atom (three Cartesian variables per image) on a band of the case's image count.
void LayOutBand(int32_t nimage) {
  glob.nat = 1;
  glob.nvar = 3;
  glob.icoord = 190;
  glob.massweight = 0;
  glob.atoms_input = 1;
  glob.atom_spec.Release();
  glob.atom_spec.Acquire(1, 1, 1);  // a free atom
  glob.micspec.Release();
  glob.micspec.Acquire(1, 1, 1);
  glob.micspec(1) = 1;
  glob.temperature = 300.0;
  glob.maxrot = 10;
  // Differs from the unlimited value on purpose: set-ups that need Hessians raise maxupdate to
  // kNoLimit, and the others must leave this 50 in place.
  glob.maxupdate = 50;
  neb.nimage = nimage;
  neb.varperimage = 3;
  neb.coreperimage = 3;
  glob.nivar = 3 * nimage;
  neb.cstart.Release();
  neb.cend.Release();
  neb.cstart.Acquire(nimage, 1, 1);
  neb.cend.Acquire(nimage, 1, 1);
  for (int32_t i = 1; i <= nimage; ++i) {
    // The images lie end to end in the path vector, counted from 1, both ends included: image 2
    // takes the entries 4 to 6.
    neb.cstart(i) = 3 * i - 2;
    neb.cend(i) = 3 * i;
  }
  Fresh(neb.ene, nimage);
  Fresh(neb.xcoords, 3, nimage);
  // The x coordinate grows quadratically, so the steps between images differ: 0.75, 1.25, 1.75 and
  // so on. The sum for S_0 in the test relies on this form.
  for (int32_t i = 1; i <= nimage; ++i) neb.xcoords(1, i) = 0.25 * i * i, neb.xcoords(2, i) = -0.5 * i;
  Fresh(glob.icoords, 3 * nimage);
  Fresh(glob.igradient, 3 * nimage);
  Fresh(glob.xgradient, 3, 1);
}

TEST_P(InstantonSetUp, FlagsByOptimiserCode) {
  ResetInstantonRecords reset;
  const InitCase& c = GetParam();
  LayOutBand(c.nimage);
  glob.iopt = c.iopt;
  glob.ntasks = c.ntasks;
  glob.iqts = c.iqts;
  printl = 2;
  if (c.ntasks > 1) {
    // The farm's files lie one directory up: in the scratch directory.
    std::filesystem::create_directory("farm");
    // The working directory belongs to the whole process, so the test has to step back out at its
    // end. With several tasks the path file is written and read one level up, as the "../" below
    // shows.
    ASSERT_EQ(chdir("farm"), 0);
  }
  if (c.iopt == 12) {
    // A stored path at 200 K without its intervals.
    std::vector<double> ene(c.nimage, 0.01), dist(c.nimage + 1, 0.0), dtau(c.nimage + 1, 1.0);
    write_qts_coords(1, c.nimage, 3, 200.0, 1.0, 2.0, 2.5, ene.data(), neb.xcoords.data(),
                     dtau.data(), 0.0, dist.data());
    const std::string text = tarnu_test::FileText(glob.ntasks > 1 ? "../qts_coords.txt" : "qts_coords.txt");
    // The text was read completely before this stream truncates the same file. Cutting at "Delta"
    // removes the intervals and forces the fallback to constant ones, while the temperature of 200
    // K stays.
    std::ofstream(glob.ntasks > 1 ? "../qts_coords.txt" : "qts_coords.txt") << text.substr(0, text.find("Delta"));
  }
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_qts_init(); }); });
  ASSERT_EQ(message, "(no failure)");
  EXPECT_EQ(out.find("%%%%%%%%%%%\nPlease include these references"), 0u) << out;
  EXPECT_NE(out.find("along with the original references to instanton theory.\n%%%%%%%%%%%\n" + std::string(c.out)),
            std::string::npos)
      << out;
  EXPECT_EQ(static_cast<bool>(qts.needhessian), c.needhessian);
  EXPECT_EQ(static_cast<bool>(qts.needupdate), c.needupdate);
  // Storage follows the flags: image Hessians exist exactly when they are needed, and reference
  // gradients only when they are also updated. A rate calculation from a stored path has the first
  // without the second.
  EXPECT_EQ(qts.vhessian.allocated(), c.needhessian);
  EXPECT_EQ(qts.oldgradient.allocated(), c.needupdate);
  EXPECT_EQ(qts.hessian_mode, c.hessian_mode);
  EXPECT_EQ(taskfarm_mode, c.taskfarm);
  EXPECT_EQ(glob.maxupdate, c.maxupdate);
  EXPECT_EQ(static_cast<bool>(qts.tsplit), c.tsplit);
  EXPECT_EQ(qts.status, 1);
  EXPECT_EQ(qts.image_status, 1);
  EXPECT_EQ(glob.xcoords(1), neb.xcoords(1, 1));
  const double temperature = c.iopt == 12 ? 200.0 : 300.0;
  EXPECT_EQ(glob.temperature, temperature);
  // The inverse of k_B T in atomic units, about 1579 at 200 K and 1053 at 300 K. For code 12 the
  // temperature of the file has replaced the one set in LayOutBand, so the order of reading the
  // file and forming beta_hbar matters.
  EXPECT_DOUBLE_EQ(beta_hbar, 1.0 / (3.1668153407261983e-6 * temperature));
  if (c.iopt == 12) {
    // In the total time the two end intervals count once and the n - 1 inner ones twice, which
    // makes 2n equal parts. Four images at 200 K give 1579 / 8, about 197 each.
    for (int32_t i = 1; i <= c.nimage + 1; ++i) EXPECT_DOUBLE_EQ(qts.dtau(i), beta_hbar / (2.0 * c.nimage));
    // S_0 from the images: 2 sum |x(i+1) - x(i)|^2 / dtau(i+1), Cartesian here.
    double s0 = 0.0;
    for (int32_t i = 1; i < c.nimage; ++i) {
      const double dx = 0.25 * (2 * i + 1), dy = -0.5;
      s0 += 2.0 * (dx * dx + dy * dy) / qts.dtau(i + 1);
    }
    EXPECT_NEAR(qts.S_0, s0, 1e-12 * s0);
    // Entry 4 is the first coordinate of image 2. Without mass weighting it equals the Cartesian
    // value exactly.
    EXPECT_EQ(glob.icoords(4), neb.xcoords(1, 2));
  }
  rv_qts_destroy();
  if (c.ntasks > 1) ASSERT_EQ(chdir(".."), 0);
  EXPECT_FALSE(qts.tau.allocated());
  EXPECT_FALSE(qts.vhessian.allocated());
  EXPECT_FALSE(qts.oldgradient.allocated());
}

constexpr int32_t kNoLimit = 2147483647;

// Cases that differ in one setting isolate its effect. iqts of 1 and 11 switch tsplit on, 0 and 10
// do not. Four tasks for ten images select farming over images in the rate calculation, but twelve
// tasks do not, and neither does a search with optimiser code 10.
INSTANTIATE_TEST_SUITE_P(
    Codes, InstantonSetUp,
    ::testing::Values(
        InitCase{"lbfgs_without_hessians", 3, 4, 1, 0, false, false, 33, 1, 50, false, ""},
        InitCase{"damped_dynamics_without_hessians", 30, 4, 1, 1, false, false, 33, 1, 50, true, ""},
        InitCase{"newton_with_updated_hessians", 10, 4, 1, 11, true, true, 33, 1, kNoLimit, true, ""},
        InitCase{"hessian_only", 11, 4, 1, -1, true, true, 33, 1, kNoLimit, false, ""},
        InitCase{"rate_from_stored_path", 12, 4, 1, 10, true, false, 0, 1, kNoLimit, false,
                 "Warning, dtau not read from qts_coords.txt, using constant dtau\n"
                 "Warning, dtau not read from file, setting as constant\n"},
        InitCase{"rate_farmed_over_images", 12, 10, 4, 0, true, false, 0, 2, kNoLimit, false,
                 "Warning, dtau not read from qts_coords.txt, using constant dtau\n"
                 "Warning, dtau not read from file, setting as constant\n"
                 "Parallelisation of FD-Hessians over images\n"},
        InitCase{"more_farms_than_images", 12, 10, 12, 0, true, false, 0, 1, kNoLimit, false,
                 "Warning, dtau not read from qts_coords.txt, using constant dtau\n"
                 "Warning, dtau not read from file, setting as constant\n"
                 "Parallelisation of FD-Hessians within one image\n"},
        InitCase{"farmed_search", 10, 10, 4, 0, true, true, 33, 1, kNoLimit, false,
                 "Parallelisation of FD-Hessians within one image\n"}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

TEST_F(InstantonFiles, RateWithoutTunnellingNeedsNoPath) {
  ResetInstantonRecords reset;
  LayOutBand(4);
  glob.iopt = 13;
  // An impossible value for an inverse temperature, used as a marker: set-up for code 13 must
  // leave it, and the clean-up must then cope with a record that was never allocated.
  beta_hbar = -3.0;
  rv_qts_init();
  EXPECT_FALSE(qts.tau.allocated());
  EXPECT_EQ(beta_hbar, -3.0);
  rv_qts_destroy();
}

TEST_F(InstantonFiles, StoredPathOfOtherImageCountStops) {
  ResetInstantonRecords reset;
  LayOutBand(4);
  // Arrays for three images, one fewer than the band has: three energies, four distances and
  // intervals, nine coordinates.
  std::vector<double> ene(3, 0.0), dist(4, 0.0), dtau(4, 1.0), x(9, 0.5);
  write_qts_coords(1, 3, 3, 200.0, 1.0, 2.0, 2.5, ene.data(), x.data(), dtau.data(), 0.0, dist.data());
  glob.iopt = 12;
  EXPECT_EQ(FailureOf([] { rv_qts_init(); }), "Number of images in the file qts_coords.txt is inconsistent");
  // The failure's clean-up releases the band and, with it, the instanton record.
  bool left = true;
  rv_lbfgs_exists("dimer rotation", left);
  EXPECT_FALSE(left);
  EXPECT_FALSE(qts.tau.allocated());
}

}  // namespace

namespace {

TEST_F(InstantonFiles, FittedIntervalsMakeTheInPlaneActionGradientVanish) {
  ResetInstantonRecords reset;
  printl = 0;
  // The converged 24-image Eckart instanton at 100 K has equal intervals; start the fit from
  // intervals of the same total that grow along the path.
  const int32_t n = 24;
  EckartInstanton(n, 100.0);
  // One variable per image here, so n values are the whole path. They are copied out for the check
  // of the condition after the fit.
  const std::vector<double> y(glob.icoords.data(), glob.icoords.data() + n);
  const double beta = beta_hbar, equal = beta / (2.0 * n);
  std::vector<double> start(n + 1);
  double total = 0.0;
  for (int32_t j = 1; j <= n + 1; ++j) {
    // The factor runs from 0.8 at j = 1 to 1.2 at j = 25. Its mean is 1, so the weighted total is
    // already beta up to rounding, and the scaling below makes the start consistent with it.
    start[j - 1] = equal * (0.8 + 0.4 * (j - 1) / n);
    total += (j == 1 || j == n + 1 ? 1.0 : 2.0) * start[j - 1];
  }
  for (int32_t j = 1; j <= n + 1; ++j) qts.dtau(j) = start[j - 1] * beta / total;
  // The optimiser instance for the fit is selected under this name before qts_get_dtau is called;
  // the test of the zero interval does the same.
  rv_lbfgs_select("dtau fit", true);
  const std::string out = tarnu_test::CaptureStdout([] { qts_get_dtau(); });
  EXPECT_EQ(out.find("Severe warning"), std::string::npos) << out;
  // The defining condition, formed here: along the path each image's action gradient
  // (dtau(i) + dtau(i+1)) g_i + 2 (y_i - y_{i-1}) / dtau(i) - 2 (y_{i+1} - y_i) / dtau(i+1)
  // vanishes, and the total time is beta.
  double t = 0.0;
  for (int32_t j = 1; j <= n + 1; ++j) t += (j == 1 || j == n + 1 ? 1.0 : 2.0) * qts.dtau(j);
  EXPECT_NEAR(t, beta, 1e-12 * beta);
  for (int32_t i = 1; i <= n; ++i) {
    double g = 0.0;
    Eckart(&y[i - 1], &g);
    // An end image has only one neighbour, so the distance term towards the missing side is left
    // out, which also keeps the indices inside y.
    const double left = i > 1 ? 2.0 * (y[i - 1] - y[i - 2]) / qts.dtau(i) : 0.0;
    const double right = i < n ? 2.0 * (y[i] - y[i - 1]) / qts.dtau(i + 1) : 0.0;
    EXPECT_LT(std::fabs((qts.dtau(i) + qts.dtau(i + 1)) * g + left - right), 1e-7) << i;
  }
  // The instanton's own equal intervals are that solution. The two end intervals span the
  // turning points, where the images barely move, so the condition fixes them weakly: a
  // relative change of the constants by 1e-6 moves them by about 2e-4 at this gradient
  // tolerance, while the inner ones stay within 1e-4.
  for (int32_t j = 1; j <= n + 1; ++j) {
    const double tol = (j == 1 || j == n + 1 ? 1e-3 : 1e-4) * equal;
    EXPECT_NEAR(qts.dtau(j), equal, tol) << j;
  }
}

TEST_F(InstantonFiles, ZeroIntervalStopsTheFit) {
  ResetInstantonRecords reset;
  printl = 0;
  // The zero is dtau(2), the interval between images 1 and 2. Their distance term is divided by
  // it, so the fit has no finite objective and must stop instead of iterating.
  SetPath({-0.5, 0.1, 0.0, 0.05, 0.45, -0.02}, {1.0, 0.0, 1.0, 1.0});
  rv_lbfgs_select("dtau fit", true);
  EXPECT_EQ(FailureOf([] { qts_get_dtau(); }), "Objective function is NaN");
  bool exists = false;  // the stop leaves the fit's instance behind
  // Optimiser instances are kept by name beyond a single test, so the one left by the stop is
  // selected and destroyed here. The query comes first because there may be none.
  rv_lbfgs_exists("dtau fit", exists);
  if (exists) {
    rv_lbfgs_select("dtau fit", false);
    rv_lbfgs_destroy();
  }
}

}  // namespace

namespace {

struct TangentCase {
  const char* name;
  std::vector<double> y;  // three images of two variables
  std::vector<double> tau;
};

class PathTangent : public ::testing::TestWithParam<TangentCase> {};

// Inner images use the difference of their two neighbours, end images the difference to their only
// one. The norm is taken over all six numbers together, so the images keep their relative lengths.
TEST_P(PathTangent, NormalisedCentralDifferences) {
  ResetInstantonRecords reset;
  const TangentCase& c = GetParam();
  SetPath(c.y, {1.0, 1.0, 1.0, 1.0});
  Fresh(qts.tau, 6);
  // A uniform non-zero direction, so the collapsed case can show that a path without any length
  // leaves the earlier tangent in place instead of dividing by zero.
  qts.tau.fill(0.5);
  qts_tau_from_path();
  for (int32_t k = 1; k <= 6; ++k) EXPECT_NEAR(qts.tau(k), c.tau[k - 1], 1e-15) << k;
}

// On an evenly spaced line the end differences have length d and the middle one 2d, so the norm of
// the whole vector is d sqrt(1 + 4 + 1) and the spacing cancels.
const double kR6 = 1.0 / std::sqrt(6.0);

INSTANTIATE_TEST_SUITE_P(
    Paths, PathTangent,
    ::testing::Values(
        // Spacing d along e = (0.6, 0.8): t1 = t3 = e/sqrt(6), t2 = 2e/sqrt(6).
        TangentCase{"evenly_spaced_line", {0.0, 0.0, 0.3, 0.4, 0.6, 0.8},
                    {0.6 * kR6, 0.8 * kR6, 1.2 * kR6, 1.6 * kR6, 0.6 * kR6, 0.8 * kR6}},
        // Image 1 on image 2: t1 = 0, t2 = t3 = (1, 0)/sqrt(2) for a unit step in x.
        TangentCase{"first_two_images_coincide", {0.0, 0.0, 0.0, 0.0, 1.0, 0.0},
                    {0.0, 0.0, 1.0 / std::sqrt(2.0), 0.0, 1.0 / std::sqrt(2.0), 0.0}},
        TangentCase{"collapsed_path_keeps_the_direction", {0.2, 0.2, 0.2, 0.2, 0.2, 0.2},
                    {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}}),
    [](const ::testing::TestParamInfo<TangentCase>& info) { return std::string(info.param.name); });

TEST(PathTangent, RateWithoutTunnellingLeavesIt) {
  ResetInstantonRecords reset;
  SetPath({0.0, 0.0, 0.3, 0.4, 0.6, 0.8}, {1.0, 1.0, 1.0, 1.0});
  Fresh(qts.tau, 6);
  qts.tau.fill(0.5);
  glob.iopt = 13;
  qts_tau_from_path();
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(qts.tau(k), 0.5);
}

struct UpdateCase {
  const char* name;
  int32_t formula;  // 0 none, 1 Powell, 3 BFGS
  double shift;     // displacement of image 2 since its reference point
};

class ImageHessianUpdate : public ::testing::TestWithParam<UpdateCase> {};

// Three images on the quadratic surface 1/2 y.A y with A = [[2, 0.5], [0.5, 1]]: from a unit
// start Hessian, an update over a step s must map s onto the gradient change A s.
TEST_P(ImageHessianUpdate, SecantConditionPerImage) {
  ResetInstantonRecords reset;
  const UpdateCase& c = GetParam();
  const double a[4] = {2.0, 0.5, 0.5, 1.0};
  SetPath({0.1, 0.2, 0.5, -0.3, 0.9, 0.4}, {1.0, 1.0, 1.0, 1.0});
  Fresh(qts.vhessian, 2, 2, 3);
  Fresh(qts.oldcoords, 2, 3);
  Fresh(qts.oldgradient, 2, 3);
  Fresh(qts.igradient_pot, 6);
  glob.icoord = 190;
  glob.update = c.formula;
  glob.maxupdate = 2147483647;
  // Compared with the squared step length of an image. A shift of 1e-5 gives 2e-10 and is skipped,
  // while 0.04 gives 0.0032 and is used.
  rv_hessian.minstep = 1e-8;
  rv_hessian.iupd = 0;
  std::vector<double> step(6);
  for (int32_t i = 1; i <= 3; ++i) {
    qts.vhessian(1, 1, i) = qts.vhessian(2, 2, i) = 1.0;
    // Images 1 and 3 always move, by (0.05, 0.02) and (0.15, 0.02). Only image 2 follows the
    // case's shift, so one image can be skipped while its neighbours are updated.
    const double s[2] = {i == 2 ? c.shift : 0.05 * i, i == 2 ? -c.shift : 0.02};
    for (int32_t k = 1; k <= 2; ++k) {
      const double y = glob.icoords(2 * i - 2 + k);
      qts.oldcoords(k, i) = y - s[k - 1];
      step[2 * i - 3 + k] = s[k - 1];
    }
  }
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t k = 1; k <= 2; ++k) {
      const int32_t p = 2 * i - 2 + k;
      // a is stored by columns, so row k consists of a[k - 1] and a[k + 1]. The surface is purely
      // quadratic and the gradient is A y, which makes the difference of the two gradients exactly
      // A s.
      qts.igradient_pot(p) = a[k - 1] * glob.icoords(2 * i - 1) + a[k + 1] * glob.icoords(2 * i);
      qts.oldgradient(k, i) = a[k - 1] * qts.oldcoords(1, i) + a[k + 1] * qts.oldcoords(2, i);
    }
  const Array<double> before = qts.vhessian, old_ref = qts.oldcoords;
  printl = 4;
  std::string message;
  const std::string out =
      tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_qts_update_hessian(); }); });
  ASSERT_EQ(message, "(no failure)");
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_NE(out.find("updating hessian " + std::to_string(i) + " from last step\n"), std::string::npos);
    const bool moved = c.formula != 0 && (i != 2 || c.shift * c.shift * 2 > 1e-8);
    const double* s = &step[2 * i - 2];
    for (int32_t k = 1; k <= 2; ++k) {
      if (moved) {
        // The product of the updated Hessian with the step. For image 2 with s = (0.04, -0.04) it
        // has to be (0.06, -0.02), while the unit start Hessian would give s itself.
        const double hs = qts.vhessian(k, 1, i) * s[0] + qts.vhessian(k, 2, i) * s[1];
        EXPECT_NEAR(hs, a[k - 1] * s[0] + a[k + 1] * s[1], 1e-13) << i << " " << k;
        // An updated image takes its present point as the new reference. A skipped one keeps the
        // old reference, so small displacements add up until they are large enough for an update.
        EXPECT_EQ(qts.oldcoords(k, i), glob.icoords(2 * i - 2 + k));
        EXPECT_EQ(qts.oldgradient(k, i), qts.igradient_pot(2 * i - 2 + k));
      } else {
        EXPECT_EQ(qts.vhessian(k, k, i), before(k, k, i));
        EXPECT_EQ(qts.oldcoords(k, i), old_ref(k, i));
      }
    }
  }
  // The update settings are global, so the defaults are restored for the tests that follow.
  rv_hessian = hessian_module();
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, ImageHessianUpdate,
    ::testing::Values(UpdateCase{"powell", 1, 0.04}, UpdateCase{"bfgs", 3, 0.04},
                      UpdateCase{"updates_off", 0, 0.04},
                      UpdateCase{"middle_image_barely_moved", 1, 1e-5}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(PathLengthReport, MovingAtomsOnly) {
  ResetInstantonRecords reset;
  // Three atoms over eleven images: atom 1 steps 0.1 bohr along x each time, atom 2 stays,
  // atom 3 moves along the diagonal by (0.3, 0.4, 0) once (0.5 bohr).
  glob.nat = 3;
  neb.nimage = 11;
  Fresh(neb.xcoords, 9, 11);
  // Each atom takes three rows: 1 is x of atom 1, 4 is x of atom 2, 7 and 8 are x and y of atom 3.
  // Eleven images make ten steps, hence 1.0 bohr for atom 1. Atom 3 makes its single jump between
  // images 5 and 6.
  for (int32_t i = 1; i <= 11; ++i) {
    neb.xcoords(1, i) = 0.1 * (i - 1);
    neb.xcoords(4, i) = 2.0;
    neb.xcoords(7, i) = i > 5 ? 0.3 : 0.0;
    neb.xcoords(8, i) = i > 5 ? 0.4 : 0.0;
  }
  // The report starts at print level 4. There atom 2, whose length is zero, gets no line, and the
  // remaining atoms keep their own numbers.
  printl = 3;
  EXPECT_EQ(tarnu_test::CaptureStdout([] { report_qts_pathlength(); }), "");
  printl = 4;
  // 1 bohr = 0.52917721067 angstrom.
  EXPECT_EQ(tarnu_test::CaptureStdout([] { report_qts_pathlength(); }),
            "Atom   length of instanton path (Bohr and Ang)\n"
            "     1   1.00000   0.52918\n"
            "     3   0.50000   0.26459\n");
}

}  // namespace
