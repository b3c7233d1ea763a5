// The scratch directory of the response tests and the scratch directory of a test process: made
// afresh over whatever an earlier process of the same id left under its name, removed whole
// afterwards, and shared with death-test children, which end without cleaning up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TDDFTRun.h"

namespace vexalo {
namespace {

namespace fs = std::filesystem;

// The fixture driven by hand, outside the test it would normally wrap.
struct Scratch : tddft_test::ScratchDirectory {
  void TestBody() override {}
  using tddft_test::ScratchDirectory::SetUp;
  using tddft_test::ScratchDirectory::TearDown;
  using tddft_test::ScratchDirectory::work;
};

// Process ids come round again: a directory of the same name with a directory standing where
// the spectrum file goes (left by a child that stopped) must not stop the run.
TEST(ScratchDirectory, LeftoversOfAnEarlierProcessAreCleared) {
  const std::string path = ::testing::TempDir() + "tddft-" + std::to_string(getpid());
  fs::create_directories(path + "/-spectrum.txt");
  std::ofstream(path + "/stray.txt") << "left behind\n";
  {
    Scratch s;
    s.SetUp();
    EXPECT_EQ(s.work, path);
    EXPECT_TRUE(fs::is_empty(path));
    tddft_test::JobSetup setup;
    setup.tddft = "  num_states 2\n";
    const auto run = tddft_test::RunAll(setup);
    EXPECT_EQ(run->td->exci_energies.size(), 2);
    EXPECT_TRUE(fs::is_regular_file(path + "/-spectrum.txt"));
    s.TearDown();
  }
  EXPECT_FALSE(fs::exists(path));
}

class ScratchChild : public tddft_test::ScratchDirectory {};

// A death-test child works in its parent's directory and makes none of its own.
TEST_F(ScratchChild, DeathTestChildSharesTheDirectory) {
  EXPECT_EXIT(
      {
        std::ofstream("child") << getpid() << "\n";
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(work + "/child");
  long child = 0;
  ASSERT_TRUE(in >> child);
  EXPECT_NE(child, static_cast<long>(getpid()));
  EXPECT_FALSE(fs::exists(::testing::TempDir() + "tddft-" + std::to_string(child)));
}

// The process directory: cleared on first use and the same on every call.
TEST(ProcessScratchDirectory, ClearedOnFirstUse) {
  const std::string path = ::testing::TempDir() + "scratch-test-" + std::to_string(getpid());
  fs::create_directories(path + "/left");
  const std::string dir = tarnu_test::ProcessScratchDirectory("scratch-test-");
  EXPECT_EQ(dir, path + "/");
  EXPECT_TRUE(fs::is_empty(path));
  std::ofstream(dir + "kept") << "1\n";
  EXPECT_EQ(tarnu_test::ProcessScratchDirectory("scratch-test-"), dir);
  EXPECT_TRUE(fs::exists(dir + "kept"));
}

// A death-test child writes into its parent's process directory and makes none of its own (the
// test body before the death test runs again in the child).
TEST(ProcessScratchDirectory, SharedWithDeathTestChildren) {
  const std::string dir = tarnu_test::ProcessScratchDirectory("scratch-child-");
  EXPECT_EXIT(
      {
        std::ofstream(dir + "child") << getpid() << "\n";
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(dir + "child");
  long child = 0;
  ASSERT_TRUE(in >> child);
  EXPECT_NE(child, static_cast<long>(getpid()));
  EXPECT_FALSE(fs::exists(::testing::TempDir() + "scratch-child-" + std::to_string(child)));
}

}  // namespace
}  // namespace vexalo
