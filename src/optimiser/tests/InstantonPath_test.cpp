// The instanton path: the Euclidean action and its gradient against central differences of the
// action and against its defining sums, the reference gradients of the first cycle, the
// tunnelling-energy file, the path file "qts_coords.txt" and the set-up flags by optimiser code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// Leaves the library's records as at program start for the tests that follow.
struct ResetRecords {
  ~ResetRecords() {
    glob = glob_type();
    neb = neb_type();
    qts = qts_type();
    rivevu::stat = stat_type();
    printl = 0;
    printf_level = 0;
    beta_hbar = 0.0;
    taskfarm_mode = 1;
  }
};

void Fresh(Array<double>& a, int32_t n1, int32_t n2 = 1, int32_t n3 = 1) {
  a.Release();
  a.Acquire(n1, n2, n3);
}

// A smooth two-dimensional surface: a double well in x coupled to a harmonic y.
double Surface(const double* p, double* g) {
  const double x = p[0], y = p[1];
  if (g != nullptr) {
    g[0] = 0.04 * x * (x * x - 1.0) + 0.003 * y;
    g[1] = 0.01 * y + 0.003 * x + 0.002 * y * y;
  }
  return 0.01 * (x * x - 1.0) * (x * x - 1.0) + 0.005 * y * y + 0.003 * x * y +
         0.002 * y * y * y / 3.0;
}

// Lays out a band of nimage images with two variables each, evaluates every image on the
// surface and sets the intervals; beta_hbar is their closed-path total.
void SetPath(const std::vector<double>& y, const std::vector<double>& dtau) {
  const int32_t n = static_cast<int32_t>(dtau.size()) - 1, v = 2;
  neb.nimage = n;
  neb.varperimage = v;
  glob.nivar = n * v;
  neb.cstart.Release();
  neb.cend.Release();
  neb.cstart.Acquire(n, 1, 1);
  neb.cend.Acquire(n, 1, 1);
  Fresh(neb.ene, n);
  Fresh(glob.icoords, n * v);
  Fresh(glob.igradient, n * v);
  Fresh(qts.dtau, n + 1);
  beta_hbar = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    neb.cstart(i) = (i - 1) * v + 1;
    neb.cend(i) = i * v;
    for (int32_t k = 0; k < v; ++k) glob.icoords(neb.cstart(i) + k) = y[(i - 1) * v + k];
    neb.ene(i) = Surface(&glob.icoords(neb.cstart(i)), &glob.igradient(neb.cstart(i)));
  }
  for (int32_t i = 1; i <= n + 1; ++i) {
    qts.dtau(i) = dtau[i - 1];
    beta_hbar += (i == 1 || i == n + 1 ? 1.0 : 2.0) * dtau[i - 1];
  }
  qts.status = 1;
  qts.needupdate = 0;
  rivevu::stat.ncycle = 2;
}

// The action of the path y from the routine itself (status 1).
double Action(const std::vector<double>& y, const std::vector<double>& dtau) {
  SetPath(y, dtau);
  std::vector<double> g(y.size());
  qts_gradient_etos(g.data());
  return qts.S_ins;
}

struct PathCase {
  const char* name;
  std::vector<double> y;
  std::vector<double> dtau;
};

class ActionGradient : public ::testing::TestWithParam<PathCase> {};

TEST_P(ActionGradient, AgreesWithDifferencesOfTheAction) {
  ResetRecords reset;
  const PathCase& c = GetParam();
  printl = -1;
  printf_level = 0;
  SetPath(c.y, c.dtau);
  std::vector<double> grad(c.y.size());
  qts_gradient_etos(grad.data());
  const double beta = beta_hbar;
  // The defining sums, formed here.
  const size_t n = c.dtau.size() - 1;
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
  double gmax = 0.0;
  for (double g : grad) gmax = std::max(gmax, std::fabs(g));
  for (size_t k = 0; k < c.y.size(); ++k) {
    // Fourth-order central differences of the action.
    const double h = 1e-3;
    std::vector<double> p = c.y;
    double s[4];
    const double off[4] = {-2, -1, 1, 2};
    for (int j = 0; j < 4; ++j) {
      p[k] = c.y[k] + off[j] * h;
      s[j] = Action(p, c.dtau);
    }
    const double fd = (s[0] - 8.0 * s[1] + 8.0 * s[2] - s[3]) / (12.0 * h) / beta;
    EXPECT_NEAR(grad[k], fd, 1e-7 * gmax) << k;
  }
}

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
  ResetRecords reset;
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
  for (int k = 0; k < 2; ++k)
    EXPECT_NEAR(grad[2 + k] * beta_hbar, 2.0 * (2 * y[2 + k] - y[k] - y[4 + k]) / tau + 2 * tau * g[k],
                1e-14);
}

struct ReferenceCase {
  const char* name;
  int32_t hessian_mode, nimage, cycle;
};

class FirstCycleGradients : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(FirstCycleGradients, BecomeTheReferenceOfTheImageUpdate) {
  ResetRecords reset;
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
  qts.oldgradient.fill(99.0);
  std::vector<double> grad(y.size());
  qts_gradient_etos(grad.data());
  for (int32_t j = 1; j <= c.nimage; ++j)
    for (int32_t k = 1; k <= 2; ++k) {
      double want = 99.0;
      if (c.cycle == 1 && c.hessian_mode == 33) want = glob.igradient((j - 1) * 2 + k);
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

class InstantonFiles : public tarnu_test::InScratchDirectory<> {
 protected:
  InstantonFiles() : InScratchDirectory("instanton_files") {}
};

TEST_F(InstantonFiles, CollapsedPathWarnsFromPrintLevelZero) {
  ResetRecords reset;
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
  ResetRecords reset;
  const std::vector<double> y = {-0.5, 0.0, 0.0, 0.0, 0.4, 0.0};
  printl = 4;
  printf_level = 4;
  std::string out = tarnu_test::CaptureStdout([&] { Action(y, {2.0, 3.0, 5.0, 2.0}); });
  // One inner image: E_t = V_2 - 0.5 |y2-y1| |y3-y2| / (dtau(3) dtau(2)).
  const double v2 = Surface(&y[2], nullptr);
  const double et = v2 - 0.5 * 0.5 * 0.4 / (5.0 * 3.0);
  EXPECT_NEAR(qts.etunnel, et, 1e-15);
  EXPECT_NE(out.find("Euclidean action in  Hartree   and      eV\nTotal action      "), std::string::npos);
  EXPECT_NE(out.find("Tunnelling energy "), std::string::npos);
  EXPECT_NE(out.find(" (average along the path)"), std::string::npos);
  const std::string text = tarnu_test::FileText("etunnel");
  std::vector<std::string> lines;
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
    const bool blank = i == 3 || i == 7 || i == 10 || i == 13 || i == 17;
    if (blank) EXPECT_EQ(lines[i], "") << i;
  }
  double r, e;
  ASSERT_EQ(std::sscanf(lines[9].c_str(), "%lf %lf", &r, &e), 2);
  EXPECT_NEAR(r, 0.5, 1e-15);
  EXPECT_NEAR(e, et, 1e-15);
  // With the file print level at 3 the tunnelling energy stays.
  printf_level = 3;
  qts.etunnel = 5.0;
  out = tarnu_test::CaptureStdout([&] { Action(y, {2.0, 3.0, 5.0, 2.0}); });
  EXPECT_EQ(qts.etunnel, 5.0);
  EXPECT_EQ(out.find("Tunnelling energy"), std::string::npos);
}

// A path file of two atoms and three images, written by the library.
void WriteCoords() {
  std::vector<double> ene = {-0.1, 0.02, -0.07}, x(18), dtau = {1.5, 2.25, 3.125, 0.1},
                      dist = {0.0, 0.3, 0.7, 1.1};
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.1 * static_cast<double>(i) - 0.37 + 1e-9 / 3.0;
  write_qts_coords(2, 3, 6, 250.0, 1.0 / 3.0, -2.0 / 7.0, 0.3e-5, ene.data(), x.data(),
                   dtau.data(), -0.0123, dist.data());
}

struct CoordsRead {
  int32_t nimage;
  double temperature, s0, spot, sins, etunnel;
  std::vector<double> ene, x, dtau, dist;
};

CoordsRead ReadCoords(int32_t capacity, int32_t nat = 2) {
  CoordsRead r{capacity, 0, 0, 0, 0, 0, std::vector<double>(capacity, 9.0),
               std::vector<double>(3 * nat * capacity, 9.0), std::vector<double>(capacity + 1, 9.0),
               std::vector<double>(capacity + 1, 9.0)};
  read_qts_coords(nat, r.nimage, 6, r.temperature, r.s0, r.spot, r.sins, r.ene.data(), r.x.data(),
                  r.dtau.data(), r.etunnel, r.dist.data());
  return r;
}

TEST_F(InstantonFiles, PathFileRoundTrips) {
  ResetRecords reset;
  glob.ntasks = 1;
  glob.iproc = 0;
  printl = 0;
  WriteCoords();
  const std::string first = tarnu_test::FileText("qts_coords.txt");
  EXPECT_EQ(first.rfind("Coordinates of the qTS path written by ri-vevu\n", 0), 0u);
  CoordsRead r = ReadCoords(3);
  EXPECT_EQ(r.nimage, 3);
  EXPECT_EQ(r.temperature, 250.0);
  EXPECT_EQ(r.s0, 1.0 / 3.0);
  EXPECT_EQ(r.spot, -2.0 / 7.0);
  EXPECT_EQ(r.sins, 0.3e-5);
  EXPECT_EQ(r.etunnel, -0.0123);
  write_qts_coords(2, 3, 6, r.temperature, r.s0, r.spot, r.sins, r.ene.data(), r.x.data(),
                   r.dtau.data(), r.etunnel, r.dist.data());
  EXPECT_EQ(tarnu_test::FileText("qts_coords.txt"), first);
  // A larger capacity takes the file's images and reports their number.
  r = ReadCoords(4);
  EXPECT_EQ(r.nimage, 3);
  EXPECT_EQ(r.ene[3], 0.0);
  EXPECT_EQ(r.dtau[3], 0.1);
  EXPECT_EQ(r.dtau[4], 9.0);
  // Another process than the first writes nothing.
  glob.iproc = 1;
  std::remove("qts_coords.txt");
  WriteCoords();
  EXPECT_FALSE(std::ifstream("qts_coords.txt").good());
  glob.iproc = 0;
}

TEST_F(InstantonFiles, PathFileWithoutIntervalsOrPotentialTerm) {
  ResetRecords reset;
  printl = 2;
  WriteCoords();
  std::string text = tarnu_test::FileText("qts_coords.txt");
  // Only S_0 on the action line.
  const size_t l3 = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
  const size_t l4 = text.find('\n', l3);
  std::string cut = text.substr(0, l3) + "  0.5\n" + text.substr(l4 + 1);
  cut = cut.substr(0, cut.find("Delta Tau"));
  { std::ofstream("qts_coords.txt") << cut; }
  CoordsRead r;
  const std::string out = tarnu_test::CaptureStdout([&] { r = ReadCoords(3); });
  EXPECT_EQ(r.spot, 0.3e-5 - 0.25);
  EXPECT_EQ(r.etunnel, -1.0);
  for (double d : r.dtau) EXPECT_EQ(d, -1.0);
  for (double d : r.dist) EXPECT_EQ(d, -1.0);
  EXPECT_NE(out.find("Warning: could not read S_pot from qts_coords.txt\n"), std::string::npos);
  EXPECT_NE(out.find("Warning, dtau not read from qts_coords.txt, using constant dtau\n"),
            std::string::npos);
}

struct CoordsFault {
  const char* name;
  std::string (*file)(const std::string& good);
  int32_t nat;
  const char* message;
};

class PathFileFaults : public InstantonFiles, public ::testing::WithParamInterface<CoordsFault> {};

TEST_P(PathFileFaults, EndTheRunWithTheirMessage) {
  ResetRecords reset;
  const CoordsFault& c = GetParam();
  printl = 0;
  WriteCoords();
  const std::string bad = c.file(tarnu_test::FileText("qts_coords.txt"));
  std::remove("qts_coords.txt");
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
                      const size_t a = g.find('\n', g.find('\n') + 1) + 1;
                      return g.substr(0, a) + " warm\n" + g.substr(g.find('\n', a) + 1);
                    },
                    2, "Error reading qts_coords.txt file"}),
    [](const ::testing::TestParamInfo<CoordsFault>& info) { return std::string(info.param.name); });

TEST(InstantonQueries, NamedIntegers) {
  ResetRecords reset;
  taskfarm_mode = 2;
  qts.image_status = 7;
  int32_t v = 0;
  rv_qts_get_int("TASKFARM_MODE", v);
  EXPECT_EQ(v, 2);
  rv_qts_get_int("IMAGE_STATUS", v);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(FailureOf([&] { rv_qts_get_int("IMAGES", v); }), "Wrong label in rv_qts_get_int");
  taskfarm_mode = 1;
}

}  // namespace
