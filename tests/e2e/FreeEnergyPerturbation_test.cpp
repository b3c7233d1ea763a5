// The md task with the fep types: the lambda-window run with its log, per-window files and the
// two free-energy tables; window ranges; single topology; refusals; and (with TARNU_LONG_TESTS)
// the free energy of switching off the charges of one water in a water box, forward and back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::Frame;
using tarnu_test::ReadFrames;
using tarnu_test::NumberRows;
using tarnu_test::Count;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

std::string WaterBox(const std::string& md, const std::string& fep, bool pme = true,
                     const std::string& mol = "") {
  return "task\n md charmm\nend\nmol\n " + (mol.empty() ? kData + "water64.xyz" : mol) +
         "\nend\ncharmm\n topology " + kData + "water64.psf\n parameters " + kData +
         "water.prm\n rcutoff 8\n rswitch 6.5\n use_pbc\n lbox 16 16 16\n" +
         (pme ? " electrostatic pme\n pmek 20 20 20\n" : "") + "end\nmd\n" + md + "end\nfepdualtop\n" +
         fep + "end\n";
}

}  // namespace

// Two waters of the PME box exchanged over five windows, Coulomb first switched off in block 1
// and then on in block 2 (col_coupledstartwindow 3).
TEST(FreeEnergyPerturbation, DualTopologyRunWritesEveryWindowAndBothTables) {
  RunResult run = RunTarnu(WaterBox(
      " type fep-nvt\n num_steps 12\n output_freq 6\n temp 300\n",
      " block1 1-3\n block2 4-6\n num_lambda_windows 5\n col_coupledstartwindow 3\n"
      " neglect_steps 5\n fepout_freq 2\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Perform molecular dynamics with CHARMM force field.\n"));
  EXPECT_TRUE(run.Has(" ---- Free Energy Perturbation Simulation Begun -----------------\n"
                      " ==============================================================================\n\n"
                      "Free Energy Perturbation General MD arguments:             \n"
                      "Block 1 Atoms : 1 2 3 \nBlock 2 Atoms : 4 5 6 \n"
                      "The remaining atoms goes to the environment\nScheme: Dual Topology\n"
                      "Number of lambda windows:    5  \n"
                      "Starting from window (from zero) :    0\n"
                      "Ending after window (from zero)  :    4\n"
                      "Step size:                  0.00050000 ps\n"
                      "# of steps in each window:  12 = 0.006 ps\n"
                      "Output frequency:           6 = 0.003 ps\n"));
  for (int w = 0; w < 5; ++w) {
    const std::string n = std::to_string(w);
    EXPECT_TRUE(run.Has("# Lambda Window " + n + " Running\n")) << w;
    EXPECT_TRUE(run.Has("Dual Topology Free Energy Perturbation MD simulation of " + n +
                        " th window is finished. (")) << w;
    for (const char* suffix : {"-md-log.txt", "-md-traj.xyz", "-md-vel.xyz", "-md-grad.xyz"})
      EXPECT_TRUE(run.FileExists("job_" + n + suffix)) << n << suffix;
    // Three output frames per window (steps 0, 6, 12); log rows with ConstQ.
    EXPECT_EQ(ReadFrames(run.ReadFile("job_" + n + "-md-traj.xyz")).size(), 3u);
    const std::vector<std::vector<double>> log = NumberRows(run.ReadFile("job_" + n + "-md-log.txt"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].size(), 8u);
    // Window energy lines: no header (step 5 is no multiple of 2), data at 6, 8, 10, 12.
    const std::string energies = run.ReadFile("job_" + n + "-md-fepE.log");
    EXPECT_EQ(energies.find("#"), std::string::npos) << w;
    const std::vector<std::vector<double>> rows = NumberRows(energies);
    ASSERT_EQ(rows.size(), 4u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[k][0], 6 + 2 * k);
    if (w == 0) {
      EXPECT_EQ(rows[0].size(), 6u);
      EXPECT_EQ(rows[0][2], 0.0);  // no window below the first
      EXPECT_NEAR(rows[0][5], rows[0][4] - rows[0][3], 2e-8);
    } else {
      EXPECT_EQ(rows[0].size(), 7u);
      EXPECT_NEAR(rows[0][4], rows[0][3] - rows[0][2], 2e-8);
      if (w == 4) EXPECT_EQ(rows[0][5], 0.0);  // no window above the last
    }
  }
  EXPECT_TRUE(run.Has("Initial velocities are obtained from Boltzmann distribution.\n"));
  EXPECT_EQ(Count(run.output, "Initial velocities are read from last window \n"), 4);
  EXPECT_TRUE(run.Has("----Dual Topology Free Energy Perturbation Molecular Dynamics Simulation Done "
                      "------------------\nTask: Dual Topology Free Energy Perturbation Analysis\n"
                      "Calculate Free Energy using exponential averaging method\t.....Done\n"
                      "Lambda Dependent Free Energy kcal/mol \n"
                      "window            dG(incre)          G(cumulate)                STD  \n"));
  EXPECT_TRUE(run.Has("Calculate Free Energy using Bennett_Acceptance_Ratio method\t.....Done\n"));
  const std::string fepout = run.ReadFile("job-fepout.txt");
  EXPECT_EQ(Count(fepout, "window            dG(incre)          G(cumulate)                STD  \n"), 2);
  const std::vector<std::vector<double>> table = NumberRows(fepout);
  ASSERT_EQ(table.size(), 10u);
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(table[5 * t + 4][1], 0.0);  // the last window has no increment
    double sum = 0.0;
    for (int w = 0; w < 4; ++w) sum += table[5 * t + w][1];
    EXPECT_NEAR(table[5 * t + 4][2], sum, 5e-8);
  }
}

// Without block 2 the first window is the plain force field: its step-0 potential is the CHARMM
// energy of the input geometry. Only window 1 of five runs (start_window 2, end_window 2), from
// the input velocities, and its energy file opens with the header at step 0 (neglect_steps 0).
TEST(FreeEnergyPerturbation, WindowRangeAndPlainFirstWindow) {
  RunResult plain = RunTarnu(
      "task\n energy charmm\nend\nmol\n " + kData + "water64.xyz\nend\ncharmm\n topology " + kData +
      "water64.psf\n parameters " + kData + "water.prm\n rcutoff 8\n rswitch 6.5\n use_pbc\n"
      " lbox 16 16 16\nend\n");
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  double total = 0.0;
  for (const std::string& line : plain.Lines())
    if (std::sscanf(line.c_str(), "Final total energy: %lf", &total) == 1) break;
  RunResult first = RunTarnu(WaterBox(" type fep-nve\n num_steps 3\n",
                                      " block1 1-3\n num_lambda_windows 5\n end_window 1\n", false));
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_TRUE(first.Has("Ending after window (from zero)  :    0\n"));
  EXPECT_NE(total, 0.0) << plain.output;
  EXPECT_NEAR(NumberRows(first.ReadFile("job_0-md-log.txt"))[0][4], total, 1e-6);

  RunResult run = RunTarnu(WaterBox(" type fep-nve\n num_steps 4\n",
                                    " block1 1-3\n num_lambda_windows 5\n start_window 2\n"
                                    " end_window 2\n fepout_freq 2\n", false));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Starting from window (from zero) :    1\n"
                      "Ending after window (from zero)  :    1\n"));
  EXPECT_TRUE(run.Has("# Lambda Window 1 Running\n"
                      "Initial velocities are obtained from Boltzmann distribution.\n\n"
                      "NVE, microcanonical ensemble simulation:\n"));
  EXPECT_EQ(Count(run.output, "Running\n"), 1);
  EXPECT_FALSE(run.FileExists("job_0-md-log.txt"));
  EXPECT_THAT(run.ReadFile("job_1-md-fepE.log"),
              ::testing::StartsWith("         #            Time             E(l - 1)                 E(l)"
                                    "   d(E(l) - E(l - 1))             E(l + 1)   d(E(l + 1) - E(l))\n"));
  EXPECT_EQ(NumberRows(run.ReadFile("job_1-md-fepE.log")).size(), 2u);  // steps 2 and 4
  const std::vector<std::vector<double>> table = NumberRows(run.ReadFile("job-fepout.txt"));
  ASSERT_EQ(table.size(), 2u);
  for (const auto& row : table) EXPECT_EQ(row, (std::vector<double>{1, 0, 0, 0}));

  // end_window below start_window runs through the last window.
  RunResult tail = RunTarnu(WaterBox(" type fep-nve\n num_steps 2\n",
                                     " block1 1-3\n num_lambda_windows 5\n start_window 3\n"
                                     " end_window 1\n", false));
  ASSERT_EQ(tail.exit_code, 0) << tail.output;
  EXPECT_TRUE(tail.Has("Starting from window (from zero) :    2\n"
                       "Ending after window (from zero)  :    4\n"));
  EXPECT_EQ(NumberRows(tail.ReadFile("job-fepout.txt")).size(), 6u);
}

// N-methylacetamide with hydrogen 3 as the single-topology partner of hydrogen 2: from the
// first step on it sits on its partner, and it never shows a velocity or a gradient.
TEST(FreeEnergyPerturbation, SingleTopologyPartnerRidesOnItsAtom) {
  RunResult run = RunTarnu(
      "task\n md charmm\nend\nmol\n " + kData + "nma.xyz\nend\ncharmm\n topology " + kData +
      "nma.psf\n parameters " + kData + "nma.prm\nend\nmd\n type fep-nve\n num_steps 3\n temp 300\nend\n"
      "fepdualtop\n singletopology\n block1 2\n block2 3\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Scheme: Single Topology\n"));
  for (int w = 0; w < 2; ++w) {
    const std::string n = std::to_string(w);
    const std::vector<Frame> x = ReadFrames(run.ReadFile("job_" + n + "-md-traj.xyz"));
    const std::vector<Frame> v = ReadFrames(run.ReadFile("job_" + n + "-md-vel.xyz"));
    const std::vector<Frame> g = ReadFrames(run.ReadFile("job_" + n + "-md-grad.xyz"));
    ASSERT_EQ(x.size(), 4u);
    ASSERT_EQ(g.size(), 4u);
    for (size_t f = 0; f < x.size(); ++f) {
      ASSERT_EQ(x[f].xyz.size(), 36u);
      for (int k = 0; k < 3; ++k) {
        if (w > 0 || f > 0) EXPECT_EQ(x[f].xyz[6 + k], x[f].xyz[3 + k]) << w << " " << f;
        EXPECT_EQ(v[f].xyz[6 + k], 0.0);
        EXPECT_EQ(g[f].xyz[6 + k], 0.0);
      }
    }
    if (w == 0) EXPECT_NE(x[0].xyz[6], x[0].xyz[3]);  // still at its input position
  }
}

TEST(FreeEnergyPerturbation, BlockAtomOutsideTheSystemIsRefused) {
  RunResult run = RunTarnu(WaterBox(" type fep-nvt\n num_steps 2\n", " block1 1-3\n block2 193\n", false));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Invalid atom index \"193\" in \"block2\" of \"fepdualtop\": it "
                      "should be between 1 and 192."))
      << run.output;
}

// Discharging the first water in one step of lambda, with the Coulomb lambda of block 2 held at
// 0 (lists that differ): both reciprocal-space schemes reach the same two end states, so at the
// same configurations their energy differences to the discharged window are equal, and of the
// size of one water's electrostatics, not of the whole box's reciprocal energy.
TEST(FreeEnergyPerturbation, EnergyAndParameterInterpolationDischargeAlike) {
  std::vector<std::vector<double>> rows[2];
  const char* schemes[2] = {"pi", "ei"};
  for (int k = 0; k < 2; ++k) {
    RunResult run = RunTarnu(WaterBox(
        " type fep-nve\n num_steps 3\n vel_fn " + kData + "water64-300K-vel.xyz\n",
        std::string(" block1 1-3\n col_lambda_go 0 1\n col_lambda_in 0 0\n fep_scheme ") +
            schemes[k] + "\n",
        true, kData + "water64-300K.xyz"));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    rows[k] = NumberRows(run.ReadFile("job_0-md-fepE.log"));
    ASSERT_EQ(rows[k].size(), 3u) << schemes[k];
  }
  for (size_t r = 0; r < 3; ++r) {
    const double du = rows[0][r].back();
    EXPECT_NEAR(rows[1][r].back(), du, 1e-6 * std::fabs(du)) << "step " << rows[0][r][0];
    EXPECT_GT(std::fabs(du), 1.0);
    EXPECT_LT(std::fabs(du), 100.0);
  }
}

// The input of the water box with atom 4 (the oxygen of the second water) on atom 1, written
// into the "mol" block.
std::string OxygensOnTopOfEachOther() {
  std::ifstream in(kData + "water64.xyz");
  std::string line, mol, first;
  for (int k = 0; std::getline(in, line); ++k) {
    if (k < 2) continue;
    if (k == 2) first = line;
    mol += (k == 5 ? first : line) + "\n ";
  }
  return mol;
}

// The starting point of a refused run: the box as shipped, the equilibrated box with its
// velocities, or the box with two oxygens on top of each other.
enum class Start { kBox, kEquilibrated, kOverlap };

struct FepRefusal {
  const char* name;
  const char* md;
  const char* fep;
  const char* message;
  bool pme;
  Start start = Start::kBox;
};

class FreeEnergyPerturbationRefuses : public ::testing::TestWithParam<FepRefusal> {};

// What the run cannot do with sense stops before or during the first window, with its message.
TEST_P(FreeEnergyPerturbationRefuses, WithItsMessage) {
  const FepRefusal& c = GetParam();
  std::string md = c.md, mol;
  if (c.start == Start::kEquilibrated) {
    mol = kData + "water64-300K.xyz";
    md += " vel_fn " + kData + "water64-300K-vel.xyz\n";
  } else if (c.start == Start::kOverlap) {
    mol = OxygensOnTopOfEachOther();
  }
  RunResult run = RunTarnu(WaterBox(md, c.fep, c.pme, mol));
  EXPECT_EQ(run.exit_code, 1) << run.output.substr(0, 4000);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message)) << run.output.substr(0, 4000);
  EXPECT_LT(run.output.size(), 100000u);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FreeEnergyPerturbationRefuses,
    ::testing::Values(
        // Plain dynamics' displacement limit holds in every window.
        FepRefusal{"DisplacementAboveMaxDr", " type fep-nve\n num_steps 2\n max_dr 0.01\n",
                   " block1 1-3\n",
                   "Atom 2 are moving too fast since its displacement (0.017) is larger than max_dr "
                   "(0.010).",
                   false, Start::kEquilibrated},
        FepRefusal{"EnergyNotFinite", " type fep-nve\n num_steps 2\n temp 300\n", " block1 1-3\n",
                   "The energy of lambda window 0 is not finite", false, Start::kOverlap},
        FepRefusal{"CoulombLambdaAboveOne", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n col_lambda_go 0 1.5\n col_lambda_in 0 1\n",
                   "Invalid argument \"1.5\" for \"col_lambda_go\". It should be at most 1.", true},
        FepRefusal{"LennardJonesLambdaAboveOne", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n lj_lambda_go 0 1\n lj_lambda_in 0 2\n",
                   "Invalid argument \"2\" for \"lj_lambda_in\". It should be at most 1.", true},
        FepRefusal{"OverlappingBlocks", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-6\n block2 4-9\n",
                   "Atom 4 is in both \"block1\" and \"block2\" of \"fepdualtop\"", true},
        FepRefusal{"IdenticalBlocks", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n block2 1-3\n",
                   "Atom 1 is in both \"block1\" and \"block2\" of \"fepdualtop\"", true},
        FepRefusal{"IdenticalBlocksOfSingleTopology", " type fep-nve\n num_steps 2\n",
                   " singletopology\n block1 4\n block2 4\n",
                   "Atom 4 is in both \"block1\" and \"block2\" of \"fepdualtop\"", false},
        FepRefusal{"AtomRepeatedInABlock", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n block1 2\n",
                   "Atom 2 is named more than once in \"block1\" of \"fepdualtop\".", true},
        FepRefusal{"CoupledStartWindowBeyondTheLadder", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n block2 4-6\n num_lambda_windows 5\n col_coupledstartwindow 5\n",
                   "Invalid argument \"5\" for \"col_coupledstartwindow\". It should be less than "
                   "the number of lambda windows (5).",
                   true},
        FepRefusal{"UnknownScheme", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n fep_scheme EE\n",
                   "Invalid argument \"EE\" for \"fep_scheme\". It should be \"ei\"", true},
        // A range is checked at both ends against the atom count before it is expanded.
        FepRefusal{"RangeBeyondTheSystem", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-100000000\n",
                   "Invalid atom index \"100000000\" in \"block1\" of \"fepdualtop\": it should be "
                   "between 1 and 192.",
                   true},
        FepRefusal{"RangeFromAtomZero", " type fep-nvt\n num_steps 2\n temp 300\n",
                   " block1 1-3\n block2 0-2000000000\n",
                   "Invalid atom index \"0\" in \"block2\" of \"fepdualtop\": it should be "
                   "between 1 and 192.",
                   true}),
    [](const ::testing::TestParamInfo<FepRefusal>& info) { return std::string(info.param.name); });

// Switching off the charges of one water of the 64-water box (rc 8 Angstrom, PME) over eleven
// windows of 2 ps (the first 0.75 ps of each left out), from a geometry and velocities
// equilibrated for 5 ps at 300 K, and switching them on again from the same start; the runs go
// side by side on two threads each (the two of parameter interpolation about three minutes on
// an idle machine). The discharge costs free energy of the size of the electrostatic part of the
// hydration free energy of a water (three runs here gave 5.7 to 6.5 kcal/mol), and the two
// directions agree within their error bars. A third run discharges with energy interpolation of
// the reciprocal space ("ei", the lists of the two blocks differing): it reaches the same free
// energy within the error bars (7.00 +- 0.34 against 6.42 +- 0.36 kcal/mol in one run).
TEST(FreeEnergyPerturbationLong, DischargingOneWaterIsReversible) {
  if (!std::getenv("TARNU_LONG_TESTS")) GTEST_SKIP() << "set TARNU_LONG_TESTS=1 to run";
  const std::string lambdas_up = "0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1";
  const std::string lambdas_down = "1 0.9 0.8 0.7 0.6 0.5 0.4 0.3 0.2 0.1 0";
  const std::string zeros = "0 0 0 0 0 0 0 0 0 0 0";
  auto input = [&](const std::string& schedule, const std::string& scheme) {
    return WaterBox(" type fep-nvt\n num_steps 4000\n output_freq 4000\n temp 300\n"
                    " temp_nhc_tau 0.1\n vel_fn " + kData + "water64-300K-vel.xyz\n",
                    " block1 1-3\n num_lambda_windows 11\n col_lambda_go " + schedule +
                        "\n col_lambda_in " + zeros + "\n lj_lambda_go " + zeros +
                        "\n lj_lambda_in " + zeros + "\n neglect_steps 1500\n fepout_freq 10\n"
                        " fep_scheme " + scheme + "\n",
                    true, kData + "water64-300K.xyz");
  };
  // The three runs go at the same time, each in a directory of its own.
  const std::string dir = tarnu_e2e::FreshDirectory();
  auto start = [&](const std::string& name, const std::string& schedule,
                   const std::string& scheme) {
    const std::string sub = dir + name + "/";
    std::system(("mkdir -p '" + sub + "'").c_str());
    FILE* f = std::fopen((sub + "job.inp").c_str(), "w");
    std::fputs(input(schedule, scheme).c_str(), f);
    std::fclose(f);
    return sub;
  };
  const std::string up = start("forward", lambdas_up, "pi");
  const std::string down = start("backward", lambdas_down, "pi");
  const std::string up_ei = start("forward-ei", lambdas_up, "ei");
  RunResult forward, backward, forward_ei;
  std::thread a([&] { forward = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, up); });
  std::thread b([&] { backward = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, down); });
  std::thread c([&] { forward_ei = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, up_ei); });
  a.join();
  b.join();
  c.join();
  ASSERT_EQ(forward.exit_code, 0) << forward.output;
  ASSERT_EQ(backward.exit_code, 0) << backward.output;
  ASSERT_EQ(forward_ei.exit_code, 0) << forward_ei.output;
  // The two tables of each run: exponential averaging (rows 0-10), then Bennett's ratio; the last
  // row of each holds the total.
  const std::vector<std::vector<double>> f = NumberRows(forward.ReadFile("job-fepout.txt"));
  const std::vector<std::vector<double>> r = NumberRows(backward.ReadFile("job-fepout.txt"));
  ASSERT_EQ(f.size(), 22u);
  ASSERT_EQ(r.size(), 22u);
  // Error bars from the window energy files themselves: the forward differences of every
  // window, averaged exponentially over five consecutive blocks of the 250 samples, whose spread
  // (unlike the bootstrap's) holds the time correlation of the samples.
  const double RT = 8.3144598 * 300.0 / 4184.000030091274;
  auto exp_average = [&](const std::vector<double>& du, size_t from, size_t to) {
    double m = -1e300;
    for (size_t k = from; k < to; ++k) m = std::max(m, -du[k] / RT);
    double sum = 0.0;
    for (size_t k = from; k < to; ++k) sum += std::exp(-du[k] / RT - m);
    return -RT * (m + std::log(sum / (to - from)));
  };
  auto total_and_error = [&](const RunResult& run, double& error) {
    double total = 0.0, variance = 0.0;
    for (int w = 0; w < 10; ++w) {
      std::vector<double> du;
      for (const auto& row : NumberRows(run.ReadFile("job_" + std::to_string(w) + "-md-fepE.log")))
        du.push_back(row.back());
      EXPECT_EQ(du.size(), 250u);
      total += exp_average(du, 0, du.size());
      const size_t n = du.size() / 5;
      double block[5], mean = 0.0;
      for (int b = 0; b < 5; ++b) mean += (block[b] = exp_average(du, b * n, (b + 1) * n)) / 5.0;
      for (int b = 0; b < 5; ++b) variance += (block[b] - mean) * (block[b] - mean) / 20.0;
    }
    error = std::sqrt(variance);
    return total;
  };
  double error_up = 0.0, error_down = 0.0, error_ei = 0.0;
  const double up_exp = total_and_error(forward, error_up);
  const double down_exp = total_and_error(backward, error_down);
  const double ei_exp = total_and_error(forward_ei, error_ei);
  // The program's exponential averages (bootstrap means) agree with the direct ones.
  EXPECT_NEAR(f[10][2], up_exp, 0.05);
  EXPECT_NEAR(r[10][2], down_exp, 0.05);
  // Discharging costs free energy, charging gives it back: the two agree within three combined
  // error bars, and Bennett's ratio agrees with the exponential averages.
  EXPECT_GT(up_exp, 4.0);
  EXPECT_LT(up_exp, 9.0);
  EXPECT_NEAR(up_exp, -down_exp, 3.0 * std::sqrt(error_up * error_up + error_down * error_down))
      << up_exp << " +- " << error_up << ", " << down_exp << " +- " << error_down;
  EXPECT_NEAR(f[21][2], up_exp, 1.0);
  EXPECT_NEAR(r[21][2], down_exp, 1.0);
  EXPECT_NEAR(ei_exp, up_exp, 3.0 * std::sqrt(error_up * error_up + error_ei * error_ei))
      << ei_exp << " +- " << error_ei << ", " << up_exp << " +- " << error_up;
  std::printf("discharge %.2f +- %.2f kcal/mol (Bennett %.2f), charge %.2f +- %.2f (Bennett %.2f), "
              "discharge with energy interpolation %.2f +- %.2f\n",
              up_exp, error_up, f[21][2], down_exp, error_down, r[21][2], ei_exp, error_ei);
}
