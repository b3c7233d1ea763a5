// The xTB and xTB/CHARMM kinds in the tasks that move atoms: geometry optimisation against the
// xtb program's minimum, molecular dynamics at constant energy, and path-integral runs whose
// energies are the xtb program's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::Frame;
using tarnu_test::ReadFrames;
using tarnu_test::NumberRows;
using tarnu_test::Distance;
using tarnu_test::AngleDegrees;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/";

// Water off every coordinate plane (the library's gradient is not smooth where atoms sit exactly
// on one). xtb 6.5.1, `xtb water.xyz --gfn 2 --acc 1.0 --etemp 300 --grad`: -5.070137276296 Eh.
const char* const kWater =
    "mol\n O 0.1100 0.1600 -0.0900\n H -0.1300 1.1000 -0.0300\n H 0.3500 -0.0200 -1.0200\nend\n";
const double kWaterEnergy = -5.070137276296;

// Three flexible TIP3P waters, the first one the xTB region.
std::string Water3() {
  return "mol\n " + kData + "qmmm/water3.xyz\nend\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " + kData +
         "qmmm/water3.psf\n parameters " + kData + "charmm/water.prm\n rcutoff 15\n rswitch 16\nend\n";
}

// The energy of a structure file's comment line "E = %.8f Hartree; ...".
double CommentEnergy(const Frame& f) { return std::strtod(f.comment.c_str() + 4, nullptr); }

std::vector<double> Column(const std::vector<std::vector<double>>& rows, size_t c) {
  std::vector<double> v;
  for (const auto& r : rows) v.push_back(r.at(c));
  return v;
}

double StdDev(const std::vector<double>& x) {
  double m = 0.0;
  for (double v : x) m += v;
  m /= x.size();
  double s = 0.0;
  for (double v : x) s += (v - m) * (v - m);
  return std::sqrt(s / x.size());
}

RunResult RunWithFile(const std::string& input, const std::string& name, const std::string& content) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  FILE* f = std::fopen((dir + name).c_str(), "w");
  std::fputs(content.c_str(), f);
  std::fclose(f);
  f = std::fopen((dir + "job.inp").c_str(), "w");
  std::fputs(input.c_str(), f);
  std::fclose(f);
  return tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
}

double After(const RunResult& run, const std::string& label) {
  const size_t at = run.output.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return NAN;
  return std::strtod(run.output.c_str() + at + label.size(), nullptr);
}

}  // namespace

// Reference: xtb 6.5.1, `xtb water.xyz --gfn 2 --opt vtight` from this start and from the same
// water in the x = 0 plane: -5.07054444 Eh (the two runs agree to 4e-9), r(OH) 0.95917 A,
// angle HOH 107.21 (planar start) and 107.23 degrees (this start).
TEST(XtbTasks, OptimisedWaterIsTheProgramMinimum) {
  RunResult run = RunTarnu(std::string("task\n opt xtb\nend\n") + kWater + "opt\n grad_cov 1e-5\n energy_cov 1e-9\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Perform geometry optimization with xTB method.\n"));
  EXPECT_TRUE(run.Has("Gradient convergence threshold: 1.000E-05 Hartree/Angstrom\n"));
  EXPECT_TRUE(run.Has("Stationary point has reached.\n"));
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_THAT(last[0].comment, ::testing::EndsWith(" Hartree; coordinates in Angstrom."));
  EXPECT_NEAR(CommentEnergy(last[0]), -5.07054444, 1e-7);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 1), 0.95917, 1e-3);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 2), 0.95917, 1e-3);
  EXPECT_NEAR(AngleDegrees(last[0].xyz, 1, 0, 2), 107.22, 0.1);
  // The first evaluation is the xtb program's single point at the start.
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_GE(traj.size(), 2u);
  EXPECT_NEAR(CommentEnergy(traj[0]), kWaterEnergy, 1e-8);
}

// xTB water among two MM waters: the search lowers the xTB/MM total from the energy task's value
// at the start, and at the written structure the gradient task finds every component below the
// threshold (Hartree/Angstrom, converted from its Hartree/Bohr file).
TEST(XtbTasks, XtbMMOptimisationReachesAStationaryPoint) {
  RunResult run = RunTarnu("task\n energy xtb/charmm\n opt xtb/charmm\nend\n" + Water3() +
                           "opt\n grad_cov 1e-4\n energy_cov 1e-8\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 2: Task: Perform geometry optimization with xTB method and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Stationary point has reached.\n"));
  const double start = After(run, "Final total energy: ");
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_GE(traj.size(), 3u);
  EXPECT_NEAR(CommentEnergy(traj[0]), start, 1e-8);
  const Frame last = ReadFrames(run.ReadFile("job-opt.xyz")).at(0);
  EXPECT_LT(CommentEnergy(last), start - 1e-3);

  std::string mol = "9\n\n";
  const char* symbols[9] = {"O", "H", "H", "O", "H", "H", "O", "H", "H"};
  for (int a = 0; a < 9; ++a) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %.8f %.8f %.8f\n", symbols[a], last.xyz[3 * a], last.xyz[3 * a + 1],
                  last.xyz[3 * a + 2]);
    mol += line;
  }
  std::string input = Water3();
  input.replace(input.find(kData + "qmmm/water3.xyz"), (kData + "qmmm/water3.xyz").size(), "opt.xyz");
  RunResult check = RunWithFile("task\n grad xtb/charmm\nend\n" + input, "opt.xyz", mol);
  ASSERT_EQ(check.exit_code, 0) << check.output;
  EXPECT_NEAR(After(check, "Final total energy: "), CommentEnergy(last), 2e-8);
  const std::vector<Frame> grad = ReadFrames(check.ReadFile("job-grad.xyz"));
  ASSERT_EQ(grad.size(), 1u);
  ASSERT_EQ(grad[0].xyz.size(), 27u);
  const double bohr_per_angstrom = 1.0 / 0.52917721067;
  for (size_t i = 0; i < 27; ++i) EXPECT_LT(std::fabs(grad[0].xyz[i]) * bohr_per_angstrom, 1e-4) << i;
}

// GFN2-xTB water at 0.1 fs steps from given velocities: Hartree energies, the potential at step
// 0 is the xtb program's, and the total is conserved to the velocity-Verlet error (sd(E)/sd(V)
// 0.0011 here and 0.0046 at 0.2 fs, as dt^2).
TEST(XtbTasks, XtbDynamicsConservesTheTotalEnergy) {
  RunResult run = RunWithFile(std::string("task\n md xtb\nend\n") + kWater +
                                  "md\n num_steps 400\n output_freq 20\n dt 0.0001\n vel_fn vel.xyz\nend\n",
                              "vel.xyz", "3\nv\nO 0.5 0.0 1.0\nH 10.0 -30.0 20.0\nH -20.0 40.0 10.0\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Perform molecular dynamics with xTB method.\n"));
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 21u);
  ASSERT_EQ(rows[0].size(), 7u);
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  EXPECT_NEAR(V[0], kWaterEnergy, 1e-8);
  EXPECT_GT(StdDev(V), 1e-3);
  EXPECT_LT(StdDev(E), 0.003 * StdDev(V)) << StdDev(E) << " " << StdDev(V);
  EXPECT_THAT(ReadFrames(run.ReadFile("job-md-grad.xyz"))[0].comment, ::testing::EndsWith("gradients in Hartree/Bohr."));
  EXPECT_FALSE(run.FileExists("job-md-pressure.txt"));
}

// xTB/CHARMM dynamics of three waters at 0.1 fs steps: the potential at step 0 is the energy
// task's xTB/MM total, the total energy is conserved (sd(E)/sd(V) 0.003 at 0.2 fs), the
// gas-phase run writes no pressure file, and the fep types run plain dynamics.
TEST(XtbTasks, XtbMMDynamicsConservesTheTotalEnergy) {
  RunResult run = RunTarnu("task\n energy xtb/charmm\n md xtb/charmm\nend\n" + Water3() +
                           "md\n type fep-nve\n num_steps 400\n output_freq 20\n dt 0.0001\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 2: Task: Perform molecular dynamics with xTB method and CHARMM force field.\n"));
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 21u);
  ASSERT_EQ(rows[0].size(), 7u);
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  EXPECT_NEAR(V[0], After(run, "Final total energy: "), 1e-8);
  EXPECT_GT(StdDev(V), 1e-4);
  EXPECT_LT(StdDev(E), 0.005 * StdDev(V)) << StdDev(E) << " " << StdDev(V);
  EXPECT_TRUE(run.Has("NVE, microcanonical ensemble simulation:\n"));
  EXPECT_FALSE(run.FileExists("job-md-pressure.txt"));
}

// Periodic xTB/CHARMM: NVE writes a pressure row per output; NPT writes the three step-0 frames
// and then stops at the first output, leaving the log created but empty.
TEST(XtbTasks, PeriodicXtbMMWritesPressureAndRefusesNPT) {
  const std::string d = kData + "../../../src/charmm/tests/data/";
  const std::string model = "mol\n " + d + "water64.xyz\nend\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " + d +
                            "water64.psf\n parameters " + d + "water.prm\n rcutoff 5\n rswitch 4\n use_pbc\n lbox 16 16 16\nend\n";
  RunResult nve = RunTarnu("task\n md xtb/charmm\nend\n" + model + "md\n num_steps 2\n temp 300\nend\n");
  ASSERT_EQ(nve.exit_code, 0) << nve.output;
  EXPECT_EQ(NumberRows(nve.ReadFile("job-md-pressure.txt")).size(), 3u);
  RunResult npt = RunTarnu("task\n md xtb/charmm\nend\n" + model + "md\n type npt\n num_steps 2\n temp 300\nend\n");
  EXPECT_EQ(npt.exit_code, 1);
  EXPECT_TRUE(npt.Has("Error occurs: Currently, xTB/MM cannot be used to do NPT MD.")) << npt.output;
  EXPECT_EQ(ReadFrames(npt.ReadFile("job-md-traj.xyz")).size(), 1u);
  EXPECT_EQ(ReadFrames(npt.ReadFile("job-md-grad.xyz")).size(), 1u);
  EXPECT_EQ(npt.ReadFile("job-md-log.txt"), "");
  EXPECT_FALSE(npt.FileExists("job-md-pressure.txt"));
}

// Path-integral Monte Carlo with xTB beads: the run samples and its mean potential is that of
// water near the xtb program's energy. With xTB/CHARMM beads the QM atoms take their element
// labels and the MM atoms those of the topology, and the mean potential lies near the energy
// task's xTB/MM total.
TEST(XtbTasks, PathIntegralMonteCarloWithXtbBeads) {
  RunResult run = RunTarnu(std::string("task\n pi xtb\nend\n") + kWater +
                           "pimc\n num_blocks 2\n blocks_to_equiv 1\n steps_per_block 3\n num_beads 4\n"
                           " num_bead_disp_per_step 2\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\nTask: Perform PIMC simulation with xTB method.\n\n")) << run.output;
  EXPECT_NEAR(After(run, "mean potential energy = "), kWaterEnergy, 0.02);

  RunResult mm = RunTarnu("task\n energy xtb/charmm\n pi xtb/charmm\nend\n" + Water3() +
                          "pimc\n num_blocks 2\n blocks_to_equiv 1\n steps_per_block 2\n num_beads 2\n"
                          " num_bead_disp_per_step 1\n temp 300\nend\n");
  ASSERT_EQ(mm.exit_code, 0) << mm.output;
  EXPECT_TRUE(mm.Has("\nTask: Perform PIMC simulation with xTB method and CHARMM force field.\n\n")) << mm.output;
  EXPECT_NEAR(After(mm, "mean potential energy = "), After(mm, "Final total energy: "), 0.02);
  std::istringstream blk(mm.ReadFile("blkavg-ringpolymer-coord.dat"));
  std::vector<std::string> labels;
  std::string line;
  while (std::getline(blk, line) && labels.size() < 11) labels.push_back(line.substr(0, line.find(' ')));
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels[2], "O");
  EXPECT_EQ(labels[3], "H");
  EXPECT_EQ(labels[5], "OH2");
  EXPECT_EQ(labels[6], "H1");
}

// Path-integral free-energy perturbation with xTB and xTB/CHARMM: the classical energy of the
// frame is the xtb program's (xTB) and the energy task's (xTB/CHARMM).
TEST(XtbTasks, PathIntegralFreeEnergyClassicalEnergies) {
  const std::string pifep =
      "pifep\n action tia\n sampling bisection\n bisection_level 2\n classical_coord_file Traj.xyz\n"
      " num_pifep_samples 2\n isotope_indices 2\n isotope_num 2\n random_seed 3\n temp 300\nend\n";
  RunResult run = RunWithFile(std::string("task\n pi xtb\nend\n") + kWater + pifep, "Traj.xyz",
                              "3\nw\nO 0.1100 0.1600 -0.0900\nH -0.1300 1.1000 -0.0300\nH 0.3500 -0.0200 -1.0200\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\nTask: Perform PI-FEP simulation with xTB method.\n\n")) << run.output;
  EXPECT_NEAR(After(run, "Classical energy = "), kWaterEnergy, 1e-8);
  EXPECT_TRUE(run.Has(" mean delta G = ")) << run.output;

  std::string frame = "9\nw\n";
  {
    std::FILE* f = std::fopen((kData + "qmmm/water3.xyz").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int k = 0;
    while (std::fgets(line, sizeof line, f))
      if (k++ >= 2) frame += line;
    std::fclose(f);
  }
  RunResult mm = RunWithFile("task\n energy xtb/charmm\n pi xtb/charmm\nend\n" + Water3() + pifep, "Traj.xyz", frame);
  ASSERT_EQ(mm.exit_code, 0) << mm.output;
  EXPECT_TRUE(mm.Has("\nTask: Perform PI-FEP simulation with xTB method and CHARMM force field.\n\n")) << mm.output;
  EXPECT_NEAR(After(mm, "Classical energy = "), After(mm, "Final total energy: "), 1e-8);
}
