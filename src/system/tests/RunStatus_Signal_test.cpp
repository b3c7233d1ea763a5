// Every caught signal ends the run through the error banner with its own text and exit code 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

struct SignalCase {
  int signal;
  std::string text;  // the text between "Recieve signal N: " and the suffix
};

class SignalTexts : public ::testing::TestWithParam<SignalCase> {};

// The texts that carry the report request end in a line feed, so the suffix's "." follows on
// the next line.
TEST_P(SignalTexts, EndTheRunWithTheirText) {
  const SignalCase& c = GetParam();
  std::string expected = "Error occurs: Recieve signal " + std::to_string(c.signal) + ": " +
                         c.text + ". (in src/system/RunStatus at line ";
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        RunStatus::ProcessSignal();
        raise(c.signal);
      },
      ::testing::ExitedWithCode(1), ::testing::HasSubstr(expected));
}

const char* const kRequest = " Please report this failure to the Tarnu developers";

INSTANTIATE_TEST_SUITE_P(
    All, SignalTexts,
    ::testing::Values(
        SignalCase{SIGINT, "SIGINT: Interrupt. Probably a Ctrl+C terminated this process"},
        SignalCase{SIGFPE, "SIGFPE: Floating point exception"},
        SignalCase{SIGTERM,
                   "SIGTERM: Software termination from kill. Probably somebody, the task manage "
                   "system, or operating system killed this process"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) {  // the signal's name
      return tarnu_test::CaseName(info.index, info.param.text.substr(0, info.param.text.find(':')));
    });

TEST(SignalTexts, ReportRequestEndsInLineFeed) {
  const std::pair<int, std::string> cases[] = {
      {SIGILL,
       "SIGILL: Illegal instruction. Probably this binary is not compatible with the current "
       "computer hardware. "},
      {SIGSEGV, "SIGSEGV: Segment violation."},
      {SIGABRT, "SIGABRT: Termination by abort call. "}};
  for (const auto& c : cases) {
    std::string head = "Error occurs: Recieve signal " + std::to_string(c.first) + ": " +
                       c.second + kRequest;
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          dup2(2, 1);
          RunStatus::ProcessSignal();
          raise(c.first);
        },
        ::testing::ExitedWithCode(1),
        ::testing::AllOf(::testing::HasSubstr(head),
                         ::testing::HasSubstr("Thank you.\n. (in src/system/RunStatus at line "),
                         ::testing::HasSubstr(", void vexalo::BlockTermSignal(int))\n")))
        << c.first;
  }
}

// A write that faults, as a corrupted stream would while the error banner is printed.
volatile uintptr_t null_address = 0;
ssize_t FaultingWrite(void*, const char*, size_t) {
  *reinterpret_cast<volatile int*>(null_address) = 1;
  return -1;
}

void SegmentViolationWithFaultingOutput() {
  cookie_io_functions_t io{nullptr, FaultingWrite, nullptr, nullptr};
  stdout = fopencookie(nullptr, "w", io);
  RunStatus::ProcessSignal();
  raise(SIGSEGV);
}

// The fault repeats the signal being handled: it must reach the handler again (which then
// ends at once) rather than kill the process by the signal.
TEST(SignalTexts, FaultWhileReportingASegmentViolationStillExitsOne) {
  EXPECT_EXIT(SegmentViolationWithFaultingOutput(), ::testing::ExitedWithCode(1), "");
}

TEST(ComputationalResource, MainThreadIsRankZeroOutsideParallelRegions) {
  EXPECT_EQ(ComputationalResource::GetOpenMPRank(), 0);
  EXPECT_EQ(ComputationalResource::GetMPIRank(), ComputationalResource::MasterRank);
}

}  // namespace
}  // namespace vexalo
