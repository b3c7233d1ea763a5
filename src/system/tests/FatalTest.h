// Runs a statement in a child process whose standard output goes to standard error, and
// checks that it ends the run with exit code 1 and the given message.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#define EXPECT_FATAL(statement, message)                                          \
  EXPECT_EXIT(                                                                    \
      {                                                                           \
        std::fflush(stdout);                                                      \
        dup2(2, 1);                                                               \
        statement;                                                                \
      },                                                                          \
      ::testing::ExitedWithCode(1), ::testing::HasSubstr(std::string("Error occurs: ") + (message)))
