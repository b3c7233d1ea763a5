// Accumulators of the Monte Carlo drivers: a blocked running mean and variance (Welford within
// a block, pooled variances across blocks) and plain sums of a quantity and of its square.
#pragma once

namespace vexalo {

class Variance {
 public:
  Variance() {}
  ~Variance() {}

  // Blocked statistics. The fields are written to checkpoint files in this order, so the order
  // is part of the file format. The constructor sets nothing: start with InitVar (or fill the
  // fields from a checkpoint).
  struct BlockAverageEvalVar {
    double block_mean;
    double block_var;
    double total_mean;
    double total_var;
    double last_delta;
    double block_m2;
    double block_count;
    double total_count;
    double last_value;

    // Every operation acts on the accumulator passed in (callers pass the object itself).
    void InitVar(BlockAverageEvalVar& v) const;
    // Adds one sample to the current block.
    void StepVarUpdate(BlockAverageEvalVar& v, double x) const;
    // Merges the current block into the totals.
    void BlockVarUpdate(BlockAverageEvalVar& v) const;
    // Starts a new block; the totals, the last sample and its deviation are kept.
    void Reset(BlockAverageEvalVar& v) const;
    // Standard error of the block mean (call before Reset); 0 for an empty block.
    double CalcBlockVariance(BlockAverageEvalVar& v) const;
    // Standard error of the total mean; 0 before any sample has been merged.
    double CalcTotalVariance(BlockAverageEvalVar& v) const;
  };

  // Plain sums of a quantity and of its square.
  struct DoubleAverageEvalVar {
    double sum;
    double sum_sq;
    double count;

    void Init(DoubleAverageEvalVar& v) const;
    void UpdateSum(DoubleAverageEvalVar& v, double x) const;
    // Standard deviation of the samples divided by their sum (not by their mean).
    double CalcSigma(DoubleAverageEvalVar& v) const;
  };
};

}  // namespace vexalo
