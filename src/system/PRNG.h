// Park-Miller minimal standard generator; the caller owns the seed and passes it by reference,
// so the same seed variable continues the same stream (checkpoints store it).
#pragma once

namespace vexalo {

class PRNG {
 public:
  // Advances the seed once; returns seed * 2^-31 in (0, 1).
  double GetRandReal01(int& seed);
  // Standard normal deviate by Marsaglia's polar method; every second call returns the cached
  // partner of the previous pair without advancing the seed.
  double GetGaussDev(int& seed);
  // A seed in 1..100000000 from the clock.
  int InitSeed() const;
};

}  // namespace vexalo
