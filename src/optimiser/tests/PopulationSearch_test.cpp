// The population searches through the main cycle, stochastic and genetic: the global minimum of
// the seven-atom Lennard-Jones cluster from a fixed seed, a restart from the population
// checkpoint, and the messages of their settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "RestartSupport.h"
#include "TestHost.h"
#include "optimiser/rv_parallel_opt_d.h"

namespace {

namespace fs = std::filesystem;
constexpr auto Cluster = rivevu_test::LennardJonesCluster;
using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

// The tabulated global minimum of LJ7, the pentagonal bipyramid.
constexpr double kLj7Minimum = -16.505384;

// A pentagonal bipyramid squeezed along its axis and with one ring atom displaced.
std::vector<double> Start() {
  std::vector<double> x;
  const double pi = std::acos(-1.0);
  for (int k = 0; k < 5; ++k)
    x.insert(x.end(), {0.98 * std::cos(2 * pi * k / 5), 0.98 * std::sin(2 * pi * k / 5), 0.0});
  x[0] += 0.08;
  x[2] -= 0.05;
  x.insert(x.end(), {0.0, 0.03, 0.52, 0.02, 0.0, -0.55});
  return x;
}

void FixedClock(int32_t t[8]) {
  const int32_t reading[8] = {2026, 12, 27, 0, 12, 0, 0, 437};
  for (int i = 0; i < 8; ++i) t[i] = reading[i];
}

struct SearchSettings {
  int32_t iopt = 51;
  int32_t pop_size = 8;
  double radius = 0.02;
  double contraction = 0.995;
  int32_t strategy = 3;
  int32_t maxcycle = 3000;
  int32_t dump = 0;
  int32_t restart = 0;
  double rtol = 1e-8;
  double gtol = 1e-3;
  // Genetic algorithm only.
  int32_t init_size = 0;  // 0: twice the population
  int32_t reset = 0;      // 0: every 500 cycles
  double mutation = -1.0, death = -1.0;  // below 0: the defaults
  int32_t nsave = -1;                    // below 0: 10
  std::vector<double> scaling;           // the host's radius factors; empty: none
};

HostSettings Settings(const SearchSettings& p) {
  HostSettings s;
  s.start = Start();
  s.printl = 1;
  s.radius_scaling = p.scaling;
  s.extra = [p](const ParamArgs& a) {
    a.I(14) = p.iopt;
    a.I(21) = p.dump;
    a.I(22) = p.restart;
    a.I(59) = p.pop_size;
    a.D(60) = p.radius;
    a.D(61) = p.contraction;
    a.D(62) = p.rtol;
    a.D(63) = p.gtol;
    a.I(64) = p.strategy;
    a.I(65) = p.maxcycle;
    a.I(66) = p.init_size;
    a.I(67) = p.reset;
    a.D(68) = p.mutation;
    a.D(69) = p.death;
    a.I(71) = p.nsave;
  };
  return s;
}

class PopulationSearch : public rivevu_test::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    rivevu::rv_po_set_clock(FixedClock);
    ScratchDirectoryTest::SetUp();
  }
  void TearDown() override {
    rivevu::rv_po_set_clock(nullptr);
    ScratchDirectoryTest::TearDown();
  }
};

struct Result {
  std::string error, out, err;
  double lowest = 0.0, force = 0.0;
};

Result Search(const SearchSettings& p, rivevu_test::Surface surface = Cluster) {
  Result r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  r.error = RunOptimiser(Settings(p), surface);
  r.err = ::testing::internal::GetCapturedStderr();
  r.out = ::testing::internal::GetCapturedStdout();
  double best = 1e300;
  for (const auto& x : Host().evaluated) {
    std::vector<double> g(x.size());
    best = std::min(best, Cluster(x.data(), g.data(), static_cast<int32_t>(g.size())));
  }
  r.lowest = best;
  return r;
}

TEST_F(PopulationSearch, StochasticSearchFindsTheSevenAtomMinimum) {
  const Result r = Search({});
  ASSERT_EQ(r.error, "");
  EXPECT_NE(r.out.find(" ****Stochastic search converged****"), std::string::npos);
  EXPECT_NEAR(r.lowest, kLj7Minimum, 1e-5);
  // The count it reports: the start structure and one population per cycle, as evaluated.
  const std::string label = " Number of energy evaluations required = ";
  const size_t at = r.out.find(label);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::stoul(r.out.substr(at + label.size(), 10)), Host().evaluated.size());
  EXPECT_EQ((Host().evaluated.size() - 1) % 8, 0u);
}

TEST_F(PopulationSearch, RestartContinuesFromTheStoredBest) {
  SearchSettings first;
  // The cycle limit is a stored setting: the restarted run has as many cycles again.
  first.maxcycle = 450;
  first.dump = 10;
  const Result stopped = Search(first);
  ASSERT_EQ(stopped.error, "");
  ASSERT_TRUE(fs::exists("rv_parallel_opt.chk"));
  SearchSettings again;
  again.restart = 1;
  const Result resumed = Search(again);
  ASSERT_EQ(resumed.error, "");
  // No evaluation of the start structure: whole populations only, from the stored best.
  EXPECT_EQ(Host().evaluated.size() % 8, 0u);
  const std::string label = " Lowest energy = ";
  const size_t at = resumed.out.find(label);
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(resumed.out.substr(at + label.size(), 16)), stopped.lowest, 1e-8);
  // The stopped run had not reached the global minimum; the resumed one does.
  EXPECT_GT(stopped.lowest, kLj7Minimum + 1e-3);
  EXPECT_NEAR(resumed.lowest, kLj7Minimum, 1e-5);
}

SearchSettings Genetic() {
  SearchSettings s;
  s.iopt = 52;
  s.pop_size = 20;
  s.maxcycle = 5000;
  s.gtol = 5e-3;
  return s;
}

TEST_F(PopulationSearch, GeneticAlgorithmFindsTheSevenAtomMinimum) {
  const Result r = Search(Genetic());
  ASSERT_EQ(r.error, "");
  EXPECT_NE(r.out.find(" ****Genetic algorithm converged to a minimum****"), std::string::npos);
  EXPECT_NEAR(r.lowest, kLj7Minimum, 1e-5);
  // Every generation after the initial 40 evaluates all but the kept best, and every periodic
  // reset (each 500 cycles) once more.
  EXPECT_EQ(Host().evaluated.size(), 40u + 19u * (5000u + 10u));
  // The list of minima hands them to the host as modes -1, -2, ...: ascending, distinct, each
  // energy that of its own coordinates, the first the global minimum.
  std::vector<rivevu_test::PutCoords> minima;
  for (const auto& p : Host().put_coords)
    if (p.mode < 0) minima.push_back(p);
  ASSERT_EQ(minima.size(), 10u);
  for (size_t k = 0; k < minima.size(); ++k) {
    EXPECT_EQ(minima[k].mode, -static_cast<int32_t>(k + 1));
    std::vector<double> g(minima[k].coords.size());
    EXPECT_NEAR(Cluster(minima[k].coords.data(), g.data(), static_cast<int32_t>(g.size())),
                minima[k].energy, 1e-12);
    if (k > 0) EXPECT_GT(minima[k].energy, minima[k - 1].energy);
  }
  EXPECT_NEAR(minima[0].energy, kLj7Minimum, 1e-5);
}

TEST_F(PopulationSearch, GeneticRestartContinuesFromTheStoredPopulation) {
  SearchSettings first = Genetic();
  // The cycle limit is a stored setting: the restarted run has as many cycles again.
  first.maxcycle = 1500;
  first.dump = 100;
  const Result stopped = Search(first);
  ASSERT_EQ(stopped.error, "");
  ASSERT_TRUE(fs::exists("rv_parallel_opt.chk"));
  // Twenty individuals of 21 components and 7 atoms.
  EXPECT_EQ(fs::file_size("rv_parallel_opt.chk"), 28u * 2 + (8 + 8 * 20 * 22) + 12 + (8 + 24 * 20 * 7));
  SearchSettings again = Genetic();
  again.restart = 1;
  const Result resumed = Search(again);
  ASSERT_EQ(resumed.error, "");
  // No initial population: the stored population goes straight into breeding.
  EXPECT_EQ(resumed.out.find(" Initial population:"), std::string::npos);
  EXPECT_EQ(Host().evaluated.size(), 19u * (1500u + 3u));
  // The best individual of the stored generation (the last one reported) is kept.
  const std::string label = " Lowest energy = ";
  const size_t last = stopped.out.rfind(label), at = resumed.out.find(label);
  ASSERT_NE(last, std::string::npos);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LE(std::stod(resumed.out.substr(at + label.size(), 16)),
            std::stod(stopped.out.substr(last + label.size(), 16)));
  EXPECT_GT(stopped.lowest, kLj7Minimum + 1e-4);
  EXPECT_NEAR(resumed.lowest, kLj7Minimum, 1e-5);
}

// A genetic checkpoint that is missing or cut short stops the restart with its warning.
TEST_F(PopulationSearch, GeneticRestartFromADamagedCheckpoint) {
  const struct {
    const char* name;
    uintmax_t keep;  // bytes of the population file kept; 0 removes it
    const char* warning;
  } cases[] = {
      {"Missing", 0, "Checkpoint reading WARNING: File rv_parallel_opt.chk not found"},
      {"EndsAfterSeparator", 28,
       "Checkpoint reading WARNING: Error (EOF) reading parallel optimisation checkpoint file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SearchSettings first = Genetic();
    first.maxcycle = 4;
    first.dump = 2;
    ASSERT_EQ(Search(first).error, "");
    if (c.keep == 0)
      fs::remove("rv_parallel_opt.chk");
    else
      fs::resize_file("rv_parallel_opt.chk", c.keep);
    SearchSettings again = Genetic();
    again.restart = 1;
    const Result r = Search(again);
    EXPECT_EQ(r.error, "Restart attempt failed");
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
  }
}

double Flat(const double*, double* g, int32_t nvar) {
  for (int32_t i = 0; i < nvar; ++i) g[i] = 0.0;
  return -1.0;
}

struct ScalingCase {
  const char* name;
  std::vector<double> scaling;  // from the host
  std::vector<double> factors;  // the factor each of the 21 components gets
};

std::vector<double> Repeat(const std::vector<double>& pattern) {
  std::vector<double> v;
  for (int k = 0; k < 21; ++k) v.push_back(pattern[k % pattern.size()]);
  return v;
}

class RadiusScaling : public PopulationSearch, public ::testing::WithParamInterface<ScalingCase> {};

// On a flat surface the best structure stays the start, so the one cycle samples every
// component uniformly within its radius (distribution 1) around it: the widest displacement of
// 100 samples lies just inside the radius, and a component of radius 0 does not move at all.
TEST_P(RadiusScaling, GivesEachComponentItsRadius) {
  const ScalingCase& c = GetParam();
  SearchSettings p;
  p.strategy = 1;
  p.pop_size = 100;
  p.maxcycle = 1;
  p.radius = 0.1;
  p.scaling = c.scaling;
  ASSERT_EQ(Search(p, Flat).error, "");
  const std::vector<double> x0 = Start();
  ASSERT_EQ(Host().evaluated.size(), 101u);
  for (size_t k = 0; k < 21; ++k) {
    double widest = 0.0;
    for (const auto& x : Host().evaluated) widest = std::max(widest, std::fabs(x[k] - x0[k]));
    const double r = c.factors[k] * p.radius;
    EXPECT_LE(widest, r * (1.0 + 1e-12)) << k;
    EXPECT_GE(widest, 0.9 * r) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Factors, RadiusScaling,
    ::testing::Values(ScalingCase{"OnePerComponent", Repeat({0.0, 0.5, 2.0}), Repeat({0.0, 0.5, 2.0})},
                      ScalingCase{"SingleFactorIsNotApplied", {0.0}, Repeat({1.0})},
                      ScalingCase{"NoneFromTheHost", {}, Repeat({1.0})}),
    [](const auto& info) { return std::string(info.param.name); });

double Infinite(const double*, double* g, int32_t nvar) {
  for (int32_t i = 0; i < nvar; ++i) g[i] = 0.0;
  return HUGE_VAL;
}

struct StopCase {
  const char* name;
  SearchSettings settings;
  bool with_checkpoint;  // a good checkpoint of a population of 8 is written first
  rivevu_test::Surface surface;
  const char* error;
  const char* output;  // a line printed on stdout, or on stderr when it starts with '!'
};

SearchSettings With(void (*change)(SearchSettings&)) {
  SearchSettings s;
  change(s);
  return s;
}

class PopulationStop : public PopulationSearch, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PopulationStop, EndsWithItsMessage) {
  const StopCase& c = GetParam();
  if (c.with_checkpoint) {
    SearchSettings first;
    first.maxcycle = 10;
    first.dump = 5;
    ASSERT_EQ(Search(first).error, "");
  }
  const Result r = Search(c.settings, c.surface);
  EXPECT_EQ(r.error, c.error);
  if (c.output[0] == '!')
    EXPECT_NE(r.err.find(c.output + 1), std::string::npos) << r.err;
  else
    EXPECT_NE(r.out.find(c.output), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PopulationStop,
    ::testing::Values(
        StopCase{"RadiusBelowTolerance",
                 With([](SearchSettings& s) {
                   s.contraction = 0.5;
                   s.rtol = 1e-3;
                 }),
                 false, Cluster, "", " Search restricted to less than minimum radius\n"},
        StopCase{"UnknownDistribution", With([](SearchSettings& s) { s.strategy = 4; }), false,
                 Cluster, "Bad option for parallel optimisation distribution type",
                 "! Parallel optimisation distribution type  4 not implemented"},
        StopCase{"GeneticPopulationTooSmall",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.pop_size = 3;
                 }),
                 false, Cluster, "Input population size too small",
                 " ERROR: working population size is too small\n"
                 " Size must be >= 4 for genetic algorithm\n"},
        StopCase{"GeneticInitialPopulationTooSmall",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.init_size = 7;
                 }),
                 false, Cluster, "Input initial population size too small",
                 " ERROR: initial population size is too small\n"
                 " Size must be >= working population size\n"},
        StopCase{"GeneticRestartFromStochasticRun",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.restart = 1;
                 }),
                 true, Cluster, "Restart attempt failed",
                 "Checkpoint reading WARNING: Different optimiser (iopt)"},
        StopCase{"GeneticFlatSurface",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.maxcycle = 3;
                 }),
                 false, Flat, "",
                 " rv_parallel_opt WARNING\n"
                 " Insufficient genetic diversity in population\n"
                 " Resetting population from known individual of lowest energy\n"
                 " (Could also try a higher mutation rate)\n"},
        StopCase{"GeneticOneDistinctMinimum",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.maxcycle = 3;
                 }),
                 false, Flat, "",
                 " List of         10 lowest-energy minima\n"
                 "          1\n"
                 " Energy = -1.000000000E+00\n"
                 " Found after         23 energy evaluations\n"},
        StopCase{"GeneticNoMoreMinima",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.maxcycle = 3;
                 }),
                 false, Flat, "", " Warning: no more unique minima found\n"},
        StopCase{"GeneticPeriodicReset",
                 With([](SearchSettings& s) {
                   s.iopt = 52;
                   s.maxcycle = 2;
                   s.reset = 2;
                 }),
                 false, Cluster, "",
                 " Energy calls =         30\n"
                 " Resetting population from known individual of lowest energy\n"},
        StopCase{"ScalingFactorsOfAnotherCount",
                 With([](SearchSettings& s) { s.scaling = {1.0, 2.0}; }), false, Cluster,
                 "Radii scaling factors incompatible with working coordinates",
                 " Random number seed = "},
        StopCase{"OtherCode", With([](SearchSettings& s) { s.iopt = 50; }), false, Cluster,
                 "Parallel optimisation option requested that does not yet exist",
                 " Random number seed = "},
        StopCase{"FailedStartStructure", SearchSettings{}, false, Infinite,
                 "Energy evaluation failed", " Random number seed = "},
        StopCase{"RestartWithoutFiles", With([](SearchSettings& s) { s.restart = 1; }), false,
                 Cluster, "Restart attempt failed",
                 "Checkpoint reading WARNING: File rv_global.chk not found"},
        StopCase{"RestartWithOtherPopulation",
                 With([](SearchSettings& s) {
                   s.restart = 1;
                   s.pop_size = 9;
                 }),
                 true, Cluster, "Restart attempt failed",
                 "Checkpoint reading WARNING: Different population size"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
