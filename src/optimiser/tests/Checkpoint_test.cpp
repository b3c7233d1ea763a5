// Checkpoint files and restart: a minimisation stopped after k cycles and restarted from its
// checkpoint reaches the point and energy of the uninterrupted run; a checkpoint that does not
// match the run, or is cut short or damaged, stops the restart with a warning naming the file
// and record; a run killed while writing leaves the previous checkpoint whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "RestartSupport.h"
#include "TestHost.h"

namespace {

namespace fs = std::filesystem;
constexpr auto Cluster = rivevu_test::LennardJonesCluster;
constexpr auto MuellerBrown = rivevu_test::MuellerBrownAtom;
using rivevu_test::AfterSeparator;
using rivevu_test::Bytes;
using rivevu_test::Cut;
using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;
using rivevu_test::Store;

// A distorted trigonal bipyramid of five atoms; its minimum is the regular LJ5 bipyramid,
// E = -9.103852 (the tabulated global minimum of the five-atom cluster).
constexpr double kLj5Minimum = -9.103852;
std::vector<double> Bipyramid() {
  return {0.00, 0.00, 0.62,   0.00, 0.00, -0.58,  0.66, 0.00, 0.02,
          -0.31, 0.55, -0.03, -0.33, -0.57, 0.01};
}

struct RunSettings {
  int32_t icoord = 0;
  int32_t iline = 0;
  int32_t maxcycle = 1000;
  int32_t dump = 0;
  int32_t restart = 0;
  int32_t memory = 0;  // 0: the library's default
  int32_t iopt = 3;
  size_t atoms = 5;
  int32_t ntasks = 1;  // task farms
  int32_t printl = 0;
};

// The cluster from the distorted bipyramid, in Cartesian or HDLC coordinates.
HostSettings ClusterStart(const RunSettings& r) {
  HostSettings s;
  s.start = Bipyramid();
  s.start.resize(3 * r.atoms, 0.0);
  for (size_t a = 5; a < r.atoms; ++a) s.start[3 * a] = 1.5 * static_cast<double>(a);
  s.tolerance = 1e-6;
  s.etolerance = 1e-9;
  s.maxstep = 0.2;
  s.icoord = r.icoord;
  // HDLC: all atoms in one residue.
  if (r.icoord != 0) s.codes.assign(r.atoms, 1);
  return s;
}

// The run's own settings over a start: cycle limit, checkpoint period and restart flag.
// The start's own settings (an optimiser code, Hessian settings) are written after these.
HostSettings Settings(HostSettings s, const RunSettings& r) {
  s.maxcycle = r.maxcycle;
  s.printl = r.printl;
  s.extra = [r, own = s.extra](const ParamArgs& a) {
    a.I(72) = r.ntasks;
    a.I(14) = r.iopt;
    a.I(15) = r.iline;
    a.I(21) = r.dump;
    a.I(22) = r.restart;
    if (r.memory > 0) a.I(18) = r.memory;
    if (own) own(a);
  };
  return s;
}
HostSettings Settings(const RunSettings& r) { return Settings(ClusterStart(r), r); }

// E(r) = ((r - 1.5)^2 - 0.25)^2 / 0.0625 of two atoms: the barrier at r = 1.5, E = 1.
double DoubleWell(const double* x, double* g, int32_t) {
  double d[3], r2 = 0.0;
  for (int k = 0; k < 3; ++k) d[k] = x[3 + k] - x[k], r2 += d[k] * d[k];
  const double r = std::sqrt(r2), u = (r - 1.5) * (r - 1.5) - 0.25;
  const double dedr = 4.0 * u * (r - 1.5) / 0.0625;
  for (int k = 0; k < 3; ++k) g[3 + k] = dedr * d[k] / r, g[k] = -g[3 + k];
  return u * u / 0.0625;
}

// A band between the minima C and B of the Mueller-Brown surface, z frozen; the climbing
// image ends at the saddle S2 (0.212486582, 0.292988325), E = -72.24894011 (Newton iteration
// on the analytic gradient and Hessian).
HostSettings MuellerBrownBand(const RunSettings&) {
  HostSettings s;
  s.start = {-0.050010823, 0.466694105, 0.0};
  s.coords2 = {0.623499405, 0.028037759, 0.0};
  s.codes = {-4};
  s.icoord = 100;
  s.nimage = 16;
  s.neb_spring = 3.0;
  s.tolerance = 0.01;
  s.etolerance = 1e-6;
  s.maxstep = 0.05;
  return s;
}

// A Cartesian dimer near the saddle S1 of the Mueller-Brown surface,
// (-0.822001559, 0.624312803), E = -40.66484351 (the same Newton iteration).
HostSettings MuellerBrownDimer(const RunSettings&) {
  HostSettings s;
  s.start = {-0.75, 0.55, 0.0};
  s.coords2 = {-0.74, 0.55, 0.0};
  s.codes = {-4};
  s.icoord = 220;
  s.tolerance = 1e-3;
  s.maxstep = 0.05;
  return s;
}

// A P-RFO search for the saddle S1 of the Mueller-Brown surface with a two-point
// finite-difference Hessian and Bofill updates.
HostSettings MuellerBrownPrfo(const RunSettings&) {
  HostSettings s;
  s.start = {-0.80, 0.60, 0.0};
  s.codes = {-4};
  s.tolerance = 1e-5;
  s.etolerance = 1e-8;
  s.maxstep = 0.05;
  s.extra = [](const ParamArgs& a) {
    a.I(14) = 10;
    a.I(26) = 2;
    a.I(27) = 50;
    a.D(28) = 1e-3;
    a.I(30) = 2;
  };
  return s;
}

// A total-connection HDLC dimer on the double well, from r = 1.40 to the barrier r = 1.5.
HostSettings DoubleWellDimer(const RunSettings&) {
  HostSettings s;
  s.start = {0.0, 0.0, 0.0, 1.40, 0.0, 0.0};
  s.coords2 = {0.0, 0.0, 0.0, 1.41, 0.0, 0.0};
  s.codes = {1, 1};
  s.icoord = 222;
  s.tolerance = 1e-5;
  s.maxstep = 0.05;
  return s;
}

using CheckpointTest = rivevu_test::ScratchDirectoryTest;

struct Outcome {
  std::string error;
  std::vector<double> last;
  double energy = 0.0;     // at the last evaluated point
  double ts_energy = 0.0;  // of the last transition-state estimate handed over
  double climb_energy = 0.0;  // of the last band's climbing image
  size_t evaluations = 0;
  std::string out;
};

Outcome RunOn(const HostSettings& settings, const rivevu_test::Surface& surface) {
  Outcome o;
  ::testing::internal::CaptureStdout();
  o.error = RunOptimiser(settings, surface);
  o.out = ::testing::internal::GetCapturedStdout();
  o.evaluations = Host().evaluated.size();
  if (!Host().evaluated.empty()) {
    o.last = Host().evaluated.back();
    std::vector<double> g(o.last.size());
    o.energy = surface(o.last.data(), g.data(), static_cast<int32_t>(g.size()));
  }
  for (const auto& p : Host().put_coords)
    if (p.mode == 3) o.ts_energy = p.energy;
  if (!Host().neb.empty()) o.climb_energy = Host().neb.back().energies.back();
  return o;
}

Outcome RunCluster(const RunSettings& r) { return RunOn(Settings(r), Cluster); }

struct RestartCase {
  const char* name;
  HostSettings (*start)(const RunSettings&);
  rivevu_test::Surface surface;
  int32_t icoord, iline;
  int32_t k;  // cycles before the stop
  double Outcome::*result;  // the energy found
  double energy;  // the stationary point's energy, independent of the optimiser
  double tolerance;
  int32_t ntasks = 1;  // with task farming the checkpoint is taken once per cycle
};

class RestartFromCheckpoint : public CheckpointTest,
                              public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartFromCheckpoint, ReachesTheUninterruptedResult) {
  const RestartCase& c = GetParam();
  RunSettings whole;
  whole.icoord = c.icoord;
  whole.iline = c.iline;
  whole.ntasks = c.ntasks;
  const HostSettings start = c.start(whole);
  const Outcome full = RunOn(Settings(start, whole), c.surface);
  ASSERT_EQ(full.error, "");
  ASSERT_NEAR(full.*c.result, c.energy, c.tolerance);

  RunSettings first = whole;
  first.maxcycle = c.k;
  first.dump = 1;
  const Outcome stopped = RunOn(Settings(start, first), c.surface);
  ASSERT_EQ(stopped.error, "");
  ASSERT_LT(stopped.evaluations + 2, full.evaluations);
  EXPECT_TRUE(fs::exists("rv_global.chk"));

  RunSettings again = whole;
  again.restart = 1;
  again.dump = 1;
  const Outcome resumed = RunOn(Settings(start, again), c.surface);
  ASSERT_EQ(resumed.error, "");
  EXPECT_EQ(stopped.evaluations + resumed.evaluations, full.evaluations);
  ASSERT_EQ(resumed.last.size(), full.last.size());
  for (size_t i = 0; i < full.last.size(); ++i) EXPECT_NEAR(resumed.last[i], full.last[i], 1e-10);
  EXPECT_NEAR(resumed.energy, full.energy, 1e-10);
  EXPECT_NEAR(resumed.*c.result, full.*c.result, 1e-10);
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Optimisation, RestartFromCheckpoint,
    ::testing::Values(
        RestartCase{"CartesianLbfgs", ClusterStart, Cluster, 0, 0, 6, &Outcome::energy, kLj5Minimum, 1e-6},
        RestartCase{"CartesianTrustRadius", ClusterStart, Cluster, 0, 1, 7, &Outcome::energy, kLj5Minimum, 1e-6},
        RestartCase{"CartesianGradientTrustRadius", ClusterStart, Cluster, 0, 2, 5, &Outcome::energy, kLj5Minimum, 1e-6},
        RestartCase{"HdlcLbfgs", ClusterStart, Cluster, 1, 0, 6, &Outcome::energy, kLj5Minimum, 1e-6},
        RestartCase{"CartesianBand", MuellerBrownBand, MuellerBrown, 100, 0, 5, &Outcome::climb_energy, -72.24894011, 1e-2},
        RestartCase{"CartesianPrfo", MuellerBrownPrfo, MuellerBrown, 0, 0, 3, &Outcome::energy, -40.66484351, 1e-6},
        RestartCase{"CartesianDimer", MuellerBrownDimer, MuellerBrown, 220, 0, 7, &Outcome::ts_energy, -40.66484351, 1e-3},
        RestartCase{"HdlcDimer", DoubleWellDimer, DoubleWell, 222, 0, 2, &Outcome::ts_energy, 1.0, 1e-6},
        RestartCase{"CartesianLbfgsTaskFarm", ClusterStart, Cluster, 0, 0, 6, &Outcome::energy, kLj5Minimum, 1e-6, 2},
        RestartCase{"HdlcLbfgsTaskFarm", ClusterStart, Cluster, 1, 0, 6, &Outcome::energy, kLj5Minimum, 1e-6, 2},
        RestartCase{"CartesianDimerTaskFarm", MuellerBrownDimer, MuellerBrown, 220, 0, 7, &Outcome::ts_energy, -40.66484351, 1e-3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Without task farming a checkpoint follows every energy evaluation; with it, every cycle: a
// dimer evaluates its midpoint and endpoints within one cycle.
TEST_F(CheckpointTest, TaskFarmingWritesOncePerCycle) {
  for (int32_t ntasks : {1, 2}) {
    RunSettings r;
    r.icoord = 220;
    r.dump = 1;
    r.printl = 6;
    r.ntasks = ntasks;
    const Outcome o = RunOn(Settings(MuellerBrownDimer(r), r), MuellerBrown);
    ASSERT_EQ(o.error, "");
    size_t writes = 0;
    for (size_t at = o.out.find("Writing restart information"); at != std::string::npos;
         at = o.out.find("Writing restart information", at + 1))
      ++writes;
    const size_t cycles = static_cast<size_t>(Host().conv.back().cycle);
    ASSERT_GT(o.evaluations, cycles + 2);
    EXPECT_EQ(writes, ntasks == 1 ? o.evaluations : cycles) << ntasks;
  }
}

// Damage done to the files of a good checkpoint, or a run whose settings differ from it.
struct MismatchCase {
  const char* name;
  std::function<void()> damage;
  RunSettings restart;
  const char* warning;  // the checkpoint warning printed, naming the file and record
};

RunSettings Restart(RunSettings r = {}) {
  r.restart = 1;
  return r;
}

class MismatchedCheckpoint : public CheckpointTest,
                             public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(MismatchedCheckpoint, StopsTheRestartNamingTheRecord) {
  const MismatchCase& c = GetParam();
  RunSettings first;
  first.maxcycle = 4;
  first.dump = 1;
  ASSERT_EQ(RunCluster(first).error, "");
  c.damage();
  const Outcome o = RunCluster(c.restart);
  EXPECT_EQ(o.error, "Restart attempt failed");
  EXPECT_EQ(o.evaluations, 0u);
  EXPECT_NE(o.out.find(std::string("Checkpoint reading WARNING: ") + c.warning), std::string::npos)
      << o.out;
}

RunSettings WithAtoms(size_t n) {
  RunSettings r = Restart();
  r.atoms = n;
  return r;
}
RunSettings WithCoordinates(int32_t icoord) {
  RunSettings r = Restart();
  r.icoord = icoord;
  return r;
}
RunSettings WithOptimiser(int32_t iopt) {
  RunSettings r = Restart();
  r.iopt = iopt;
  return r;
}
RunSettings WithMemory(int32_t m) {
  RunSettings r = Restart();
  r.memory = m;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Restart, MismatchedCheckpoint,
    ::testing::Values(
        MismatchCase{"MissingFile", [] { fs::remove("rv_global.chk"); }, Restart(),
                     "File rv_global.chk not found"},
        MismatchCase{"EmptyFile", [] { Store("rv_global.chk", ""); }, Restart(),
                     "Error (EOF) reading file at separator Global sizes (rv_global.chk)"},
        MismatchCase{"OtherSystemSize", [] {}, WithAtoms(6), "Different system size"},
        MismatchCase{"OtherCoordinates", [] {}, WithCoordinates(1),
                     "Different coordinate definition (icoord)"},
        MismatchCase{"OtherOptimiser", [] {}, WithOptimiser(0), "Different optimiser (iopt)"},
        MismatchCase{"OtherMemory", [] {}, WithMemory(7), "Different memory size of L-BFGS"},
        MismatchCase{"CutInsideTheGeometry",
                     [] { Cut("rv_global.chk", AfterSeparator("rv_global.chk", "XYZ data") + 16); },
                     Restart(), "Error (EOF) reading file (rv_global.chk, record of \"XYZ data\")"},
        MismatchCase{"CutAfterASeparator",
                     [] { Cut("rv_global.chk", AfterSeparator("rv_global.chk", "Global parameters") - 4); },
                     Restart(),
                     "Error (EOF) reading file (rv_global.chk, record of \"Global parameters\")"},
        MismatchCase{"DamagedLength",
                     [] {
                       std::string b = Bytes("rv_global.chk");
                       const size_t at = AfterSeparator("rv_global.chk", "stat module");
                       b[at - 4] = 27;  // the leading length of the counters' record: 28 -> 27
                       Store("rv_global.chk", b);
                     },
                     Restart(), "Error reading global checkpoint file (rv_global.chk, record of \"stat module\")"},
        MismatchCase{"CutLbfgsHistory",
                     [] { Cut("rv_lbfgs.chk", AfterSeparator("rv_lbfgs.chk", "Arrays") + 40); },
                     Restart(), "Error (EOF) reading file (rv_lbfgs.chk, record of \"Arrays\")"},
        MismatchCase{"MissingLbfgsFile", [] { fs::remove("rv_lbfgs.chk"); }, Restart(),
                     "File rv_lbfgs.chk not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckpointTest, KillWhileWritingKeepsThePreviousCheckpoint) {
  const Outcome full = RunCluster({});
  ASSERT_EQ(full.error, "");
  RunSettings first;
  first.maxcycle = 6;
  first.dump = 1;
  ASSERT_EQ(RunCluster(first).error, "");
  const std::string before = Bytes("rv_global.chk");
  const std::string lbfgs_before = Bytes("rv_lbfgs.chk");
  ASSERT_GT(before.size(), 100u);

  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Any file growing past this size kills the process inside the next checkpoint write.
    const rlimit limit{before.size() - 30, before.size() - 30};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    std::freopen("/dev/null", "w", stdout);
    RunSettings again;
    again.restart = 1;
    again.dump = 1;
    RunOptimiser(Settings(again), Cluster);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(Bytes("rv_global.chk"), before);
  EXPECT_EQ(Bytes("rv_lbfgs.chk"), lbfgs_before);

  RunSettings again;
  again.restart = 1;
  const Outcome resumed = RunCluster(again);
  ASSERT_EQ(resumed.error, "");
  EXPECT_NEAR(resumed.energy, full.energy, 1e-10);
  for (size_t i = 0; i < full.last.size(); ++i) EXPECT_NEAR(resumed.last[i], full.last[i], 1e-10);
}

}  // namespace
