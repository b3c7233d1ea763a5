// The Hessian of every cycle through the main cycle and the test host: the evaluations each
// source costs (displaced points as extra evaluations of the same cycle), the converged start,
// rebuilding with updates off, the printed lines by print level, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_coords_d.h"
#include "optimiser/rv_linalg_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Host;
using rivevu_test::HostSettings;

struct SearchSettings {
  int32_t inithessian = 2;
  bool host_hessian = false;
  int32_t maxcycle = 1;
  int32_t printl = 0;
  std::vector<double> start = {-0.80, 0.60, 0.0};
  int32_t update = 2;
  int32_t maxeval = -1;  // the default
};

struct Outcome {
  std::string message, out;
};

// A transition-state search on the Mueller-Brown atom (z frozen) with the given Hessian source.
Outcome Search(const SearchSettings& c) {
  HostSettings s;
  s.start = c.start;
  s.codes = {-4};
  s.tolerance = 1e-3;
  s.maxstep = 0.05;
  s.maxcycle = c.maxcycle;
  s.printl = c.printl;
  s.extra = [c](const rivevu_test::ParamArgs& a) {
    a.I(11) = c.maxeval;
    a.I(14) = 10;
    a.I(26) = c.update;
    a.D(28) = 1e-3;
    a.I(30) = c.inithessian;
  };
  if (c.host_hessian) s.hessian = rivevu_test::MuellerBrownAtomHessian;
  Outcome r;
  r.out = tarnu_test::CaptureStdout([&] { r.message = rivevu_test::RunOptimiser(s, rivevu_test::MuellerBrownAtom); });
  return r;
}

struct CountCase {
  const char* name;
  int32_t inithessian;
  bool host_hessian;
  size_t evaluations;  // in the first cycle
};

class HessianSource : public ::testing::TestWithParam<CountCase> {};

TEST_P(HessianSource, EvaluationsOfTheFirstCycle) {
  const CountCase& c = GetParam();
  SearchSettings s;
  s.inithessian = c.inithessian;
  s.host_hessian = c.host_hessian;
  const Outcome r = Search(s);
  ASSERT_EQ(r.message, "");
  EXPECT_EQ(r.out.find("External Hessian"), std::string::npos);  // print level 0
  const auto& ev = Host().evaluated;
  ASSERT_EQ(ev.size(), c.evaluations);
  EXPECT_EQ(rivevu::stat.ncycle, 1);
  EXPECT_EQ(rivevu::stat.nenergy, static_cast<int32_t>(c.evaluations));
  EXPECT_EQ(Host().hessian_calls, c.inithessian == 0 ? 1 : 0);
  // Every displaced point differs from the start by one displacement of 1e-3 (the diagonal
  // estimate moves both free coordinates at once).
  for (size_t p = 1; p < ev.size(); ++p) {
    int moved = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = std::fabs(ev[p][k] - ev[0][k]);
      if (d > 1e-12) {
        ++moved;
        EXPECT_NEAR(d, 1e-3, 1e-12);
      }
    }
    EXPECT_EQ(moved, c.inithessian == 3 ? 2 : 1) << p;
  }
  // The test inside the Hessian provision and the cycle's own test, both of cycle 1.
  ASSERT_EQ(Host().conv.size(), 2u);
  for (const auto& conv : Host().conv) EXPECT_EQ(conv.cycle, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HessianSource,
    ::testing::Values(CountCase{"host", 0, true, 1}, CountCase{"host_without_hessian", 0, false, 5},
                      CountCase{"one_point", 1, false, 3}, CountCase{"two_point", 2, false, 5},
                      CountCase{"diagonal", 3, false, 2}, CountCase{"unit", 4, false, 1}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(HessianProvision, DisplacedPointsCountAgainstTheEvaluationLimit) {
  SearchSettings s;
  s.maxcycle = 100;
  s.maxeval = 3;
  ASSERT_EQ(Search(s).message, "");
  // The limit stops the run inside the first cycle's finite differences: three evaluations,
  // and the unfinished cycle is not counted.
  EXPECT_EQ(Host().evaluated.size(), 3u);
  EXPECT_EQ(rivevu::stat.ncycle, 0);
  EXPECT_EQ(rivevu::stat.nenergy, 3);
}

TEST(HessianProvision, ConvergedStartBuildsNoHessian) {
  // Saddle S1 to 1e-9 (SciPy): the gradient is far below the tolerance.
  SearchSettings s;
  s.start = {-0.822001559, 0.624312803, 0.0};
  s.maxcycle = 10;
  ASSERT_EQ(Search(s).message, "");
  EXPECT_EQ(Host().evaluated.size(), 1u);
  ASSERT_EQ(Host().conv.size(), 1u);
  EXPECT_EQ(Host().conv[0].converged, 1);
}

TEST(HessianProvision, UpdatesOffRebuildEveryCycle) {
  SearchSettings s;
  s.inithessian = 0;
  s.host_hessian = true;
  s.update = 0;
  s.maxcycle = 3;
  s.start = {-0.70, 0.50, 0.0};
  ASSERT_EQ(Search(s).message, "");
  EXPECT_EQ(Host().evaluated.size(), 3u);
  EXPECT_EQ(Host().hessian_calls, 3);
}

TEST(HessianProvision, NewtonRaphsonMinimisesWithTheProvidedHessian) {
  // Minimum A of the surface by Newton iteration on the analytic gradient (SciPy).
  HostSettings s;
  s.start = {-0.5, 1.5, 0.0};
  s.codes = {-4};
  s.tolerance = 1e-5;
  s.etolerance = 1e-8;
  s.maxstep = 0.05;
  s.hessian = rivevu_test::MuellerBrownAtomHessian;
  s.extra = [](const rivevu_test::ParamArgs& a) {
    a.I(14) = 20;
    a.I(26) = 3;
    a.I(30) = 0;
  };
  std::string message;
  tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, rivevu_test::MuellerBrownAtom); });
  ASSERT_EQ(message, "");
  EXPECT_EQ(Host().conv.back().converged, 1);
  EXPECT_NEAR(Host().put_coords.back().coords[0], -0.558223635, 1e-6);
  EXPECT_NEAR(Host().put_coords.back().coords[1], 1.441725842, 1e-6);
  EXPECT_EQ(Host().hessian_calls, 1);  // later cycles update it
}

struct PrintCase {
  const char* name;
  int32_t inithessian, printl;  // the host has a Hessian for source 0 unless at level 1 or 2
  std::vector<const char*> present, absent;
};

class HessianProvisionPrint : public ::testing::TestWithParam<PrintCase> {};

TEST_P(HessianProvisionPrint, LinesByPrintLevel) {
  const PrintCase& c = GetParam();
  SearchSettings s;
  s.inithessian = c.inithessian;
  s.printl = c.printl;
  s.host_hessian = c.inithessian == 0 && c.printl > 2;
  const Outcome r = Search(s);
  ASSERT_EQ(r.message, "");
  for (const char* line : c.present) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  for (const char* line : c.absent) EXPECT_EQ(r.out.find(line), std::string::npos) << line;
}

const char* const kNoHost = " External Hessian not available, using two point FD.\n";
const char* const kEigen = "\n Hessian eigenvalues:\n  1.00000  1.00000\n";
const char* const kAnalytic = " Analytic hessian calculated\n";
const char* const kMatrix = "\n Symmetrised Hessian matrix (RI-VEVU coordinates):\n";

INSTANTIATE_TEST_SUITE_P(
    Levels, HessianProvisionPrint,
    ::testing::Values(PrintCase{"host_missing_level_1", 0, 1, {}, {kNoHost}},
                      PrintCase{"host_missing_level_2", 0, 2, {kNoHost}, {}},
                      PrintCase{"host_level_3", 0, 3, {}, {kAnalytic}},
                      PrintCase{"host_level_4", 0, 4, {kAnalytic}, {}},
                      PrintCase{"unit_level_3", 4, 3, {}, {kEigen, kMatrix}},
                      PrintCase{"unit_level_4", 4, 4, {kEigen}, {kMatrix}},
                      PrintCase{"unit_level_6", 4, 6, {kEigen, kMatrix}, {}}),
    [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

// ---- The host's Cartesian Hessian in internal coordinates -----------------------------------

// E = 1/2 (x - x0).K (x - x0) for three atoms at its minimum x0 (a bent triatomic), with a fixed
// positive-definite K. At a stationary point the internal Hessian is T K T^T for the gradient
// map T of the coordinates, which finite differences of internal gradients reproduce.
const std::vector<double> kX0 = {0.1, -0.2, 0.05, 1.1, -0.2, 0.05, -0.15, 0.77, 0.05};
std::vector<double> QuadraticK() {
  std::vector<double> k(81);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 9; ++j) k[i + 9 * j] = 0.3 * std::cos(0.5 + i + j) + (i == j ? 4.0 : 0.0);
  return k;
}

double QuadraticAtoms(const double* x, double* g, int32_t) {
  static const std::vector<double> k = QuadraticK();
  double e = 0.0;
  for (int i = 0; i < 9; ++i) {
    g[i] = 0.0;
    for (int j = 0; j < 9; ++j) g[i] += k[i + 9 * j] * (x[j] - kX0[j]);
    e += 0.5 * g[i] * (x[i] - kX0[i]);
  }
  return e;
}

// The internal Hessian of the first Newton-Raphson cycle (optimiser code 20) at the minimum; a
// zero tolerance keeps the convergence test from ending the run before the Hessian is made.
std::vector<double> InternalHessian(int32_t icoord, int32_t inithessian) {
  HostSettings s;
  s.start = kX0;
  s.codes = icoord == 0 ? std::vector<int32_t>{0, 0, 0} : std::vector<int32_t>{1, 1, 1};
  s.charges = {8, 1, 1};
  s.icoord = icoord;
  s.tolerance = 0.0;
  s.maxcycle = 1;
  s.extra = [=](const rivevu_test::ParamArgs& a) {
    a.I(14) = 20;
    a.D(28) = 1e-4;
    a.I(30) = inithessian;
  };
  if (inithessian == 0) {
    s.hessian = [](const double*, double* h, int32_t) {
      const std::vector<double> k = QuadraticK();
      std::copy(k.begin(), k.end(), h);
      return true;
    };
  }
  std::vector<double> snapshot;
  s.on_conv = [&] {
    if (snapshot.empty() && glob.havehessian)
      snapshot.assign(glob.ihessian.data(), glob.ihessian.data() + glob.ihessian.size());
  };
  std::string message;
  tarnu_test::CaptureStdout([&] { message = rivevu_test::RunOptimiser(s, QuadraticAtoms); });
  EXPECT_EQ(message, "");
  return snapshot;
}

struct TransformCase {
  const char* name;
  int32_t icoord;
};

class HostHessianTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(HostHessianTransform, AgreesWithFiniteDifferencesAtAMinimum) {
  const int32_t icoord = GetParam().icoord;
  const std::vector<double> host = InternalHessian(icoord, 0), fd = InternalHessian(icoord, 2);
  ASSERT_EQ(host.size(), 81u);
  ASSERT_EQ(fd.size(), 81u);
  for (size_t i = 0; i < 81; ++i) EXPECT_NEAR(host[i], fd[i], 1e-5) << i;
  // Cartesians keep K; the delocalised coordinates change it.
  const std::vector<double> k = QuadraticK();
  double change = 0.0;
  for (size_t i = 0; i < 81; ++i) change = std::max(change, std::fabs(host[i] - k[i]));
  if (icoord == 0)
    EXPECT_LT(change, 1e-14);
  else
    EXPECT_GT(change, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Coordinates, HostHessianTransform,
                         ::testing::Values(TransformCase{"cartesian", 0}, TransformCase{"hdlc", 1}),
                         [](const ::testing::TestParamInfo<TransformCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Direct calls ---------------------------------------------------------------------------

class HessianProvisionDirect : public rivevu_test::HessianStateTest {};

TEST_F(HessianProvisionDirect, OuterMicroiterationPassChangesNothing) {
  rivevu_test::SetUpHessianState(2);
  glob.imicroiter = 2;
  glob.inithessian = 4;
  bool rerun = false, converged = false;
  rv_makehessian(rerun, converged);
  EXPECT_FALSE(rerun);
  EXPECT_FALSE(converged);
  EXPECT_EQ(glob.havehessian, 0);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(glob.ihessian.data()[i], 0.0);
}

TEST_F(HessianProvisionDirect, HostHessianInMassWeightedCartesians) {
  // Two atoms, atom 2 with z frozen: internal variables are the 5 free components divided by
  // the square roots of the masses.
  glob = glob_type();
  glob.nat = 2;
  glob.nvar = 6;
  glob.nivar = 5;
  glob.nicore = 5;
  glob.atoms_input = 1;
  allocate_i1(glob.atom_spec, 2);
  allocate_i1(glob.micspec, 2);
  allocate_r1(glob.mass, 2);
  glob.atom_spec(1) = 0, glob.atom_spec(2) = -4;
  glob.micspec(1) = 1, glob.micspec(2) = 1;
  glob.mass(1) = 4.0, glob.mass(2) = 9.0;
  std::vector<double> xh(36), ih(25);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) xh[i + 6 * j] = 1.0 + i + j + (i == j ? 10.0 : 0.0);
  const int from[5] = {0, 1, 2, 3, 4};
  const double root[5] = {2.0, 2.0, 2.0, 3.0, 3.0};
  for (bool weighted : {false, true}) {
    rv_cartesian_hessian_xtoi(2, 5, 5, weighted, xh.data(), ih.data());
    for (int p = 0; p < 5; ++p)
      for (int q = 0; q < 5; ++q) {
        const double f = weighted ? root[p] * root[q] : 1.0;
        EXPECT_NEAR(ih[p + 5 * q], xh[from[p] + 6 * from[q]] / f, 1e-14);
      }
  }
}

struct DirectFailure {
  const char* name;
  int32_t icoord, imicroiter, inithessian, iopt;
  double delta;
  const char* message;
};

class HessianProvisionFailure : public rivevu_test::HessianStateParamTest<DirectFailure> {};

TEST_P(HessianProvisionFailure, Message) {
  const DirectFailure& c = GetParam();
  rivevu_test::SetUpHessianState(2);
  glob.icoord = c.icoord;
  glob.imicroiter = c.imicroiter;
  glob.inithessian = c.inithessian;
  glob.iopt = c.iopt;
  glob.delta = c.delta;
  bool rerun = false, converged = false;
  EXPECT_EQ(FailureOf([&] { rv_makehessian(rerun, converged); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, HessianProvisionFailure,
    ::testing::Values(
        DirectFailure{"lagrange_newton_micro", 12, 1, 2, 10, 0.01, "microiterative LN not implemented"},
        DirectFailure{"instanton_micro", 190, 1, 2, 10, 0.01, "microiterative qts not implemented"},
        DirectFailure{"file_micro", 0, 1, 5, 10, 0.01, "microiterative qts not implemented"},
        DirectFailure{"file_missing", 0, 0, 5, 10, 0.01, "Reading Hessian from file failed"},
        DirectFailure{"host_micro", 0, 1, 0, 11, 0.01,
                      "inithessian = 0 with microiterative opt not yet implemented"},
        DirectFailure{"zero_delta", 0, 0, 2, 11, 0.0,
                      "Finite-difference displacement delta must not be zero"}),
    [](const ::testing::TestParamInfo<DirectFailure>& info) { return std::string(info.param.name); });

TEST_F(HessianProvisionDirect, MatrixPrintInBlocksOfTwelveColumns) {
  std::vector<double> a(2 * 13);
  for (int j = 0; j < 13; ++j) a[2 * j] = j + 1, a[2 * j + 1] = -0.5 * (j + 1);
  const std::string out = tarnu_test::CaptureStdout([&] { rv_matrix_print(2, 13, a.data()); });
  std::string expected = "\n      ";
  for (int j = 1; j <= 12; ++j) expected += "   " + std::string(j < 10 ? "  " : " ") + std::to_string(j) + "   ";
  expected += "\n\n    1 ";
  for (int j = 1; j <= 12; ++j) {
    char v[16];
    std::snprintf(v, sizeof v, "%9.5f", static_cast<double>(j));
    expected += v;
  }
  expected += "\n    2 ";
  for (int j = 1; j <= 12; ++j) {
    char v[16];
    std::snprintf(v, sizeof v, "%9.5f", -0.5 * j);
    expected += v;
  }
  expected += "\n\n      " + std::string("    13   ") + "\n\n    1  13.00000\n    2  -6.50000\n";
  EXPECT_EQ(out, expected);
}

TEST_F(HessianProvisionDirect, HessianTransformOfAnotherCoordinateTypeFails) {
  rivevu_test::SetUpHessianState(3);
  glob.icoord = 100;
  std::vector<double> xh(9, 0.0);
  EXPECT_EQ(FailureOf([&] { rv_coords_hessian_xtoi(3, xh.data()); }), "Hessian transformation error");
}

}  // namespace
