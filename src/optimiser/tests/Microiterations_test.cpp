// Microiterative optimisation: the outer region relaxed by micro steps between the macro steps
// of the inner region, on a model surface; the layout of the two regions in the macro-step reset
// and the micro rejection; the consistency checks and messages of the set-up and the phases; the
// trajectory files of the main cycle, with and without microiterations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_linesearch_d.h"
#include "optimiser/rv_microiter_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

// Atom 1 (inner) is held near a by a spring; atom 2 (outer) sits at b from atom 1 on a stiffer
// spring, with a cross term so that relaxing atom 2 changes the force on atom 1.
const double kA[3] = {0.4, -0.3, 0.2}, kB[3] = {1.0, 0.5, -0.5};
constexpr double kStiff = 4.0, kCross = 0.3;

double Pair(const double* x, double* g, int32_t) {
  double e = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double u = x[k] - kA[k], d = x[3 + k] - x[k] - kB[k];
    e += 0.5 * u * u + 0.5 * kStiff * d * d + kCross * u * d;
    const double dedd = kStiff * d + kCross * u;
    g[k] = u + kCross * d - dedd;
    g[3 + k] = dedd;
  }
  return e;
}

// Largest component of the outer atom's gradient at x.
double OuterGradient(const std::vector<double>& x) {
  double g[6];
  Pair(x.data(), g, 6);
  return std::max({std::fabs(g[3]), std::fabs(g[4]), std::fabs(g[5])});
}

bool Moved(const std::vector<double>& a, const std::vector<double>& b, int atom) {
  for (int k = 0; k < 3; ++k)
    if (a[3 * atom + k] != b[3 * atom + k]) return true;
  return false;
}

// Two atoms, atom 1 inner and atom 2 outer; max_micro < 0 keeps the default.
HostSettings TwoRegions(int32_t iline, int32_t max_micro, std::vector<int32_t> micspec = {1, 0}) {
  HostSettings s;
  s.start = {1.0, 1.0, 1.0, 1.5, 2.0, 1.0};
  s.tolerance = 1e-6;
  s.etolerance = 1e-10;
  s.maxstep = 0.2;
  s.extra = [=](const ParamArgs& a) {
    a.I(15) = iline;
    a.I(80) = 1;
    a.I(81) = max_micro;
    const int32_t nat = a.nvarin() / 3;
    for (int32_t i = 0; i < nat; ++i) a.atom_spec()[2 * nat + i] = micspec[i];
  };
  return s;
}

struct PathCase {
  const char* name;
  int32_t iline;
};

class MicroPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(MicroPath, RelaxesTheOuterRegionBeforeEachMacroStep) {
  ASSERT_EQ(RunOptimiser(TwoRegions(GetParam().iline, -1), Pair), "");
  const auto& ev = Host().evaluated;
  ASSERT_EQ(Host().conv.back().converged, 1);
  // The minimum: both spring terms and the cross term vanish at x1 = a, x2 = a + b.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(ev.back()[k], kA[k], 1e-5);
    EXPECT_NEAR(ev.back()[3 + k], kA[k] + kB[k], 1e-5);
  }
  int macro_steps = 0, micro_steps = 0;
  for (size_t i = 0; i + 1 < ev.size(); ++i) {
    const bool inner = Moved(ev[i], ev[i + 1], 0), outer = Moved(ev[i], ev[i + 1], 1);
    // A macro step moves the inner atom only, a micro step the outer atom only.
    EXPECT_FALSE(inner && outer) << "evaluation " << i;
    if (inner) {
      // Every macro step after the first starts from an outer region relaxed to the tolerance.
      if (macro_steps > 0) EXPECT_LT(OuterGradient(ev[i]), 1e-6) << "evaluation " << i;
      ++macro_steps;
    }
    if (outer) ++micro_steps;
  }
  EXPECT_GT(macro_steps, 3);
  EXPECT_GT(micro_steps, 2 * macro_steps);
  EXPECT_EQ(rivevu::stat.nmicro, static_cast<int32_t>(ev.size()) - rivevu::stat.ncycle);
  EXPECT_GT(rivevu::stat.nmicro_accepted, macro_steps);
  EXPECT_LE(rivevu::stat.nmicro_accepted, rivevu::stat.nmicro);
}

INSTANTIATE_TEST_SUITE_P(StepControls, MicroPath,
                         ::testing::Values(PathCase{"plain_cap", 0}, PathCase{"energy_trust_radius", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MicroPath, OneMicroCycleLeavesTheOuterRegionWhereItIs) {
  HostSettings s = TwoRegions(0, 1);
  s.maxcycle = 6;
  s.printl = 1;
  const std::string out = tarnu_test::CaptureStdout([&] { ASSERT_EQ(RunOptimiser(s, Pair), ""); });
  for (const auto& x : Host().evaluated)
    for (int k = 3; k < 6; ++k) EXPECT_EQ(x[k], s.start[k]);
  // Six macro cycles, each followed by one micro cycle; the seventh macro cycle meets the limit.
  EXPECT_EQ(Host().evaluated.size(), 12u);
  size_t count = 0;
  for (size_t p = 0; (p = out.find("Maximum number of microiterative cycles reached\nSwitching to macroiterations.\n", p)) !=
                     std::string::npos;
       ++p)
    ++count;
  EXPECT_EQ(count, 6u);
}

TEST(MicroPath, EveryGeometryGoesToTheMicroTrajectory) {
  char dir[] = "/tmp/tarnu-micro-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  HostSettings s = TwoRegions(0, -1);
  auto params = s.extra;
  s.extra = [params](const ParamArgs& a) {
    params(a);
    a.I(51) = 3;
  };
  ASSERT_EQ(RunOptimiser(s, Pair), "");
  std::ifstream file("path_micro.xyz");
  int frames = 0;
  for (std::string line; std::getline(file, line);)
    if (line == "2") ++frames;
  EXPECT_EQ(frames, static_cast<int>(Host().evaluated.size()));
  std::remove("path_micro.xyz");
  ASSERT_EQ(chdir(here), 0);
  rmdir(dir);
}

// The frames of an XYZ file: per frame, per atom its symbol and the numbers after it.
struct XyzAtom {
  std::string symbol;
  std::vector<double> values;
};
using XyzFrame = std::vector<XyzAtom>;

std::vector<XyzFrame> ReadFrames(const char* name) {
  std::ifstream file(name);
  std::vector<XyzFrame> frames;
  for (std::string line; std::getline(file, line);) {
    const int count = std::stoi(line);
    std::getline(file, line);  // the comment
    XyzFrame frame;
    for (int i = 0; i < count && std::getline(file, line); ++i) {
      std::istringstream in(line);
      XyzAtom atom;
      in >> atom.symbol;
      for (double v; in >> v;) atom.values.push_back(v);
      frame.push_back(atom);
    }
    frames.push_back(frame);
  }
  return frames;
}

struct TrajectoryCase {
  const char* name;
  int32_t printf_level;
  bool micro;           // atom 2 outer (microiterations); else atom 2 frozen
  bool path, force;     // "path.xyz" with "path_active.xyz"; "path_force.xyz"
};

class TrajectoryFiles : public tarnu_test::InScratchDirectory<>,
                        public ::testing::WithParamInterface<TrajectoryCase> {
 protected:
  TrajectoryFiles() : InScratchDirectory("trajectory_files") {}
};

// Every macro-cycle geometry (all of them without microiterations) goes to "path.xyz", its free
// atoms to "path_active.xyz" and, above file print level 3, the geometry with the forces to
// "path_force.xyz"; in Angstrom, checked against the geometries the host evaluated.
TEST_P(TrajectoryFiles, HoldTheMacroCycleGeometries) {
  const TrajectoryCase& c = GetParam();
  HostSettings s = TwoRegions(0, -1);
  if (!c.micro) {
    s = HostSettings();
    s.start = {1.0, 1.0, 1.0, 1.5, 2.0, 1.0};
    s.tolerance = 1e-6;
    s.codes = {0, -1};
  }
  const auto settings = s.extra;
  s.extra = [=](const ParamArgs& a) {
    if (settings) settings(a);
    a.I(51) = c.printf_level;
  };
  std::vector<bool> macro;
  ASSERT_EQ(RunOptimiser(s, [&macro](const double* x, double* g, int32_t n) {
              macro.push_back(rivevu::glob.imicroiter != 2);
              return Pair(x, g, n);
            }),
            "");
  const auto& ev = Host().evaluated;
  std::vector<size_t> macro_evaluations;
  for (size_t i = 0; i < ev.size(); ++i)
    if (macro[i]) macro_evaluations.push_back(i);
  ASSERT_GT(macro_evaluations.size(), 3u);
  if (c.micro) ASSERT_LT(macro_evaluations.size(), ev.size());
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::exists("path.xyz"), c.path);
  EXPECT_EQ(fs::exists("path_active.xyz"), c.path);
  EXPECT_EQ(fs::exists("path_force.xyz"), c.force);
  EXPECT_EQ(fs::exists("path_micro.xyz"), c.path && c.micro);
  if (!c.path) return;
  const double angstrom = 0.52917721067;  // per bohr
  const std::vector<XyzFrame> path = ReadFrames("path.xyz"), active = ReadFrames("path_active.xyz"),
                              force = c.force ? ReadFrames("path_force.xyz") : std::vector<XyzFrame>();
  ASSERT_EQ(path.size(), macro_evaluations.size());
  ASSERT_EQ(active.size(), macro_evaluations.size());
  if (c.force) ASSERT_EQ(force.size(), macro_evaluations.size());
  const size_t nactive = c.micro ? 2 : 1;
  for (size_t f = 0; f < path.size(); ++f) {
    const std::vector<double>& x = ev[macro_evaluations[f]];
    double g[6];
    Pair(x.data(), g, 6);
    ASSERT_EQ(path[f].size(), 2u);
    ASSERT_EQ(active[f].size(), nactive);
    for (size_t a = 0; a < 2; ++a) {
      EXPECT_EQ(path[f][a].symbol, "H");
      ASSERT_EQ(path[f][a].values.size(), 3u);
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(path[f][a].values[k], x[3 * a + k] * angstrom, 1e-7) << f;
        if (a < nactive) EXPECT_NEAR(active[f][a].values[k], x[3 * a + k] * angstrom, 1e-7) << f;
      }
      if (!c.force) continue;
      ASSERT_EQ(force[f][a].values.size(), 6u);
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(force[f][a].values[k], x[3 * a + k] * angstrom, 1e-7) << f;
        EXPECT_NEAR(force[f][a].values[3 + k], -g[3 * a + k], 1e-7) << f;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    FilePrintLevels, TrajectoryFiles,
    ::testing::Values(TrajectoryCase{"frozen_atom_level_2", 2, false, false, false},
                      TrajectoryCase{"frozen_atom_level_3", 3, false, true, false},
                      TrajectoryCase{"frozen_atom_level_4", 4, false, true, true},
                      TrajectoryCase{"microiterations_level_3", 3, true, true, false},
                      TrajectoryCase{"microiterations_level_4", 4, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MicroMessages, PhaseEndsAreReportedAboveTheirPrintLevels) {
  for (int32_t level : {1, 2, 3, 4}) {
    HostSettings s = TwoRegions(0, -1);
    s.printl = level;
    const std::string out = tarnu_test::CaptureStdout([&] { ASSERT_EQ(RunOptimiser(s, Pair), ""); });
    EXPECT_EQ(out.find("Microiterations converged\nSwitching to macroiterations.\n") != std::string::npos, level > 1);
    // Each micro cycle tests the outer region, numbered within its phase.
    for (const char* line : {"Testing convergence of microiterations             in cycle    1\n",
                             "Testing convergence of microiterations             in cycle    2\n"})
      EXPECT_THAT(out, ::testing::HasSubstr(line));
    EXPECT_THAT(out, ::testing::HasSubstr("Testing convergence                                in cycle    2\n"));
    // Every micro phase starts its own L-BFGS instance afresh.
    EXPECT_EQ(out.find(" Restarting L-BFGS optimiser, instance: microiter\n") != std::string::npos, level > 3);
  }
  HostSettings s = TwoRegions(0, 1);
  s.maxcycle = 3;
  const std::string silent = tarnu_test::CaptureStdout([&] { ASSERT_EQ(RunOptimiser(s, Pair), ""); });
  EXPECT_THAT(silent, ::testing::Not(::testing::HasSubstr("Maximum number of microiterative cycles reached")));
}

TEST(MicroPath, NextRunWithoutTheSettingHasNoMicroPhase) {
  ASSERT_EQ(RunOptimiser(TwoRegions(0, -1), Pair), "");
  ASSERT_GT(rivevu::stat.nmicro, 0);
  HostSettings plain;
  plain.start = {1.0, 1.0, 1.0, 1.5, 2.0, 1.0};
  plain.tolerance = 1e-6;
  ASSERT_EQ(RunOptimiser(plain, Pair), "");
  EXPECT_EQ(rivevu::glob.imicroiter, 0);
  EXPECT_EQ(rivevu::stat.nmicro, 0);
  // Both atoms move in the first step.
  EXPECT_TRUE(Moved(Host().evaluated[0], Host().evaluated[1], 0));
  EXPECT_TRUE(Moved(Host().evaluated[0], Host().evaluated[1], 1));
}

// The host's full kind of energy (0, and its default -1) is the pair plus a linear term L;
// its cheap kind (1) the pair alone. The micro cycles, which run on the cheap kind corrected by
// the differences of the last macro cycle, then see exactly the full energy.
const double kOuterForce[3] = {0.3, -0.2, 0.25}, kInnerForce[3] = {0.1, 0.05, -0.1};

double Linear(const double* x) {
  double e = 0.7;
  for (int k = 0; k < 3; ++k) e += kInnerForce[k] * x[k] + kOuterForce[k] * x[3 + k];
  return e;
}

double FullPair(const double* x, double* g, int32_t n) {
  double e = Pair(x, g, n);
  for (int k = 0; k < 3; ++k) g[k] += kInnerForce[k], g[3 + k] += kOuterForce[k];
  return e + Linear(x);
}

double TwoKinds(const double* x, double* g, int32_t n) {
  return Host().eval_modes.back() == 1 ? Pair(x, g, n) : FullPair(x, g, n);
}

// A run of the two regions with the correction setting; returns what it printed.
std::string CorrectedRun(int32_t printl) {
  HostSettings s = TwoRegions(0, -1);
  const auto regions = s.extra;
  s.printl = printl;
  s.extra = [=](const ParamArgs& a) {
    regions(a);
    a.I(82) = 1;
  };
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = RunOptimiser(s, TwoKinds); });
  EXPECT_EQ(message, "");
  return out;
}

TEST(MicroCorrection, MicroCyclesRunOnTheCorrectedCheapEnergy) {
  const std::string out = CorrectedRun(4);
  ASSERT_EQ(Host().conv.back().converged, 1);
  const auto& ev = Host().evaluated;
  const auto& modes = Host().eval_modes;
  // A macro cycle asks for the full kind, then the cheap kind at the same structure; a micro
  // cycle for the cheap kind alone.
  int32_t full = 0, micro = 0;
  std::vector<double> first_micro;
  for (size_t i = 0; i < modes.size(); ++i) {
    if (modes[i] == 0) {
      ++full;
      ASSERT_LT(i + 1, modes.size());
      EXPECT_EQ(modes[i + 1], 1);
      EXPECT_EQ(ev[i + 1], ev[i]);
      ++i;
    } else {
      EXPECT_EQ(modes[i], 1) << i;
      if (micro++ == 0) first_micro = ev[i];
    }
  }
  EXPECT_EQ(full, rivevu::stat.ncycle);
  EXPECT_EQ(micro, rivevu::stat.nmicro);
  ASSERT_GT(micro, 2);
  // Converged on the full energy, away from the minimum of the cheap one.
  double g[6], gc[6];
  FullPair(ev.back().data(), g, 6);
  Pair(ev.back().data(), gc, 6);
  double full_max = 0.0, cheap_max = 0.0;
  for (int k = 0; k < 6; ++k) full_max = std::max(full_max, std::fabs(g[k]));
  for (int k = 3; k < 6; ++k) cheap_max = std::max(cheap_max, std::fabs(gc[k]));
  EXPECT_LT(full_max, 1e-5);
  EXPECT_GT(cheap_max, 0.1);
  // For a linear difference the first-order correction is the difference itself.
  const std::string tag = " Microiterative energy correction: ";
  const size_t at = out.find(tag);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(out.substr(at + tag.size())), Linear(first_micro.data()), 1e-10);
}

TEST(MicroCorrection, LevelThreeHidesTheCorrectionLine) {
  const std::string out = CorrectedRun(3);
  ASSERT_GT(rivevu::stat.nmicro, 0);
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Microiterative energy correction")));
}

TEST(MicroMessages, CorrectionWithoutMicroiterationsIsRefused) {
  HostSettings s;
  s.start = {1.0, 1.0, 1.0, 1.5, 2.0, 1.0};
  s.extra = [](const ParamArgs& a) { a.I(82) = 1; };
  EXPECT_EQ(RunOptimiser(s, TwoKinds), "ESP fit only appropriate for microiterative opts");
  EXPECT_TRUE(Host().evaluated.empty());
}

TEST(MicroMessages, RegionCodeOtherThanZeroOrOneIsRefused) {
  std::string message;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { message = RunOptimiser(TwoRegions(0, -1, {1, 2}), Pair); });
  EXPECT_EQ(message, "Incorrect microiterative specification");
  EXPECT_THAT(out, ::testing::HasSubstr(" Atom, Micspec:     2    2\n"));
  EXPECT_TRUE(Host().evaluated.empty());
}

// ---- units on a hand-made layout --------------------------------------------------------------

class MicroUnit : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Array<double>* a : {&glob.icoords, &glob.step, &glob.igradient, &oldgradient, &microiter.icoords,
                             &microiter.igradient, &microiter.step, &microiter.oldgradient})
      if (a->allocated()) deallocate_r1(*a);
    for (Array<int32_t>* a : {&glob.atom_spec, &glob.micspec})
      if (a->allocated()) deallocate_i1(*a);
    glob.imicroiter = 0;
    microiter = microiter_type();
  }

  static void Set(Array<double>& a, const std::vector<double>& v) {
    if (a.allocated()) deallocate_r1(a);
    allocate_r1(a, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) a.data()[i] = v[i];
  }

  // Images of one inner and two outer variables; nmicimage of them relaxed.
  static void Layout(int32_t nmicimage) {
    microiter.varperimage = 3;
    microiter.coreperimage = 1;
    microiter.outperimage = 2;
    microiter.nmicimage = nmicimage;
    microiter.nmicvar = 2 * nmicimage;
  }
};

TEST_F(MicroUnit, MicroStepIsFormedByTheMicroInstanceWhicheverIsCurrent) {
  // A main instance of six variables is current, as a dimer's coordinate layer leaves it.
  rv_lbfgs_init(6, 5);
  rv_lbfgs_select("microiter", true);
  rv_lbfgs_init(2, 5);
  rv_lbfgs_deselect();
  microiter.nmicvar = 2;
  Set(microiter.icoords, {1.0, 2.0});
  Set(microiter.igradient, {3.0, -4.0});
  Set(microiter.step, {0.0, 0.0});
  rv_microiter_formstep();
  EXPECT_EQ(rv_lbfgs_current()->n, 2);
  // The first step of an instance: 0.02 against the gradient's direction.
  EXPECT_NEAR(microiter.step(1), -0.012, 1e-15);
  EXPECT_NEAR(microiter.step(2), 0.016, 1e-15);
  rv_lbfgs_destroy();
  rv_lbfgs_deselect();
  rv_lbfgs_destroy();
}

TEST_F(MicroUnit, MacroStepResetOfABandHandlesEveryImage) {
  Layout(3);
  // Image i: inner coordinate 10 i + 1 reached by a step of 0.4; outer coordinates reached by
  // micro steps summing to (0.2, -0.6).
  Set(glob.icoords, {11, 12, 13, 21, 22, 23, 31, 32, 33});
  Set(glob.step, {0.4, 0.2, -0.6, 0.4, 0.2, -0.6, 0.4, 0.2, -0.6});
  rv_microiter_reset_macrostep();
  const std::vector<double> x(glob.icoords.data(), glob.icoords.data() + 9);
  const std::vector<double> s(glob.step.data(), glob.step.data() + 9);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(x[3 * i], 10 * (i + 1) + 1 - 0.2);  // midpoint of the failed step
    EXPECT_DOUBLE_EQ(x[3 * i + 1], 10 * (i + 1) + 2 - 0.2);  // back before the micro steps
    EXPECT_DOUBLE_EQ(x[3 * i + 2], 10 * (i + 1) + 3 + 0.6);
    EXPECT_EQ(s[3 * i], 0.2);
    EXPECT_EQ(s[3 * i + 1], 0.0);
    EXPECT_EQ(s[3 * i + 2], 0.0);
  }
}

TEST_F(MicroUnit, DimerResetAndMacroStepTouchOnlyTheFirstBlock) {
  Layout(1);
  Set(glob.icoords, {1, 2, 3, 4, 5, 6});
  Set(glob.step, {0.4, 0.2, 0.2, 0.4, 0.2, 0.2});
  rv_microiter_check_macrostep();
  EXPECT_EQ(std::vector<double>(glob.step.data(), glob.step.data() + 6),
            (std::vector<double>{0.4, 0, 0, 0.4, 0.2, 0.2}));
  Set(glob.step, {0.4, 0.2, 0.2, 0.4, 0.2, 0.2});
  rv_microiter_reset_macrostep();
  EXPECT_EQ(std::vector<double>(glob.icoords.data(), glob.icoords.data() + 6),
            (std::vector<double>{0.8, 1.8, 2.8, 4, 5, 6}));
}

TEST_F(MicroUnit, FailedMacroStepUnderTheEnergyTestIsTakenBack) {
  Layout(1);
  glob.iline = 1;
  glob.imicroiter = 1;
  glob.nivar = 3;
  glob.oldenergy_set = 1;
  glob.oldenergy = 1.0;
  glob.energy = 2.0;
  tr = {0.1, 0.5, 0.1, 1e-7};
  Set(glob.icoords, {1.0, 2.0, 3.0});
  Set(glob.step, {0.3, 0.25, -0.5});
  Set(glob.igradient, {0, 0, 0});
  Set(oldgradient, {0, 0, 0});
  test_acceptance();
  EXPECT_FALSE(glob.step_accepted);
  EXPECT_EQ(std::vector<double>(glob.icoords.data(), glob.icoords.data() + 3),
            (std::vector<double>{0.85, 1.75, 3.5}));
  EXPECT_DOUBLE_EQ(tr.radius, 0.05);  // half of min(0.1, |s| = 0.6124)
}

TEST_F(MicroUnit, RejectedMicroStepGoesBackHalfWay) {
  Layout(2);
  glob.energy = 3.0;
  microiter.have_old_energy = 1;
  microiter.old_energy = 2.0;
  trmic = {0.1, 0.5, 0.1, 1e-7};
  Set(glob.icoords, {1, 2, 3, 4, 5, 6});
  Set(glob.step, {9, 0.2, 0.4, 9, 0.2, 0.4});
  Set(microiter.icoords, {2, 3, 5, 6});
  Set(microiter.igradient, {0, 0, 0, 0});
  Set(microiter.oldgradient, {0, 0, 0, 0});
  Set(microiter.step, {0.2, 0.4, 0.2, 0.4});
  bool leave = true;
  rv_microiter_test_acceptance(leave);
  EXPECT_FALSE(glob.step_accepted);
  EXPECT_FALSE(leave);
  const std::vector<double> x(glob.icoords.data(), glob.icoords.data() + 6);
  const std::vector<double> s(glob.step.data(), glob.step.data() + 6);
  const std::vector<double> xw = {1, 1.9, 2.8, 4, 4.9, 5.8}, sw = {9, 0.1, 0.2, 9, 0.1, 0.2};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(x[k], xw[k], 1e-15) << k;
    EXPECT_NEAR(s[k], sw[k], 1e-15) << k;
  }
}

struct SizeCase {
  const char* name;
  logical atoms;
  int32_t icoord, nimage, nivar, nicore;
  const char* message;
};

class MicroSizes : public MicroUnit, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(MicroSizes, ThatDoNotAddUpAreRefused) {
  const SizeCase& c = GetParam();
  // Two free atoms, atom 1 inner: 6 variables per structure, 3 inner, 3 outer.
  glob.nat = 2;
  glob.nvar = 6;
  glob.atoms_input = c.atoms;
  glob.iopt = 0;
  glob.iline = 0;
  glob.imicroiter = 1;
  allocate_i1(glob.atom_spec, 2);
  glob.atom_spec.fill(0);
  allocate_i1(glob.micspec, 2);
  glob.micspec(1) = 1;
  glob.micspec(2) = 0;
  glob.icoord = c.icoord;
  glob.nimage = c.nimage;
  glob.nivar = c.nivar;
  glob.nicore = c.nicore;
  EXPECT_EQ(FailureOf(rv_microiter_init), c.message);
  EXPECT_FALSE(microiter.icoords.allocated());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MicroSizes,
    ::testing::Values(
        // Without atom input every region counts all 6 variables.
        SizeCase{"regions", 0, 0, 1, 6, 6, "rv_microiter_init: inconsistent varperimage, coreperimage, outperimage"},
        SizeCase{"direct", 1, 0, 1, 7, 3, "rv_microiter_init: inconsistent nivar, nmicvar, nicore"},
        SizeCase{"band", 1, 100, 3, 10, 3, "rv_microiter_init: inconsistent nivar, nmicvar, nicore for NEB"},
        SizeCase{"dimer", 1, 200, 1, 9, 6, "rv_microiter_init: inconsistent nivar, nmicvar, nicore for dimer"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
