// Blocked and plain accumulators: the worked values, the merge of a one-sample block, empty
// blocks, and pooled totals checked against a two-pass variance of the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pi/Variance.h"

namespace vexalo {
namespace {

using Block = Variance::BlockAverageEvalVar;
using Plain = Variance::DoubleAverageEvalVar;

void AddBlock(Block& v, const std::vector<double>& xs) {
  for (double x : xs) v.StepVarUpdate(v, x);
  v.BlockVarUpdate(v);
}

// Mean and sample variance (n - 1) by two passes over the samples.
void TwoPass(const std::vector<double>& xs, double& mean, double& var) {
  mean = 0.0;
  for (double x : xs) mean += x;
  mean /= xs.size();
  double ss = 0.0;
  for (double x : xs) ss += (x - mean) * (x - mean);
  var = xs.size() > 1 ? ss / (xs.size() - 1) : 0.0;
}

TEST(BlockAverageEvalVar, InitVarClearsEveryField) {
  Block v{1, 2, 3, 4, 5, 6, 7, 8, 9};
  v.InitVar(v);
  const double fields[] = {v.block_mean, v.block_var,   v.total_mean,  v.total_var, v.last_delta,
                           v.block_m2,   v.block_count, v.total_count, v.last_value};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], 0.0) << "field " << i;
  EXPECT_EQ(sizeof(Block), 9 * sizeof(double));
  EXPECT_EQ(sizeof(Plain), 3 * sizeof(double));
}

TEST(BlockAverageEvalVar, WorkedFirstAndSecondBlock) {
  Block v{};
  v.InitVar(v);
  for (double x : {1.0, 2.0, 3.0, 4.0}) v.StepVarUpdate(v, x);
  EXPECT_DOUBLE_EQ(v.block_mean, 2.5);
  EXPECT_DOUBLE_EQ(v.block_m2, 5.0);
  EXPECT_EQ(v.block_count, 4.0);
  EXPECT_EQ(v.last_value, 4.0);
  EXPECT_DOUBLE_EQ(v.last_delta, 4.0 - 2.0);  // deviation from the mean of 1, 2, 3
  v.BlockVarUpdate(v);
  EXPECT_DOUBLE_EQ(v.block_var, 5.0 / 3.0);
  EXPECT_DOUBLE_EQ(v.total_var, 5.0 / 3.0);
  EXPECT_DOUBLE_EQ(v.total_mean, 2.5);
  EXPECT_EQ(v.total_count, 4.0);
  EXPECT_DOUBLE_EQ(v.CalcBlockVariance(v), std::sqrt(5.0 / 3.0 / 4.0));
  EXPECT_DOUBLE_EQ(v.CalcTotalVariance(v), std::sqrt(5.0 / 3.0 / 4.0));

  v.Reset(v);
  EXPECT_EQ(v.block_mean, 0.0);
  EXPECT_EQ(v.block_var, 0.0);
  EXPECT_EQ(v.block_m2, 0.0);
  EXPECT_EQ(v.block_count, 0.0);
  EXPECT_EQ(v.last_value, 4.0);   // kept
  EXPECT_EQ(v.total_count, 4.0);  // kept
  EXPECT_EQ(v.CalcBlockVariance(v), 0.0);

  // Reset then a new sample: a fresh block mean while the totals persist.
  v.StepVarUpdate(v, 5.0);
  EXPECT_EQ(v.block_mean, 5.0);
  EXPECT_DOUBLE_EQ(v.total_mean, 2.5);
  for (double x : {6.0, 7.0, 8.0}) v.StepVarUpdate(v, x);
  v.BlockVarUpdate(v);
  // Samples 1..8: mean 4.5, sample variance 42/7 = 6.
  EXPECT_DOUBLE_EQ(v.total_mean, 4.5);
  EXPECT_DOUBLE_EQ(v.total_var, 6.0);
  EXPECT_EQ(v.total_count, 8.0);
  EXPECT_DOUBLE_EQ(v.CalcTotalVariance(v), std::sqrt(6.0 / 8.0));
}

TEST(BlockAverageEvalVar, OneSampleBlockMergedIntoFourSamples) {
  Block v{};
  v.InitVar(v);
  AddBlock(v, {1.0, 2.0, 3.0, 4.0});
  v.Reset(v);
  AddBlock(v, {5.0});
  // Samples 1..5: mean 3, sample variance 10/4.
  EXPECT_EQ(v.block_var, 0.0);
  EXPECT_DOUBLE_EQ(v.total_mean, 3.0);
  EXPECT_DOUBLE_EQ(v.total_var, 2.5);
  EXPECT_EQ(v.total_count, 5.0);
}

TEST(BlockAverageEvalVar, EmptyBlockChangesNothing) {
  Block v{};
  v.InitVar(v);
  AddBlock(v, {1.0, 2.0, 3.0, 4.0});
  v.Reset(v);
  const Block before = v;
  v.BlockVarUpdate(v);
  EXPECT_EQ(v.total_mean, before.total_mean);
  EXPECT_EQ(v.total_var, before.total_var);
  EXPECT_EQ(v.block_var, before.block_var);
  EXPECT_EQ(v.total_count, 4.0);
}

TEST(BlockAverageEvalVar, NothingMergedGivesZeroUncertainties) {
  Block v{};
  v.InitVar(v);
  EXPECT_EQ(v.CalcTotalVariance(v), 0.0);
  EXPECT_EQ(v.CalcBlockVariance(v), 0.0);
  v.BlockVarUpdate(v);
  EXPECT_EQ(v.CalcTotalVariance(v), 0.0);
}

// One sample per block, as in classical Monte Carlo with one step per block: the first merge
// must not give 0/0, and the running totals must be the sample variance of the stream.
TEST(BlockAverageEvalVar, OneSampleBlocksGiveTheSampleVarianceWithoutNaN) {
  const std::vector<double> xs = {1.0, 3.0, 5.0, -2.25, 0.5, 11.0, 4.0};
  Block v{};
  v.InitVar(v);
  std::vector<double> seen;
  for (double x : xs) {
    AddBlock(v, {x});
    v.Reset(v);
    seen.push_back(x);
    double mean, var;
    TwoPass(seen, mean, var);
    ASSERT_FALSE(std::isnan(v.total_var)) << "after " << seen.size() << " samples";
    EXPECT_NEAR(v.total_mean, mean, 1e-13);
    EXPECT_NEAR(v.total_var, var, 1e-12) << "after " << seen.size() << " samples";
    EXPECT_NEAR(v.CalcTotalVariance(v), std::sqrt(var / seen.size()), 1e-12);
  }
}

// Pooled totals over blocks of at least two samples equal the two-pass variance of all samples.
struct PoolCase {
  std::string name;
  std::vector<std::vector<double>> blocks;
};

class BlockPooling : public ::testing::TestWithParam<PoolCase> {};

TEST_P(BlockPooling, TotalsEqualTwoPassOverAllSamples) {
  Block v{};
  v.InitVar(v);
  std::vector<double> all;
  for (const auto& b : GetParam().blocks) {
    AddBlock(v, b);
    double bm, bv;
    TwoPass(b, bm, bv);
    if (b.size() > 1) {
      EXPECT_NEAR(v.block_var, bv, 1e-12);
    }
    v.Reset(v);
    all.insert(all.end(), b.begin(), b.end());
  }
  double mean, var;
  TwoPass(all, mean, var);
  EXPECT_NEAR(v.total_mean, mean, 1e-12);
  EXPECT_NEAR(v.total_var, var, 1e-11);
  EXPECT_EQ(v.total_count, static_cast<double>(all.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockPooling,
    ::testing::Values(
        PoolCase{"EqualBlocks", {{1, 2, 3, 4}, {5, 6, 7, 8}, {-1, 0.5, 2, 9}}},
        PoolCase{"UnequalBlocks", {{0.1, 0.4, -0.3}, {2.0, 2.5}, {7, -7, 1, 1, 3}}},
        PoolCase{"EmptyBlockBetween", {{1, 2}, {}, {10, 20, 30}}},
        PoolCase{"LargeOffset", {{1e6 + 1, 1e6 + 2, 1e6 + 3}, {1e6 - 1, 1e6 + 5}}}),
    [](const ::testing::TestParamInfo<PoolCase>& info) { return info.param.name; });

// Two samples as the first block followed by a larger one: with one earlier sample or fewer the
// totals take the block variance alone (kept as the merge rule has it).
TEST(BlockAverageEvalVar, FirstBlockOfOneThenLargerBlockTakesTheBlockVariance) {
  Block v{};
  v.InitVar(v);
  AddBlock(v, {2.0});
  v.Reset(v);
  AddBlock(v, {4.0, 6.0});
  EXPECT_DOUBLE_EQ(v.total_mean, 4.0);
  EXPECT_DOUBLE_EQ(v.total_var, 2.0);  // the variance of 4 and 6
  EXPECT_EQ(v.total_count, 3.0);
}

TEST(DoubleAverageEvalVar, SigmaIsTheSpreadOverTheSum) {
  Plain p{};
  p.sum = 3.0;
  p.sum_sq = 4.0;
  p.count = 5.0;
  p.Init(p);
  EXPECT_EQ(p.sum, 0.0);
  EXPECT_EQ(p.sum_sq, 0.0);
  EXPECT_EQ(p.count, 0.0);
  p.UpdateSum(p, 1.0);
  p.UpdateSum(p, 3.0);
  EXPECT_EQ(p.sum, 4.0);
  EXPECT_EQ(p.sum_sq, 10.0);
  EXPECT_EQ(p.count, 2.0);
  // mean 2, mean of squares 5: spread 1 divided by the sum 4.
  EXPECT_DOUBLE_EQ(p.CalcSigma(p), 0.25);
}

TEST(DoubleAverageEvalVar, ConstantStreamHasZeroSigma) {
  Plain p{};
  p.Init(p);
  for (int i = 0; i < 10; ++i) p.UpdateSum(p, 0.5);
  EXPECT_EQ(p.CalcSigma(p), 0.0);
  // A constant that is not a binary fraction leaves a rounding-sized spread at most, and a
  // rounding-negative variance is clamped to 0 rather than giving NaN.
  p.Init(p);
  for (int i = 0; i < 10; ++i) p.UpdateSum(p, 0.1);
  EXPECT_FALSE(std::isnan(p.CalcSigma(p)));
  EXPECT_NEAR(p.CalcSigma(p), 0.0, 1e-8);
}

}  // namespace
}  // namespace vexalo
