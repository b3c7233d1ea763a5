/*
 * Samples enter the current block through StepVarUpdate, BlockVarUpdate pools that block into the
 * totals, and Reset empties it for the next one. BlockVarUpdate has to come before
 * CalcBlockVariance, since block_var is formed only there, and before Reset, which discards the
 * block sums. Merging the same block twice without a Reset would count its samples twice. The
 * second accumulator has no blocks: it keeps plain sums and forms the spread on request.
 */
#include "pi/Variance.h"

#include <cmath>

namespace vexalo {

void Variance::BlockAverageEvalVar::InitVar(BlockAverageEvalVar& v) const {
  v.block_mean = 0.0;
  v.block_var = 0.0;
  v.total_mean = 0.0;
  v.total_var = 0.0;
  v.last_delta = 0.0;
  v.block_m2 = 0.0;
  v.block_count = 0.0;
  v.total_count = 0.0;
  v.last_value = 0.0;
}

void Variance::BlockAverageEvalVar::StepVarUpdate(BlockAverageEvalVar& v, double x) const {
  v.block_count += 1.0;
  v.last_value = x;
  const double d = x - v.block_mean;
  v.block_mean += d / v.block_count;
  v.last_delta = d;
  // One factor uses the mean before the update and the other the mean after it. For samples 1 and
  // 3, d is 2, the mean becomes 2 and block_m2 grows by 2 * 1 = 2, the sum of squares about the
  // mean.
  v.block_m2 += d * (x - v.block_mean);
}

void Variance::BlockAverageEvalVar::BlockVarUpdate(BlockAverageEvalVar& v) const {
  const double a = v.block_count;
  const double b = v.total_count;
  const double c = a + b;
  const double ma = v.block_mean;
  const double mb = v.total_mean;
  if (a > 1.0) {
    v.block_var = v.block_m2 / (a - 1.0);
    const double mean = (a * ma + b * mb) / c;
    // The first term is the spread between the two means. Merging {5, 7} into {1, 3} gives (16 * 4
    // / 4 + 2 + 2) / 3 = 20 / 3, the variance of all four samples.
    if (b > 1.0)
      v.total_var =
          ((ma - mb) * (ma - mb) * a * b / c + (a - 1.0) * v.block_var + (b - 1.0) * v.total_var) /
          (c - 1.0);
    else
      v.total_var = v.block_var;
    v.total_mean = mean;
  } else if (a == 1.0) {
    v.block_var = 0.0;
    v.total_mean = (b * mb + ma) / (b + 1.0);
    // A single sample as the very first block has no spread yet; the pooled formula would
    // divide 0 by 0 here and carry the NaN into every later uncertainty.
    if (b > 0.0) v.total_var = ((b - 1.0) * v.total_var + (ma - mb) * (ma - mb) * b / (b + 1.0)) / b;
    else v.total_var = 0.0;
  }
  // An empty block leaves the statistics as they are.
  v.total_count = c;
}

void Variance::BlockAverageEvalVar::Reset(BlockAverageEvalVar& v) const {
  v.block_mean = 0.0;
  v.block_var = 0.0;
  v.block_m2 = 0.0;
  v.block_count = 0.0;
}

double Variance::BlockAverageEvalVar::CalcBlockVariance(BlockAverageEvalVar& v) const {
  if (v.block_count <= 0.0) return 0.0;
  return std::sqrt(v.block_var / v.block_count);
}

double Variance::BlockAverageEvalVar::CalcTotalVariance(BlockAverageEvalVar& v) const {
  if (v.total_count <= 0.0) return 0.0;
  return std::sqrt(v.total_var / v.total_count);
}

void Variance::DoubleAverageEvalVar::Init(DoubleAverageEvalVar& v) const {
  v.sum = 0.0;
  v.sum_sq = 0.0;
  v.count = 0.0;
}

void Variance::DoubleAverageEvalVar::UpdateSum(DoubleAverageEvalVar& v, double x) const {
  v.sum += x;
  v.sum_sq += x * x;
  v.count += 1.0;
}

double Variance::DoubleAverageEvalVar::CalcSigma(DoubleAverageEvalVar& v) const {
  const double mean = v.sum / v.count;
  const double mean_sq = v.sum_sq / v.count;
  const double var = std::fma(-mean, mean, mean_sq);
  // Rounding can leave the variance of nearly equal samples slightly below zero, and its root
  // would be NaN.
  const double s = var < 0.0 ? 0.0 : std::sqrt(var);
  return s / v.sum;
}

}  // namespace vexalo
