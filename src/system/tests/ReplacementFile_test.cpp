// Whole-file replacement: the new content appears at once, links stay links, devices are
// written in place, and a failed write keeps the previous file and leaves no temporary.
#include "system/ReplacementFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

int FilesIn(const std::string& dir) {
  int n = 0;
  // is_regular_file follows links, so a link to a device counts only through is_symlink; a link to
  // a file still counts once. A temporary left behind would raise the number.
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() || e.is_symlink();
  return n;
}

std::string FreshDirectory(const std::string& name) {
  const std::string dir = tarnu_test::ProcessScratchDirectory("replacement-") + name + "/";
  // Clears what an earlier use of the same name left, so that the file counts start from zero. The
  // trailing slash lets callers append a file name directly.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  return dir;
}

bool Replace(const std::string& path, const std::string& text) {
  vexalo::ReplacementFile file;
  FILE* f = file.Open(path);
  if (f == nullptr) return false;
  // The result of fputs is not looked at, because Commit reports a failed write.
  std::fputs(text.c_str(), f);
  return file.Commit();
}

TEST(ReplacementFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  const std::string dir = FreshDirectory("regular");
  std::ofstream(dir + "a.xyz") << "old\n";
  ASSERT_TRUE(Replace(dir + "a.xyz", "new\n"));
  EXPECT_EQ(tarnu_test::FileText(dir + "a.xyz"), "new\n");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(ReplacementFile, UncommittedContentNeverAppears) {
  const std::string dir = FreshDirectory("uncommitted");
  std::ofstream(dir + "a.xyz") << "old\n";
  {
    // The inner scope destroys the object without a Commit, which must drop the written text and
    // its temporary.
    vexalo::ReplacementFile file;
    FILE* f = file.Open(dir + "a.xyz");
    ASSERT_NE(f, nullptr);
    std::fputs("half", f);
  }
  EXPECT_EQ(tarnu_test::FileText(dir + "a.xyz"), "old\n");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(ReplacementFile, LinkToAFileKeepsTheLinkAndReplacesItsTarget) {
  const std::string dir = FreshDirectory("link");
  std::ofstream(dir + "target.xyz") << "old\n";
  // The link target is relative to the directory of the link, not to the working directory.
  ASSERT_EQ(symlink("target.xyz", (dir + "a.xyz").c_str()), 0);
  ASSERT_TRUE(Replace(dir + "a.xyz", "new\n"));
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat((dir + "a.xyz").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(tarnu_test::FileText(dir + "target.xyz"), "new\n");
  // The link and its target, with no temporary beside them.
  EXPECT_EQ(FilesIn(dir), 2);
}

// A device is written through: its failed write is reported, not hidden by a rename.
TEST(ReplacementFile, DeviceIsWrittenInPlaceAndItsFailureReported) {
  // On Linux, /dev/full opens normally and fails each write for lack of space. So short a text may
  // stay buffered until the flush, so Commit has to catch the error.
  EXPECT_FALSE(Replace("/dev/full", "new\n"));
  const std::string dir = FreshDirectory("device");
  ASSERT_EQ(symlink("/dev/full", (dir + "a.xyz").c_str()), 0);
  EXPECT_FALSE(Replace(dir + "a.xyz", "new\n"));
  // Just the link is left.
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(ReplacementFile, DirectoryCannotBeOpened) {
  const std::string dir = FreshDirectory("directory");
  // Replace returns false for a failed Open as well as for a failed Commit.
  EXPECT_FALSE(Replace(dir, "new\n"));
}

}  // namespace
