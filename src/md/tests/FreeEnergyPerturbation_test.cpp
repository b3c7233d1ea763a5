// Free-energy perturbation without dynamics: the "fepdualtop" block and its refusals, the checks
// of the window ladder, the lambda schedules, and the free-energy analysis on synthetic energy
// tables with known answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "md/MolecularDynamics.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

using MDArgs = MolecularDynamics::MDArgs;
using MDSnapshot = MolecularDynamics::MDSnapshot;

// Covers the defaults, then one Set call in which keywords repeat, change case and sit on their
// lowest accepted values, such as alpha_soft 0, neglect_steps 0 and col_coupledstartwindow 2.
TEST(FepDualtop, ValuesAndRepeatedKeywords) {
  FepDualtop fep;
  EXPECT_EQ(fep.fep_scheme, "pi");
  EXPECT_EQ(fep.num_lambda_windows, 2);
  EXPECT_EQ(fep.start_window, 1);
  // Zero can only mean that no end window was given, because Set refuses "end_window 0" as below
  // 1.
  EXPECT_EQ(fep.end_window, 0);
  EXPECT_EQ(fep.fepout_freq, 1);
  // Repeating a keyword works in two ways: a second block1 line adds to the ranges, while a second
  // lj_lambda_go line replaces the list, so 0 0.5 1 followed by 0 1 leaves just 0 and 1.
  fep.Set({"block1 1-3 7", "BLOCK1 9", "block2 5-5", "lj_lambda_go 0 0.5 1", "lj_lambda_go 0 1",
           "FEP_SCHEME EI", "alpha_soft 0", "col_lambda_in 0", "singletopology", "annihilation",
           "nointradecouple", "neglect_steps 0", "col_coupledstartwindow 2", "beta_soft 2.5"});
  // The ranges are kept as read and expanded once the atom count is known.
  EXPECT_EQ(fep.block1_ranges, (std::vector<std::pair<int, int>>{{1, 3}, {7, 7}, {9, 9}}));
  EXPECT_TRUE(fep.block1.empty());
  // Nine is also the highest atom named in block1, so this call touches the upper bound. The
  // expanded numbers stay one-based, as typed.
  fep.ExpandBlocks(9);
  EXPECT_EQ(fep.block1, (std::vector<int>{1, 2, 3, 7, 9}));
  EXPECT_EQ(fep.block2, (std::vector<int>{5}));
  EXPECT_EQ(fep.lj_lambda_go, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(fep.fep_scheme, "ei");
  EXPECT_EQ(fep.alpha_soft, 0.0);
  EXPECT_EQ(fep.beta_soft, 2.5);
  EXPECT_EQ(fep.col_coupledstartwindow, 2);
  EXPECT_TRUE(fep.singletopology && fep.annihilation && fep.nointradecouple);
}

// One line handed to Set on its own, with the message it must stop with.
struct BadLine {
  const char* line;
  const char* message;
};

class FepDualtopRefuses : public ::testing::TestWithParam<BadLine> {};

TEST_P(FepDualtopRefuses, WithItsMessage) {
  FepDualtop fep;
  EXPECT_FATAL_ERROR(fep.Set({GetParam().line}), GetParam().message);
}

// These refusals can be decided from a single line, without the rest of the input. The message
// quotes the argument at fault and not simply the first one: "lj_lambda_in 0 -0.1" reports -0.1.
// The keyword is echoed as the user typed it, as in "Annihilation".
INSTANTIATE_TEST_SUITE_P(
    Lines, FepDualtopRefuses,
    ::testing::Values(
        BadLine{"Annihilation yes", "There should be no arguments for \"Annihilation\"."},
        BadLine{"block2", "There should be at least one argument for \"block2\"."},
        BadLine{"block1 1-x", "Invalid argument \"1-x\" for \"block1\". It should be \"1-6\" or \"8\"."},
        BadLine{"block1 6-1",
                "Invalid argument \"6-1\" for \"block1\". The first number should not be greater the second one."},
        BadLine{"fep_scheme ei pi", "There should be one argument for \"fep_scheme\"."},
        BadLine{"neglect_steps -1", "Invalid argument \"-1\" for \"neglect_steps\". It should be at least 0."},
        BadLine{"num_lambda_windows 0",
                "Invalid argument \"0\" for \"num_lambda_windows\". It should be at least 1."},
        BadLine{"fepout_freq 1.5", "Invalid argument \"1.5\" for \"fepout_freq\". It should be at least 1."},
        BadLine{"col_coupledstartwindow 1",
                "Invalid argument \"1\" for \"col_coupledstartwindow\". It should be at least 2."},
        BadLine{"lj_lambda_in 0 -0.1", "Invalid argument \"-0.1\" for \"lj_lambda_in\". It should be positive"},
        BadLine{"alpha_soft -1",
                "Invalid argument \"-1\" for \"alpha_soft\". It should be a positive real number."},
        BadLine{"lambda 0.5", "Unknown keyword in \"fepdualtop\": \"lambda\"."},
        BadLine{"fep_scheme mixed",
                "Invalid argument \"mixed\" for \"fep_scheme\". It should be \"ei\" (energy "
                "interpolation) or \"pi\" (parameter interpolation)."},
        BadLine{"end_window 0", "Invalid argument \"0\" for \"end_window\". It should be at least 1."},
        BadLine{"col_lambda_go 0 1.5", "Invalid argument \"1.5\" for \"col_lambda_go\". It should be at most 1."},
        BadLine{"lj_lambda_go", "There should be at least one argument for \"lj_lambda_go\"."},
        BadLine{"beta_soft soft",
                "Invalid argument \"soft\" for \"beta_soft\". It should be a positive real number."},
        BadLine{"alpha_soft", "There should be one argument for \"alpha_soft\"."}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
      // GoogleTest needs unique case names made of letters, digits and underscores. The raw lines
      // contain spaces, dots and signs, and some keywords occur twice, so the index goes in along
      // with the text.
      return tarnu_test::CaseName(info.index, info.param.line);
    });

// The word "nonsense" is the probe: Set refuses unknown keywords, so the nvt input gets through
// Setup only if its fepdualtop block is never parsed.
TEST(FepSetup, BlockIsReadForTheFepTypesOnly) {
  MDArgs plain;
  plain.Setup(tarnu_test::InputFromText("md\n type nvt\nend\nfepdualtop\n block1 1-3\n nonsense\nend\n"));
  EXPECT_TRUE(plain.fep_dualtop.block1_ranges.empty());
  MDArgs fep;
  fep.Setup(tarnu_test::InputFromText(
      "md\n type fep-nve\nend\nfepdualtop\n singletopology\n block1 1-2\n block2 3 4\nend\n"));
  // Single numbers become ranges of length one and are not merged into 3-4. Both blocks name two
  // atoms, which a single topology requires.
  EXPECT_EQ(fep.fep_dualtop.block2_ranges, (std::vector<std::pair<int, int>>{{3, 3}, {4, 4}}));
  // The block never gives the annihilation keyword, yet the flag is on after Setup for this
  // single-topology input.
  EXPECT_TRUE(fep.fep_dualtop.annihilation);
}

// A set of fepdualtop lines that Setup must refuse as a whole. Every line in fep_lines has to end
// with a newline, since the closing "end" is appended directly after it.
struct BadInput {
  const char* name;
  const char* fep_lines;
  const char* message;
};

class FepSetupRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(FepSetupRefuses, WithItsMessage) {
  // The 20 steps per window are fixed here and reappear in the message expected by the NoStepsLeft
  // case.
  const std::string text =
      std::string("md\n type fep-nvt\n num_steps 20\nend\nfepdualtop\n") + GetParam().fep_lines + "end\n";
  MDArgs args;
  EXPECT_FATAL_ERROR(args.Setup(tarnu_test::InputFromText(text)), GetParam().message);
}

// These checks compare settings with each other, so they belong to Setup and not to Set. Blocks
// 1-3 and 4-7 hold three and four atoms; end_window 3 exceeds the default ladder of two windows.
// Giving lj_lambda_go alone makes its absent partner count as a list of zero values, whereas
// leaving out both lists is accepted, as the fep-nve input above shows.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FepSetupRefuses,
    ::testing::Values(
        BadInput{"UnequalSingleTopology", " singletopology\n block1 1-3\n block2 4-7\n",
                 "Number of atoms in the two alchemical topology are not equal for single topology "
                 "FEP simulation."},
        BadInput{"OneWindow", " num_lambda_windows 1\n",
                 "A free energy perturbation needs at least two lambda windows, but "
                 "num_lambda_windows is 1."},
        BadInput{"StartBeyondTheLadder", " num_lambda_windows 5\n start_window 6\n",
                 "Invalid argument \"6\" for \"start_window\". It should be at most the number of "
                 "lambda windows (5)."},
        BadInput{"EndBeyondTheLadder", " end_window 3\n",
                 "Invalid argument \"3\" for \"end_window\". It should be at most the number of "
                 "lambda windows (2)."},
        BadInput{"ShortCoulombList", " num_lambda_windows 3\n col_lambda_go 0 0.5 1\n col_lambda_in 0 1\n",
                 "\"col_lambda_in\" gives 2 lambda values, but there are 3 lambda windows."},
        BadInput{"MissingLennardJonesList", " lj_lambda_go 0 1\n",
                 "\"lj_lambda_in\" gives 0 lambda values, but there are 2 lambda windows."},
        BadInput{"NoStepsLeft", " neglect_steps 21\n",
                 "Invalid argument \"21\" for \"neglect_steps\". It should be at most the number of "
                 "steps in each window (20)"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// The start window is one-based, so 3 means index 2. The first Coulomb lambda climbs to 1 over
// indices 0 to 2, as k/2, and then stays there; the second waits at 0 until index 2 and climbs as
// (k - 2)/2. At index 2 one is complete and the other has not begun. The remaining three entries
// keep the even spacing k/4.
TEST(FepLambdas, CoupledCoulombScheduleOfFiveWindows) {
  FepDualtop fep;
  fep.num_lambda_windows = 5;
  fep.col_coupledstartwindow = 3;
  const double c1[5] = {0.0, 0.5, 1.0, 1.0, 1.0}, c2[5] = {0.0, 0.0, 0.0, 0.5, 1.0};
  for (int k = 0; k < 5; ++k) {
    const std::vector<double> l = MolecularDynamics::FepLambdas(fep, k);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_DOUBLE_EQ(l[0], k / 4.0) << k;
    EXPECT_DOUBLE_EQ(l[1], c1[k]) << k;
    EXPECT_DOUBLE_EQ(l[2], c2[k]) << k;
    EXPECT_DOUBLE_EQ(l[3], k / 4.0) << k;
    EXPECT_DOUBLE_EQ(l[4], k / 4.0) << k;
  }
}

TEST(FepLambdas, DefaultAndListedSchedules) {
  FepDualtop fep;
  fep.num_lambda_windows = 11;
  // With no lists and no coupled start window, all entries share the even spacing k/(windows - 1),
  // here 4/10.
  for (double v : MolecularDynamics::FepLambdas(fep, 4)) EXPECT_DOUBLE_EQ(v, 0.4);
  fep.num_lambda_windows = 3;
  fep.col_lambda_go = {0.0, 0.7, 1.0};
  fep.col_lambda_in = {0.0, 0.1, 1.0};
  fep.lj_lambda_go = {0.0, 0.2, 1.0};
  fep.lj_lambda_in = {0.0, 0.3, 1.0};
  // The order is the general lambda, Coulomb go and in, then Lennard-Jones go and in. The lists
  // replace the last four entries while the first stays evenly spaced at 1/2. All five values
  // differ, so a swapped pair would show.
  EXPECT_EQ(MolecularDynamics::FepLambdas(fep, 1), (std::vector<double>{0.5, 0.7, 0.1, 0.2, 0.3}));
}

// Energy tables of `windows` windows with `steps` steps each (step 0 stays unfilled, as the
// integrators leave it), analysed at `temp`.
struct Tables {
  MolecularDynamics md;
  MDArgs args;
  MDSnapshot s;
  std::string log;
  Tables(int windows, int steps, double temp = 300.0) {
    args.temp = temp;
    args.num_steps = steps;
    args.fep_dualtop.num_lambda_windows = windows;
    // Window indices are zero-based here, unlike start_window and end_window in the input.
    md.first_window = 0;
    md.last_window = windows - 1;
    // The extra element makes steps 1 to num_steps valid indices and leaves slot 0 at zero.
    const std::vector<double> zeros(steps + 1, 0.0);
    s.energies_current.assign(windows, zeros);
    s.energies_forward.assign(windows, zeros);
    s.energies_backward.assign(windows, zeros);
    // The process id keeps test processes running at the same time from sharing a file. Tests
    // within one process do share the name, hence the removal here and in the destructor.
    s.fepout_file = ::testing::TempDir() + std::to_string(getpid()) + "-fepout.txt";
    std::remove(s.fepout_file.c_str());
  }
  // The difference dU between window w and its neighbour w + 1: forward at the samples of
  // window w, backward (window w seen from w + 1) at the samples of window w + 1. The window's
  // own energies are arbitrary: only differences enter.
  void Set(int w, int step, double forward, double backward_of_next) {
    // Set writes the own energies of both windows, so w + 1 must exist, and calling it for
    // neighbouring pairs at the same step overwrites the window they share.
    s.energies_current[w][step] = 1.0e5 + 37.0 * step;
    s.energies_forward[w][step] = s.energies_current[w][step] + forward;
    s.energies_current[w + 1][step] = -2.0e4 + 11.0 * step;
    s.energies_backward[w + 1][step] = s.energies_current[w + 1][step] + backward_of_next;
  }
  void Analyse() {
    // The tables and args must be complete before this call; the results then stand in md, the
    // printed text in log and the written table in the fepout file.
    log = tarnu_test::CaptureStdout([&] { md.FEP_Analysis(args, s); });
  }
  std::string File() const {
    std::ifstream in(s.fepout_file);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  }
  ~Tables() { std::remove(s.fepout_file.c_str()); }
};

// Gaussian energy differences dU ~ N(mu, sigma^2) forward, and N(-(mu - sigma^2/RT), sigma^2)
// backward (the same pair of states seen from the other side): both estimators must give
// mu - sigma^2 / (2 RT) within their statistical error.
TEST(FepAnalysis, GaussianDifferencesGiveTheSecondOrderFreeEnergy) {
  const int M = 10000;
  Tables t(3, M);
  const double RT = 8.3144598 * 300.0;
  const double mu[2] = {3000.0, -1200.0}, sigma[2] = {1500.0, 800.0};
  // The fixed seed makes the samples repeatable with a given standard library, so the statistical
  // tolerances below do not fail at random.
  std::mt19937 engine(20251219);
  double exact[2];
  for (int w = 0; w < 2; ++w) {
    std::normal_distribution<double> fwd(mu[w], sigma[w]);
    std::normal_distribution<double> bwd(-(mu[w] - sigma[w] * sigma[w] / RT), sigma[w]);
    // For the first pair this is 3000 - 1500^2 / (2 * 2494.3), about 2549 J/mol or 0.609 kcal/mol;
    // for the second it is about -1328 J/mol.
    exact[w] = (mu[w] - sigma[w] * sigma[w] / (2.0 * RT)) * Constants::JpmolTokcalpmol;
    for (int s = 1; s <= M; ++s) {
      const double f = fwd(engine), b = bwd(engine);
      if (w == 0) {
        t.Set(0, s, f, b);
      } else {  // window 1 keeps its own energies and backward samples from the first pair
        // Calling Set for window 1 would replace its own energies with 1.0e5 + 37 s, although its
        // backward energies were built on -2.0e4 + 11 s. At step 1 that would shift the first
        // pair's backward difference by about -120000 J/mol.
        t.s.energies_forward[1][s] = t.s.energies_current[1][s] + f;
        t.s.energies_current[2][s] = 500.0 * s;
        t.s.energies_backward[2][s] = t.s.energies_current[2][s] + b;
      }
    }
  }
  t.Analyse();
  // Bennett's ratio is what the vectors hold at the end; exponential averaging is in the file.
  for (int w = 0; w < 2; ++w) EXPECT_NEAR(t.md.delta_g[w], exact[w], 0.01) << w;
  EXPECT_NEAR(t.md.cumulative_g[2], exact[0] + exact[1], 0.015);
  // A free-energy step is stored under the lower window of its pair, so the top window has none
  // and stays at exactly zero.
  EXPECT_EQ(t.md.delta_g[2], 0.0);
  // Deviations are stored one place higher than the steps, under the upper window of each pair, so
  // the valid indices here are 1 and 2.
  for (int w = 1; w <= 2; ++w) {
    EXPECT_GT(t.md.delta_g_std[w], 0.0);
    EXPECT_LT(t.md.delta_g_std[w], 0.05);  // in units of RT
  }
  std::istringstream file(t.File());
  std::string line;
  std::vector<std::vector<double>> rows;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    double v;
    while (words >> v) row.push_back(v);
    // Reading stops at the first word that is not a number, so header lines give an empty row and
    // drop out. Three windows in each of two tables leave six rows.
    if (row.size() == 4) rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 6u);  // exponential averaging, then Bennett's ratio
  for (int w = 0; w < 2; ++w) {
    // The first three rows are the exponential averages, which get twice the tolerance allowed to
    // Bennett's ratio above.
    EXPECT_NEAR(rows[w][1], exact[w], 0.02) << w;
    EXPECT_GT(rows[w + 1][3], 0.0);
    EXPECT_LT(rows[w + 1][3], 0.02);  // bootstrap deviation, kcal/mol
  }
  EXPECT_NE(t.log.find("Calculate Free Energy using exponential averaging method\t.....Done\n"),
            std::string::npos);
  EXPECT_NE(t.log.find("Calculate Free Energy using Bennett_Acceptance_Ratio method\t.....Done\n"),
            std::string::npos);
  EXPECT_EQ(t.log.find("Failure!"), std::string::npos);
}

TEST(FepAnalysis, IdenticalTablesGiveZero) {
  Tables t(4, 50);
  for (int w = 0; w < 3; ++w)
    for (int s = 1; s <= 50; ++s) {
      // Here a shared window may be written twice, since both passes store the same 1000 s.
      // Forward, backward and own energies are equal, so the results must be exactly zero, with no
      // rounding allowance.
      t.s.energies_current[w][s] = t.s.energies_forward[w][s] = 1000.0 * s;
      t.s.energies_current[w + 1][s] = t.s.energies_backward[w + 1][s] = 1000.0 * s;
    }
  t.Analyse();
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(t.md.delta_g[k], 0.0);
    EXPECT_EQ(t.md.cumulative_g[k], 0.0);
    EXPECT_EQ(t.md.delta_g_std[k], 0.0);
  }
  const std::string file = t.File();
  // This pins the header text, the column widths and the eight decimals of the table, which the
  // other tests only read as numbers.
  EXPECT_NE(file.find("window            dG(incre)          G(cumulate)                STD  \n"
                      "    0           0.00000000           0.00000000           0.00000000\n"),
            std::string::npos);
  EXPECT_NE(file.find("    3           0.00000000           0.00000000           0.00000000\n"),
            std::string::npos);
}

// Every sample carries the same difference c: both estimators must return c itself. The unfilled
// step 0 must not count as a sample, and differences of hundreds of RT must neither overflow nor
// vanish in the exponential sums.
class ConstantDifference : public ::testing::TestWithParam<double> {};

TEST_P(ConstantDifference, ComesBackExactly) {
  const double c = GetParam();  // kcal/mol
  Tables t(2, 4, 298.15);
  // Set takes J/mol. The backward difference is the negative of the forward one because it
  // describes the same step seen from the upper window.
  for (int s = 1; s <= 4; ++s) t.Set(0, s, c * Constants::kcalpmolToJpmol, -c * Constants::kcalpmolToJpmol);
  t.Analyse();
  EXPECT_NEAR(t.md.delta_g[0], c, 1e-9 * std::fabs(c));
  EXPECT_NEAR(t.md.cumulative_g[1], c, 1e-9 * std::fabs(c));
  std::istringstream file(t.File());
  std::string line;
  // The first line read is the header and the second is window 0 of the exponential averaging
  // table, which is written before Bennett's.
  std::getline(file, line);
  std::getline(file, line);
  std::istringstream row(line);
  int window = -1;
  double exp_average = 0.0;
  row >> window >> exp_average;
  EXPECT_EQ(window, 0);
  // The file holds eight decimals, so rounding alone can cost 5e-9. For c = 2 the 1e-9 relative
  // tolerance used above would allow only 2e-9, hence the wider one.
  EXPECT_NEAR(exp_average, c, 1e-7 * std::fabs(c));
}

// At 298.15 K a difference of 500 kcal/mol is about 844 RT and 800 is about 1350 RT. A plain
// double exponential overflows above roughly 709 and vanishes below roughly -745, so these two
// cases fail unless the sums are scaled or kept as logarithms. Both signs are tried, so each
// direction meets both limits.
INSTANTIATE_TEST_SUITE_P(Differences, ConstantDifference, ::testing::Values(2.0, -3.5, 500.0, -800.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return tarnu_test::CaseName(info.index, std::to_string(info.param) + " kcal");
                         });

TEST(FepAnalysis, EquilibrationStepsAreLeftOut) {
  Tables t(2, 10);
  t.args.fep_dualtop.neglect_steps = 6;
  // Steps 1 to 5 carry 50000 forward and 7000 backward, a pair that contradicts itself and would
  // spoil the result if counted. Step 6 already carries the good value, so the test holds whether
  // or not that step itself is counted.
  for (int s = 1; s <= 10; ++s) t.Set(0, s, s < 6 ? 5.0e4 : 4184.0, s < 6 ? 7.0e3 : -4184.0);
  t.Analyse();
  // The steps kept all differ by 4184 J/mol, which is 1 kcal/mol.
  EXPECT_NEAR(t.md.delta_g[0], 4184.0 * Constants::JpmolTokcalpmol, 1e-9);
}

}  // namespace
}  // namespace vexalo
