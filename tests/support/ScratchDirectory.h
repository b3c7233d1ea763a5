// A test fixture that runs each test in a scratch directory of its own, for code that writes
// files into the working directory (the SCF writes its wave-function file ".mwfn" there), so
// test processes running side by side do not write the same file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace tarnu_test {

// SetUp enters <test temporary directory><stem><process id>, made afresh; TearDown returns to
// the directory the test started in and removes the scratch directory with the ".mwfn" file.
template <class Base = ::testing::Test>
class InScratchDirectory : public Base {
 protected:
  explicit InScratchDirectory(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override {
    char cwd[4096];
    saved = getcwd(cwd, sizeof cwd) ? cwd : "";
    work = ::testing::TempDir() + stem_ + std::to_string(getpid());
    mkdir(work.c_str(), 0755);
    ASSERT_EQ(chdir(work.c_str()), 0);
  }
  void TearDown() override {
    if (!saved.empty()) {
      EXPECT_EQ(chdir(saved.c_str()), 0);
    }
    std::remove((work + "/.mwfn").c_str());
    rmdir(work.c_str());
  }
  std::string saved, work;

 private:
  std::string stem_;
};

}  // namespace tarnu_test
