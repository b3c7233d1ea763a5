// The reactant and transition-state data files: names, write -> read -> write, the counts
// query, bimolecular energy lines, fewer atoms than the system, missing masses, the mass check
// and the damaged-file warnings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;

// Each test here starts from the same two-atom system in its own scratch directory, writes a
// reactant file with Write and reads it back through Got, which also captures the printed text.
// The library takes its settings from the shared records glob and printl, so a test changes those
// records between the write and the read to provoke a particular outcome. SetUp and TearDown both
// reset them, so no test sees another's masses, task count or print level.
class ReactantFiles : public tarnu_test::InScratchDirectory<> {
 protected:
  ReactantFiles() : InScratchDirectory("reactant_files") {}
  void SetUp() override {
    InScratchDirectory::SetUp();
    glob = glob_type();
    glob.nat = 2;
    glob.mass.Acquire(2, 1, 1);
    glob.mass(1) = 1.00782503223;
    glob.mass(2) = 15.99491461957;
    printl = 0;
  }
  void TearDown() override {
    glob = glob_type();
    printl = 0;
    InScratchDirectory::TearDown();
  }
  // Values such as -1/3 here and 1/70000 among the eigenvalues have no finite decimal form, so the
  // exact comparisons after reading hold only if the file's text carries enough digits to restore
  // every double.
  const std::vector<double> x_ = {0.1, -0.2, 0.3, 1.9, 0.25, -1.0 / 3.0};
  const std::vector<double> eig_ = {-2.5e-6, 1.0e-9, 3.0e-5, 1.0 / 7.0e4, 0.0, 4.4e-4};
  void Write(const std::string& label = "") const {
    write_qts_reactant(2, 6, -76.123456789012345, x_.data(), eig_.data(), label);
  }
};

// One call of the reader with its results. The arrays are sized from the nat and nvar passed in,
// which is how a test offers the reader less room than the file needs. The presets (9.0, -5, ok
// true) differ from the values the tests expect, so a result the reader failed to set shows up.
struct Got {
  double energy = 0.0, incoming = 0.0;
  int32_t nvar_read = -5;
  std::vector<double> x, eig, mass;
  bool ok = true;
  std::string out;
  Got(int32_t nat, int32_t nvar, const std::string& label = "")
      : x(3 * nat, 9.0), eig(nvar, 9.0), mass(nat, 9.0) {
    out = tarnu_test::CaptureStdout([&] {
      read_qts_reactant(nat, nvar, energy, nvar_read, x.data(), eig.data(), incoming, label,
                        mass.data(), ok);
    });
  }
};

TEST_F(ReactantFiles, WriteReadWriteIsIdentical) {
  Write();
  const std::string first = tarnu_test::FileText("qts_reactant.txt");
  // A search from the end limited to position 0 can match only at the start, so this checks the
  // title line alone and not the rest of the file.
  EXPECT_EQ(first.rfind("Energy and Hessian eigenvalues of the reactant for qTS written by ri-vevu "
                        "(for bimolecular reactions: add energy of incoming atom and include mass "
                        "(in amu) after the energy)\n", 0),
            0u);
  const Got g(2, 6);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.energy, -76.123456789012345);
  // Without a mass after the energy, the reader reports -1.0 for the incoming atom.
  EXPECT_EQ(g.incoming, -1.0);
  EXPECT_EQ(g.nvar_read, 6);
  EXPECT_EQ(g.x, x_);
  EXPECT_EQ(g.eig, eig_);
  EXPECT_EQ(g.mass, (std::vector<double>{glob.mass(1), glob.mass(2)}));
  // Energy, coordinates and eigenvalues come from the values just read, but the masses again come
  // from glob.mass, since the writer takes none as an argument.
  write_qts_reactant(2, 6, g.energy, g.x.data(), g.eig.data(), "");
  EXPECT_EQ(tarnu_test::FileText("qts_reactant.txt"), first);
  int32_t nat = 0, nvar = 0;
  bool ok = false;
  head_qts_reactant(nat, nvar, "", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(nat, 2);
  EXPECT_EQ(nvar, 6);
}

struct NameCase {
  const char* name;
  const char* label;
  int32_t ntasks;
  const char* file;
  const char* write_report;  // at print level 4
  const char* read_report;
};

class ReactantNames : public ReactantFiles, public ::testing::WithParamInterface<NameCase> {};

// The label decides the name: trailing blanks are dropped, so "ts " gives qts_ts.txt, while a
// leading blank is kept and " ts" counts as an ordinary label.
TEST_P(ReactantNames, FileAndReports) {
  const NameCase& c = GetParam();
  glob.ntasks = c.ntasks;
  printl = 4;
  // With more than one task the file name starts with "../", so the test steps into a subdirectory
  // to make the file land in the scratch directory itself.
  if (c.ntasks > 1) {
    ASSERT_EQ(std::system("mkdir -p farm"), 0);
    ASSERT_EQ(chdir("farm"), 0);
  }
  EXPECT_EQ(qts_reactant_filename(c.label), c.file);
  EXPECT_EQ(tarnu_test::CaptureStdout([&] { Write(c.label); }), c.write_report);
  const Got g(2, 6, c.label);
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.out, c.read_report);
  EXPECT_TRUE(std::ifstream(c.file).good());
  // The checks above are EXPECTs, so a mismatch still gets here and teardown starts from the
  // scratch directory.
  if (c.ntasks > 1) ASSERT_EQ(chdir(".."), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, ReactantNames,
    ::testing::Values(
        NameCase{"blank", "  ", 1, "qts_reactant.txt", "", ""},
        NameCase{"ts_with_trailing_blank", "ts ", 1, "qts_ts.txt", " Writing file qts_ts.txt\n", ""},
        NameCase{"blank_before_ts", " ts", 1, "qts_reactant_ ts.txt",
                 " Writing file qts_reactant_ ts.txt\n", " Searching for file qts_reactant_ ts.txt\n"},
        NameCase{"second_reactant", "rs2", 1, "qts_reactant_rs2.txt",
                 " Writing file qts_reactant_rs2.txt\n", " Searching for file qts_reactant_rs2.txt\n"},
        NameCase{"task_farm", "rs2", 2, "../qts_reactant_rs2.txt",
                 " Writing file qts_reactant_rs2.txt\n", " Searching for file qts_reactant_rs2.txt\n"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Replaces line `index` (0-based) of the written file, or cuts the file before it.
std::string Edit(const std::string& text, size_t index, const char* with, bool cut = false) {
  size_t a = 0;
  // Each pass moves a to the start of the next line: in "a\nb\nc\n" index 1 gives a = 2, the "b".
  // The index must name an existing line, because a failed search returns npos and adding 1 wraps
  // a back to 0.
  for (size_t i = 0; i < index; ++i) a = text.find('\n', a) + 1;
  if (cut) return text.substr(0, a);
  return text.substr(0, a) + with + text.substr(text.find('\n', a));
}

struct FileCase {
  const char* name;
  std::string (*edit)(const std::string& text);
  // The atom count handed to the reader, which may differ from the file's, and the print level
  // during the read.
  int32_t nat, level;
  double mass1;  // the system's mass of atom 1
  bool ok;
  // 0.0 means the incoming mass is not compared, as in the rejected cases.
  double incoming;
  const char* out;
};

class ReactantContents : public ReactantFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ReactantContents, AcceptedOrRejected) {
  const FileCase& c = GetParam();
  Write();
  const std::string edited = c.edit(tarnu_test::FileText("qts_reactant.txt"));
  { std::ofstream("qts_reactant.txt") << edited; }
  // Changed only after writing, so the file keeps the old mass and the reader sees a difference of
  // exactly the case's offset: 5e-8 is accepted, 2e-7 is rejected.
  glob.mass(1) = c.mass1;
  printl = c.level;
  const Got g(c.nat, 6);
  EXPECT_EQ(g.ok, c.ok);
  EXPECT_EQ(g.out, c.out);
  if (c.incoming != 0.0) EXPECT_EQ(g.incoming, c.incoming);
}

// Equal to the first mass set in SetUp, so cases that use it unchanged pass the mass check.
const double kH = 1.00782503223;

INSTANTIATE_TEST_SUITE_P(
    Files, ReactantContents,
    ::testing::Values(
        FileCase{"bimolecular_energy_line", [](const std::string& t) { return Edit(t, 2, " -76.5 2.014"); },
                 2, 2, kH, true, 2.014, ""},
        FileCase{"mass_off_by_5e-8", [](const std::string& t) { return t; }, 2, 2, kH + 5e-8, true, -1.0, ""},
        FileCase{"mass_off_by_2e-7", [](const std::string& t) { return t; }, 2, 2, kH + 2e-7, false, 0.0,
                 " Mass of atom 1 inconsistent. File:   1.0078250322300000      input   "
                 "1.0078252322299999     \n"
                 " Masses inconsistent, this file qts_reactant.txt can not be used\n"},
        FileCase{"without_masses", [](const std::string& t) { return Edit(t, 7, "", true); }, 2, 4, kH,
                 true, -1.0, " Masses not read from qts_reactant.txt\n"},
        FileCase{"ends_after_the_mass_label", [](const std::string& t) { return Edit(t, 8, "", true); },
                 2, 0, kH, false, 0.0, "Checkpoint reading WARNING: Error (EOF) reading file\n"},
        FileCase{"word_among_the_eigenvalues", [](const std::string& t) { return Edit(t, 6, " 1.0 two"); },
                 2, 0, kH, false, 0.0, "Checkpoint reading WARNING: Error reading file\n"},
        FileCase{"more_atoms_than_the_arrays", [](const std::string& t) { return t; }, 1, 2, kH, false,
                 0.0, " Error reading qts_reactant.txt file: Number of atoms not consistent\n"},
        FileCase{"more_eigenvalues_than_the_arrays",
                 [](const std::string& t) { return Edit(t, 1, " 2 7"); }, 2, 2, kH, false, 0.0,
                 " Error reading qts_reactant.txt file: Variables per image not consistent\n"},
        FileCase{"one_partner_of_a_bimolecular_reaction",
                 [](const std::string& t) {
                   std::string s = Edit(t, 1, " 1 6");
                   s = Edit(s, 4, " 0.1 -0.2 0.3");
                   return Edit(s, 8, " 1.00782503223");
                 },
                 2, 4, kH, true, -1.0,
                 " Masses can not be checked for bimolecular reactions. \n"
                 "  Make sure manually that the correct masses were used in qts_reactant.txt\n"}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so
      // "mass_off_by_5e-8" becomes "mass_off_by_5e_8".
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// A missing file is reported silently through ok and an energy of the largest double. With iproc
// set to 1 the writer creates no file.
TEST_F(ReactantFiles, MissingFileAndOtherProcesses) {
  const Got g(2, 6);
  EXPECT_FALSE(g.ok);
  EXPECT_EQ(g.energy, std::numeric_limits<double>::max());
  EXPECT_EQ(g.out, "");
  glob.iproc = 1;
  Write("ts");
  EXPECT_FALSE(std::ifstream("qts_ts.txt").good());
}

// Unlike the full reader, which returns ok as false, the counts query ends with a failure message
// on damaged counts, and with a different one when the file stops after its title.
TEST_F(ReactantFiles, DamagedCountsEndTheQuery) {
  Write();
  const std::string edited = Edit(tarnu_test::FileText("qts_reactant.txt"), 1, " two 6");
  { std::ofstream("qts_reactant.txt") << edited; }
  int32_t nat = 0, nvar = 0;
  bool ok = false;
  EXPECT_EQ(rivevu_test::FailureOf([&] { head_qts_reactant(nat, nvar, "", ok); }),
            "Error reading qts_reactant.txt file");
  { std::ofstream("qts_reactant.txt") << "only a title\n"; }
  EXPECT_EQ(rivevu_test::FailureOf([&] { head_qts_reactant(nat, nvar, "", ok); }),
            "Error (EOF) reading qts_reactant.txt file");
}

}  // namespace
