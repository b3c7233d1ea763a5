// Helpers for tests of fatal paths: the child's standard output (where the error banner goes) is
// routed to standard error, where the death-test machinery looks for the message.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tarnu_test {

inline void RouteStdoutToStderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

}  // namespace tarnu_test

// Expects `statement` to end the process with exit code 1 and an output containing `text`.
#define EXPECT_FATAL(statement, text)                                      \
  EXPECT_EXIT(                                                             \
      {                                                                    \
        tarnu_test::RouteStdoutToStderr();                                 \
        statement;                                                         \
      },                                                                   \
      ::testing::ExitedWithCode(1), ::testing::HasSubstr(text))

// The same for a fatal error reported through the error banner: its "Error occurs: " line
// begins with `message`.
#define EXPECT_FATAL_ERROR(statement, message) \
  EXPECT_FATAL(statement, std::string("Error occurs: ") + (message))
