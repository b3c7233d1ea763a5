// The instanton force of one cycle: the gradient handed to the optimiser in each regime against
// central differences of the action and the normalised path tangent, the path length to the
// turning points against its defining sums, the reports and their print levels, and the stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

struct ResetRecords {
  ~ResetRecords() {
    glob = glob_type();
    neb = neb_type();
    qts = qts_type();
    rivevu::stat = stat_type();
    printl = 0;
    printf_level = 0;
    beta_hbar = 0.0;
    pi = 0.0;
    rivevu_test::Host().Reset();
  }
};

void Fresh(Array<double>& a, int32_t n1, int32_t n2 = 1) {
  a.Release();
  a.Acquire(n1, n2, 1);
}

// One atom on a smooth three-dimensional surface (Cartesian coordinates stand for the
// mass-weighted ones).
double Surface(const double* p, double* g) {
  const double x = p[0], y = p[1], z = p[2];
  g[0] = 0.04 * x * (x * x - 1.0) + 0.003 * y;
  g[1] = 0.01 * y + 0.003 * x;
  g[2] = 0.004 * z;
  return 0.01 * (x * x - 1.0) * (x * x - 1.0) + 0.005 * y * y + 0.003 * x * y + 0.002 * z * z;
}

// Three images of one hydrogen atom, evaluated, with their intervals and record arrays.
const std::vector<double> kPath = {-0.6, 0.1, 0.05, 0.0, 0.04, -0.02, 0.55, -0.03, 0.01};
const std::vector<double> kDtau = {40.0, 60.0, 50.0, 30.0};

void LayOut(const std::vector<double>& y) {
  const int32_t n = 3, v = 3;
  rivevu_test::Host().Reset();
  pi = 3.14159265358979323846;
  glob.nat = 1;
  glob.nivar = n * v;
  glob.temperature = 150.0;
  glob.znuc.Release();
  glob.znuc.Acquire(1, 1, 1);
  glob.znuc(1) = 1;
  neb.nimage = n;
  neb.varperimage = v;
  neb.cstart.Release();
  neb.cend.Release();
  neb.cstart.Acquire(n, 1, 1);
  neb.cend.Acquire(n, 1, 1);
  Fresh(neb.ene, n);
  Fresh(neb.xcoords, 3, n);
  Fresh(glob.icoords, n * v);
  Fresh(glob.igradient, n * v);
  Fresh(qts.dtau, n + 1);
  Fresh(qts.dist, n + 1);
  Fresh(qts.tau, n * v);
  Fresh(qts.grad_action, n * v);
  Fresh(qts.igradient_pot, n * v);
  Fresh(qts.oldgradient, v, n);
  Fresh(qts.oldcoords, v, n);
  rivevu::stat.ncycle = 2;  // past the first cycle
  for (int32_t i = 1; i <= n; ++i) {
    neb.cstart(i) = (i - 1) * v + 1;
    neb.cend(i) = i * v;
    for (int32_t k = 0; k < v; ++k) {
      glob.icoords(neb.cstart(i) + k) = y[(i - 1) * v + k];
      neb.xcoords(k + 1, i) = y[(i - 1) * v + k];
    }
    neb.ene(i) = Surface(&glob.icoords(neb.cstart(i)), &glob.igradient(neb.cstart(i)));
  }
  beta_hbar = 0.0;
  for (int32_t i = 1; i <= n + 1; ++i) {
    qts.dtau(i) = kDtau[i - 1];
    beta_hbar += (i == 1 || i == n + 1 ? 1.0 : 2.0) * kDtau[i - 1];
  }
  qts.status = 1;
  qts.hessian_mode = 33;
  qts.ers = -std::numeric_limits<double>::max();
}

// The action of the path y, from the action parts alone.
double Action(const std::vector<double>& y) {
  LayOut(y);
  qts_gradient_etos(qts.grad_action.data());
  return qts.S_ins;
}

class InstantonForce : public tarnu_test::InScratchDirectory<> {
 protected:
  InstantonForce() : InScratchDirectory("instanton_force") {}
};

struct RegimeCase {
  const char* name;
  int32_t iopt;
  double tolrot;  // degrees
  bool reversed;  // the component along the path tangent reversed
  bool needupdate;
};

// The gradient the optimiser should follow on kPath: fourth-order central differences of the
// action divided by beta hbar, with its component along the normalised central-difference
// tangent t reversed when asked.
std::vector<double> ExpectedGradient(bool reversed, std::vector<double>& t) {
  const int32_t nv = 9;
  std::vector<double> fd(nv);
  for (int32_t k = 0; k < nv; ++k) {
    const double h = 1e-3, off[4] = {-2, -1, 1, 2};
    double s[4];
    for (int j = 0; j < 4; ++j) {
      std::vector<double> p = kPath;
      p[k] += off[j] * h;
      s[j] = Action(p);
    }
    fd[k] = (s[0] - 8.0 * s[1] + 8.0 * s[2] - s[3]) / (12.0 * h) / beta_hbar;
  }
  t.assign(nv, 0.0);
  for (int32_t k = 0; k < 3; ++k) {
    t[k] = 0.5 * (kPath[3 + k] - kPath[k]);
    t[3 + k] = 0.5 * (kPath[6 + k] - kPath[k]);
    t[6 + k] = 0.5 * (kPath[6 + k] - kPath[3 + k]);
  }
  double norm = 0.0, along = 0.0;
  for (double x : t) norm += x * x;
  for (double& x : t) x /= std::sqrt(norm);
  for (int32_t k = 0; k < nv; ++k) along += t[k] * fd[k];
  if (reversed)
    for (int32_t k = 0; k < nv; ++k) fd[k] -= 2.0 * along * t[k];
  return fd;
}

double MaxAbs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

class ForceRegimes : public InstantonForce, public ::testing::WithParamInterface<RegimeCase> {};

TEST_P(ForceRegimes, GradientForTheOptimiser) {
  ResetRecords reset;
  const RegimeCase& c = GetParam();
  printl = -1;
  const int32_t nv = 9;
  std::vector<double> t;
  const std::vector<double> expect = ExpectedGradient(c.reversed, t);
  LayOut(kPath);
  glob.iopt = c.iopt;
  glob.tolrot = c.tolrot;
  qts.needupdate = c.needupdate;
  const std::vector<double> potential(glob.igradient.data(), glob.igradient.data() + nv);
  bool again = false;
  int32_t found = 0;
  ASSERT_EQ(FailureOf([&] { rv_qts_trans_force(again, found); }), "(no failure)");
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(again);
  EXPECT_EQ(qts.status, 1);
  const double gmax = MaxAbs(expect);
  for (int32_t k = 0; k < nv; ++k) {
    EXPECT_NEAR(qts.tau(k + 1), t[k], 1e-15) << k;
    EXPECT_NEAR(glob.igradient(k + 1), expect[k], 1e-7 * gmax) << k;
    if (c.needupdate) {
      EXPECT_EQ(qts.igradient_pot(k + 1), potential[k]) << k;
    }
  }
  EXPECT_TRUE(std::filesystem::exists("qts_coords.txt"));
  EXPECT_FALSE(std::filesystem::exists("qtsinfo"));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ForceRegimes,
    ::testing::Values(RegimeCase{"lbfgs_tangent_at_ninety_degrees", 3, 90.0, true, false},
                      RegimeCase{"damped_dynamics_tangent", 30, 120.0, true, false},
                      RegimeCase{"newton_plain_action_gradient", 10, 5.0, false, true},
                      RegimeCase{"hessian_optimiser_without_update", 20, 5.0, false, false}),
    [](const ::testing::TestParamInfo<RegimeCase>& info) { return std::string(info.param.name); });

// The distances from the turning points: the energy above E_ref over its slope along the end
// segment at each end, plus the image separations in between.
TEST_F(InstantonForce, PathLengthBetweenTheTurningPoints) {
  ResetRecords reset;
  printl = -1;
  for (double ers : {-std::numeric_limits<double>::max(), 0.009}) {
    LayOut(kPath);
    glob.iopt = 3;
    glob.tolrot = 90.0;
    qts.ers = ers;
    bool again = false;
    int32_t found = 0;
    rv_qts_trans_force(again, found);
    const double eref = std::max(ers, qts.etunnel);
    auto seg = [](int a, int b) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += (kPath[3 * b + k] - kPath[3 * a + k]) * (kPath[3 * b + k] - kPath[3 * a + k]);
      return std::sqrt(s);
    };
    auto slope = [&](int end, int next) {
      double g[3], s = 0.0;
      Surface(&kPath[3 * end], g);
      for (int k = 0; k < 3; ++k) s += (kPath[3 * next + k] - kPath[3 * end + k]) / seg(end, next) * g[k];
      return s;
    };
    double g[3];
    const double e1 = Surface(&kPath[0], g), e3 = Surface(&kPath[6], g);
    const double d1 = (e1 - eref) / slope(0, 1), d4 = (e3 - eref) / slope(2, 1);
    EXPECT_NEAR(qts.dist(1), d1, 1e-13 * std::fabs(d1)) << ers;
    EXPECT_NEAR(qts.dist(2), d1 + seg(0, 1), 1e-13) << ers;
    EXPECT_NEAR(qts.dist(3), d1 + seg(0, 1) + seg(1, 2), 1e-13) << ers;
    EXPECT_NEAR(qts.dist(4), d1 + seg(0, 1) + seg(1, 2) + d4, 1e-12) << ers;
  }
}

// The band's step after its last image: for an instanton path the instanton force, not the
// band force, is what the optimiser receives.
TEST_F(InstantonForce, BandHandsOverToTheInstantonForce) {
  ResetRecords reset;
  printl = -1;
  std::vector<double> t;
  const std::vector<double> expect = ExpectedGradient(true, t);
  LayOut(kPath);
  glob.icoord = 190;
  glob.iopt = 3;
  glob.tolrot = 90.0;
  glob.nvar = 3;
  glob.atoms_input = 1;
  glob.atom_spec.Release();
  glob.atom_spec.Acquire(1, 1, 1);
  glob.micspec.Release();
  glob.micspec.Acquire(1, 1, 1);
  glob.micspec(1) = 1;
  neb.coreperimage = 3;
  neb.iimage = 3;
  Fresh(neb.igradient, 9);
  Fresh(glob.xcoords, 3);
  Fresh(glob.xgradient, 3);
  for (int32_t k = 1; k <= 3; ++k) glob.xcoords(k) = kPath[5 + k];
  glob.energy = Surface(&kPath[6], glob.xgradient.data());
  bool more = true;
  int32_t iimage = 0;
  ASSERT_EQ(FailureOf([&] { rv_neb_xtoi(more, iimage); }), "(no failure)");
  EXPECT_FALSE(more);
  EXPECT_EQ(iimage, 1);
  const double gmax = MaxAbs(expect);
  for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(glob.igradient(k + 1), expect[k], 1e-7 * gmax) << k;
  EXPECT_TRUE(std::filesystem::exists("qts_coords.txt"));
}

// Through the library's main cycle an instanton search starts from its initial path: the two
// input structures at the ends and the images between them interpolated, all evaluated before
// the first step.
TEST_F(InstantonForce, SearchStartsFromItsInitialPath) {
  ResetRecords reset;
  rivevu_test::HostSettings s;
  s.start = {-1.0, 0.0, 0.0};
  s.coords2 = {1.0, 0.0, 0.0};
  s.icoord = 190;
  s.nimage = 4;
  s.neb_spring = 0.0;  // equal intervals
  s.printl = -1;
  s.maxcycle = 1;
  s.extra = [](const rivevu_test::ParamArgs& a) {
    a.I(14) = 3;
    a.D(34) = 90.0;
  };
  const auto bowl = [](const double* x, double* g, int32_t n) {
    double e = 0.0;
    for (int32_t k = 0; k < n; ++k) e += 0.5 * x[k] * x[k], g[k] = x[k];
    return e;
  };
  std::string message;
  tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, bowl); });
  EXPECT_EQ(message, "") << message;
  const auto& evaluated = rivevu_test::Host().evaluated;
  ASSERT_GE(evaluated.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(evaluated[i][0], -1.0 + 2.0 * i / 3.0, 1e-14) << i;
    EXPECT_EQ(evaluated[i][1], 0.0);
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
    lines.push_back(text.substr(start, p - start));
  return lines;
}

struct ReportCase {
  const char* name;
  int32_t printl, printf_level, ntasks;
  bool info;      // "qtsinfo" and "qtspath.xyz" written, images handed to the host
  bool closed;    // "qtspath2.xyz" written
};

class ForceReports : public InstantonForce, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ForceReports, FilesByPrintLevel) {
  ResetRecords reset;
  const ReportCase& c = GetParam();
  if (c.ntasks > 1) {
    std::filesystem::create_directory("farm");
    ASSERT_EQ(chdir("farm"), 0);
  }
  LayOut(kPath);
  glob.iopt = 3;
  glob.tolrot = 90.0;
  glob.ntasks = c.ntasks;
  printl = c.printl;
  printf_level = c.printf_level;
  bool again = false;
  int32_t found = 0;
  tarnu_test::CaptureStdout([&] { rv_qts_trans_force(again, found); });
  if (c.ntasks > 1) {
    ASSERT_EQ(chdir(".."), 0);
  }
  EXPECT_TRUE(std::filesystem::exists("qts_coords.txt"));
  EXPECT_EQ(std::filesystem::exists("qtsinfo"), c.info);
  EXPECT_EQ(std::filesystem::exists("qtspath.xyz"), c.info);
  EXPECT_EQ(std::filesystem::exists("qtspath2.xyz"), c.closed);
  const auto& put = rivevu_test::Host().put_coords;
  ASSERT_EQ(put.size(), c.info ? 3u : 0u);
  for (int32_t i = 0; i < static_cast<int32_t>(put.size()); ++i) {
    EXPECT_EQ(put[i].mode, -(i + 1));
    EXPECT_EQ(put[i].energy, neb.ene(i + 1));
    EXPECT_EQ(put[i].coords[0], kPath[3 * i]);
  }
  if (!c.info) return;
  const std::vector<std::string> info = Lines(tarnu_test::FileText("qtsinfo"));
  ASSERT_EQ(info.size(), 3u + 12u);
  EXPECT_EQ(info[0].substr(0, 10), "# S_0:    ");
  EXPECT_EQ(info[5], "# Unit of path length: mass-weighted Cartesians (sqrt(m_e)*Bohr)");
  EXPECT_EQ(info[6], "");
  EXPECT_EQ(info[7], "# Path length  Energy-E_b         Energy          dtau            deltay");
  for (int i = 8; i <= 11; ++i) EXPECT_EQ(info[i].size(), 78u) << info[i];
  EXPECT_EQ(info[11][0], '#');
  EXPECT_EQ(info[11].substr(10, 34), std::string(34, ' '));
  EXPECT_EQ(info[12], "");
  double d, e, et, dtau, dy;
  // The second image: its path length, energy above E_t, energy, interval and increment.
  ASSERT_EQ(std::sscanf(info[9].c_str(), "%lf %lf %lf %lf %lf", &d, &e, &et, &dtau, &dy), 5);
  EXPECT_NEAR(d, qts.dist(2), 1e-5);
  EXPECT_NEAR(et, neb.ene(2), 1e-10);
  EXPECT_NEAR(e, neb.ene(2) - qts.etunnel, 1e-10);
  EXPECT_EQ(dtau, 60.0);
  EXPECT_NEAR(dy, qts.dist(2) - qts.dist(1), 1e-10);
  // The tunnelling energy implied by the action parts: (S_pot - S_0/2) / beta hbar.
  ASSERT_EQ(std::sscanf(info[3].c_str(), "# Etunnel from those: %lf", &e), 1);
  EXPECT_NEAR(e, (qts.S_pot - 0.5 * qts.S_0) / beta_hbar, 1e-10);
  ASSERT_EQ(std::sscanf(info[14].c_str(), "%lf %lf %lf", &d, &e, &et), 3);
  EXPECT_NEAR(d, qts.dist(4), 1e-5);
  EXPECT_NEAR(et, qts.etunnel, 1e-10);
  const std::vector<std::string> xyz = Lines(tarnu_test::FileText("qtspath.xyz"));
  EXPECT_EQ(xyz.size(), 3u * 3u);
  if (c.closed) {
    const std::vector<std::string> two = Lines(tarnu_test::FileText("qtspath2.xyz"));
    ASSERT_EQ(two.size(), 6u * 3u);
    EXPECT_EQ(two[8], two[11]);  // the last image twice in a row
    EXPECT_EQ(two[2], two[17]);  // and back to the first
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ForceReports,
    ::testing::Values(ReportCase{"print_level_one_writes_no_report", 1, 4, 1, false, false},
                      ReportCase{"file_print_level_one_writes_no_report", 4, 1, 1, false, false},
                      ReportCase{"open_path_only_at_file_level_three", 2, 3, 1, true, false},
                      ReportCase{"closed_path_from_file_level_four", 2, 4, 1, true, true},
                      ReportCase{"farmed_reports_one_directory_up", 2, 2, 2, true, false}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  int32_t status;
  const char* message;
};

class ForceStops : public InstantonForce, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ForceStops, RotationRegime) {
  ResetRecords reset;
  const StopCase& c = GetParam();
  printl = -1;
  LayOut(kPath);
  glob.iopt = 3;
  glob.tolrot = 5.0;
  qts.status = c.status;
  bool again = false;
  int32_t found = 0;
  EXPECT_EQ(FailureOf([&] { rv_qts_trans_force(again, found); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ForceStops,
    ::testing::Values(StopCase{"unknown_stage", 4, "Wrong qts%status"},
                      StopCase{"stage_zero", 0, "Wrong qts%status"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Below 90 degrees of rotation tolerance the first call turns to the rotation of the mode: the
// path displaced by delta along the tangent is to be evaluated, the optimiser's gradient stays
// the images' own, and the report files wait for the translation.
TEST_F(InstantonForce, RotationFirstDisplacesThePath) {
  ResetRecords reset;
  printl = 2;
  printf_level = 4;
  LayOut(kPath);
  glob.iopt = 3;
  glob.tolrot = 5.0;
  glob.delta = 0.01;
  Fresh(qts.coords_mid, 9);
  Fresh(qts.grad_mid, 9);
  qts_tau_from_path();
  const Array<double> gradient = glob.igradient, tau = qts.tau;
  bool again = false;
  int32_t found = 0;
  ASSERT_EQ(FailureOf([&] { rv_qts_trans_force(again, found); }), "(no failure)");
  EXPECT_TRUE(again);
  EXPECT_EQ(qts.status, 2);
  for (int32_t k = 1; k <= 9; ++k) {
    EXPECT_NEAR(glob.icoords(k), kPath[k - 1] + 0.01 * tau(k), 1e-15) << k;
    EXPECT_EQ(qts.coords_mid(k), kPath[k - 1]);
    EXPECT_EQ(glob.igradient(k), gradient(k));
  }
  EXPECT_TRUE(std::filesystem::exists("qts_coords.txt"));
  EXPECT_FALSE(std::filesystem::exists("qtsinfo"));
}

}  // namespace
