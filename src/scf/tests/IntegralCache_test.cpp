// The integral cache: budgets, refusals, reset, and that storage is touched only when filled.
#include "scf/IntegralCache.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace vexalo {
namespace {

// Each test gives a cache its budget through Initialize, then compares the pointers from Save with
// later Find results and the byte counters. A refused Save returns null and leaves its key unknown
// to Find.
TEST(IntegralCache, OneByteBudgetRefusesEverything) {
  IntegralCache c;
  c.Initialize(1, 0);
  EXPECT_EQ(c.Save(1, 8), nullptr);
  EXPECT_EQ(c.Find(1), nullptr);
  EXPECT_EQ(c.GetUsedDiskSize(), 0u);
}

TEST(IntegralCache, SixteenBytesTakeOneSetAndRefuseAnExactFill) {
  IntegralCache c;
  c.Initialize(16, 0);
  double* a = c.Save(7, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, 0.0);
  // Eight bytes are in use, so this request would reach 8 + 8 = 16, the whole budget; reaching the
  // limit exactly already counts as too much.
  EXPECT_EQ(c.Save(8, 8), nullptr);
  EXPECT_EQ(c.Find(7), a);
  EXPECT_EQ(c.GetUsedMemorySize(), 8u);
}

TEST(IntegralCache, ZeroBytesAndRepeatedKeys) {
  IntegralCache c;
  c.Initialize(64, 0);
  double* z = c.Save(1, 0);
  EXPECT_EQ(z, c.Storage);
  // The zero-byte save took no room, so this key gets the same address.
  double* a = c.Save(2, 8);
  EXPECT_EQ(a, c.Storage);
  // A repeated key takes fresh storage, but Find keeps answering with the first set.
  double* b = c.Save(2, 8);
  EXPECT_EQ(b, c.Storage + 1);
  EXPECT_EQ(c.Find(2), a);
}

TEST(IntegralCache, ResetReusesStorageFromItsStart) {
  IntegralCache c;
  c.Initialize(64, 0);
  double* a = c.Save(1, 16);
  a[0] = 3.5;
  c.Reset();
  EXPECT_EQ(c.Find(1), nullptr);
  EXPECT_EQ(c.GetUsedMemorySize(), 0u);
  double* b = c.Save(9, 8);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b[0], 3.5);  // old data stays; the caller fills it
  c.Clear();
  EXPECT_EQ(c.Save(3, 0), nullptr);
  EXPECT_EQ(c.Find(9), nullptr);
}

long MaxResidentKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(IntegralCache, LargeBudgetsCostNothingUntilFilled) {
  // ru_maxrss is a high-water mark, so only growth during this test shows up in the difference.
  long before = MaxResidentKilobytes();
  {
    IntegralCache caches[8];
    for (auto& c : caches) c.Initialize(size_t(4) << 30, 0);  // 32 GB of budget in all
    double* p = caches[0].Save(1, 8 * 1000);
    for (int i = 0; i < 1000; ++i) p[i] = i;
    EXPECT_EQ(caches[0].Find(1)[999], 999.0);
  }
  EXPECT_LT(MaxResidentKilobytes() - before, 64 * 1024);  // far less than any budget
}

}  // namespace
}  // namespace vexalo
