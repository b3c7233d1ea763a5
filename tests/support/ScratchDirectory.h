// A test fixture that runs each test in a scratch directory of its own, for code that writes
// files into the working directory (the SCF writes its wave-function file ".mwfn" there, the
// response task its spectrum file), so test processes running side by side do not write the
// same file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace tarnu_test {

// SetUp enters <test temporary directory><stem><process id>, made afresh: process ids come
// round again, so whatever an earlier process of the same id left under that name is removed
// first. TearDown returns to the directory the test started in and removes the scratch
// directory with everything in it.
//
// A death-test child that re-runs the test binary ends without TearDown, so it makes no
// directory of its own: it works in its parent's (named in the environment variable
// TARNU_TEST_SCRATCH while a test runs), which the parent removes.
template <class Base = ::testing::Test>
class InScratchDirectory : public Base {
 protected:
  explicit InScratchDirectory(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override {
    char cwd[4096];
    saved = getcwd(cwd, sizeof cwd) ? cwd : "";
    const char* parent = std::getenv(kVariable);
    owner_ = !(parent && *parent);
    if (owner_) {
      work = ::testing::TempDir() + stem_ + std::to_string(getpid());
      std::error_code ec;
      std::filesystem::remove_all(work, ec);
      ASSERT_TRUE(std::filesystem::create_directory(work, ec)) << work << ": " << ec.message();
      setenv(kVariable, work.c_str(), 1);
    } else {
      work = parent;
    }
    ASSERT_EQ(chdir(work.c_str()), 0) << work;
  }
  void TearDown() override {
    if (!saved.empty()) {
      EXPECT_EQ(chdir(saved.c_str()), 0);
    }
    if (!owner_) return;
    unsetenv(kVariable);
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    EXPECT_FALSE(ec) << work << ": " << ec.message();
  }
  std::string saved, work;

 private:
  static constexpr const char* kVariable = "TARNU_TEST_SCRATCH";
  std::string stem_;
  bool owner_ = true;
};

}  // namespace tarnu_test
