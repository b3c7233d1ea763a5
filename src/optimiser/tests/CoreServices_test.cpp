// Small units of the library core: clocks, guarded allocation, the array store, the task
// driver, splines and XYZ frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "UnitTestSupport.h"
#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_bspline_d.h"
#include "optimiser/rv_task_d.h"
#include "optimiser/rv_time_d.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// The whole captured text is compared, so the order of the four warnings counts, and the first
// start of TOTAL must print nothing. Clock names are matched by case: "xyz" is refused here, while
// "XYZ" is accepted in the next test.
TEST(Clocks, MisuseOnlyWarns) {
  time_init();
  const std::string out = tarnu_test::CaptureStdout([] {
    clock_stop("EANDG");
    clock_start("xyz");
    clock_start("TOTAL");
    clock_start("TOTAL");
    clock_stop("nonsense");
  });
  EXPECT_EQ(out,
            " Warning: clock EANDG not running\n Warning: clock not recognised xyz\n"
            " Warning: clock TOTAL already running\n Warning: clock not recognised nonsense\n");
  // A stop that was refused must not book an interval, so both totals keep the exact zero set by
  // time_init.
  EXPECT_EQ(clock_table[2].cpu_total, 0.0);
  EXPECT_EQ(clock_table[2].wall_total, 0.0);
  // The first start is still in force after the refused second one, so a single stop is enough to
  // end it.
  clock_stop("TOTAL");
  EXPECT_FALSE(clock_table[1].running);
}

TEST(Clocks, TrailingBlanksSelectTheClockAndIntervalsAddUp) {
  time_init();
  const std::string out = tarnu_test::CaptureStdout([] {
    clock_start("XYZ   ");
    clock_stop("XYZ");
  });
  EXPECT_EQ(out, "");
  const double first = clock_table[6].wall_total;
  // Start and stop may fall within one tick of the clock, so zero is a valid interval; for the
  // same reason the second total need only be no smaller than the first.
  EXPECT_GE(first, 0.0);
  clock_start("XYZ");
  clock_stop("XYZ");
  EXPECT_GE(clock_table[6].wall_total, first);
  EXPECT_FALSE(clock_table[6].running);
}

TEST(Allocation, EmptyExtentsAreAllocatedHandles) {
  Array<double> a;
  // A negative extent counts as zero elements, yet the handle becomes allocated and has to be
  // released like any other.
  allocate_r1(a, -3);
  EXPECT_TRUE(a.allocated());
  EXPECT_EQ(a.size(), 0u);
  deallocate_r1(a);
  Array<double> b;
  allocate_r2(b, 5, 0);
  EXPECT_EQ(b.extent(1), 5);
  EXPECT_EQ(b.extent(2), 0);
  deallocate_r2(b);
  // The handle can be reused only because it was released just before; allocating a held one is a
  // failure, as the cases below show.
  allocate_r2(b, 2, 3);
  b(2, 3) = 1.0;
  // Indices start at 1, so (2, 3) of a 2 by 3 array lies at offset (2 - 1) + 2 * (3 - 1) = 5, the
  // last of six elements.
  EXPECT_EQ(b.data()[5], 1.0);  // first index fastest
  deallocate_r2(b);
}

// A failed request ends the run through the library's failure path, whose message the host
// reports (the program prints it in its error banner and exits with 1).
struct AllocationFailureCase {
  const char* name;
  std::function<void()> request;
  // The line is everything written to stderr, newline included; the message is the text FailureOf
  // returns.
  std::string line, message;
};

class AllocationFailure : public ::testing::TestWithParam<AllocationFailureCase> {};

TEST_P(AllocationFailure, EndsTheRunThroughTheFailurePath) {
  const AllocationFailureCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  const std::string message = rivevu_test::FailureOf(c.request);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
  EXPECT_EQ(message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AllocationFailure,
    ::testing::Values(
        AllocationFailureCase{"allocated_handle",
                              [] {
                                Array<double> a;
                                allocate_r1(a, 2);
                                allocate_r1(a, 4);
                              },
                              "Allocation error in allocate_r1\n",
                              "allocate_r1 of an array that is already allocated"},
        AllocationFailureCase{"beyond_the_address_range",
                              [] {
                                Array<double> a;
                                // Each extent is valid alone, but the product is about 9.9e27
                                // elements, far beyond 64 bits, so the size has to be tested
                                // without letting the multiplication wrap.
                                allocate_r3(a, 2147483647, 2147483647, 2147483647);
                              },
                              "Allocation error in allocate_r3\n",
                              "allocate_r3 of an array too large for the address range"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef TARNU_SANITIZE  // the sanitizers' allocator stops the process on a request this large
TEST(Allocation, OutOfMemoryEndsTheRunThroughTheFailurePath) {
  // 4 EiB pass the address-range test but no machine has them.
  ::testing::internal::CaptureStderr();
  const std::string message = FailureOf([] {
    Array<double> a;
    // (2^31 - 1) * 2^28 elements of 8 bytes are just under 2^62 bytes, so the request gets as far
    // as the allocator and fails there.
    allocate_r2(a, 2147483647, 268435456);
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Allocation error in allocate_r2\n");
  EXPECT_EQ(message, "allocate_r2: out of memory");
}
#endif

// This failure exits the process with code 1, so EXPECT_EXIT runs the block in a child process and
// matches the child's stderr; the handle is created inside the block for that reason.
TEST(AllocationDeathTest, ReleasingAnEmptyHandleEndsTheRun) {
  EXPECT_EXIT(
      {
        Array<int32_t> a;
        deallocate_i2(a);
      },
      ::testing::ExitedWithCode(1), ::testing::HasSubstr("Deallocation error in deallocate_i2"));
}

TEST(Store, InitialiseTwiceFailsAndDeleteIsIdempotent) {
  // The first call clears whatever an earlier test left, and the second shows that deleting an
  // empty store is harmless.
  store_delete_all();
  store_delete_all();
  EXPECT_FALSE(store_tinit);
  store_initialise();
  ASSERT_NE(first_r, nullptr);
  // A new store holds one head entry with a tag of 40 blanks, no data and no successor.
  EXPECT_EQ(first_r->tag, std::string(40, ' '));
  EXPECT_EQ(first_r->size, 0);
  EXPECT_EQ(first_r->next, nullptr);
  EXPECT_EQ(FailureOf([] { store_initialise(); }), "store is already initialised");
  // The fatal path emptied the store; it can be set up again.
  EXPECT_FALSE(store_tinit);
  store_initialise();
  store_delete_all();
}

TEST(TaskDriver, UnknownTaskFails) {
  glob.task = 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(FailureOf([] { rv_task(); }), "Task number error");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " Task number 5 not implemented\n");
  // glob is shared by the whole test program, so the task number is put back for the tests that
  // follow.
  glob.task = 0;
}

TEST(Splines, NaturalSplineIsExactForLinesAndMatchesKnots) {
  // The knots are unevenly spaced, so a spline that assumed equal intervals would miss the line.
  const double x[5] = {0.0, 0.5, 1.5, 2.0, 3.0};
  double line[5], sine[5];
  for (int i = 0; i < 5; ++i) {
    line[i] = 2.0 * x[i] - 1.0;
    sine[i] = std::sin(x[i]);
  }
  // Room for two functions on five grid points; functions are numbered from 1, and each must be
  // created before it is evaluated.
  spline_init(5, 2);
  spline_create(1, x, line);
  spline_create(2, x, sine);
  double y, d, d2;
  spline_get(1, 1.2, y, d, d2);
  // The line gives 2 * 1.2 - 1 = 1.4 inside the second interval, with slope 2 and no curvature.
  EXPECT_NEAR(y, 1.4, 1e-14);
  EXPECT_NEAR(d, 2.0, 1e-14);
  EXPECT_NEAR(d2, 0.0, 1e-14);
  spline_get(1, 4.0, y, d, d2);  // outside: continues the last interval
  EXPECT_NEAR(y, 7.0, 1e-13);
  for (int i = 0; i < 5; ++i) {
    spline_get(2, x[i], y, d, d2);
    EXPECT_NEAR(y, sine[i], 1e-14);
  }
  spline_get(2, 0.0, y, d, d2);
  EXPECT_NEAR(d2, 0.0, 1e-14);  // natural end
  spline_destroy();
}

TEST(Splines, MisuseFails) {
  // Drops any splines left by another test, so that the next call really meets the state before
  // spline_init.
  spline_destroy();
  double y, d, d2;
  EXPECT_EQ(FailureOf([&] { spline_get(1, 0.0, y, d, d2); }),
            "spline_get must not be called before spline_init!");
  EXPECT_EQ(FailureOf([] { spline_init(0, 3); }), "wrong parameters to spline_init");
  spline_init(3, 1);
  // Only one function was reserved, so number 2 is refused before the null grid and values are
  // read.
  EXPECT_EQ(FailureOf([] { spline_create(2, nullptr, nullptr); }), "ifunc > nfunc in spline_create");
  spline_init(3, 1);
  EXPECT_EQ(FailureOf([&] { spline_get(1, 0.0, y, d, d2); }),
            "spline_get must not be called before spline_create!");
  // A single grid point is accepted by both spline_init and spline_create; the missing interval is
  // reported only on evaluation.
  spline_init(1, 1);
  const double one = 1.0;
  spline_create(1, &one, &one);
  EXPECT_EQ(FailureOf([&] { spline_get(1, 0.0, y, d, d2); }), "grid points for spline not distinct");
  spline_destroy();
}

TEST(WriteXyz, OneFrameInAngstrom) {
  std::FILE* f = std::tmpfile();
  const int32_t z[2] = {8, 1};
  const double bohr[6] = {0.0, 0.0, 0.0, 1.0, -2.0, 0.5};
  write_xyz(f, 2, z, bohr);
  // A stream open for update must be repositioned between writing and reading.
  std::rewind(f);
  char buffer[256] = {};
  // One byte of the buffer is held back, and the string is built from the count read, so the
  // comparison covers the exact length of the frame.
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  // The empty second line is the frame's comment line. Charges 8 and 1 become O and H, and the
  // coordinates are scaled from bohr, for example -2.0 * 0.5291772 = -1.0583544.
  EXPECT_EQ(std::string(buffer, n),
            "2\n\nO       0.0000000      0.0000000      0.0000000\n"
            "H       0.5291772     -1.0583544      0.2645886\n");
}

}  // namespace
