// The memory of a run: a count whose arrays exceed what the run can use stops before anything
// is sized, and an allocation that fails anywhere (on the main thread or inside a parallel
// region) ends the run through the error banner with exit code 1 instead of an abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "system/RunStatus.h"

namespace vexalo {
namespace {

TEST(RunStatusMemory, UsableMemoryIsKnownOutsideARun) { EXPECT_GT(RunStatus::GetUsableMemory(), 0u); }

TEST(RunStatusMemory, NeedWithinTheMemoryPasses) {
  RunStatus::CheckMemoryNeed(0.0, "Nothing");
  RunStatus::CheckMemoryNeed(1024.0, "One kilobyte");
}

TEST(RunStatusMemory, NeedBeyondTheMemoryStops) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        RunStatus::CheckMemoryNeed(1e30, "The test arrays");
      },
      ::testing::ExitedWithCode(1),
      ::testing::ContainsRegex("Error occurs: The test arrays would need more than [0-9]+ GB [0-9]+ MB [0-9]+ KB "
                               "[0-9]+ B of memory, more than the [0-9]+ GB"));
}

struct FailureCase {
  const char* name;
  std::function<void()> fail;
  std::string message;  // after "Error occurs: "
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AllocationFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AllocationFailure, EndsThroughTheErrorBanner) {
  const FailureCase& c = GetParam();
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        RunStatus::ProcessSignal();
        RunStatus::ProcessUncaughtException();
        // As from main: the exception leaves a frame that lets none through (the death test
        // itself would catch it).
        [&c]() noexcept { c.fail(); }();
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(::testing::HasSubstr("Error occurs: " + c.message),
                       ::testing::Not(::testing::HasSubstr("Recieve signal"))));
}

[[noreturn]] void ThrowBadAlloc() { throw std::bad_alloc(); }

const FailureCase kFailures[] = {
    {"bad_alloc_on_the_main_thread", [] { ThrowBadAlloc(); },
     "Fail to allocate memory (std::bad_alloc): the run needs more memory than this machine can give"},
    {"bad_alloc_in_a_parallel_region",
     [] {
#pragma omp parallel num_threads(2)
       {
         if (omp_get_thread_num() == 1) ThrowBadAlloc();
       }
     },
     "Fail to allocate memory (std::bad_alloc): the run needs more memory than this machine can give"},
    {"vector_beyond_the_address_range",
     [] {
       std::vector<double> v;
       v.resize(v.max_size() + 1);
     },
     "Fail to allocate memory (vector::_M_default_append): an array larger than the address range "
     "was requested."},
};

INSTANTIATE_TEST_SUITE_P(Cases, AllocationFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

}  // namespace
}  // namespace vexalo
