// Park-Miller generator and polar-method normal deviates.
#include "system/PRNG.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace vexalo {

namespace {
// One cached normal deviate, shared by all generators and seeds.
bool cached = false;
double cached_value = 0.0;

void Advance(int& seed) {
  // The product needs 64 bits, as a seed near 2^31 times 16807 overflows int. Seed 1 becomes
  // 16807, but 0 stays 0, so a stream must start from a nonzero seed.
  seed = static_cast<int>((static_cast<int64_t>(seed) * 16807) % 2147483647);
}
}  // namespace

double PRNG::GetRandReal01(int& seed) {
  Advance(seed);
  return seed * 4.656612873077393e-10;
}

double PRNG::GetGaussDev(int& seed) {
  if (cached) {
    cached = false;
    return cached_value;
  }
  double x, y, r;
  do {
    Advance(seed);
    x = seed * 9.313225746154785e-10 - 1.0;  // seed * 2^-30 - 1
    Advance(seed);
    y = seed * 9.313225746154785e-10 - 1.0;
    // Points outside the unit circle are redrawn, and so is the origin, where the logarithm and
    // the division below would fail. The number of seed steps per pair therefore varies.
    r = x * x + y * y;
  } while (r <= 0.0 || r >= 1.0);
  double f = std::sqrt(-2.0 * std::log(r) / r);
  cached_value = y * f;
  cached = true;
  return x * f;
}

int PRNG::InitSeed() const {
  boost::random::mt19937 twister(static_cast<uint32_t>(std::time(nullptr)));
  boost::random::uniform_int_distribution<int> draw(1, 100000000);
  return draw(twister);
}

}  // namespace vexalo
