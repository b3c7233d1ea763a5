// A test fixture that runs each test in a scratch directory of its own, for code that writes
// files into the working directory (the SCF writes its wave-function file ".mwfn" there, the
// response task its spectrum file), so test processes running side by side do not write the
// same file; and a scratch directory per test process for tests that write files by name.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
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

namespace detail {

// The process scratch directories made by this process, removed when it ends normally (a
// forked child that ends through exit() leaves its parent's alone).
struct ProcessScratch {
  pid_t owner = getpid();
  std::map<std::string, std::string> paths;  // by stem
  std::map<std::string, bool> owned;
  ~ProcessScratch() {
    if (getpid() != owner) return;
    for (const auto& entry : paths) {
      if (!owned[entry.first]) continue;
      std::error_code ec;
      std::filesystem::remove_all(entry.second, ec);
    }
  }
};

inline ProcessScratch& Scratch() {
  static ProcessScratch scratch;
  return scratch;
}

}  // namespace detail

// "<test temporary directory><stem><process id>/", made afresh on first use (over whatever an
// earlier process of the same id left) and removed with everything in it when the process
// ends. A death-test child that re-runs the test binary gets its parent's directory (the path
// passes in the environment), so the files it writes are removed with the parent's.
inline std::string ProcessScratchDirectory(const std::string& stem) {
  detail::ProcessScratch& scratch = detail::Scratch();
  const auto known = scratch.paths.find(stem);
  if (known != scratch.paths.end()) return known->second + "/";
  std::string variable = "TARNU_TEST_SCRATCH_";
  for (const char c : stem) variable += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  const char* parent = std::getenv(variable.c_str());
  std::string path;
  if (parent && *parent) {
    path = parent;
    scratch.owned[stem] = false;
  } else {
    path = ::testing::TempDir() + stem + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directory(path, ec);
    setenv(variable.c_str(), path.c_str(), 1);
    scratch.owned[stem] = true;
  }
  scratch.paths[stem] = path;
  return path + "/";
}

}  // namespace tarnu_test
