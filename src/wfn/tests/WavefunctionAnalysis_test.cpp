// The "wfn" block, the name of the localised file and the tables of atomic contributions.
#include "wfn/WavefunctionAnalysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sstream>

namespace vexalo {
namespace {

// Checks how the lines of the block are parsed, how the localised file is named and what the
// contribution tables print. Each refused line is an ArgsCase run in a child process, because the
// parser ends the program on an error; accepted lines are checked through the fields they set. For
// the tables, Build makes a small molecule, the test fills in orbitals and occupations, and
// Captured returns the printed text for comparison.
struct ArgsCase {
  const char* name;
  std::vector<std::string> lines;
  // Used as part of a regular expression, so the full stop ending a message is escaped.
  const char* message;  // empty: accepted
};

class WfnBlock : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(WfnBlock, RefusesWithItsMessage) {
  const ArgsCase& c = GetParam();
  // EXPECT_EXIT matches only what the child writes to stderr. dup2 therefore points the child's
  // stdout there first, so that a message printed to either stream is seen; the parent's streams
  // are untouched. The pattern stops inside the source path, which leaves the rest of the location
  // free.
  EXPECT_EXIT((dup2(2, 1), WavefunctionAnalysis::WfnArgs().Set(c.lines)), ::testing::ExitedWithCode(1),
              std::string("Error occurs: ") + c.message + " \\(in src/wfn/WavefunctionAnalysis");
}

// Messages repeat the keyword and argument as typed, such as "File" or "-1e-3", although keywords
// are recognised in any case. Numbers can fail in two ways for loc_cov: "tight" is not a real
// number, while "-1e-3" is one but has the wrong sign.
INSTANTIATE_TEST_SUITE_P(
    Messages, WfnBlock,
    ::testing::Values(
        ArgsCase{"FileWithoutName", {"file"}, "There should be one argument for \"file\"\\."},
        ArgsCase{"FileTwoNames", {"File a.mwfn b.mwfn"}, "There should be one argument for \"File\"\\."},
        ArgsCase{"DetailsWithArgument", {"PRINT_MO_DETAILS yes"},
                 "There should not be arguments for \"PRINT_MO_DETAILS\"\\."},
        ArgsCase{"MaxItMissing", {"loc_max_it"}, "There should be one argument for \"loc_max_it\"\\."},
        ArgsCase{"MaxItNegative", {"loc_max_it -1"},
                 "Invalid argument \"-1\" for \"loc_max_it\"\\. It should be a non-negative integer\\."},
        ArgsCase{"MaxItReal", {"loc_max_it 1.5"},
                 "Invalid argument \"1.5\" for \"loc_max_it\"\\. It should be a non-negative integer\\."},
        ArgsCase{"CovMissing", {"loc_cov"}, "There should be one argument for \"loc_cov\"\\."},
        ArgsCase{"CovNotReal", {"loc_cov tight"},
                 "Invalid argument \"tight\" for \"loc_cov\"\\. It should be a real number\\."},
        ArgsCase{"CovNegative", {"loc_cov -1e-3"},
                 "Invalid argument \"-1e-3\" for \"loc_cov\"\\. It should be a non-negative real number\\."},
        ArgsCase{"WayMissing", {"loc_way"}, "There should be one argument for \"loc_way\"\\."},
        ArgsCase{"WayUnknown", {"loc_way ER"},
                 "Invalid argument \"ER\" for \"loc_way\"\\. It should be \"Boys\" or \"PM\"\\."},
        ArgsCase{"UnknownKeyword", {"Loc_Scheme pm"}, "Unknown keyword in \"wfn\": \"Loc_Scheme\"\\."}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(WfnBlock, DefaultsAndAcceptedLines) {
  WavefunctionAnalysis::WfnArgs a;
  EXPECT_EQ(a.FileName, "");
  EXPECT_FALSE(a.PrintMODetails);
  EXPECT_EQ(a.LocMaxIt, 100);
  EXPECT_EQ(a.LocCov, 1e-6);
  EXPECT_EQ(a.Way, WavefunctionAnalysis::WfnArgs::PM);
  // Keywords and the scheme name ignore case, but the file name must keep its capitals. Zero is
  // the smallest value accepted for both loc_max_it and loc_cov.
  a.Set({"FILE Run/Water.MWFN", "print_mo_details", "loc_max_it 0", "loc_cov 0", "LOC_WAY BOYS"});
  EXPECT_EQ(a.FileName, "Run/Water.MWFN");
  EXPECT_TRUE(a.PrintMODetails);
  EXPECT_EQ(a.LocMaxIt, 0);
  EXPECT_EQ(a.LocCov, 0.0);
  EXPECT_EQ(a.Way, WavefunctionAnalysis::WfnArgs::Boys);
  a.Set({"loc_way Pm", "file b.mwfn", "file c.mwfn"});  // the last line wins
  EXPECT_EQ(a.Way, WavefunctionAnalysis::WfnArgs::PM);
  EXPECT_EQ(a.FileName, "c.mwfn");
}

TEST(WfnBlock, LocalizedFileNameCutsAtTheLastDot) {
  // Without a dot the whole name is kept and the suffix is appended.
  EXPECT_EQ(WavefunctionAnalysis::LocalizedFileName("water"), "water-loc.mwfn");
  EXPECT_EQ(WavefunctionAnalysis::LocalizedFileName("water.mwfn"), "water-loc.mwfn");
  EXPECT_EQ(WavefunctionAnalysis::LocalizedFileName("a.b/c.mwfn"), "a.b/c-loc.mwfn");
  // A dot in a directory name counts as well.
  EXPECT_EQ(WavefunctionAnalysis::LocalizedFileName("run.1/water"), "run-loc.mwfn");
}

// Sets neither coefficients nor occupations nor AngularType; a test must assign what it needs
// before the analysis. The basis text is split because the basis takes one string per line.
Wavefunction Build(const std::vector<std::string>& atoms, const std::string& basis) {
  Wavefunction w;
  w.Structure.Load(atoms);
  std::vector<std::string> lines;
  std::istringstream in(basis);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  w.BasisSet.Build(w.Structure, lines);
  return w;
}

// f must not capture stdout itself, since GoogleTest allows one such capture at a time.
std::string Captured(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// H2 in a minimal basis: both orbitals 0.5/0.5, written out by hand from the layouts.
TEST(OrbitalContributionTables, HydrogenMoleculeRestricted) {
  Wavefunction w = Build({"H 0 0 0", "H 0 0 0.74"}, "H 0\nS 1 1.00\n 1.0 1.0\n****\n");
  w.AlphaCoefficients = Eigen::MatrixXd(2, 2);
  w.AlphaCoefficients(0, 0) = w.AlphaCoefficients(1, 0) = 0.55;
  w.AlphaCoefficients(0, 1) = 1.2;
  w.AlphaCoefficients(1, 1) = -1.2;
  w.BetaCoefficients = w.AlphaCoefficients;
  w.AlphaOccupations = Eigen::VectorXd::Zero(2);
  w.AlphaOccupations(0) = 2.0;
  w.BetaOccupations = Eigen::VectorXd::Zero(2);
  const std::string text = Captured([&] { WavefunctionAnalysis().AnalyzeOrbitalAtomicContributions(true, w); });
  // The whole text is compared, including the blanks that end the table rows. Each atom's share is
  // 0.55^2 / (2 * 0.55^2) = 0.5, and the part after the arrow adds the shells of both atoms: 50 %
  // + 50 % = 100 % S.
  EXPECT_EQ(text,
            "Detailed atomic contributions for molecular orbitals:\n"
            "\n"
            "Molecular orbitals:\n"
            "   #   Occ  H1            H2           \n"
            "            total      S  total      S \n"
            "   1 2.000 0.5000 0.5000 0.5000 0.5000 \n"
            "   2 0.000 0.5000 0.5000 0.5000 0.5000 \n"
            "\n"
            "Quantitative atomic contributions for molecular orbitals:\n"
            "\n"
            "Molecular orbitals:\n"
            "   1, occ = 2.000, over 2 centers: H1(50.00%), H2(50.00%), ==> S(100.00%)\n"
            "   2, occ = 0.000, over 2 centers: H1(50.00%), H2(50.00%), ==> S(100.00%)\n"
            "\n");
}

// Exactly 10 % is not listed; the angular split covers the unlisted atoms too; an unrestricted
// wave function prints a beta table with the beta occupations.
TEST(OrbitalContributionTables, TenPercentIsNotListedAndBetaIsPrinted) {
  Wavefunction w = Build({"H 0 0 0", "H 0 0 0.74", "He 0 0 3"},
                         "H 0\nS 1 1.00\n 1.0 1.0\n****\nHe 0\nP 1 1.00\n 1.0 1.0\n****\n");
  // One s function on each hydrogen and three p functions on helium; the 5 x 5 coefficients below
  // rely on this.
  ASSERT_EQ(w.BasisSet.GetNumContractedSphGTOs(), 5);
  w.AngularType = 1;
  w.IsUnrestricted = true;
  // The identity leaves orbital 3 as a single p function on helium, which the last check uses;
  // only the first column is replaced.
  Eigen::MatrixXd c = Eigen::MatrixXd::Identity(5, 5);
  // Squares 0.1, 0.6, 0.3 (p, two functions): H1 10 %, H2 60 %, He 30 %.
  c.col(0) << std::sqrt(0.1), std::sqrt(0.6), std::sqrt(0.15), std::sqrt(0.15), 0.0;
  w.AlphaCoefficients = c;
  w.BetaCoefficients = c;
  w.AlphaOccupations = Eigen::VectorXd::Zero(5);
  // Alpha and beta share their coefficients, so the occupations 1 and 0 are what tells the two
  // printed tables apart.
  w.AlphaOccupations(0) = 1.0;
  w.BetaOccupations = Eigen::VectorXd::Zero(5);
  const std::string text = Captured([&] { WavefunctionAnalysis().AnalyzeOrbitalAtomicContributions(false, w); });
  EXPECT_EQ(text.find("Detailed"), std::string::npos);
  EXPECT_NE(text.find("Quantitative atomic contributions for molecular orbitals:\n\nAlpha molecular orbitals:\n"
                      "   1, occ = 1.000, over 2 centers: H2(60.00%), He3(30.00%), ==> S(70.00%) + P(30.00%)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nBeta molecular orbitals:\n"
                      "   1, occ = 0.000, over 2 centers: H2(60.00%), He3(30.00%), ==> S(70.00%) + P(30.00%)\n"),
            std::string::npos)
      << text;
  // An angular momentum with no share is still printed as 0.00%, whereas atoms with none are left
  // out of the list. The 3 in He3 is the atom's place in the molecule.
  EXPECT_NE(text.find("   3, occ = 0.000, over 1 centers: He3(100.00%), ==> S(0.00%) + P(100.00%)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vexalo
