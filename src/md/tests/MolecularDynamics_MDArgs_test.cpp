// Block "md": defaults, case handling, repeated keywords, and every refusal with its message.
#include <gtest/gtest.h>

#include "md/MolecularDynamics.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

using MDArgs = MolecularDynamics::MDArgs;

// Set is not called here, so these are the values of a freshly constructed object. The exact
// comparisons hold only while the defaults are the same doubles as these literals.
TEST(MDArgs, DefaultsWithoutABlock) {
  MDArgs args;
  EXPECT_EQ(args.type, 0);
  EXPECT_FALSE(args.is_fep);
  EXPECT_EQ(args.num_steps, 10);
  EXPECT_EQ(args.dt, 0.0005);
  EXPECT_EQ(args.temp, 273.15);
  EXPECT_EQ(args.output_freq, 1);
  EXPECT_EQ(args.job_name, "md");
  EXPECT_EQ(args.temp_nhc_nsteps, 50);
  EXPECT_EQ(args.temp_nhc_length, 5);
  EXPECT_EQ(args.temp_nhc_tau, 0.5);
  EXPECT_TRUE(args.vel_fn.empty());
  EXPECT_EQ(args.max_dr, 5.0);
  EXPECT_FALSE(args.use_plumed);
  EXPECT_EQ(args.pressure, 0.06101934371911771);
  EXPECT_EQ(args.press_nhc_nsteps, 200);
  EXPECT_EQ(args.press_nhc_length, 5);
  EXPECT_EQ(args.press_nhc_tau, 0.5);
}

TEST(MDArgs, KeywordsInAnyCaseFileNamesAsTypedLaterLinesOverride) {
  MDArgs args;
  // One call carries all the lines, so the order inside the list decides: num_steps 7 followed by
  // 12 leaves 12. Mixed case in the file names checks that only keywords and type words ignore
  // case.
  args.Set({"TYPE NVT", "Num_Steps 7", "num_steps 12", "dt 0.001", "temp 0", "output_freq 3",
            "temp_nhc_length 2", "temp_nhc_tau 0.1", "vel_fn Vel.XYZ", "max_dr 0.25",
            "plumed_fn First.dat", "plumed_fn Plumed.DAT"});
  EXPECT_EQ(args.type, 1);
  EXPECT_FALSE(args.is_fep);
  EXPECT_EQ(args.num_steps, 12);
  EXPECT_EQ(args.dt, 0.001);
  // Zero is a legal temperature, unlike zero for dt or max_dr, which the table of refusals below
  // rejects.
  EXPECT_EQ(args.temp, 0.0);
  EXPECT_EQ(args.output_freq, 3);
  EXPECT_EQ(args.temp_nhc_length, 2);
  EXPECT_EQ(args.temp_nhc_tau, 0.1);
  EXPECT_EQ(args.vel_fn, "Vel.XYZ");
  EXPECT_EQ(args.max_dr, 0.25);
  EXPECT_EQ(args.plumed_fn, "Plumed.DAT");
  // No line sets this flag directly; naming a plumed_fn file is what switches it on from its
  // default of false.
  EXPECT_TRUE(args.use_plumed);
}

TEST(MDArgs, ChainOfTheLongestLengthIsAccepted) {
  MDArgs args;
  // This is the accepted side of the limit; the refusal table holds the other side with 101.
  args.Set({"temp_nhc_length 100"});
  EXPECT_EQ(args.temp_nhc_length, 100);
}

TEST(MDArgs, TypeWordsSetTheIntegratorAndTheAlchemicalFlag) {
  struct Case {
    const char* word;
    int type;
    bool fep;
  };
  // The type numbers are shared by plain and alchemical words: nve and fep-nve both give 0, and
  // only is_fep separates them.
  for (const Case& c : {Case{"nve", 0, false}, Case{"NpT", 2, false}, Case{"Fep-NVT", 1, true},
                        Case{"fep-nve", 0, true}}) {
    // A fresh object for each word is needed because is_fep, once set, survives a later plain
    // type; a shared object would carry it from one case to the next.
    MDArgs args;
    args.Set({std::string("type ") + c.word});
    EXPECT_EQ(args.type, c.type) << c.word;
    EXPECT_EQ(args.is_fep, c.fep) << c.word;
  }
  MDArgs args;  // a later plain type keeps the alchemical flag of an earlier line
  args.Set({"type fep-nvt", "type nve"});
  EXPECT_EQ(args.type, 0);
  EXPECT_TRUE(args.is_fep);
}

// The expected text runs on into the source location and stops just before the line number, so
// edits that shift lines in the reader do not break the test, while moving the check to another
// source file does.
TEST(MDArgs, RefusalsNameTheBlockReader) {
  MDArgs args;
  EXPECT_FATAL_ERROR(args.Set({"dt 0"}),
                     "Invalid argument \"0\" for \"dt\". It should be a positive real number. (in "
                     "src/md/MolecularDynamics at line ");
}

// The message is the beginning of the expected text, without the location suffix, as the dt 0
// entry shows next to the test above.
struct BadLine {
  const char* line;
  const char* message;
};

class MDArgsRefuses : public ::testing::TestWithParam<BadLine> {};

// Each table entry runs as its own test on a new object with a single line, so the refusal can
// come only from that line.
TEST_P(MDArgsRefuses, WithItsMessage) {
  MDArgs args;
  EXPECT_FATAL_ERROR(args.Set({GetParam().line}), GetParam().message);
}

// Messages quote keyword and argument as typed, hence "Type" and "TEMP" in the expected texts
// although keywords match in any case. A wrong number of arguments has its own message, as with dt
// 0.1 0.2, where both values would be valid alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, MDArgsRefuses,
    ::testing::Values(
        BadLine{"Type", "There should be one argument for \"Type\"."},
        BadLine{"dt 0.1 0.2", "There should be one argument for \"dt\"."},
        BadLine{"type nph",
                "Invalid argument \"nph\" for \"type\". It should be \"NVE\" ,\"NVT\", \"NPT\", "
                "\"fep-NVE\" or \"fep-NVT\"."},
        BadLine{"num_steps 0", "Invalid argument \"0\" for \"num_steps\". It should be a positive integer."},
        BadLine{"num_steps 1.5",
                "Invalid argument \"1.5\" for \"num_steps\". It should be a positive integer."},
        BadLine{"output_freq 0",
                "Invalid argument \"0\" for \"output_freq\". It should be a positive integer."},
        BadLine{"temp_nhc_length -1",
                "Invalid argument \"-1\" for \"temp_nhc_length\". It should be a positive integer."},
        BadLine{"dt 0", "Invalid argument \"0\" for \"dt\". It should be a positive real number."},
        BadLine{"max_dr 0", "Invalid argument \"0\" for \"max_dr\". It should be a positive real number."},
        BadLine{"temp_nhc_tau x",
                "Invalid argument \"x\" for \"temp_nhc_tau\". It should be a positive real number."},
        BadLine{"TEMP -1",
                "Invalid argument \"-1\" for \"TEMP\". It should be a non-negative real number."},
        BadLine{"Steps 10", "Unknown keyword in \"md\": \"Steps\"."},
        BadLine{"temp_nhc_length 101",
                "Invalid argument \"101\" for \"temp_nhc_length\". It should be a positive integer of "
                "at most 100, the longest Nose-Hoover chain."}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
      // GoogleTest needs a unique name for each parameter; the index is passed along with the text
      // of the line.
      return tarnu_test::CaseName(info.index, info.param.line);
    });

}  // namespace
}  // namespace vexalo
