// The H5MD writer: frames appended to the datasets (read back with h5dump of hdf5-tools), a
// file replaced on creation, and the messages of a file without the layout and of a second close.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "md/H5MD.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

std::string TempPath(const std::string& name) {
  return tarnu_test::ProcessScratchDirectory("h5md-") + name;
}

// Returns only what the command writes to standard output. Error text is included only if the
// command redirects it, and the exit status is dropped. If a tool can't run, the text comes back
// empty or without the expected parts, so the searches in it fail.
std::string Shell(const std::string& command) {
  std::string out;
  // With pclose as the deleter, the pipe is closed on each return; a null pointer from a failed
  // popen is not passed to it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

TEST(H5MD, FramesGrowTheDatasetsAndCreationReplacesAFile) {
  const std::string path = TempPath("frames.h5md");
  // The temporary stream is destroyed at the end of this statement, so the junk text is on disk
  // before Create opens the same path.
  std::ofstream(path) << "not an HDF5 file";
  H5MD::Initialize();
  H5MD writer;
  writer.Create(path, 2);
  EXPECT_EQ(writer.GetFileName(), path);
  // Six numbers make one frame: two atoms with three coordinates each. The opposite signs tell the
  // frames apart in the dump.
  const double first[6] = {1, 2, 3, 4, 5, 6}, second[6] = {-1, -2, -3, -4, -5, -6};
  writer.AddFrame(7, 0.5, first);
  writer.Close();
  H5MD reopened;  // frames after Open take their width from the file
  reopened.Open(path);
  reopened.AddFrame(9, 1.5, second);
  reopened.Close();
  const std::string dump = Shell("h5dump -d /particles/system/position/value/values -d "
                               "/particles/system/position/step/values " + path);
  // The extents are frames, atoms and coordinates: two appended frames give 2, 2, 3, and only the
  // frame extent is unlimited.
  EXPECT_NE(dump.find("DATASPACE  SIMPLE { ( 2, 2, 3 ) / ( H5S_UNLIMITED, 2, 3 ) }"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(0,0,0): 1, 2, 3,"), std::string::npos) << dump;
  // Index (1,1,0) is the second frame's second atom, so it starts at second[3], which is -4.
  EXPECT_NE(dump.find("(1,1,0): -4, -5, -6"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(0): 7, 9"), std::string::npos) << dump;
}

TEST(H5MD, FileWithoutTheLayoutAndSecondCloseStop) {
  const std::string path = TempPath("empty.h5md");
  std::remove(path.c_str());
  H5MD::Initialize();
  {
    H5MD writer;
    writer.Create(path, 1);
    writer.Close();
    EXPECT_FATAL_ERROR(writer.Close(), "Fail to close the H5MD file \"" + path +
                                           "\". Maybe you have closed this file more than once.");
  }
  // An HDF5 file with no groups at all.
  const std::string bare = TempPath("bare.h5");
  // Deleting the file first lets a repeated run start from nothing. The result is valid HDF5, so
  // Open succeeds and the failure comes only with the first write in AddFrame.
  Shell("rm -f " + bare + " && h5mkgrp -p " + bare + " /other 2>&1");
  H5MD opened;
  opened.Open(bare);
  const double x[3] = {0, 0, 0};
  EXPECT_FATAL_ERROR(opened.AddFrame(0, 0.0, x),
                     "Fail to write data \"/particles/system/position/step/values\" in the H5MD file \"" +
                         bare + "\".");
  H5MD missing;
  const std::string none = TempPath("none.h5md");
  EXPECT_FATAL_ERROR(missing.Open(none), "Fail to open the HDF5 file \"" + none + "\".");
  H5MD unwritable;
  EXPECT_FATAL_ERROR(unwritable.Create("/nonexistent-dir/x.h5md", 1),
                     "Fail to create the H5MD file \"/nonexistent-dir/x.h5md\".");
}

}  // namespace
}  // namespace vexalo
