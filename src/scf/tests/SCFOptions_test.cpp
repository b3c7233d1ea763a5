// The "scf" and "scfguess" parsers: effects and every message.
#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "scf/SCFOptions.h"

namespace vexalo {
namespace {

// Option lines are fed to the two parsers, and the tests check either the fields they set or the
// exact text of the fatal error. Each line is a keyword followed by its arguments. Accepted input
// is tested on whole lists of lines, while each rejected line is a separate parameterised case
// with a fresh object, so one failure cannot affect the next.
TEST(SCFArgs, DefaultsAndEffects) {
  SCFArgs a;
  EXPECT_EQ(a.Spin2p1, -1);
  EXPECT_EQ(a.SCFType, 2);
  EXPECT_EQ(a.MaxIterations, 128);
  EXPECT_EQ(a.MethodName, "hf");
  EXPECT_TRUE(a.UseDamping);
  // Keywords and word arguments are matched without regard to case, as SPIN2P1, u and TSO show.
  // Negative values pass for the spin and for the energy and Schwarz thresholds, and zero
  // iterations are allowed.
  a.Set({"charge -1", "SPIN2P1 -3", "temp 300", "type u", "max_it 0", "energy_cov -1",
         "density_cov 1e-8", "schwarz -1", "damping_factor 0.5", "no_diis", "print_mo",
         "no_damping", "no_scf TSO"});
  EXPECT_EQ(a.Charge, -1);
  EXPECT_EQ(a.Spin2p1, -3);
  EXPECT_EQ(a.Temperature, 300.0);
  // The type is stored as a number: R gives 0, U gives 1, and the default 2 remains when no line
  // sets it.
  EXPECT_EQ(a.SCFType, 1);
  EXPECT_EQ(a.MaxIterations, 0);
  EXPECT_EQ(a.EnergyCov, -1.0);
  EXPECT_EQ(a.DensityCov, 1e-8);
  EXPECT_EQ(a.SchwarzTolerance, -1.0);
  EXPECT_EQ(a.DampingFactor, 0.5);
  EXPECT_FALSE(a.UseDIIS);
  EXPECT_TRUE(a.PrintMO);
  EXPECT_FALSE(a.UseDamping);
  EXPECT_TRUE(a.UseTSO);
  // A second Set works on the values left by the first. Choosing ble clears the tso flag set
  // earlier, so the later choice replaces the earlier one.
  a.Set({"no_scf ble", "type R"});
  EXPECT_FALSE(a.UseTSO);
  EXPECT_TRUE(a.UseBLE);
  EXPECT_EQ(a.SCFType, 0);
}

// One input line and the full message it must produce; both message suites below use this pair.
struct FatalCase {
  const char* line;
  const char* message;
};

class SCFArgsMessages : public ::testing::TestWithParam<FatalCase> {};

TEST_P(SCFArgsMessages, StopTheRun) {
  SCFArgs a;
  EXPECT_FATAL_ERROR(a.Set({GetParam().line}), GetParam().message);
}

// The rows take each keyword in turn, first with a wrong number of arguments where that is tested,
// then with a bad value. Messages repeat the keyword and argument as typed, so "Charge 1.5" is
// reported with its capital letter although keywords ignore case. "type UHF" fails because only
// the single letters are accepted.
INSTANTIATE_TEST_SUITE_P(
    All, SCFArgsMessages,
    ::testing::Values(
        FatalCase{"charge", "There should be one argument for \"charge\"."},
        FatalCase{"Charge 1.5", "Invalid argument \"1.5\" for \"Charge\". It should be an integer."},
        FatalCase{"spin2p1 1 2", "There should be one argument for \"spin2p1\"."},
        FatalCase{"spin2p1 0", "Invalid argument \"0\" for \"spin2p1\". It should be a non-zero integer."},
        FatalCase{"temp", "There should be one argument for \"temp\"."},
        FatalCase{"temp -1", "Invalid argument \"-1\" for \"temp\". It should be a non-negative real number."},
        FatalCase{"type", "There should be one argument for \"type\"."},
        FatalCase{"type UHF", "Invalid argument \"UHF\" for \"type\". It should be \"R\" or \"U\"."},
        FatalCase{"max_it", "There should be one argument for \"max_it\"."},
        FatalCase{"max_it -2", "Invalid argument \"-2\" for \"max_it\". It should be a non-negative integer."},
        FatalCase{"energy_cov", "There should be one argument for \"energy_cov\"."},
        FatalCase{"energy_cov tight", "Invalid argument \"tight\" for \"energy_cov\". It should be a real number."},
        FatalCase{"density_cov x", "Invalid argument \"x\" for \"density_cov\". It should be a real number."},
        FatalCase{"schwarz x", "Invalid argument \"x\" for \"schwarz\". It should be a real number."},
        FatalCase{"damping_factor x", "Invalid argument \"x\" for \"damping_factor\". It should be a real number."},
        FatalCase{"no_diis 1", "There should be no arguments for \"no_diis\"."},
        FatalCase{"print_mo yes", "There should be no arguments for \"print_mo\"."},
        FatalCase{"no_damping 1", "There should be no arguments for \"no_damping\"."},
        FatalCase{"no_scf", "There should be one argument for \"no_scf\"."},
        FatalCase{"no_scf pho", "Invalid argument \"pho\" for \"no_scf\". It should be \"tso\" or \"ble\"."},
        FatalCase{"Maxit 3", "Unknown keyword in \"scf\": \"Maxit\"."}),
    [](const ::testing::TestParamInfo<FatalCase>& info) {
      // Googletest needs unique test names made of letters, digits and underscores, so raw input
      // lines with spaces or signs cannot serve directly; the name is derived from the index and
      // the line.
      return tarnu_test::CaseName(info.index, info.param.line);
    });

TEST(SCFGuess, EntriesAndFileName) {
  SCFGuess g;
  EXPECT_EQ(g.GuessType, SCFGuess::AtmDen);
  // Index lists are one-based in the input and zero-based once stored, and ranges include both
  // ends. A colon separates the two lists of orb and ble lines. Repeated keywords add entries, so
  // the two orb lines give two orbital spaces.
  g.Set({"type HCore", "frag 0 1 5-7 1-3 2", "bas 4 -2 3 1-2", "orb 10 1 1-5 3 : 1-5",
         "ble 1 2 : 2", "orb 2 1 1 2 3"});
  EXPECT_EQ(g.GuessType, SCFGuess::HCore);
  ASSERT_EQ(g.Fragments.size(), 1u);
  // The fragment list is sorted and freed of duplicates: 5-7, 1-3 and 2 become 4, 5, 6, then 0, 1,
  // 2, then 1, and end as 0, 1, 2, 4, 5, 6.
  EXPECT_EQ(std::get<2>(g.Fragments[0]), (std::vector<int>{0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(std::get<1>(g.BasisSpaces[0]), -2);
  EXPECT_EQ(std::get<2>(g.BasisSpaces[0]), (std::vector<int>{0, 1, 2}));
  // Orbital lists keep their input order and duplicates, unlike fragment lists: 1-5 followed by 3
  // ends with a second 2.
  EXPECT_EQ(std::get<2>(g.OrbitalSpaces[0]), (std::vector<int>{0, 1, 2, 3, 4, 2}));
  EXPECT_EQ(std::get<3>(g.OrbitalSpaces[0]), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(std::get<2>(g.OrbitalSpaces[1]), (std::vector<int>{0, 1, 2}));
  // With no colon on the line, all indices go to the first list and the second stays empty.
  EXPECT_TRUE(std::get<3>(g.OrbitalSpaces[1]).empty());
  // The leading number of a ble line is kept as written; only the lists around the colon are
  // shifted to zero-based.
  EXPECT_EQ(std::get<0>(g.BLEBlocks[0]), 1);
  EXPECT_EQ(std::get<1>(g.BLEBlocks[0]), (std::vector<int>{1}));
  EXPECT_EQ(std::get<2>(g.BLEBlocks[0]), (std::vector<int>{1}));
  // Without a run the job name is empty: the file names are the bare suffixes.
  EXPECT_EQ(g.FileName, ".mwfn");
  SCFGuess t;
  // The tso type also changes the default file name, adding "-ref" before the suffix.
  t.Set({"type tso"});
  EXPECT_EQ(t.FileName, "-ref.mwfn");
  SCFGuess f;
  // An explicit file line replaces the default name.
  f.Set({"type mwfn", "file A.mwfn"});
  EXPECT_EQ(f.GuessType, SCFGuess::MWFN);
  EXPECT_EQ(f.FileName, "A.mwfn");
}

class SCFGuessMessages : public ::testing::TestWithParam<FatalCase> {};

TEST_P(SCFGuessMessages, StopTheRun) {
  SCFGuess g;
  EXPECT_FATAL_ERROR(g.Set({GetParam().line}), GetParam().message);
}

// These rows cover too few arguments, bad leading numbers, extra colons, malformed indices and an
// unknown keyword. The first number of frag is only required to be an integer, while bas, orb and
// ble also demand that it is not negative. The second number may be negative but not zero. A
// descending range such as 3-1 is refused rather than reversed.
INSTANTIATE_TEST_SUITE_P(
    All, SCFGuessMessages,
    ::testing::Values(
        FatalCase{"type", "There should be one argument for \"type\"."},
        FatalCase{"file a b", "There should be one argument for \"file\"."},
        FatalCase{"Type core", "Invalid argument \"core\" for \"Type\". It should be \"HCore\", \"AtmDen\", \"MWFN\", \"FragDen\", or \"Bas\"."},
        FatalCase{"frag 0 1", "There should be at least 3 arguments for \"frag\"."},
        FatalCase{"bas 0 1", "There should be at least 3 arguments for \"bas\"."},
        FatalCase{"orb 1 1 1 :", "There should be at least 6 arguments for \"orb\"."},
        FatalCase{"ble 1 1", "There should be at least 4 arguments for \"ble\"."},
        FatalCase{"frag x 1 1", "The first argument for \"frag\" should be an integer but not \"x\"."},
        FatalCase{"bas -1 1 1", "The first argument for \"bas\" should be a non-negative integer but not \"-1\"."},
        FatalCase{"orb -1 1 1 : 1", "The first argument for \"orb\" should be a non-negative integer but not \"-1\"."},
        FatalCase{"ble x 1 : 1", "The first argument for \"ble\" should be a non-negative integer but not \"x\"."},
        FatalCase{"frag 0 0 1", "The second argument for \"frag\" should be a non-zero integer but not \"0\"."},
        FatalCase{"bas 2 x 1", "The second argument for \"bas\" should be a non-zero integer but not \"x\"."},
        FatalCase{"orb 2 0 1 : 1", "The second argument for \"orb\" should be a non-zero integer but not \"0\"."},
        FatalCase{"orb 2 1 1 : 1 : 2", "There should not be more than 1 colons in for \"orb\"."},
        FatalCase{"ble 1 1 : 1 : 2", "There should not be more than 1 colons in for \"ble\"."},
        FatalCase{"frag 0 1 x", "Invalid argument \"x\" for \"frag\". It should be \"1-6\" or \"8\"."},
        FatalCase{"frag 0 1 3-1", "Invalid argument \"3-1\" for \"frag\". The first number should not be greater the second one."},
        FatalCase{"guess hcore", "Unknown keyword in \"scfguess\": \"guess\"."}),
    [](const ::testing::TestParamInfo<FatalCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.line);
    });

}  // namespace
}  // namespace vexalo
