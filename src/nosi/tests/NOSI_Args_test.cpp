// The "NOSI" block and its configuration sub-blocks read into the option record.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "nosi/NOSI.h"
#include "system/InputFile.h"

namespace vexalo {
namespace {

using Names = std::vector<std::string>;

// One input text and the record expected from it. The electron counts default to -1, the value
// expected when the input gives none, which keeps an explicit 0 distinct.
struct ArgsCase {
  // Goes into both the temporary file name and the test name, so it must be unique and use only
  // letters, digits and underscores.
  const char* name;
  const char* input;  // the blocks of the input file
  int dets_type;
  Names files;
  Names spin_flip_files;
  // Each inner list starts with the first name on the group's line, followed by the members.
  std::vector<Names> spin_groups;
  int alpha_elec = -1;
  int beta_elec = -1;
};

class NOSIArgsRead : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(NOSIArgsRead, FillTheRecord) {
  const ArgsCase& c = GetParam();
  const std::string path = ::testing::TempDir() + "nosi-args-" + c.name + ".inp";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // InputFile opens it.
  std::ofstream(path) << c.input;
  const InputFile input(path);
  std::vector<std::string> lines;
  NOSI::NOSIArgs args;
  // Set also receives the whole input because the file lists stand in a separate block, such as
  // nosi_dets_mwfn.
  if (input.GetOption("nosi", lines)) args.Set(lines, input);
  // Removed before the checks, so a failed expectation leaves no file behind.
  std::remove(path.c_str());
  EXPECT_EQ(args.dets_type, c.dets_type);
  EXPECT_EQ(args.files, c.files);
  EXPECT_EQ(args.spin_flip_files, c.spin_flip_files);
  EXPECT_EQ(args.spin_groups, c.spin_groups);
  EXPECT_EQ(args.alpha_elec, c.alpha_elec);
  EXPECT_EQ(args.beta_elec, c.beta_elec);
}

// The cases fix these rules: keywords ignore case while file names keep it, a repeated group
// member gets the prefix jvd_sf_, and a second dets_type line appends the groups again but leaves
// the file lists single.
INSTANTIATE_TEST_SUITE_P(
    Blocks, NOSIArgsRead,
    ::testing::Values(
        ArgsCase{"no_dets_type", "NOSI\n zero_threshold 1e-5\nend\n", 2, {}, {}, {}},
        ArgsCase{"no_sub_block", "nosi\n dets_type mwfn\nend\n", 0, {}, {}, {}},
        ArgsCase{"capitals_keep_the_file_names",
                 "NOSI\n DETS_TYPE MWFN\nend\nNOSI_DETS_MWFN\n FILE A.mwfn b.MWFN\nend\n", 0,
                 {"A.mwfn", "b.MWFN"}, {}, {}},
        ArgsCase{"both_spellings_of_spin_flip",
                 "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n file a b\n spin_flip a\n"
                 " spin_filp b\nend\n",
                 0, {"a", "b"}, {"a", "b"}, {}},
        ArgsCase{"repeated_names_are_spin_flipped_copies",
                 "nosi\n dets_type mwfn\nend\nnosi_dets_mwfn\n triplet hs.mwfn a.mwfn a.mwfn\n"
                 " triplet r a b\n quartet r.mwfn a b b\nend\n",
                 0, {}, {}, {{"hs.mwfn", "a.mwfn", "jvd_sf_a.mwfn"}, {"r", "a", "b"},
                             {"r.mwfn", "a", "b", "jvd_sf_b"}}},
        ArgsCase{"electron_counts",
                 "nosi\n dets_type gmsblw\nend\nnosi_dets_gmsblw\n file d.dat\n alpha_elec 3\n"
                 " beta_elec 0\nend\n",
                 1, {"d.dat"}, {}, {}, 3, 0},
        ArgsCase{"second_dets_type_rereads_lists_and_repeats_groups",
                 "nosi\n dets_type mwfn\n dets_type mwfn\nend\nnosi_dets_mwfn\n file a\n"
                 " spin_flip a\n triplet r a a\nend\n",
                 0, {"a"}, {"a"}, {{"r", "a", "jvd_sf_a"}, {"r", "a", "jvd_sf_a"}}}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

// Checks the untouched record first, then options whose values all differ from those defaults, so
// an ignored line would show.
TEST(NOSIArgs, DefaultsAndOptions) {
  NOSI::NOSIArgs defaults;
  EXPECT_EQ(defaults.zero_threshold, 1e-6);
  EXPECT_EQ(defaults.schwarz_threshold, 1e-10);
  EXPECT_EQ(defaults.xc_functional, "hf");
  EXPECT_EQ(defaults.dets_type, 2);
  EXPECT_EQ(defaults.offdiag_correlation, 0);
  const std::string path = ::testing::TempDir() + "nosi-args-options.inp";
  std::ofstream(path) << "nosi\n zero_threshold 2e-3\n offdiag_correlation Energy_Weighted\n"
                         " xc_functional B3LYP\nend\n";
  const InputFile input(path);
  std::vector<std::string> lines;
  // Stops the test here if the block is not found, as the later checks would have nothing to read.
  ASSERT_TRUE(input.GetOption("nosi", lines));
  NOSI::NOSIArgs args;
  args.Set(lines, input);
  std::remove(path.c_str());
  EXPECT_EQ(args.zero_threshold, 2e-3);
  // 1 selects the coupling scaled by the ratio of diagonal sums in TDF; the mixed-case input shows
  // that the value is matched without regard to case.
  EXPECT_EQ(args.offdiag_correlation, 1);
  EXPECT_EQ(args.xc_functional, "b3lyp");
}

}  // namespace
}  // namespace vexalo
