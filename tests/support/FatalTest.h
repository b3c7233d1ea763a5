// Helpers for tests of fatal paths: the child's standard output (where the error banner goes) is
// routed to standard error, where the death-test machinery looks for the message.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tarnu_test {

// Escapes a literal text for the POSIX extended regular expressions of death tests.
inline std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

inline void RouteStdoutToStderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

}  // namespace tarnu_test

// Expects `statement` to end the process with exit code 1 and a message containing `text`.
#define EXPECT_FATAL(statement, text)                                      \
  EXPECT_EXIT(                                                             \
      {                                                                    \
        tarnu_test::RouteStdoutToStderr();                                 \
        statement;                                                         \
      },                                                                   \
      ::testing::ExitedWithCode(1), tarnu_test::Literal(text))
