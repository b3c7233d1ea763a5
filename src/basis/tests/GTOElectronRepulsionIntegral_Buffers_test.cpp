// The engine's buffer sizes, from the closed counting rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include "basis/GTOElectronRepulsionIntegral.h"

namespace vexalo {
namespace {

TEST(GTOElectronRepulsionIntegral, BufferSizes) {
  GTOElectronRepulsionIntegral eri(0, 1);
  EXPECT_EQ(eri.CalcBufferSize(0, 0, 0, 0, 1, 1, 1, 1), 362);
  EXPECT_EQ(eri.CalcBufferSize(1, 1, 1, 1, 1, 1, 1, 1), 22774);
  EXPECT_EQ(eri.CalcBufferSize(2, 2, 2, 2, 1, 1, 1, 1), 346820);
  EXPECT_EQ(eri.CalcBufferSize(2, 2, 2, 2, 2, 2, 2, 2), 5240420);
  EXPECT_EQ(eri.CalcVRRBufferSize(1, 0, 0, 0), 5);
  EXPECT_EQ(eri.CalcHRRBufferSize(1, 0, 0, 0), 9);
  EXPECT_EQ(eri.CalcHRRBufferSize(1, 1, 1, 1), 405);
  // Only (ss|ss) in the VRR count of an s quartet; nothing for a negative total.
  EXPECT_EQ(eri.CalcVRRBufferSize(0, 0, 0, 0), 1);
  EXPECT_EQ(eri.CalcVRRBufferSize(-1, 0, 0, 0), 0);
}

TEST(GTOElectronRepulsionIntegral, BuffersFollowTheConstructorArguments) {
  GTOElectronRepulsionIntegral eri(2, 2);
  EXPECT_EQ(eri.MaxL, 2);
  EXPECT_EQ(eri.MaxB, 2);
  ASSERT_NE(eri.WorkBuffer, nullptr);
  ASSERT_NE(eri.ContractionBuffer, nullptr);
  // The whole contraction buffer (4 x 441^2 doubles for MaxB = 2) is writable.
  eri.ContractionBuffer[4 * 194481 - 1] = 1.0;
  eri.WorkBuffer[eri.CalcBufferSize(2, 2, 2, 2, 2, 2, 2, 2) - 1] = 1.0;
  eri.ScratchBuffer[29999] = 1.0;
  eri.VRRBuffer[63000] = 1.0;
  eri.BraHRRBuffer[194480] = 1.0;
  eri.KetHRRBuffer[110690] = 1.0;
  eri.BoysBuffer[20] = 1.0;
}

// A work buffer beyond the machine's memory ends the run with the allocation message.
TEST(GTOElectronRepulsionIntegralDeathTest, AllocationFailureEndsTheRun) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        GTOElectronRepulsionIntegral eri(6, 60);
      },
      testing::ExitedWithCode(1),
      "Fail to allocate memory of [0-9]+ bytes = [0-9]+ GB [0-9]+ MB [0-9]+ KB [0-9]+ B for "
      "\"GTOElectronRepulsionIntegral\"\\. \\(in src/basis/GTOElectronRepulsionIntegral at line "
      "[0-9]+, vexalo::GTOElectronRepulsionIntegral::GTOElectronRepulsionIntegral\\(int, int\\)\\)");
}

}  // namespace
}  // namespace vexalo
