// Numerical utilities, combinations, the Park-Miller generator, time texts and formatting.
#include <gtest/gtest.h>

#include <cmath>

#include "system/Combination.h"
#include "system/Format.h"
#include "system/PRNG.h"
#include "system/RunStatus.h"
#include "system/SourceLocation.h"
#include "system/Utility.h"

namespace vexalo {
namespace {

// These tests pin small helpers to values that can be worked out by hand, to an independent
// formula, or to statistical bounds. Most cases are single calls with exact comparison; rounding
// tolerances appear where square roots or random averages are involved. The random number tests
// depend on call order, because the caller's seed is advanced by the generator and a second
// Gaussian value is held back between calls.
TEST(Utility, ByteToHuman) {
  EXPECT_EQ(ByteToHuman(1073741824ULL), "1 GB 0 MB 0 KB 0 B");
  EXPECT_EQ(ByteToHuman(1536ULL), "0 GB 0 MB 1 KB 512 B");
  // GB is the largest unit, so 2^40 bytes stay 1024 GB and do not carry further.
  EXPECT_EQ(ByteToHuman(1ULL << 40), "1024 GB 0 MB 0 KB 0 B");
  EXPECT_EQ(ByteToHuman(536870912ULL), "0 GB 512 MB 0 KB 0 B");
}

TEST(Utility, BinomialsAgainstMultiplicativeFormula) {
  EXPECT_EQ(binomial(5, 2), 10);
  EXPECT_EQ(binomial(3, 5), 0);
  EXPECT_EQ(binomial(4, 0), 1);
  // Arguments outside the valid range give 0 and are not treated as errors.
  EXPECT_EQ(binomial(-1, 0), 0);
  EXPECT_EQ(binomial(4, -1), 0);
  for (int n = 0; n <= 30; ++n)
    for (int k = 0; k <= n; ++k) {
      long double c = 1;
      // Multiplying before dividing keeps every partial result whole, since step i yields the
      // binomial of n-k+i over i. For n = 5, k = 2: 1*4/1 = 4, then 4*5/2 = 10.
      for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
      EXPECT_EQ(binomial(n, k), static_cast<int>(std::llround(c))) << n << " " << k;
    }
}

TEST(Utility, Factorials) {
  EXPECT_EQ(factorial(-1), 0.0);
  EXPECT_EQ(factorial(0), 1.0);
  EXPECT_EQ(factorial(10), 3628800.0);
  // 20! has enough factors of two to be held exactly by a double, so exact equality is justified.
  EXPECT_EQ(factorial(20), 2432902008176640000.0);
  EXPECT_NEAR(sqrtfactorial(4), std::sqrt(24.0), 1e-14);
  EXPECT_EQ(sqrtfactorial(-3), 0.0);
  EXPECT_EQ(sqrtfactorial(1), 1.0);
  // The product runs in steps of two: 7*5*3*1 = 105 and 8*6*4*2 = 384.
  EXPECT_EQ(doublefactorial(7), 105.0);
  EXPECT_EQ(doublefactorial(8), 384.0);
  EXPECT_EQ(doublefactorial(-1), 1.0);
  EXPECT_EQ(doublefactorial(0), 1.0);
}

TEST(Utility, OnlyMultipleOf235) {
  for (int n : {2, 60, 64, 180, 200, 3, 5, 6, 125}) EXPECT_TRUE(IsOnlyMultipleOf235(n)) << n;
  // 1 is refused although it has no other prime factor, as are zero and negatives; 210 = 2*3*5*7
  // fails through its 7.
  for (int n : {1, 14, 49, 199, 210, 0, -4, 7, 11 * 3}) EXPECT_FALSE(IsOnlyMultipleOf235(n)) << n;
}

TEST(Utility, FlatCoordinatesRoundTrip) {
  Vec3D v[2] = {Vec3D(1, 2, 3), Vec3D(4, 5, 6)};
  double xyz[6];
  TransformVec3DToXYZ(2, v, xyz);
  // The flat layout is x, y, z per vector, so index 4 = 1*3 + 1 is the y of the second vector.
  EXPECT_EQ(xyz[4], 5.0);
  Vec3D w[2];
  TransformXYZToVec3D(2, xyz, w);
  EXPECT_EQ(w[1].z, 6.0);
}

TEST(Utility, Rand01StaysInUnitInterval) {
  double sum = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    double u = rand01();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
  }
  // The mean of 100000 uniform numbers scatters by about 0.0009, so this bound leaves roughly ten
  // times that.
  EXPECT_NEAR(sum / n, 0.5, 0.01);
}

TEST(Combination, ColexicographicSubsets) {
  using List = std::vector<std::vector<int>>;
  List list;
  Combination(4).Generate(2, list);
  // Subsets are ordered by their largest element first, which puts {1, 2} before {0, 3}. The same
  // list is reused below, so Generate must replace the old contents.
  EXPECT_EQ(list, (List{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}}));
  Combination(4).Generate(3, list);
  EXPECT_EQ(list, (List{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}));
  Combination(3).Generate(3, list);
  EXPECT_EQ(list, (List{{0, 1, 2}}));
  Combination(2).Generate(3, list);
  EXPECT_TRUE(list.empty());
  Combination(6).Generate(3, list);
  EXPECT_EQ(list.size(), 20u);
}

TEST(PRNG, ParkMillerSequence) {
  PRNG prng;
  int seed = 1;
  // The factor is 2^-31, and the seed stays below 2^31 - 1, so the result stays below 1.
  EXPECT_EQ(prng.GetRandReal01(seed), 16807 * 4.656612873077393e-10);
  EXPECT_EQ(seed, 16807);
  prng.GetRandReal01(seed);
  // 16807 squared is still below the modulus 2^31 - 1, so this step shows the plain product; the
  // 10000-step check exercises the reduction.
  EXPECT_EQ(seed, 282475249);
  // The published check value of the minimal standard generator: seed 1 after 10000 steps.
  seed = 1;
  for (int i = 0; i < 10000; ++i) prng.GetRandReal01(seed);
  EXPECT_EQ(seed, 1043618065);
}

TEST(PRNG, GaussianPairsAndMoments) {
  PRNG prng;
  int seed = 12345;
  int before = seed;
  prng.GetGaussDev(seed);
  EXPECT_NE(seed, before);
  int after_first = seed;
  prng.GetGaussDev(seed);  // the cached partner
  // An unchanged seed shows that the second value came from the generator object, so its state is
  // split between the object and the caller's seed.
  EXPECT_EQ(seed, after_first);
  const int n = 200000;
  double m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  for (int i = 0; i < n; ++i) {
    double g = prng.GetGaussDev(seed);
    m1 += g;
    m2 += g * g;
    m3 += g * g * g;
    m4 += g * g * g * g;
  }
  // A standard normal distribution has the moments 0, 1, 0 and 3. The starting seed is fixed, so
  // the sums do not vary from run to run.
  EXPECT_NEAR(m1 / n, 0.0, 0.01);
  EXPECT_NEAR(m2 / n, 1.0, 0.015);
  EXPECT_NEAR(m3 / n, 0.0, 0.03);
  EXPECT_NEAR(m4 / n, 3.0, 0.06);
}

TEST(PRNG, InitSeedInRange) {
  int s = PRNG().InitSeed();
  // Zero must be excluded: a purely multiplicative generator would stay at zero for ever.
  EXPECT_GE(s, 1);
  EXPECT_LE(s, 100000000);
}

TEST(RunStatus, DurationText) {
  // 90061 = 86400 + 3600 + 60 + 1, one of each unit, and 500000 microseconds make the 500.0
  // milliseconds. The end time is passed first.
  timeval start{1000, 0}, end{1000 + 90061, 500000};
  double seconds = 0;
  EXPECT_EQ(RunStatus::GetDuration(end, start, seconds),
            "1 days 1 hours 1 minutes 1 seconds 500.0 milliseconds");
  EXPECT_EQ(Format("%.3f", seconds), "90061.500");
}

TEST(RunStatus, ProgramAndWorkingPathsEndInSlash) {
  std::string exe = RunStatus::GetProgramAbsolutePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(RunStatus::GetCurrentPath().back(), '/');
}

TEST(Format, LongMessagesAreNotCut) {
  std::string long_text(5000, 'x');
  EXPECT_EQ(Format("<%s>", long_text.c_str()).size(), 5002u);
  EXPECT_EQ(Format("%d-%s", 7, "a"), "7-a");
}

TEST(SourceLocation, ClassPathWithoutAspect) {
  // The part from the underscore on is dropped with the extension, and the next case also drops
  // everything before "src/".
  EXPECT_EQ(SourcePathOf("src/scf/SelfConsistentField_Guess.cpp"), "src/scf/SelfConsistentField");
  EXPECT_EQ(SourcePathOf("/home/x/tarnu/src/system/RunStatus.cpp"), "src/system/RunStatus");
  EXPECT_EQ(SourcePathOf("src/system/InputFile.cpp"), "src/system/InputFile");
}

}  // namespace
}  // namespace vexalo
