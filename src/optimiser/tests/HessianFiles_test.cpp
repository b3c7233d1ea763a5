// The Hessian files "qts_hessian*.txt": their names, the number layout, write -> read -> write,
// short and mismatched files, the fatal read errors, the writing process, and the Hessian
// provision that starts from such a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "HessianSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_qts_text_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;

// One double and the record field expected for it. The cases cover zero, both signs, the fixed
// layout and the exponent layout.
struct FormatCase {
  const char* name;
  double value;
  const char* text;  // the record field, worked out by hand from the digits of the double
};

class RealLayout : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RealLayout, SeventeenDigitsInTwentyFiveColumns) {
  EXPECT_EQ(qts_format_real(GetParam().value), GetParam().text);
  // Read back, the text gives the same number.
  double back = 0.0;
  // The field is blank-padded on both sides, so it is trimmed before parsing. For "one", the first
  // non-blank is at index 3 and the last at 20, which leaves the 18 characters
  // "1.0000000000000000". The length in the inner substr only has to reach past the end of the
  // text, since substr stops there.
  const std::string text = GetParam().text;
  ASSERT_TRUE(qts_parse_real(text.substr(text.find_first_not_of(' '), 25 - 5 * 0).substr(
                                 0, text.find_last_not_of(' ') + 1 - text.find_first_not_of(' ')),
                             back));
  // Exact equality is intended: 17 significant digits are enough to recover any finite double
  // unchanged.
  EXPECT_EQ(back, GetParam().value);
}

// Fixed layout is expected for 0.1 and -123.456, with the decimal point moving so that 17 digits
// remain. 0.05 and 1e17 switch to the exponent layout. The five trailing blanks of a fixed field
// take the place of an exponent such as "E-002".
INSTANTIATE_TEST_SUITE_P(
    Values, RealLayout,
    ::testing::Values(FormatCase{"zero", 0.0, "   0.0000000000000000     "},
                      FormatCase{"one", 1.0, "   1.0000000000000000     "},
                      FormatCase{"negative_hundreds", -123.456, "  -123.45600000000000     "},
                      FormatCase{"tenth", 0.1, "  0.10000000000000001     "},
                      FormatCase{"below_a_tenth", 0.05, "   5.0000000000000003E-002"},
                      FormatCase{"large", 1e17, "   1.0000000000000000E+017"},
                      FormatCase{"negative_small", -2.5e-3, "  -2.5000000000000001E-003"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Gives each test its own working directory and a known library state, because writer and reader
// take the process ranks, coordinate type, masses and print level from globals rather than from
// arguments.
class HessianFiles : public tarnu_test::InScratchDirectory<> {
 protected:
  HessianFiles() : InScratchDirectory("hessian_files") {}
  void SetUp() override {
    InScratchDirectory::SetUp();
    glob.ntasks = 1;
    glob.iproc = 0;
    glob.iproc_task = 0;
    glob.nat = 2;
    // With 190 the masses go into the file as they stand in glob.mass. With 0 they are first
    // converted to electron masses, which WriteReadWriteIsIdentical relies on.
    glob.icoord = 190;
    glob.iopt = 3;
    glob.mass.Release();
    glob.mass.Acquire(2, 1, 1);
    glob.mass(1) = 1.00782503223;
    glob.mass(2) = 2.01410177812;
    printl = 0;
    taskfarm_mode = 1;
  }
  // The library's records as at program start, for the tests that follow.
  void TearDown() override {
    glob = glob_type();
    printl = 0;
    taskfarm_mode = 1;
    InScratchDirectory::TearDown();
  }
};

// Three images of two atoms, four variables per image.
struct Content {
  // The array sizes follow from this count: 3 energies, 3*2*3 = 18 coordinates, 3*4*4 = 48 Hessian
  // elements, and one distance more than there are images.
  int32_t nimage = 3;
  // Thirds and sevenths have no finite binary or decimal form, so a writer that dropped digits
  // would fail the exact comparisons.
  std::vector<double> ene = {-0.5, -0.25 / 3.0, -0.4};
  std::vector<double> x, h, dist = {0.0, 0.125, 1.0 / 7.0, 2.5};
  double etunnel = -0.321;
  Content() {
    // The tiny quadratic term puts information into the low-order digits of each coordinate, again
    // to expose lost precision.
    for (int i = 0; i < 18; ++i) x.push_back(0.37 * i - 1.1 + 1e-12 * i * i);
    for (int i = 0; i < 48; ++i) h.push_back((i % 5 - 2) * 0.013 + 1e-7 / (i + 1));
  }
  void Write(const std::string& label, double temperature = 300.0) const {
    write_qts_hessian(2, nimage, 4, temperature, ene.data(), x.data(), h.data(), etunnel,
                      dist.data(), label);
  }
};

// Calls the reader once, on construction, and keeps everything it returned. All outputs start at
// 7.0, so an element that still holds 7.0 afterwards was not touched by the reader.
struct Read {
  // Goes in as the capacity in images and comes back as the count in the file. It can end up
  // larger than the arrays, so don't use it as a loop bound over them.
  int32_t nimage;
  bool ok = false;
  double etunnel = 7.0;
  std::vector<double> ene, x, h, dist, mass;
  // The reader fills raw pointers, so the vectors must be sized from the capacity, nat and v
  // before the call. The member order ensures this, since the constructor body runs last.
  explicit Read(int32_t capacity, const std::string& label = "", int32_t nat = 2, int32_t v = 4)
      : nimage(capacity), ene(capacity, 7.0), x(3 * nat * capacity, 7.0),
        h(v * v * capacity, 7.0), dist(capacity + 1, 7.0), mass(nat, 7.0) {
    read_qts_hessian(nat, nimage, v, 0.0, ene.data(), x.data(), h.data(), etunnel, dist.data(),
                     mass.data(), label, ok);
  }
};

TEST_F(HessianFiles, WriteReadWriteIsIdentical) {
  const Content c;
  c.Write("");
  const std::string first = tarnu_test::FileText("qts_hessian.txt");
  // rfind with position 0 tests only the start of the text, so this checks that the title is the
  // first line.
  EXPECT_EQ(first.rfind(" Coordinates and Hessian of the qTS path written by ri-vevu\n", 0), 0u);
  // The second line holds the atoms, the images and the variables per image, in that order.
  EXPECT_NE(first.find("\n           2           3           4\n"), std::string::npos);
  const Read r(3);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.nimage, 3);
  EXPECT_EQ(r.ene, c.ene);
  EXPECT_EQ(r.x, c.x);
  EXPECT_EQ(r.h, c.h);
  EXPECT_EQ(r.dist, c.dist);
  EXPECT_EQ(r.etunnel, c.etunnel);
  EXPECT_EQ(r.mass[0], glob.mass(1));
  EXPECT_EQ(r.mass[1], glob.mass(2));
  write_qts_hessian(2, 3, 4, 300.0, r.ene.data(), r.x.data(), r.h.data(), r.etunnel,
                    r.dist.data(), "");
  // The second write overwrites the same file. A byte-for-byte match also needs glob.mass
  // unchanged, because the masses are not passed to the writer.
  EXPECT_EQ(tarnu_test::FileText("qts_hessian.txt"), first);
  // Outside an instanton search the masses are written in electron masses.
  glob.icoord = 0;
  c.Write("rs");
  const Read m(3, "rs");
  // About 1837.15. The reader hands back the value in the file and does not convert it back to
  // atomic mass units.
  EXPECT_NEAR(m.mass[0], 1.00782503223 * 1822.888484264545, 1e-9);
}

TEST_F(HessianFiles, CapacityAboveAndBelowTheImagesOfTheFile) {
  const Content c;
  c.Write("");
  const Read big(5);
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.nimage, 3);
  EXPECT_EQ(big.ene[2], c.ene[2]);
  // Entries past the third image keep their fill value in the energies and coordinates. Index 18
  // is the first coordinate of a fourth image, 3 images times 6.
  EXPECT_EQ(big.ene[3], 7.0);
  EXPECT_EQ(big.x[18], 7.0);
  // The Hessian differs from the other arrays: its unused part, from 3*16 = 48 on, is cleared to
  // zero.
  for (size_t i = 48; i < big.h.size(); ++i) EXPECT_EQ(big.h[i], 0.0);
  EXPECT_EQ(big.dist[3], c.dist[3]);
  EXPECT_EQ(big.dist[4], 7.0);
  const Read small(2);
  ASSERT_TRUE(small.ok);
  // The count of the file is reported even though only two images fit. Two Hessians of 16 elements
  // are stored, and the surplus image is skipped so that the tunnelling energy and masses after it
  // are still read correctly.
  EXPECT_EQ(small.nimage, 3);
  EXPECT_EQ(small.h, std::vector<double>(c.h.begin(), c.h.begin() + 32));
  EXPECT_EQ(small.etunnel, c.etunnel);
  EXPECT_EQ(small.mass[1], glob.mass(2));
}

// Keeps the text in front of the marker. If the marker does not occur, find returns npos and the
// whole text is kept.
std::string Cut(const std::string& text, const char* before) { return text.substr(0, text.find(before)); }

TEST_F(HessianFiles, OptionalTailsMayBeMissing) {
  const Content c;
  c.Write("");
  const std::string full = tarnu_test::FileText("qts_hessian.txt");
  { std::ofstream("qts_hessian.txt") << Cut(full, " Etunnel"); }
  Read r(3);
  ASSERT_TRUE(r.ok);
  // A missing tail is reported as -1 rather than left at the 7.0 fill, so callers can tell absent
  // values from read ones.
  EXPECT_EQ(r.etunnel, -1.0);
  EXPECT_EQ(r.dist, std::vector<double>(4, -1.0));
  EXPECT_EQ(r.mass, std::vector<double>(2, -1.0));
  { std::ofstream("qts_hessian.txt") << Cut(full, " Masses"); }
  r = Read(3);
  ASSERT_TRUE(r.ok);
  // The distances stand between the tunnelling energy and the masses, so cutting at the masses
  // leaves them readable.
  EXPECT_EQ(r.dist, c.dist);
  EXPECT_EQ(r.mass, std::vector<double>(2, -1.0));
}

TEST_F(HessianFiles, MismatchedOrMissingFilesReturnNotOk) {
  const Content c;
  c.Write("ts");
  printl = 4;
  // Only the file labelled "ts" was written, so the unlabelled name finds nothing. That is a
  // normal "not ok" return, not a fatal error.
  Read r(3);  // no qts_hessian.txt
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.nimage, 3);
  std::string out = tarnu_test::CaptureStdout([&] { r = Read(3, "ts", 3); });
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.nimage, 3);
  // The counts are compared before any data is stored, so a rejected file leaves the caller's
  // arrays as they were.
  EXPECT_EQ(r.ene, std::vector<double>(3, 7.0));
  EXPECT_EQ(out,
            " Searching for hessian file qts_hessian_ts.txt\n"
            " Error reading qts_hessian_ts.txt file: Number of atoms not consistent\n"
            " Number of atoms expected           3\n"
            " Number of atoms got                2\n");
  out = tarnu_test::CaptureStdout([&] { r = Read(3, "ts", 2, 5); });
  EXPECT_FALSE(r.ok);
  EXPECT_NE(out.find(" Error reading qts_hessian_ts.txt file: Variables per image not consistent\n"),
            std::string::npos);
}

struct ReportCase {
  const char* name;
  const char* label;
  double temperature;
  int32_t ntasks, level;
  const char* file;
  const char* out;
};

class HessianFileReports : public HessianFiles, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(HessianFileReports, NameAndLines) {
  const ReportCase& c = GetParam();
  glob.ntasks = c.ntasks;
  printl = c.level;
  const Content content;
  // With several tasks the file name points to the parent directory. Working from a subdirectory
  // keeps that parent inside the scratch directory.
  if (c.ntasks > 1) {
    ASSERT_EQ(std::system("mkdir -p sub"), 0);
    ASSERT_EQ(chdir("sub"), 0);
  }
  std::string out = tarnu_test::CaptureStdout([&] { content.Write(c.label, c.temperature); });
  out += tarnu_test::CaptureStdout([&] { EXPECT_TRUE(Read(3, c.label).ok); });
  // Must come before the file check below, which drops the leading "../" from the name because the
  // parent is now the working directory.
  if (c.ntasks > 1) ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(qts_hessian_filename(c.label), c.file);
  EXPECT_EQ(out, c.out);
  EXPECT_TRUE(std::ifstream(c.ntasks > 1 ? std::string(c.file).substr(3) : c.file).good());
}

// A positive temperature is reported as a qTS Hessian, while 0 and -1 are reported as classical. A
// blank label suppresses the lines naming the file, trailing blanks of a label are ignored, and
// the success line is expected in the level 6 case but not at level 4.
INSTANTIATE_TEST_SUITE_P(
    Labels, HessianFileReports,
    ::testing::Values(
        ReportCase{"blank_label", "   ", 300.0, 1, 4, "qts_hessian.txt",
                   "Reading qTS hessian of temperature  300.00000 K\n"},
        ReportCase{"label_with_trailing_blanks", "rs  ", -1.0, 1, 4, "qts_hessian_rs.txt",
                   " Writing Hessian file qts_hessian_rs.txt\n"
                   " Searching for hessian file qts_hessian_rs.txt\n"
                   "Reading classical Hessian\n"},
        ReportCase{"task_farm_parent_directory", "rs", 0.0, 2, 6, "../qts_hessian_rs.txt",
                   " Writing Hessian file qts_hessian_rs.txt\n"
                   " Searching for hessian file qts_hessian_rs.txt\n"
                   "Reading classical Hessian\n"
                   "../qts_hessian_rs.txt file successfully read\n"},
        ReportCase{"quiet_below_level_four", "rs", 300.0, 1, 3, "qts_hessian_rs.txt", ""}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

struct WriterCase {
  const char* name;
  int32_t rank, rank_in_task, mode;
  const char* label;
  bool written;
};

class HessianFileWriter : public HessianFiles, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(HessianFileWriter, OnlyTheWritingProcess) {
  const WriterCase& c = GetParam();
  glob.iproc = c.rank;
  glob.iproc_task = c.rank_in_task;
  taskfarm_mode = c.mode;
  Content().Write(c.label);
  // ntasks stays 1 here, so the name refers to the scratch directory itself. The absent cases
  // depend on no earlier file being there.
  EXPECT_EQ(std::ifstream(qts_hessian_filename(c.label)).good(), c.written);
}

// An ordinary label is written by global rank 0 alone. In mode 2 a label beginning with "image" is
// written by rank 0 within the task, whatever its global rank. "imag" is too short to match and
// falls under the ordinary rule.
INSTANTIATE_TEST_SUITE_P(
    Processes, HessianFileWriter,
    ::testing::Values(WriterCase{"first_process", 0, 0, 1, "rs", true},
                      WriterCase{"second_process", 1, 0, 1, "rs", false},
                      WriterCase{"image_file_of_a_farm_leader", 1, 0, 2, "image4", true},
                      WriterCase{"image_file_within_one_image", 1, 0, 1, "image4", false},
                      WriterCase{"image_file_of_a_farm_member", 1, 1, 2, "image4", false},
                      WriterCase{"short_label", 1, 0, 2, "imag", false}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  // Turns a good file into a faulty one. A plain function pointer is enough because the lambdas
  // below capture nothing.
  std::string (*file)(const std::string& good);
  // Selects head_qts_hessian, which reads only the counts, instead of the full reader.
  bool head;
  const char* message;
};

class HessianFileFaults : public HessianFiles, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HessianFileFaults, EndTheRun) {
  const FaultCase& c = GetParam();
  Content().Write("rs");
  const std::string bad = c.file(tarnu_test::FileText("qts_hessian_rs.txt"));
  { std::ofstream("qts_hessian_rs.txt") << bad; }
  EXPECT_EQ(FailureOf([&] {
              if (c.head) {
                int32_t n = 0, m = 0, v = 0;
                bool ok = false;
                head_qts_hessian(n, m, v, "rs", ok);
              } else {
                Read r(3, "rs");
              }
            }),
            c.message);
}

// Replaces the second line, the counts. The old line's newline is kept, so the replacement must
// not bring its own.
std::string SecondLine(const std::string& g, const char* with) {
  const size_t a = g.find('\n') + 1;
  return g.substr(0, a) + with + g.substr(g.find('\n', a));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HessianFileFaults,
    ::testing::Values(
        FaultCase{"ends_inside_the_coordinates",
                  [](const std::string& g) { return g.substr(0, g.find(" Hessian per") - 40); },
                  false, "Error (EOF) reading qts_hessian.txt file"},
        FaultCase{"word_among_the_energies",
                  [](const std::string& g) {
                    // Three nested searches step over three newlines, so a is the start of the
                    // fourth line, where the energies begin.
                    const size_t a = g.find('\n', g.find('\n', g.find('\n') + 1) + 1) + 1;
                    return g.substr(0, a) + " -0.5 low -0.4\n" + g.substr(g.find('\n', a) + 1);
                  },
                  false, "Error reading qts_hessian_rs.txt file"},
        FaultCase{"counts_only_title", [](const std::string& g) { return g.substr(0, g.find('\n') + 1); },
                  true, "Error (EOF) reading qts_hessian.txt file"},
        FaultCase{"counts_not_numbers", [](const std::string& g) { return SecondLine(g, " two three four"); },
                  true, "Error reading qts_hessian_rs.txt file in head_qts_hessian"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(HessianFiles, HeadReadsTheCounts) {
  Content().Write("rs2");
  int32_t n = 0, m = 0, v = 0;
  bool ok = false;
  head_qts_hessian(n, m, v, "rs", ok);
  // Labels must match in full: "rs" does not pick up the file of "rs2", and a missing file clears
  // ok without ending the run.
  EXPECT_FALSE(ok);
  head_qts_hessian(n, m, v, "rs2", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(v, 4);
}

// The Hessian provision from "qts_hessian.txt": a transition-state search of the Mueller-Brown
// atom (z frozen, two variables) at print level 4.
struct ProvisionCase {
  const char* name;
  int32_t images;  // 0: no file
  const char* message;
  const char* eigenvalues;
};

class HessianFromFile : public HessianFiles, public ::testing::WithParamInterface<ProvisionCase> {};

TEST_P(HessianFromFile, StartsTheSearch) {
  const ProvisionCase& c = GetParam();
  if (c.images > 0) {
    // [[2, 1], [1, 2]] 1e-3 has the eigenvalues 1e-3 and 3e-3; scaled by the atomic mass unit
    // (1822.888484264545 electron masses) they print as 1.82289 and 5.46867.
    const std::vector<double> h = {2e-3, 1e-3, 1e-3, 2e-3, 2e-3, 1e-3, 1e-3, 2e-3};
    // Sized for two images of one atom, with one distance more than images. The one-image case
    // uses only the first part of each array, and of h the first four elements.
    const std::vector<double> e = {0.0, 0.0}, x = {-0.8, 0.6, 0.0, -0.8, 0.6, 0.0},
                              d = {0.0, 0.0, 0.0};
    glob.nat = 1;
    glob.icoord = 0;
    // The writer multiplies by 1822.888484264545 when icoord is 0, so the mass in the file comes
    // out as 1.
    glob.mass(1) = 1.0 / 1822.888484264545;
    write_qts_hessian(1, c.images, 2, -1.0, e.data(), x.data(), h.data(), 0.0, d.data(), "");
  }
  glob.mass.Release();
  rivevu_test::HostSettings s;
  s.start = {-0.80, 0.60, 0.0};
  s.codes = {-4};
  s.maxcycle = 1;
  s.printl = 4;
  s.extra = [](const rivevu_test::ParamArgs& a) {
    a.I(14) = 10;
    // Source 5 takes the starting Hessian from the file. The unlabelled name written above is the
    // one it looks for.
    a.I(30) = 5;
  };
  std::string message;
  const std::string out = tarnu_test::CaptureStdout(
      [&] { message = rivevu_test::RunOptimiser(s, rivevu_test::MuellerBrownAtom); });
  EXPECT_EQ(message, c.message);
  // The failing cases have no eigenvalues to look for; an empty string would be found in any
  // output.
  if (*c.eigenvalues != '\0') EXPECT_NE(out.find(c.eigenvalues), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HessianFromFile,
    ::testing::Values(ProvisionCase{"no_file", 0, "Reading Hessian from file failed", ""},
                      ProvisionCase{"two_images", 2, "Hessian must contain one image", ""},
                      ProvisionCase{"one_image", 1, "", "\n Hessian eigenvalues:\n  1.82289  5.46867\n"}),
    [](const ::testing::TestParamInfo<ProvisionCase>& info) { return std::string(info.param.name); });

}  // namespace
