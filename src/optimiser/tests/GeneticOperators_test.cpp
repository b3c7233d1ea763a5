// The operators of the genetic population search on small populations with scripted random
// draws: each case states the draws and the population its rules give, worked out by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "optimiser/rv_genetic_d.h"

namespace {

using rivevu::Deviate;

// Hands out the scripted deviates in order and counts them; running out ends the case with an
// exception, which fails it.
struct Script {
  std::vector<double> values;
  size_t used = 0;
  Deviate deviate() {
    return [this]() {
      if (used >= values.size()) throw std::runtime_error("more random draws than scripted");
      return values[used++];
    };
  }
};

// Rows of individuals into the column-by-column store of the library.
std::vector<double> Store(const std::vector<std::vector<double>>& rows) {
  const size_t n = rows.size(), m = rows[0].size();
  std::vector<double> a(n * m);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < m; ++j) a[i + j * n] = rows[i][j];
  return a;
}

struct BreedCase {
  const char* name;
  std::vector<std::vector<double>> pop;  // four individuals, best first
  std::vector<double> energies;          // ascending
  std::vector<double> draws;
  bool low_diversity;
  std::vector<std::vector<double>> bred;  // the population afterwards
};

// Energies -4, -3 | -2, -1: two survivors with costs -2 and -1, so the wheel is (2/3, 1).
const std::vector<double> kRanked = {-4, -3, -2, -1};
const std::vector<std::vector<double>> kParents = {{1, 2, 3}, {5, 6, 7}, {9, 9, 9}, {9, 9, 9}};

const BreedCase kBreedCases[] = {
    // Parents 1 and 2, cut at variable 2 (d = -4), beta 1/4.
    {"CutInsideBlendsOneVariable", kParents, kRanked, {0.1, 0.9, 0.5, 0.25}, false,
     {{1, 2, 3}, {5, 6, 7}, {1, 3, 7}, {5, 5, 3}}},
    // A draw of exactly the first weight selects individual 2; then parent 1, cut at 1 (d = 4).
    {"DrawAtFirstWeightSelectsSecond", kParents, kRanked, {2.0 / 3.0, 0.0, 0.0, 0.5}, false,
     {{1, 2, 3}, {5, 6, 7}, {3, 2, 3}, {3, 6, 7}}},
    // Individual 1 twice: only the second parent is drawn again. Cut at 3, beta 1.
    {"SameParentRedrawsOnlySecond", kParents, kRanked, {0.1, 0.2, 0.7, 0.99, 1.0}, false,
     {{1, 2, 3}, {5, 6, 7}, {1, 2, 7}, {5, 6, 3}}},
    // Equal first variables: a cut drawn there moves on to variable 2.
    {"EqualEndVariableMovesCut", {{1, 2, 3}, {1, 6, 7}, {9, 9, 9}, {9, 9, 9}}, kRanked,
     {0.1, 0.9, 0.0, 0.25}, false, {{1, 2, 3}, {1, 6, 7}, {1, 3, 7}, {1, 5, 3}}},
    // Equal middle variables: a cut drawn inside stays and the children copy their parents.
    {"EqualInnerVariableKeepsCut", {{1, 2, 3}, {5, 2, 7}, {9, 9, 9}, {9, 9, 9}}, kRanked,
     {0.1, 0.9, 0.5, 0.25}, false, {{1, 2, 3}, {5, 2, 7}, {1, 2, 7}, {5, 2, 3}}},
    // One variable: each child is the blend alone.
    {"OneVariable", {{2}, {4}, {9}, {9}}, kRanked, {0.1, 0.9, 0.7, 0.5}, false,
     {{2}, {4}, {3}, {3}}},
    {"CostsAddUpToZero", kParents, {-1, -1, -1, -1}, {}, true, kParents},
    {"SurvivorsOfOneEnergy", kParents, {-2, -2, -1, -1}, {}, true, kParents},
    {"SecondBestLikeBestDiscarded", kParents, {-3, -1, -1, 0}, {}, true, kParents},
};

class GeneticBreeding : public ::testing::TestWithParam<BreedCase> {};

TEST_P(GeneticBreeding, FollowsItsRules) {
  const BreedCase& c = GetParam();
  std::vector<double> pop = Store(c.pop);
  const int32_t nivar = static_cast<int32_t>(c.pop[0].size());
  Script script{c.draws};
  EXPECT_EQ(rivevu::genetic_breed(pop.data(), 4, nivar, c.energies.data(), 2, script.deviate()),
            c.low_diversity);
  EXPECT_EQ(script.used, c.draws.size());
  const std::vector<double> expected = Store(c.bred);
  for (size_t k = 0; k < pop.size(); ++k) EXPECT_DOUBLE_EQ(pop[k], expected[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneticBreeding, ::testing::ValuesIn(kBreedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MutateCase {
  const char* name;
  std::vector<double> radius;  // two variables
  int32_t nmutations;
  std::vector<double> draws;
  int32_t row, column;  // the entry changed (1-based), 0 for none
  double change;
};

// s = R^2/2 and the change -s ln(u sqrt(3.1415 s)) for R = 0.1 and u = 0.5.
const double kSmallChange = -0.005 * std::log(0.5 * std::sqrt(3.1415 * 0.005));

const MutateCase kMutateCases[] = {
    {"ZeroSizeDrawMovesByTheRadius", {0.5, 0.1}, 1, {0.0, 0.0, 0.0, 0.7}, 2, 1, 0.5},
    {"SignDrawBelowHalfNegates", {0.5, 0.1}, 1, {0.0, 0.0, 0.0, 0.2}, 2, 1, -0.5},
    {"ChangeBelowTheRadius", {0.5, 0.1}, 1, {0.99, 0.5, 0.5, 0.9}, 3, 2, kSmallChange},
    // A wide radius makes the raw change negative and too large: it becomes +R before the sign.
    {"WideRadiusClampsToPlusRadius", {10.0, 0.1}, 1, {0.5, 0.0, 0.9, 0.2}, 3, 1, -10.0},
    {"TwoMutationsOfOneEntryAdd", {0.5, 0.1}, 2, {0.0, 0.0, 0.0, 0.7, 0.0, 0.0, 0.0, 0.7}, 2, 1,
     1.0},
    {"ZeroRadiusLeavesTheEntry", {0.0, 0.1}, 1, {0.0, 0.0, 0.5, 0.7}, 0, 0, 0.0},
    {"NoMutations", {0.5, 0.1}, 0, {}, 0, 0, 0.0},
};

class GeneticMutation : public ::testing::TestWithParam<MutateCase> {};

TEST_P(GeneticMutation, ChangesOneEntryWithinItsRadius) {
  const MutateCase& c = GetParam();
  const std::vector<std::vector<double>> rows = {{1, 2}, {3, 4}, {5, 6}};
  std::vector<double> pop = Store(rows);
  Script script{c.draws};
  rivevu::genetic_mutate(pop.data(), 3, 2, c.radius.data(), c.nmutations, script.deviate());
  EXPECT_EQ(script.used, c.draws.size());
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 2; ++j) {
      const double expected =
          rows[i - 1][j - 1] + ((i == c.row && j == c.column) ? c.change : 0.0);
      EXPECT_NEAR(pop[(i - 1) + 3 * (j - 1)], expected, 1e-15) << i << "," << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneticMutation, ::testing::ValuesIn(kMutateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneticSizes, ChildrenAndMutationsPerGeneration) {
  const struct {
    const char* name;
    int32_t pop_size, nivar;
    double rate;
    int32_t expected;
  } offspring[] = {{"TwentyFiveAtHalf", 25, 0, 0.5, 14}, {"FourAtHalf", 4, 0, 0.5, 2},
                   {"FiveAtNineTenths", 5, 0, 0.9, 2},   {"TenAtZero", 10, 0, 0.0, 2},
                   {"SixAtHalf", 6, 0, 0.5, 4}},
    mutations[] = {{"HalfRoundsUp", 25, 6, 0.15, 23},
                   {"CappedAtEveryComponent", 10, 6, 2.0, 60},
                   {"ZeroRate", 25, 6, 0.0, 0}};
  for (const auto& c : offspring)
    EXPECT_EQ(rivevu::genetic_noffspring(c.pop_size, c.rate), c.expected) << c.name;
  for (const auto& c : mutations)
    EXPECT_EQ(rivevu::genetic_nmutations(c.pop_size, c.nivar, c.rate), c.expected) << c.name;
}

TEST(GeneticInitialPopulation, UniformAroundTheFirstRow) {
  const struct {
    const char* name;
    int32_t npop;
    bool from_own_first_row;
    std::vector<double> draws;
    std::vector<std::vector<double>> rows;  // three rows allocated
  } cases[] = {
      {"OneRowDrawsNothing", 1, false, {}, {{1, 2}, {0, 0}, {0, 0}}},
      // Radii 0.5 and 0: x + R(2r - 1); the zero radius still takes its draw.
      {"TwoRows", 2, false, {0.75, 0.3}, {{1, 2}, {1.25, 2}, {0, 0}}},
      {"ReseedFromOwnFirstRow", 3, true, {0.0, 0.9, 0.5, 0.1}, {{7, 8}, {6.5, 8}, {7, 8}}},
  };
  const std::vector<double> radius = {0.5, 0.0}, princeps = {1, 2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> pop = Store({{7, 8}, {0, 0}, {0, 0}});
    if (!c.from_own_first_row) pop = Store({{0, 0}, {0, 0}, {0, 0}});
    Script script{c.draws};
    if (c.from_own_first_row)
      rivevu::genetic_initialpop(pop.data(), 3, c.npop, 2, pop.data(), 3, radius.data(),
                                 script.deviate());
    else
      rivevu::genetic_initialpop(pop.data(), 3, c.npop, 2, princeps.data(), 1, radius.data(),
                                 script.deviate());
    EXPECT_EQ(script.used, c.draws.size());
    const std::vector<double> expected = Store(c.rows);
    for (size_t k = 0; k < pop.size(); ++k) EXPECT_DOUBLE_EQ(pop[k], expected[k]) << k;
  }
}

TEST(GeneticMinimaStore, KeepsTheLowestDistinctMinima) {
  const struct {
    const char* name;
    int32_t nsave;
    std::vector<double> offers;
    std::vector<bool> kept;
    std::vector<double> energies;  // the store afterwards
    std::vector<int32_t> nevals;
  } cases[] = {
      {"FreeSlotsInOrder", 4, {-1, -3, -2}, {true, true, true}, {-3, -2, -1, DBL_MAX},
       {2, 3, 1, 0}},
      {"FullStoreDropsTheHighest", 2, {-1, -2, -3}, {true, true, true}, {-3, -2}, {3, 2}},
      {"NotBelowTheHighestOfAFullStore", 2, {-3, -2, -1}, {true, true, false}, {-3, -2}, {1, 2}},
      {"WithinRelativeTolerance", 2, {-1, -1 * (1 + 1e-13)}, {true, false}, {-1, DBL_MAX},
       {1, 0}},
      {"NoStore", 0, {-1}, {false}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rivevu::MinimaStore store(c.nsave, 1);
    for (size_t k = 0; k < c.offers.size(); ++k) {
      const double x = 10.0 * (k + 1);
      EXPECT_EQ(store.offer(c.offers[k], &x, static_cast<int32_t>(k + 1)), c.kept[k]) << k;
    }
    EXPECT_EQ(store.energies, c.energies);
    EXPECT_EQ(store.nevals, c.nevals);
    // The coordinates move with their energies: offer k carried x = 10 k.
    for (int32_t s = 0; s < store.size(); ++s)
      EXPECT_EQ(store.coords[s], store.nevals[s] == 0 ? 0.0 : 10.0 * store.nevals[s]);
  }
}

}  // namespace
