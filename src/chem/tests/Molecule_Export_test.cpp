// One-frame result files (the latest structure of an optimisation, a gradient) are replaced as
// a whole: a run killed while it writes one keeps the previous frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "support/FileText.h"
#include "support/KilledWhileWriting.h"
#include "support/ScratchDirectory.h"

namespace {

TEST(MoleculeExport, KillWhileReplacingKeepsThePreviousFrame) {
  const std::string path = tarnu_test::ProcessScratchDirectory("chem-export-") + "job-opt.xyz";
  const std::string previous = "1\nE = -1.0; coordinates in Angstrom.\nH 0.0 0.0 0.0\n";
  std::ofstream(path, std::ios::binary) << previous;
  // 300 atoms: a frame of about 16 kB, cut off at 4 kB.
  std::vector<std::string> atoms;
  for (int i = 0; i < 300; ++i) atoms.push_back("H " + std::to_string(0.7 * i) + " 0.0 0.0");
  vexalo::Molecule molecule;
  molecule.LoadFromXYZStrings(atoms);
  const std::vector<vexalo::Vec3D> x = molecule.GetCRTcoordsAngstrom();
  auto replace = [&] { molecule.ExportPropertiesInXYZ(x.data(), "E = -2.0", false, path.c_str()); };
  ASSERT_TRUE(tarnu_test::KilledWhileWriting(4096, replace));
  EXPECT_EQ(tarnu_test::FileText(path), previous);
  replace();
  const std::string written = tarnu_test::FileText(path);
  EXPECT_EQ(written.rfind("300\nE = -2.0\n", 0), 0u) << written.substr(0, 40);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 302);
}

}  // namespace
