// Blocks "pimc", "pifep" and "pifep_analysis": defaults, the sampling-dependent keywords, ranges
// and isotope lists, the bead counts of PI-FEP runs, and every message of the three parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pi/PathIntegral.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"
#include "system/InputFile.h"

namespace vexalo {
namespace {

using Args = PathIntegral::PIArgs;
using Lines = std::vector<std::string>;

// Later cases lean on these defaults: sampling 1 is "staging" and action 0 is "pa", so "num_beads"
// is accepted at once, "blocks_to_equiv" is compared with 10 blocks and "num_bead_disp_per_step"
// with 20 beads. Changing a default also moves the limits that the fatal cases below expect.
TEST(PIArgs, Defaults) {
  Args a;
  EXPECT_EQ(a.type, 0);
  EXPECT_EQ(a.num_blocks, 10);
  EXPECT_EQ(a.blocks_to_equiv, 0);
  EXPECT_EQ(a.steps_per_block, 1);
  EXPECT_EQ(a.num_beads, 20);
  EXPECT_EQ(a.temp, 298.15);
  EXPECT_EQ(a.atom_disp, 0.3);
  EXPECT_EQ(a.init_disp, 0.1);
  EXPECT_EQ(a.sampling, 1);
  EXPECT_EQ(a.action, 0);
  EXPECT_EQ(a.alpha, 0.3);
  EXPECT_EQ(a.a1, 0.1);
  EXPECT_EQ(a.t0, 0.1);
  EXPECT_EQ(a.num_bead_disp_per_step, 10);
  // The level has no effect on a staging run. Once bisection is chosen, PIFEP_SetBeads turns it
  // into 2^6 = 64 beads.
  EXPECT_EQ(a.bisection_level, 6);
  EXPECT_FALSE(a.pifep);
  EXPECT_FALSE(a.pifep_analysis);
  EXPECT_EQ(a.checkpoint_fn, "chk");
  EXPECT_EQ(a.log_file, "log.dat");
  // A log name is preset while the flag is off, so the flag, not a non-empty log_file, tells
  // whether a log was asked for.
  EXPECT_FALSE(a.write_log);
  EXPECT_TRUE(a.all_atoms_quantised);
  EXPECT_EQ(a.num_pifep_samples, 100);
  EXPECT_FALSE(a.random_seed_given);
  EXPECT_FALSE(a.isotope_indices_given);
}

// Lines are applied in order and each check uses the values held at that moment. "blocks_to_equiv
// 10" passes because "num_blocks 20" already stands; against 5 or the default 10 it would stop the
// run. Several values sit right on an accepted limit: 16 displaced beads of 16, init_disp 0, alpha
// 1 and a1 0.5.
TEST(PIArgs, PimcKeywordsInAnyCaseLaterLinesOverride) {
  Args a;
  a.Set_PIMC({"TYPE nvt", "Num_Blocks 5", "num_blocks 20", "blocks_to_equiv 10", "steps_per_block 7",
              "num_beads 16", "num_bead_disp_per_step 16", "init_disp 0", "atom_disp 0.05",
              "min_energy -76.25", "action TIA", "alpha 1", "a1 0.5", "t0 0.21132486540518708",
              "temp 150.5", "checkpoint_fn Run1.CHK", "restart Old.Chk", "seed_geo_from_file Seeds.XYZ",
              "write_log Out.Dat"});
  EXPECT_FALSE(a.pifep);
  EXPECT_EQ(a.num_blocks, 20);
  EXPECT_EQ(a.blocks_to_equiv, 10);
  EXPECT_EQ(a.steps_per_block, 7);
  EXPECT_EQ(a.num_beads, 16);
  EXPECT_EQ(a.num_bead_disp_per_step, 16);
  EXPECT_EQ(a.init_disp, 0.0);
  EXPECT_EQ(a.atom_disp, 0.05);
  EXPECT_EQ(a.min_energy, -76.25);
  EXPECT_EQ(a.action, 1);
  EXPECT_EQ(a.alpha, 1.0);
  EXPECT_EQ(a.a1, 0.5);
  // This is the largest t0 the cases accept, (1 - 1/sqrt(3))/2, while 0.212 is refused below.
  // There 1 - 2 t0 = 1/sqrt(3), so the outer Chin weight 1/(6 (1 - 2 t0)^2) reaches 0.5 and the
  // middle weight, 1 minus twice that, falls to zero. A larger t0 would make it negative.
  EXPECT_EQ(a.t0, 0.21132486540518708);
  EXPECT_EQ(a.temp, 150.5);
  // File names keep their case (they are opened on a case-sensitive file system).
  EXPECT_EQ(a.checkpoint_fn, "Run1.CHK");
  // One "restart" line sets both the flag and the file name; "seed_geo_from_file" and "write_log"
  // work the same way.
  EXPECT_TRUE(a.restart);
  EXPECT_EQ(a.restart_file, "Old.Chk");
  EXPECT_TRUE(a.seed_geo_from_file);
  EXPECT_EQ(a.seed_geo_file, "Seeds.XYZ");
  EXPECT_TRUE(a.write_log);
  EXPECT_EQ(a.log_file, "Out.Dat");
}

// The position of a word in the list is its action code: 0 pa, 1 tia, 2 sca, 3 ca. The order must
// therefore follow the codes that the action and the estimator branch on.
TEST(PIArgs, ActionsAndSamplingWords) {
  const char* words[] = {"pa", "tia", "SCA", "Ca"};
  for (int i = 0; i < 4; ++i) {
    // A new object for each word keeps the code set by the word before from satisfying the check.
    Args a;
    a.Set_PIMC({std::string("action ") + words[i]});
    EXPECT_EQ(a.action, i) << words[i];
  }
  Args a;
  // "bisection_level" is known only once bisection is the current sampling, so the "sampling" line
  // has to come first.
  a.Set_PIMC({"sampling Bisection", "bisection_level 4"});
  EXPECT_EQ(a.sampling, 0);
  EXPECT_EQ(a.bisection_level, 4);
  // The same object goes back to staging, which makes "num_beads" legal again. Three beads are
  // accepted although 10 displacements per step are still stored: the two counts are compared when
  // the displacement line is read, not when the bead line is.
  a.Set_PIMC({"sampling staging", "num_beads 3"});
  EXPECT_EQ(a.sampling, 1);
  EXPECT_EQ(a.num_beads, 3);
}

// With one bead already set, the displacement line is not parsed at all: the surplus "x" raises no
// argument error, the count becomes 1 and a notice is printed. The shortcut depends on line order,
// which the second half shows.
TEST(PIArgs, ClassicalRunSetsOneDisplacementWhateverTheArguments) {
  Args a;
  // The notice goes to standard output, so the call runs inside the capture to let its exact text,
  // with both line ends, be compared.
  std::string out = tarnu_test::CaptureStdout([&] { a.Set_PIMC({"num_beads 1", "num_bead_disp_per_step 5 x"}); });
  EXPECT_EQ(a.num_bead_disp_per_step, 1);
  EXPECT_EQ(out,
            "The number of displacement per step is set to 1 when running classical Monte Carlo simulation.\n\n");
  Args b;
  // Here the displacement line is read while the bead count is still 20, so 5 is valid and stored.
  // The later "num_beads 1" does not go back to correct it.
  b.Set_PIMC({"num_bead_disp_per_step 5", "num_beads 1"});
  EXPECT_EQ(b.num_bead_disp_per_step, 5);
  EXPECT_EQ(b.num_beads, 1);
}

// Repeated keywords behave differently: a second "isotope_indices" line replaces the first, while
// "isotope_num" and "quantised_atoms_list" lines add to what is there. The isotope and quantised
// lists get the same text "3-4 1 4" so that their different treatment can be compared.
TEST(PIArgs, PifepIsotopeListsAndFlags) {
  Args a;
  a.Set_PIFEP({"isotope_indices 7", "isotope_indices 3-4 1 4", "isotope_num 2", "isotope_num 3 13",
               "quantised_atoms_list 3-4 1 4", "quantised_atoms_list 2", "random_seed 42",
               "reverse_mass_perturbation", "num_pifep_samples 12", "classical_coord_file Traj.xyz",
               "temp 300"});
  EXPECT_TRUE(a.pifep);
  EXPECT_TRUE(a.isotope_indices_given);
  // Atom 7 from the first "isotope_indices" line does not exist in a molecule of four atoms. The
  // call still succeeds because that line was replaced before any range was checked.
  a.SetAtomLists(4);  // the molecule's atom count, known once the model is built
  ASSERT_EQ(a.isotope_atoms.size(), 3u);  // the second line replaces the first
  // Isotope atoms come out 0-based, ascending and without repeats: "3-4 1 4" means atoms 3, 4, 1,
  // 4 and is stored as 0, 2, 3.
  EXPECT_EQ(a.isotope_atoms[0].first, 0);
  EXPECT_EQ(a.isotope_atoms[1].first, 2);
  EXPECT_EQ(a.isotope_atoms[2].first, 3);
  for (const auto& e : a.isotope_atoms) EXPECT_TRUE(e.second.empty());
  EXPECT_EQ(a.isotope_num, (std::vector<int>{2, 3, 13}));
  EXPECT_FALSE(a.all_atoms_quantised);
  // This list stays 1-based and keeps the input order and the repeated 4; the 2 from the second
  // line is appended. The change to 0-based indices happens later, in DefineQuantisedAtoms.
  EXPECT_EQ(a.quantised_atoms_list, (std::vector<int>{3, 4, 1, 4, 2}));
  EXPECT_TRUE(a.random_seed_given);
  EXPECT_EQ(a.random_seed, 42);
  EXPECT_TRUE(a.reverse_mass_perturbation);
  EXPECT_EQ(a.num_pifep_samples, 12);
  // "classical_coord_file" fills the same two fields as "seed_geo_from_file" does in a "pimc"
  // block, so code reading the seed geometry need not know which block was given.
  EXPECT_TRUE(a.seed_geo_from_file);
  EXPECT_EQ(a.seed_geo_file, "Traj.xyz");
  EXPECT_EQ(a.temp, 300.0);

  // An empty block leaves its flag off, so the flags mean that the block held at least one line.
  Args empty;
  empty.Set_PIFEP({});
  EXPECT_FALSE(empty.pifep);
  empty.Set_PIFEPAnalysis({});
  EXPECT_FALSE(empty.pifep_analysis);
}

// The temperature keyword is "temperature" here but "temp" in the other two blocks, and each
// spelling is refused in the wrong place. Both end up in the same field.
TEST(PIArgs, AnalysisKeywords) {
  Args a;
  a.Set_PIFEPAnalysis({"LOG_FN Run.Log", "num_classical_coords 25", "Temperature 310"});
  EXPECT_TRUE(a.pifep_analysis);
  EXPECT_EQ(a.log_fn, "Run.Log");
  EXPECT_EQ(a.num_classical_coords, 25);
  EXPECT_EQ(a.temp, 310.0);
}

// The lines form a "pifep" block; beads and disp are the counts expected after PIFEP_SetBeads, not
// those written in the lines.
struct BeadCase {
  std::string name;
  Lines lines;
  int beads, disp;
};

class PifepBeads : public ::testing::TestWithParam<BeadCase> {};

// Parsing has to come first, because PIFEP_SetBeads derives its result from the sampling, level,
// action and counts stored by Set_PIFEP.
TEST_P(PifepBeads, SetBeadsAdjustsToSamplingAndAction) {
  Args a;
  a.Set_PIFEP(GetParam().lines);
  a.PIFEP_SetBeads();
  EXPECT_EQ(a.num_beads, GetParam().beads);
  EXPECT_EQ(a.num_bead_disp_per_step, GetParam().disp);
}

// Bisection replaces the bead count by 2^level, so level 5 gives 32. The Chin action has three
// beads per slice: 4 displacements become 12, while num_beads stays 20 as the number of slices.
// Suzuki-Chin weights alternate between even and odd beads, so 7 beads are raised to 8 and the
// displacements go from 3 to 8; with an even 8 nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PifepBeads,
    ::testing::Values(BeadCase{"BisectionLevel5", {"sampling bisection", "bisection_level 5"}, 32, 10},
                      BeadCase{"BisectionDefaultLevel", {"sampling bisection"}, 64, 10},
                      BeadCase{"StagingChinTriplesDisplacements", {"action ca", "num_bead_disp_per_step 4"}, 20, 12},
                      BeadCase{"StagingSuzukiChinOddBeads", {"action sca", "num_beads 7", "num_bead_disp_per_step 3"}, 8, 8},
                      BeadCase{"StagingSuzukiChinEvenBeads", {"action sca", "num_beads 8", "num_bead_disp_per_step 3"}, 8, 3},
                      BeadCase{"StagingPrimitive", {"num_beads 9", "num_bead_disp_per_step 3"}, 9, 3}),
    [](const ::testing::TestParamInfo<BeadCase>& info) { return info.param.name; });

// Setup reads the first block of "pimc", "pifep", "pifep_analysis" the input holds.
class PIArgsSetup : public ::testing::Test {
 protected:
  // Returns the path so that the call can sit directly inside the InputFile constructor. The name
  // follows the running test, so a second call within one test overwrites the first file.
  std::string Write(const std::string& text) {
    // In the scratch directory of the process: test runs side by side share the test names.
    path = tarnu_test::ProcessScratchDirectory("pi-args-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".inp";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before InputFile opens it.
    std::ofstream(path) << text;
    return path;
  }
  // googletest also runs this after a failed assertion, so a broken test does not leave its input
  // file behind.
  void TearDown() override { std::remove(path.c_str()); }
  // Set by Write and needed again by TearDown, hence a member and not a local.
  std::string path;
};

// The "pifep" block is not merged in: its 4 beads are ignored and the 8 of "pimc" stand, with the
// pifep flag off.
TEST_F(PIArgsSetup, PimcWinsOverPifepAndPifepGetsItsBeadCounts) {
  InputFile both(Write("pimc\nnum_beads 8\nend\npifep\nnum_beads 4\nend\n"));
  Args a;
  a.Setup(both);
  EXPECT_EQ(a.num_beads, 8);
  EXPECT_FALSE(a.pifep);
}

// Setup itself calls PIFEP_SetBeads after parsing: level 3 gives 2^3 = 8 beads, where parsing
// alone would leave the default 20. The empty log_fn shows that the analysis block after it was
// not read.
TEST_F(PIArgsSetup, PifepRunsSetBeads) {
  InputFile in(Write("pifep\nsampling bisection\nbisection_level 3\nend\npifep_analysis\nlog_fn x\nend\n"));
  Args a;
  a.Setup(in);
  EXPECT_TRUE(a.pifep);
  EXPECT_EQ(a.num_beads, 8);
  EXPECT_TRUE(a.log_fn.empty());
}

TEST_F(PIArgsSetup, AnalysisOnly) {
  InputFile in(Write("pifep_analysis\nlog_fn x.log\nend\n"));
  Args a;
  a.Setup(in);
  EXPECT_TRUE(a.pifep_analysis);
  EXPECT_EQ(a.log_fn, "x.log");
}

// The file is valid input but has none of the three blocks. The expected text stops before the
// line number, so moving code in the source does not break the test.
TEST_F(PIArgsSetup, NoBlockIsFatal) {
  InputFile in(Write("scf\nmax_iter 3\nend\n"));
  Args a;
  EXPECT_FATAL_ERROR(a.Setup(in),
                     "Unknown keyword for specifying pi simulation type. Only \"pimc\" , \"pifep\" or "
                     "\"pifep_analysis\" is supported. (in src/pi/PathIntegral at line");
}

// Every fatal message of the three blocks.
struct FatalCase {
  std::string block;  // "pimc", "pifep" or "pifep_analysis"
  // Applied in order to default arguments. There must be at least one line, since the last one
  // also goes into the test name.
  Lines lines;
  // Part of the message is enough; some entries stop early, or run on into the source path to pin
  // where the message ends.
  std::string message;
};

class PIArgsFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(PIArgsFatal, StopsWithItsMessage) {
  const FatalCase& c = GetParam();
  Args a;
  // Any block name other than "pimc" and "pifep" falls through to the analysis parser, so a
  // mistyped name in the table would test the wrong parser.
  if (c.block == "pimc") EXPECT_FATAL_ERROR(a.Set_PIMC(c.lines), c.message);
  else if (c.block == "pifep") EXPECT_FATAL_ERROR(a.Set_PIFEP(c.lines), c.message);
  else EXPECT_FATAL_ERROR(a.Set_PIFEPAnalysis(c.lines), c.message);
}

// Ends the unknown-keyword message of "pimc" and "pifep". The analysis parser has no sampling
// keywords and leaves the tip out, as its "temp" entry shows.
const std::string kTip = ". Tips: Sampling parameters must be defined after \"sampling\" keyword.";
// Covers both a count above the current number of beads, such as 21 of 20, and a word that is not
// a number. Zero has a message of its own.
const std::string kDisp = "The number of beads displaced per step must be <= total number of beads";

std::vector<FatalCase> FatalCases() {
  // Each entry meets the defaults unless earlier lines change them: "blocks_to_equiv 10" fails
  // because it must be below the default 10 blocks, and "bisection_level 4" fails because staging
  // is still active. In the overflow entries, 1e308 and 1e-320 are still non-zero finite doubles,
  // so they pass the sign checks and only the range limits stop them. Level 31 is refused because
  // 2^31 no longer fits a 32-bit int, while 2^30 does.
  std::vector<FatalCase> cases = {
      {"pimc", {"type npt"}, "Invalid argument \"npt\" for \"type\". It should be \"NVT\"."},
      {"pimc", {"type"}, "There should be one argument for \"type\"."},
      {"pimc", {"num_blocks 0"}, "Steps must be a positive integer only."},
      {"pimc", {"num_blocks 2.5"}, "Steps must be a positive integer only."},
      {"pimc", {"steps_per_block -1"}, "Steps must be a positive integer only."},
      {"pimc", {"steps_per_block 1 2"}, "There should be one argument for \"steps_per_block\"."},
      {"pimc", {"blocks_to_equiv 10"}, "Number of blocks to equilibrate the simulation must be a non-negative integer and less than the total number of blocks."},
      {"pimc", {"blocks_to_equiv -1"}, "Number of blocks to equilibrate the simulation must be a non-negative"},
      {"pimc", {"sampling random"}, "Unknown keyword in \"pimc\": \"sampling\"" + kTip},
      {"pimc", {"num_beads 0"}, "beads must be an integer >= 1."},
      {"pimc", {"num_beads x"}, "beads must be an integer >= 1."},
      {"pimc", {"num_bead_disp_per_step 21"}, kDisp},
      {"pimc", {"num_bead_disp_per_step two"}, kDisp},
      {"pimc", {"num_bead_disp_per_step 0"}, "The number of beads displaced per step must be >= 1."},
      {"pimc", {"bisection_level 4", "sampling bisection"}, "Unknown keyword in \"pimc\": \"bisection_level\"" + kTip},
      {"pimc", {"sampling bisection", "num_beads 4"}, "Unknown keyword in \"pimc\": \"num_beads\"" + kTip},
      {"pimc", {"sampling bisection", "num_bead_disp_per_step 4"}, "Unknown keyword in \"pimc\": \"num_bead_disp_per_step\"" + kTip},
      {"pimc", {"sampling bisection", "bisection_level 1"}, "The level of bisection must be a positive integer greater-or-equal-to 2"},
      {"pimc", {"init_disp -0.1"}, "Initial displacement parameter is a non-negative real number."},
      {"pimc", {"atom_disp 0"}, "Atomic displacement parameter is a positive real number."},
      {"pimc", {"min_energy low"}, "Minimum total electronic energy must be a real number"},
      {"pimc", {"seed_geo_from_file"}, "There should be one argument for \"seed_geo_from_file\". An '.xyz' file should be provided. "},
      {"pimc", {"write_log a b"}, "There should be one argument for \"write_log\". A file name for simulation output should be provided."},
      {"pimc", {"restart"}, "There should be one argument for \"restart\". Checkpoint file name is required."},
      {"pimc", {"checkpoint_fn"}, "There should be one argument for \"checkpoint_fn\"."},
      {"pimc", {"action xyz"}, "Unknown keyword in \"pimc\": \"action\"" + kTip},
      {"pimc", {"alpha 1.01"}, "SCA alpha parameter must be a real number in (0.0, 1.0)."},
      {"pimc", {"alpha -0.1"}, "SCA alpha parameter must be a real number in (0.0, 1.0)."},
      {"pimc", {"a1 0.6"}, "CA a1 parameter must be a real number in (0.0, 0.5)"},
      {"pimc", {"t0 0.212"}, "CA t0 parameter must be a real number in (0.00, 0.211)."},
      {"pimc", {"t0 0"}, "CA t0 parameter must be a real number in (0.00, 0.211)."},
      {"pimc", {"temp -5"}, "Temperature is a positive real number."},
      {"pimc", {"temp 0"}, "Temperature is a positive real number."},
      {"pimc", {"Temperature 300"}, "Unknown keyword in \"pimc\": \"temperature\"" + kTip},
      {"pimc", {"num_pifep_samples 3"}, "Unknown keyword in \"pimc\": \"num_pifep_samples\"" + kTip},
      {"pifep", {"num_pifep_samples 0"}, "num_pi_bead_moves must be a positive integer only."},
      {"pifep", {"isotope_indices"}, "There should be at least one argument for \"isotope_indices\"."},
      {"pifep", {"isotope_indices 1-x"}, "Invalid argument \"1-x\". It should be \"1-6\" or \"8\"."},
      {"pifep", {"isotope_indices 0"}, "Invalid argument \"0\". It should be \"1-6\" or \"8\"."},
      {"pifep", {"isotope_indices 5-3"}, "Invalid argument \"5-3\" for \"isotope_indices\". The first number should not be greater than the second one."},
      {"pifep", {"isotope_num"}, "There should be at least one argument for \"isotope_num\"."},
      {"pifep", {"isotope_num 2 d"}, "Invalid argument \"d\" for \"isotope_num\"!"},
      {"pifep", {"classical_coord_file"}, "There should be one argument for \"classical_coord_file\". An '.xyz' file should be provided. "},
      {"pifep", {"quantised_atoms_list"}, "There should be at least one argument for \"quantised_atoms_list\"."},
      {"pifep", {"quantised_atoms_list 2,3"}, "Invalid argument \"2,3\". It should be \"1-6\" or \"8\"."},
      {"pifep", {"quantised_atoms_list 4-2"}, "Invalid argument \"4-2\" for \"quantised_atoms_list\". The first number should not be greater than the second one."},
      {"pifep", {"random_seed 0"}, "Initial seed value is a positive integer."},
      {"pifep", {"reverse_mass_perturbation yes"}, "There should be no argument for \"reverse_mass_perturbation\"."},
      {"pifep", {"num_blocks 3"}, "Unknown keyword in \"pifep\": \"num_blocks\"" + kTip},
      {"pifep", {"seed_geo_from_file a.xyz"}, "Unknown keyword in \"pifep\": \"seed_geo_from_file\"" + kTip},
      {"pifep", {"temp 0"}, "Temperature is a positive real number."},
      {"pifep", {"sampling bisection", "bisection_level 1"}, "The level of bisection must be a positive integer greater-or-equal-to 2"},
      {"pifep_analysis", {"log_fn"}, "There should be one argument for \"log_fn\"."},
      {"pifep_analysis", {"num_classical_coords 0"}, "Number of classical coordinates must be a positive integer."},
      {"pifep_analysis", {"temperature 0"}, "PIFEP only supports positive temperature value in a real number."},
      {"pifep_analysis", {"temp 300"}, "Unknown keyword in \"pifep_analysis\": \"temp\" (in src/pi/"},
      // Values whose springs, Boltzmann factors or bead energies overflow or underflow a double.
      {"pimc", {"temp 1e308"}, "Invalid argument \"1e308\" for \"temp\". It should be a real number between 0.001 K and 100000 K."},
      {"pimc", {"temp 1e-320"}, "Invalid argument \"1e-320\" for \"temp\". It should be a real number between 0.001 K and 100000 K."},
      {"pimc", {"init_disp 1e308"}, "Invalid argument \"1e308\" for \"init_disp\". It should be a real number between 0 bohr and 100 bohr."},
      {"pimc", {"atom_disp 1e308"}, "Invalid argument \"1e308\" for \"atom_disp\". It should be a real number between 1e-12 and 100000."},
      {"pimc", {"atom_disp 1e-320"}, "Invalid argument \"1e-320\" for \"atom_disp\". It should be a real number between 1e-12 and 100000."},
      {"pimc", {"min_energy 1e308"}, "Invalid argument \"1e308\" for \"min_energy\". It should be a real number between -1e+08 Hartree and 1e+08 Hartree."},
      {"pimc", {"min_energy -1e308"}, "Invalid argument \"-1e308\" for \"min_energy\". It should be a real number between -1e+08 Hartree and 1e+08 Hartree."},
      {"pifep", {"temp 1e308"}, "Invalid argument \"1e308\" for \"temp\". It should be a real number between 0.001 K and 100000 K."},
      {"pifep_analysis", {"temperature 1e-320"}, "Invalid argument \"1e-320\" for \"temperature\". It should be a real number between 0.001 K and 100000 K."},
      {"pimc", {"sampling bisection", "bisection_level 31"}, "The level of bisection must be at most 30, since an atom holds 2^level beads."},
      {"pifep", {"num_beads 4", "num_bead_disp_per_step 5"}, kDisp + " (in src/pi/"},
      {"pimc", {"t0 small"}, "CA t0 parameter must be a real number in (0.00, 0.211)."},
      {"pimc", {"sampling"}, "There should be one argument for \"sampling\"."},
      {"pifep", {"action"}, "There should be one argument for \"action\"."},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Messages, PIArgsFatal, ::testing::ValuesIn(FatalCases()),
                         [](const ::testing::TestParamInfo<FatalCase>& info) {
                           // googletest wants distinct names made of letters, digits and
                           // underscores, but texts like "pimc alpha -0.1" hold blanks and signs.
                           // CaseName therefore gets the index together with the text.
                           std::string text = info.param.block + " " + info.param.lines.back();
                           return tarnu_test::CaseName(info.index, text);
                         });

// Both ends of every isotope_indices and quantised_atoms_list range are checked against the atom
// count before the range is spelt out: a range of a hundred million atoms on a three-atom
// molecule stops at once.
TEST(PIArgs, AtomRangesAreCheckedAgainstTheAtomCountFirst) {
  // In "1-100000000" the lower end is valid, so the upper one is reported; in "4-5" both are
  // outside and the lower one is named. 2147483647 is the largest 32-bit int, where stepping past
  // the end of the range would overflow.
  const std::pair<const char*, const char*> cases[] = {
      {"isotope_indices 1-100000000", "Isotope index \"100000000\" is invalid. It should be [1, 3]"},
      {"isotope_indices 2 1-2147483647", "Isotope index \"2147483647\" is invalid. It should be [1, 3]"},
      {"isotope_indices 4-5", "Isotope index \"4\" is invalid. It should be [1, 3]"},
      {"quantised_atoms_list 1-2147483647", "Quantised atom \"2147483647\" is invalid. It should be [1, 3]"},
      {"quantised_atoms_list 3 5", "Quantised atom \"5\" is invalid. It should be [1, 3]"}};
  for (const auto& c : cases) {
    Args a;
    // Parsing only keeps the ranges as written, because the atom count is not known yet. Both
    // lists must still be empty here and are filled by SetAtomLists.
    a.Set_PIFEP({c.first});
    EXPECT_TRUE(a.isotope_atoms.empty()) << c.first;
    EXPECT_TRUE(a.quantised_atoms_list.empty()) << c.first;
    EXPECT_FATAL_ERROR(a.SetAtomLists(3), c.second) << c.first;
  }
  Args a;
  // Atom 3 of 3 is the last valid index. The isotopes come out sorted as 0, 1, 2, whereas the
  // quantised atoms keep their order 2, 3, 1.
  a.Set_PIFEP({"isotope_indices 3 1-2", "quantised_atoms_list 2-3 1"});
  a.SetAtomLists(3);
  ASSERT_EQ(a.isotope_atoms.size(), 3u);
  EXPECT_EQ(a.isotope_atoms[2].first, 2);
  EXPECT_EQ(a.quantised_atoms_list, (std::vector<int>{2, 3, 1}));
}

// These are the accepted counterparts of entries in the fatal table: the same keywords pass once
// an earlier line has set up the value they are checked against.
TEST(PIArgs, SwappedLinesAndEarlierValuesMakeChecksPass) {
  Args a;
  a.Set_PIMC({"sampling bisection", "bisection_level 4"});
  EXPECT_EQ(a.bisection_level, 4);
  Args b;
  b.Set_PIMC({"num_blocks 20", "blocks_to_equiv 10"});
  EXPECT_EQ(b.blocks_to_equiv, 10);
  Args c;
  // Five displacements equal the new bead count, which is the upper limit and still allowed.
  c.Set_PIMC({"num_beads 5", "num_bead_disp_per_step 5"});
  EXPECT_EQ(c.num_bead_disp_per_step, 5);
}

}  // namespace
}  // namespace vexalo
