// The block structure of input files as the readers see it.
#include "system/InputFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/FatalTest.h"

namespace vexalo {
namespace {

// Writes `text` to a fresh file and returns its name.
std::string WriteInput(const std::string& text) {
  // Must be a writable array, since mkstemp replaces the six X characters in place with the name
  // it created.
  char name[] = "/tmp/tarnu-input-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  close(fd);
  // Binary mode keeps "\r\n" as given. The unnamed stream is closed at the end of this statement,
  // so the text is on file before the name is returned. The caller removes the file.
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

TEST(InputFile, BlocksCommentsAndOutsideLines) {
  std::string name = WriteInput(
      "charge 0\n"                          // outside any block: ignored
      "MOL\r\n"                             // CRLF, upper-case name
      "  O 0.0 0.0 0.0 # oxygen\n"
      "\n"
      "End\n"
      "scf\n"
      "  Max_It 20\n"
      "end\n"
      "# comment only\n"
      "mol\n"
      "H 0 0 1\n"
      "end mol\n"                           // an ordinary line, not the end of the block
      "END");
  InputFile input(name);
  // The constructor has read everything by now, so the file can go before the queries, and a
  // failed check leaves nothing behind.
  std::remove(name.c_str());
  EXPECT_EQ(input.GetFilename(), name);
  std::vector<std::string> lines;
  // The name is looked up without regard to case, and the blocks "MOL" and "mol" come back as one
  // list in file order.
  ASSERT_TRUE(input.GetOption("Mol", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"O 0.0 0.0 0.0", "H 0 0 1", "end mol"}));
  ASSERT_TRUE(input.GetOption("scf", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"Max_It 20"}));  // lines keep their case
  // Only "mol" and "scf" count; the "charge" line opens no block.
  EXPECT_EQ(input.GetOptions().size(), 2u);
  EXPECT_EQ(input.GetOptions().count("charge"), 0u);

  // A block that is absent gives false and must leave the caller's vector as it was, so callers
  // can preset defaults.
  std::vector<std::string> untouched{"keep"};
  EXPECT_FALSE(input.GetOption("basis", untouched));
  EXPECT_EQ(untouched, (std::vector<std::string>{"keep"}));
}

TEST(InputFile, CopiesAreIndependentAndSetOptionReplaces) {
  std::string name = WriteInput("task\nenergy hf\nend\nmol\nH 0 0 0\nend\n");
  InputFile input(name);
  std::remove(name.c_str());
  InputFile copy = input;
  // Replaces the lines of an existing block, whereas the next call adds a block that the input did
  // not have.
  copy.SetOption("mol", {"He 0 0 0"});
  copy.SetOption("basis", {"sto-3g"});
  std::vector<std::string> lines;
  ASSERT_TRUE(input.GetOption("mol", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"H 0 0 0"}));
  EXPECT_FALSE(input.GetOption("basis", lines));
  ASSERT_TRUE(copy.GetOption("mol", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"He 0 0 0"}));
  ASSERT_TRUE(copy.GetOption("basis", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"sto-3g"}));
}

TEST(InputFile, OpenedAndClosedAtOnceIsAnEmptyBlock) {
  std::string name = WriteInput("Task\nEND\n");
  InputFile input(name);
  std::remove(name.c_str());
  // The old entry shows that a block found empty clears the vector, unlike a block that is absent.
  std::vector<std::string> lines{"old"};
  ASSERT_TRUE(input.GetOption("task", lines));
  EXPECT_TRUE(lines.empty());
}

TEST(InputFile, StrayEndOpensABlockNamedEnd) {
  // The first "end" closes "task", the second stands outside any block and opens one by that name,
  // and the third closes it.
  std::string name = WriteInput("task\nend\nend\nend\n");
  InputFile input(name);
  std::remove(name.c_str());
  std::vector<std::string> lines{"old"};
  ASSERT_TRUE(input.GetOption("end", lines));
  EXPECT_TRUE(lines.empty());
}

TEST(InputFile, UnterminatedBlockStops) {
  // The closed "task" block comes first to show that the message names the block left open.
  std::string name = WriteInput("task\nend\nmol\nH 0 0 0\n");
  EXPECT_FATAL_ERROR(InputFile input(name),
               "Incorrect syntax error in \"" + name +
                   "\": The block \"mol\" does not end with \"end\". (in src/system/InputFile "
                   "at line ");
  // Removed only after the check, because the constructor reads the file inside the checked
  // statement.
  std::remove(name.c_str());
}

TEST(InputFile, MissingFileStops) {
  EXPECT_FATAL_ERROR(InputFile input("/nonexistent/job.inp"),
               "Cannot open input file \"/nonexistent/job.inp\". (in src/system/InputFile at "
               "line ");
}

}  // namespace
}  // namespace vexalo
