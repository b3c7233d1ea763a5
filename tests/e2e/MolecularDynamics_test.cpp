// The "md" task end to end: the exact constant-force trajectory of the external kind, the output
// schedule, the appended files, the displacement stop, the CHARMM kind's diatomic oscillation,
// energy conservation and the thermostat, NPT's refusals, and every message of the task.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/CaseName.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::Frame;
using tarnu_test::ReadFrames;
using tarnu_test::NumberRows;
using tarnu_test::Count;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

double Mean(const std::vector<double>& x, size_t from, size_t to) {
  double s = 0.0;
  for (size_t i = from; i < to; ++i) s += x[i];
  return s / (to - from);
}

double StdDev(const std::vector<double>& x) {
  const double m = Mean(x, 0, x.size());
  double s = 0.0;
  for (double v : x) s += (v - m) * (v - m);
  return std::sqrt(s / x.size());
}

// Hydrogen and oxygen with the program's standard atomic weights (1.00784 and 15.99903 g/mol),
// moving from given velocities under the external kind's constant gradient of 9 J/mol/Angstrom.
const char* const kExternal =
    "task\n md external\nend\nmol\n H 0.1 -0.2 0.3\n O 1.0 2.0 -1.5\nend\n"
    "md\n num_steps 10\n output_freq 3\n dt 0.002\n vel_fn vel.xyz\nend\n";

RunResult RunExternal(const std::string& input, const std::string& velocities) {
  std::string dir = tarnu_e2e::FreshDirectory();
  FILE* f = std::fopen((dir + "vel.xyz").c_str(), "w");
  std::fputs(velocities.c_str(), f);
  std::fclose(f);
  f = std::fopen((dir + "job.inp").c_str(), "w");
  std::fputs(input.c_str(), f);
  std::fclose(f);
  return tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
}

}  // namespace

// Velocity Verlet is exact under a constant force: x(t) = x0 + v0 t - (g/m) t^2 / 2 and
// v(t) = v0 - (g/m) t, with g = 9 J/mol/Angstrom and m = 10 x the mass in g/mol.
TEST(MolecularDynamics, ExternalKindFollowsTheClosedFormAtTheScheduledSteps) {
  const std::string vel = "2\nvelocities\nH 3.0 -1.0 0.5\nO -0.2 0.4 0.0\n";
  RunResult run = RunExternal(kExternal, vel);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Perform molecular dynamics with external method.\n"));
  EXPECT_TRUE(run.Has(" ---- Molecular Dynamics Simulation Begun -----------------\n"
                      " ==========================================================\n\n"
                      "Step size:        0.00200000 ps\n"
                      "# of steps:       10 = 0.020 ps\n"
                      "Output frequency: 3 = 0.006 ps\n"
                      "Maximal displacement per step: 5.000 Angstrom\n\n"
                      "Output will be APPENDED instead of overwritten to the following files:\n"
                      "Output log:        job-md-log.txt\n"
                      "Output trajectory: job-md-traj.xyz\n"
                      "Output velocities: job-md-vel.xyz\n"
                      "Output gradients:  job-md-grad.xyz\n"
                      "Output pressure:   job-md-pressure.txt\n"));
  EXPECT_TRUE(run.Has("Initial velocities are read from:     vel.xyz\n"));
  EXPECT_TRUE(run.Has("This simulation is performed in the gas phase.\n"));
  EXPECT_TRUE(run.Has("PLUMED is NOT used in this simulation.\n"));
  EXPECT_TRUE(run.Has("NVE, microcanonical ensemble simulation:\n"));
  EXPECT_TRUE(run.Has(" ---- Molecular Dynamics Simulation Done ------------------\n"));
  EXPECT_FALSE(run.FileExists("job-md-pressure.txt"));
  const double m[2] = {10.0784, 159.9903};
  const double x0[6] = {0.1, -0.2, 0.3, 1.0, 2.0, -1.5};
  const double v0[6] = {3.0, -1.0, 0.5, -0.2, 0.4, 0.0};
  const int steps[5] = {0, 3, 6, 9, 10};
  std::vector<Frame> traj = ReadFrames(run.ReadFile("job-md-traj.xyz"));
  std::vector<Frame> vels = ReadFrames(run.ReadFile("job-md-vel.xyz"));
  std::vector<Frame> grads = ReadFrames(run.ReadFile("job-md-grad.xyz"));
  ASSERT_EQ(traj.size(), 5u);
  ASSERT_EQ(vels.size(), 5u);
  ASSERT_EQ(grads.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    const double t = steps[k] * 0.002;
    for (int c = 0; c < 6; ++c) {
      const double a = 9.0 / m[c / 3];
      EXPECT_NEAR(traj[k].xyz[c], x0[c] + v0[c] * t - 0.5 * a * t * t, 1e-7) << k << " " << c;
      EXPECT_NEAR(vels[k].xyz[c], v0[c] - a * t, 1e-7) << k << " " << c;
      EXPECT_NEAR(grads[k].xyz[c], 9.0 * 2.0155295509169264e-07, 5e-9);
    }
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "i = %d, t = %.8f ps, E = ", steps[k], t);
    EXPECT_THAT(traj[k].comment, ::testing::StartsWith(prefix));
    EXPECT_THAT(traj[k].comment, ::testing::EndsWith(" Hartree, coordinates in Angstrom."));
    EXPECT_THAT(vels[k].comment, ::testing::EndsWith(" Hartree, velocities in Angstrom/ps."));
    EXPECT_THAT(grads[k].comment, ::testing::EndsWith(" Hartree, gradients in Hartree/Bohr."));
  }
  const std::string log = run.ReadFile("job-md-log.txt");
  std::vector<std::vector<double>> rows = NumberRows(log);
  ASSERT_EQ(rows.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(rows[k].size(), 7u);
    EXPECT_EQ(rows[k][0], steps[k]);
    EXPECT_NEAR(rows[k][4], -999.0 * 3.808798849e-07, 1e-8);  // Potential
    // Kinetic from the closed-form velocities; Total = Kinetic + Potential.
    double K = 0.0;
    for (int c = 0; c < 6; ++c) {
      const double v = v0[c] - 9.0 / m[c / 3] * steps[k] * 0.002;
      K += 0.5 * m[c / 3] * v * v;
    }
    EXPECT_NEAR(rows[k][3], K * 3.808798849e-07, 1e-8);
    EXPECT_NEAR(rows[k][2], (K - 999.0) * 3.808798849e-07, 1e-8);
  }
  EXPECT_EQ(Count(log, "Potential"), 1);
  // The Hartree kinds print their screen header before every row.
  EXPECT_EQ(Count(run.output, "Potential"), 5);
}

// With a PLUMED kernel that adds the same bias force F to every atom from step 0 on, the
// constant-force closed form holds with the gradient 9 - F; the logged potential stays unbiased.
TEST(MolecularDynamics, PlumedBiasEntersTheDynamicsFromStepZero) {
  std::string dir = tarnu_e2e::FreshDirectory();
  std::FILE* f = std::fopen((dir + "vel.xyz").c_str(), "w");
  std::fputs("2\nv\nH 3.0 -1.0 0.5\nO -0.2 0.4 0.0\n", f);
  std::fclose(f);
  f = std::fopen((dir + "plumed.dat").c_str(), "w");
  std::fputs("# constant bias\n", f);
  std::fclose(f);
  f = std::fopen((dir + "job.inp").c_str(), "w");
  std::fputs("task\n md external\nend\nmol\n H 0.1 -0.2 0.3\n O 1.0 2.0 -1.5\nend\n"
             "md\n num_steps 10\n output_freq 5\n dt 0.002\n vel_fn vel.xyz\n plumed_fn plumed.dat\nend\n",
             f);
  std::fclose(f);
  setenv("PLUMED_KERNEL", TARNU_FAKE_PLUMED_KERNEL, 1);
  setenv("FAKE_PLUMED_RECORD", (dir + "record.txt").c_str(), 1);
  setenv("FAKE_PLUMED_FORCE", "4.0 -6.0 1.5", 1);
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
  unsetenv("PLUMED_KERNEL");
  unsetenv("FAKE_PLUMED_RECORD");
  unsetenv("FAKE_PLUMED_FORCE");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("PLUMED is used in this simulation.\n PLUMED settings are read from: plumed.dat.\n"));
  const std::string record = run.ReadFile("record.txt");
  EXPECT_EQ(Count(record, "calc"), 11);  // steps 0 to 10
  EXPECT_TRUE(record.find("setStep 0\n") != std::string::npos);
  EXPECT_TRUE(record.find("setLogFile job-md-plumed.log\n") != std::string::npos);
  EXPECT_TRUE(record.find("setMasses 1.00784 15.99903\n") != std::string::npos);
  const double m[2] = {10.0784, 159.9903};
  const double x0[6] = {0.1, -0.2, 0.3, 1.0, 2.0, -1.5};
  const double v0[6] = {3.0, -1.0, 0.5, -0.2, 0.4, 0.0};
  const double g[3] = {9.0 - 4.0, 9.0 + 6.0, 9.0 - 1.5};
  std::vector<Frame> traj = ReadFrames(run.ReadFile("job-md-traj.xyz"));
  std::vector<Frame> vels = ReadFrames(run.ReadFile("job-md-vel.xyz"));
  ASSERT_EQ(traj.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const double t = 5 * k * 0.002;
    for (int c = 0; c < 6; ++c) {
      const double a = g[c % 3] / m[c / 3];
      EXPECT_NEAR(traj[k].xyz[c], x0[c] + v0[c] * t - 0.5 * a * t * t, 1e-7) << k << " " << c;
      EXPECT_NEAR(vels[k].xyz[c], v0[c] - a * t, 1e-7) << k << " " << c;
    }
  }
  for (const auto& row : NumberRows(run.ReadFile("job-md-log.txt")))
    EXPECT_NEAR(row[4], -999.0 * 3.808798849e-07, 1e-8);
}

TEST(MolecularDynamics, SecondRunAppendsHeadersAndRowsToEveryFile) {
  std::string dir = tarnu_e2e::FreshDirectory();
  FILE* f = std::fopen((dir + "vel.xyz").c_str(), "w");
  std::fputs("2\nv\nH 0.0 0.0 0.0\nO 0.0 0.0 0.0\n", f);
  std::fclose(f);
  f = std::fopen((dir + "job.inp").c_str(), "w");
  std::fputs("task\n md external\nend\nmol\n H 0 0 0\n O 0 0 1\nend\n"
             "md\n num_steps 4\n output_freq 10\n vel_fn vel.xyz\n type nvt\nend\n", f);
  std::fclose(f);
  ASSERT_EQ(tarnu_e2e::RunTarnuArgs({"job.inp"}, dir).exit_code, 0);
  RunResult second = tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_TRUE(second.Has("NVT, canonical ensemble simulation:\n"));
  const std::string log = second.ReadFile("job-md-log.txt");
  EXPECT_EQ(Count(log, "ConstQ"), 2);
  std::vector<std::vector<double>> rows = NumberRows(log);
  ASSERT_EQ(rows.size(), 4u);  // steps 0 and 4 of each run: a frequency above the count
  EXPECT_EQ(rows[1][0], 4);
  EXPECT_EQ(rows[1].size(), 8u);
  EXPECT_EQ(ReadFrames(second.ReadFile("job-md-traj.xyz")).size(), 4u);
  EXPECT_EQ(ReadFrames(second.ReadFile("job-md-vel.xyz")).size(), 4u);
  EXPECT_EQ(ReadFrames(second.ReadFile("job-md-grad.xyz")).size(), 4u);
}

TEST(MolecularDynamics, FirstDriftBeyondMaxDrStopsBeforeTheStepEnergy) {
  RunResult run = RunExternal(
      "task\n md external\nend\nmol\n H 0 0 0\n O 0 0 1\n H 0 1 0\nend\n"
      "md\n vel_fn vel.xyz\n max_dr 0.01\n dt 0.001\nend\n",
      "3\nv\nH 1.0 0.0 0.0\nO 0.0 30.0 0.0\nH 0.0 0.0 40.0\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Atom 2 are moving too fast since its displacement (0.030) is larger "
                      "than max_dr (0.010). Please optimize the system or examine if anything unphysical "
                      "exists, or decrease max_dr."))
      << run.output;
  EXPECT_EQ(ReadFrames(run.ReadFile("job-md-traj.xyz")).size(), 1u);
}

struct MessageCase {
  const char* name;
  std::string input;
  std::string velocities;
  std::string message;
};

class MolecularDynamicsMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MolecularDynamicsMessages, StopWithTheirMessage) {
  RunResult run = RunExternal(GetParam().input, GetParam().velocities);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has(GetParam().message)) << run.output;
}

const std::string kTwoAtoms = "mol\n H 0 0 0\n O 0 0 1\nend\n";

INSTANTIATE_TEST_SUITE_P(
    Table, MolecularDynamicsMessages,
    ::testing::Values(
        MessageCase{"MissingMethod", "task\n md\nend\n" + kTwoAtoms, "",
                    "Error occurs: There must be a method keyword like \"HF\", \"B3LYP\", or "
                    "\"CHARMM\" for molecular dynamics simulations."},
        MessageCase{"BlockBeforeMethod", "task\n md Nonsense\nend\n" + kTwoAtoms + "md\n dt 0\nend\n", "",
                    "Error occurs: Invalid argument \"0\" for \"dt\". It should be a positive real number."},
        MessageCase{"InvalidMethodLowerCased", "task\n md Nonsense\nend\n" + kTwoAtoms, "",
                    "Error occurs: Invalid method for molecular dynamics: \"nonsense\"."},
        MessageCase{"VelocityCount", "task\n md external\nend\n" + kTwoAtoms + "md\n vel_fn vel.xyz\nend\n",
                    "3\nv\nH 0 0 0\nO 0 0 0\nH 0 0 0\n",
                    "Error occurs: The number of velocities (3) from \"vel.xyz\" is inconsistent with "
                    "the number of simulated atoms (2)."},
        // The atom lines of the velocity file are read after its head: their messages name it too.
        MessageCase{"VelocityLineMalformed", "task\n md external\nend\n" + kTwoAtoms + "md\n vel_fn vel.xyz\nend\n",
                    "2\nv\nH 0 0\nO 0 0 0\n",
                    "Error occurs: Incorrect XYZ format in \"vel.xyz\" at \"H 0 0\": 4 words are expected."},
        MessageCase{"ChainLongerThanAHundred",
                    "task\n md external\nend\n" + kTwoAtoms + "md\n type nvt\n temp 300\n temp_nhc_length 101\nend\n",
                    "",
                    "Error occurs: Invalid argument \"101\" for \"temp_nhc_length\". It should be a positive "
                    "integer of at most 100, the longest Nose-Hoover chain."},
        MessageCase{"NPTInTheGasPhase", "task\n md external\nend\n" + kTwoAtoms + "md\n type npt\nend\n", "",
                    "NPT is buggy!!!!!!!!!!!!!"},
        MessageCase{"NPTNeedsAPeriodicCell", "task\n md external\nend\n" + kTwoAtoms + "md\n type npt\nend\n",
                    "", "Error occurs: NPT simulation requires a periodic system."},
        // A thermostat at 0 K has zero chain masses.
        MessageCase{"NVTAtZeroKelvin", "task\n md external\nend\n" + kTwoAtoms + "md\n type nvt\n temp 0\nend\n",
                    "", "Error occurs: Invalid argument \"0\" for \"temp\". NVT and NPT dynamics need a "
                    "positive temperature for the Nose-Hoover thermostat."},
        MessageCase{"PlumedWithoutKernel",
                    "task\n md external\nend\n" + kTwoAtoms + "md\n plumed_fn plumed.dat\nend\n", "",
                    "Error occurs: PLUMED is requested but the environment variable PLUMED_KERNEL "
                    "does not name the PLUMED kernel library."},
        // NDDO/CHARMM refuses its default link-atom boundary at the first energy.
        MessageCase{"NDDOMMLinkAtoms",
                    "task\n md pm3/charmm\nend\nmol\n " + kData + "water20.xyz\nend\nqmmm\n qm_region 1-3\n"
                    "end\ncharmm\n topology " + kData + "water20.psf\n parameters " + kData +
                    "water.prm\n rcutoff 15\n rswitch 16\nend\n", "",
                    "Error occurs: IMOMM is not supported in NDDO/MM calculations YET."}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(MolecularDynamics, FepTypesRefusedForSCFWithoutStoppingTheRun) {
  RunResult run = RunTarnu("task\n md b3lyp\n md external\nend\n" + kTwoAtoms +
                           "md\n type fep-nvt\n num_steps 2\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Not Supported FEP-MD Simulation with self-consistent field method.\n\n"));
  // The external kind does not consult the alchemical flag: plain NVT.
  EXPECT_TRUE(run.Has("NVT, canonical ensemble simulation:\n"));
  EXPECT_EQ(Count(run.output, "Molecular Dynamics Simulation Begun"), 1);
}

// A CO molecule with one harmonic bond, kb = 620 kcal/mol/A^2 and b0 = 1.23 A (E = kb (r - b0)^2),
// started 0.05 A stretched and at rest. The bond oscillates at omega = sqrt(2 kb / mu), with
// mu the reduced mass of the PSF masses (12.011 and 15.999 g/mol); velocity Verlet shifts the
// frequency by (omega dt)^2 / 24, about 0.08 % at dt = 0.5 fs.
TEST(MolecularDynamics, DiatomicOscillatesAtTheHarmonicFrequency) {
  std::string dir = tarnu_e2e::FreshDirectory();
  FILE* f = std::fopen((dir + "vel.xyz").c_str(), "w");
  std::fputs("2\nat rest\nC 0 0 0\nO 0 0 0\n", f);
  std::fclose(f);
  f = std::fopen((dir + "co.xyz").c_str(), "w");
  std::fputs("2\nstretched\nC 0 0 0\nO 0 0 1.28\n", f);
  std::fclose(f);
  f = std::fopen((dir + "job.inp").c_str(), "w");
  std::fputs(("task\n md charmm\nend\nmol\n co.xyz\nend\ncharmm\n topology " + kData +
              "co.psf\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\nend\n"
              "md\n num_steps 400\n dt 0.0005\n vel_fn vel.xyz\nend\n").c_str(), f);
  std::fclose(f);
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Perform molecular dynamics with CHARMM force field.\n"));
  std::vector<Frame> traj = ReadFrames(run.ReadFile("job-md-traj.xyz"));
  ASSERT_EQ(traj.size(), 401u);
  EXPECT_THAT(traj[0].comment, ::testing::EndsWith(" kcal/mol, coordinates in Angstrom."));
  // Times of the upward passages through b0, linearly interpolated.
  std::vector<double> up;
  for (size_t k = 1; k < traj.size(); ++k) {
    const double a = traj[k - 1].xyz[5] - traj[k - 1].xyz[2] - 1.23;
    const double b = traj[k].xyz[5] - traj[k].xyz[2] - 1.23;
    if (a < 0.0 && b >= 0.0) up.push_back((k - 1 + a / (a - b)) * 0.0005);
  }
  ASSERT_GE(up.size(), 5u);
  const double period = (up.back() - up.front()) / (up.size() - 1);
  const double mu = 10.0 * 12.011 * 15.999 / (12.011 + 15.999);
  const double omega = std::sqrt(2.0 * 620.0 * 4184.000030091274 / mu);
  const double expected = 2.0 * M_PI / omega / (1.0 + std::pow(omega * 0.0005, 2) / 24.0);
  EXPECT_NEAR(period / expected, 1.0, 2e-4) << period << " " << 2.0 * M_PI / omega;
  // Energy: E = kb (0.05)^2 = 1.55 kcal/mol, kept within the velocity-Verlet error of about
  // (omega dt)^2 / 4 of E, which oscillates and does not drift.
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 401u);
  for (const auto& row : rows) EXPECT_NEAR(row[2], 1.55, 1.55 * 0.25 * std::pow(omega * 0.0005, 2));
  EXPECT_EQ(rows[0].size(), 13u);
  EXPECT_NEAR(rows[0][6], 1.55, 1e-6);  // the bond column
}

namespace {

std::string NMAInput(const std::string& md) {
  return "task\n md charmm\nend\nmol\n " + kData + "nma.xyz\nend\ncharmm\n topology " + kData +
         "nma.psf\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\nend\nmd\n vel_fn " +
         std::string(TARNU_E2E_DATA_DIR) + "/md/nma-vel300.xyz\n dt 0.0005\n" + md + "end\n";
}

std::vector<double> Column(const std::vector<std::vector<double>>& rows, size_t c) {
  std::vector<double> out;
  for (const auto& r : rows) out.push_back(r[c]);
  return out;
}

}  // namespace

// N-methylacetamide in the gas phase without cutoffs, 2000 steps of 0.5 fs: the total energy
// shows no drift beyond 1 % of the potential energy's fluctuation.
TEST(MolecularDynamics, GasPhaseNVEConservesTheTotalEnergy) {
  RunResult run = RunTarnu(NMAInput(" num_steps 2000\n output_freq 10\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Velocities without drift and rotation: 3N - 6 = 30 degrees of freedom of 12 atoms.
  EXPECT_TRUE(run.Has("Degrees of freedom for the temperature: 30\n"));
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 201u);
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  const double drift = std::fabs(Mean(E, 0, 20) - Mean(E, 181, 201));
  EXPECT_LT(drift, 0.01 * StdDev(V)) << drift << " " << StdDev(V);
  EXPECT_GT(StdDev(V), 0.5);  // the molecule does move
  EXPECT_FALSE(run.FileExists("job-md-pressure.txt"));
}

// 64 flexible TIP3P waters (an equilibrated 300 K start, PME) under the chain thermostat for
// 4 ps. The conserved quantity stays flat while the total energy exchanges heat with the bath
// (without a thermostat both are flat alike). After the first 0.5 ps the temperature over the
// 576 degrees of freedom (3N: velocities read from a file are used as they are) has the
// canonical distribution's moments: its mean matches the target within three block-average
// standard errors, and its standard deviation matches T sqrt(2 / 576) = 17.68 K within 15 %.
// A single small molecule would not do: its mean over any affordable run depends on the last
// bits of the gradient.
TEST(MolecularDynamics, NoseHooverChainsHoldTheTargetTemperature) {
  const std::string md = std::string(TARNU_E2E_DATA_DIR) + "/md/";
  RunResult run = RunTarnu(
      "task\n md charmm\nend\nmol\n " + md + "water64-300K.xyz\nend\ncharmm\n topology " + md +
      "water64.psf\n parameters water_tip3p.prm\n rcutoff 8\n rswitch 6.5\n use_pbc\n lbox 16 16 16\n"
      " electrostatic pme\n pmek 20 20 20\nend\nmd\n type nvt\n temp 300\n num_steps 8000\n dt 0.0005\n"
      " output_freq 5\n vel_fn " + md + "water64-300K-vel.xyz\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Degrees of freedom for the temperature: 576\n"));
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 1601u);
  ASSERT_EQ(rows[0].size(), 14u);
  std::vector<double> E = Column(rows, 2), Q = Column(rows, 6);
  EXPECT_LT(StdDev(Q), 0.02 * StdDev(E)) << StdDev(Q) << " " << StdDev(E);
  const std::vector<double> all = Column(rows, 5);
  const std::vector<double> T(all.begin() + 101, all.end());
  const int blocks = 10, size = 150;
  std::vector<double> means;
  for (int b = 0; b < blocks; ++b) means.push_back(Mean(T, b * size, (b + 1) * size));
  const double mean = Mean(means, 0, blocks);
  double var = 0.0;
  for (double m : means) var += (m - mean) * (m - mean);
  const double error = std::sqrt(var / (blocks - 1) / blocks);
  EXPECT_NEAR(mean, 300.0, 3.0 * error) << error;
  EXPECT_LT(error, 8.0);
  const double canonical = 300.0 * std::sqrt(2.0 / 576.0);
  EXPECT_NEAR(StdDev(T), canonical, 0.15 * canonical);
}

// 216 TIP3P waters in an 18.6 A box with particle-mesh Ewald: NVE conserves the total energy
// while the unrelaxed box heats up, and every output adds a pressure row.
TEST(MolecularDynamics, WaterBoxWithPMEConservesTheTotalEnergy) {
  RunResult run = RunTarnu(
      "task\n md charmm\nend\nmol\n " + kData + "water216.xyz\nend\ncharmm\n topology " + kData +
      "water216.psf\n parameters Water_TIP3P.PRM\n rcutoff 9\n rswitch 9\n use_pbc\n lbox 18.6 18.6 18.6\n"
      " electrostatic pme\n pmek 32 32 32\nend\nmd\n num_steps 200\n output_freq 10\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("The inital cell: 6434.856 Angstrom^3\n"));
  EXPECT_TRUE(run.Has("Initial velocities are obtained from Boltzmann distribution.\n"));
  EXPECT_TRUE(run.Has("Degrees of freedom for the temperature: 1941\n"));  // 3N - 3, periodic
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_NEAR(rows[0][5], 300.0, 1e-6);
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  EXPECT_LT(std::fabs(Mean(E, 0, 3) - Mean(E, 18, 21)), 0.01 * StdDev(V));
  const std::string pressure = run.ReadFile("job-md-pressure.txt");
  EXPECT_THAT(pressure, ::testing::StartsWith(
                            "         #            Time          Volume        Pressure             PXX"));
  std::vector<std::vector<double>> prow = NumberRows(pressure);
  ASSERT_EQ(prow.size(), 21u);
  EXPECT_EQ(prow[0].size(), 10u);
  EXPECT_NEAR(prow[0][2], 6.435, 1e-3);
  EXPECT_NEAR(prow[0][3], (prow[0][4] + prow[0][7] + prow[0][9]) / 3.0, 1e-6);
}

// NPT runs for a periodic force field, after its warning; the cell follows the barostat.
TEST(MolecularDynamics, NPTOfTheWaterBoxWarnsAndWritesPressureRows) {
  RunResult run = RunTarnu(
      "task\n md charmm\nend\nmol\n " + kData + "water216.xyz\nend\ncharmm\n topology " + kData +
      "water216.psf\n parameters Water_TIP3P.PRM\n rcutoff 9\n rswitch 9\n use_pbc\n lbox 18.6 18.6 18.6\n"
      " electrostatic pme\n pmek 32 32 32\nend\nmd\n type npt\n num_steps 4\n output_freq 2\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("NPT is buggy!!!!!!!!!!!!!"));
  EXPECT_TRUE(run.Has("NPT, isothermal-isobaric ensemble simulation:\n"));
  EXPECT_EQ(NumberRows(run.ReadFile("job-md-pressure.txt")).size(), 3u);
  EXPECT_EQ(NumberRows(run.ReadFile("job-md-log.txt"))[0].size(), 14u);
}

// Hartree-Fock dynamics of a stretched water at 0.1 fs steps: energies in Hartree, the total
// conserved to the velocity-Verlet error (about 0.1 % of the potential's fluctuation here; at
// 0.5 fs it grows 25-fold, as dt^2).
TEST(MolecularDynamics, SCFKindConservesTheTotalEnergy) {
  RunResult run = RunExternal(
      "task\n md hf\nend\nmol\n O 0.0 0.0 0.0\n H 0.0 0.80 0.60\n H 0.0 -0.757 0.587\nend\n"
      "basis\n sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\nend\n"
      "md\n num_steps 50\n output_freq 5\n dt 0.0001\n vel_fn vel.xyz\nend\n",
      "3\nv\nO 0.1 0.0 0.2\nH 1.0 -3.0 2.0\nH -2.0 4.0 1.0\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Perform molecular dynamics with self-consistent field method.\n"));
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 11u);
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  EXPECT_NEAR(V[0], -74.9, 0.2);
  EXPECT_GT(StdDev(V), 1e-5);
  EXPECT_LT(StdDev(E), 0.005 * StdDev(V));
}

// PM3 dynamics of a stretched water at 0.2 fs steps: kcal/mol energies, zeros in the six
// force-field columns, no pressure file, and the total conserved to the velocity-Verlet error
// (sd(E) 0.0032 kcal/mol at 0.2 fs and 0.0008 at 0.1 fs, as dt^2, against sd(V) 1.13).
TEST(MolecularDynamics, NDDOKindConservesTheTotalEnergy) {
  RunResult run = RunExternal(
      "task\n md pm3\nend\nmol\n O 0.0 0.0 0.0\n H 0.0 0.80 0.60\n H 0.0 -0.757 0.587\nend\n"
      "NDDO\n print_level printnone\nend\nmd\n num_steps 400\n output_freq 10\n dt 0.0002\n vel_fn vel.xyz\nend\n",
      "3\nv\nO 0.5 0.0 1.0\nH 10.0 -30.0 20.0\nH -20.0 40.0 10.0\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(run.Has("Task: Perform molecular dynamics"));
  const std::string log = run.ReadFile("job-md-log.txt");
  EXPECT_TRUE(log.find("kcal/mol") != std::string::npos);
  std::vector<std::vector<double>> rows = NumberRows(log);
  ASSERT_EQ(rows.size(), 41u);
  ASSERT_EQ(rows[0].size(), 13u);
  for (size_t c = 6; c < 12; ++c) EXPECT_EQ(rows[20][c], 0.0) << c;
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  EXPECT_NEAR(V[0], -51.95, 0.05);  // the PM3 heat of formation near the start geometry
  EXPECT_GT(StdDev(V), 0.5);
  EXPECT_LT(StdDev(E), 0.005 * StdDev(V)) << StdDev(E) << " " << StdDev(V);
  EXPECT_LT(std::fabs(Mean(E, 0, 4) - Mean(E, 37, 41)), 0.01 * StdDev(V));
  EXPECT_THAT(ReadFrames(run.ReadFile("job-md-grad.xyz"))[0].comment, ::testing::EndsWith("gradients in kcal/mol/Angstrom."));
  EXPECT_FALSE(run.FileExists("job-md-pressure.txt"));
}

// The NDDO kinds do not consult the alchemical flag: a fep type runs plain dynamics.
TEST(MolecularDynamics, FepTypeRunsPlainDynamicsForTheNDDOKind) {
  RunResult run = RunTarnu("task\n md pm3\nend\n"
                           "mol\n O 0.0 0.0 0.0\n H 0.0 0.76 0.59\n H 0.0 -0.76 0.59\nend\n"
                           "md\n type fep-nvt\n num_steps 2\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("NVT, canonical ensemble simulation:\n"));
  EXPECT_EQ(NumberRows(run.ReadFile("job-md-log.txt")).size(), 3u);
}

namespace {

const std::string kQMMMWater =
    "mol\n " + kData + "water20.xyz\nend\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " + kData +
    "water20.psf\n parameters " + kData + "water.prm\n rcutoff 15\n rswitch 16\nend\n"
    "basis\n sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\nend\n";

}  // namespace

// HF/STO-3G water among 19 MM waters at 0.2 fs steps: Hartree energies, and the total conserved
// to the velocity-Verlet error (sd(E) 1e-5 against sd(V) 0.014 Hartree).
TEST(MolecularDynamics, QMMMKindConservesTheTotalEnergy) {
  RunResult run = RunTarnu("task\n md hf/charmm\nend\n" + kQMMMWater +
                           "md\n num_steps 200\n output_freq 10\n dt 0.0002\n temp 300\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Perform molecular dynamics with self-consistent field and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Total QM/MM energy\n"));
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 21u);
  ASSERT_EQ(rows[0].size(), 7u);
  std::vector<double> E = Column(rows, 2), V = Column(rows, 4);
  EXPECT_NEAR(V[0], -74.97, 0.01);
  EXPECT_GT(StdDev(V), 1e-3);
  EXPECT_LT(StdDev(E), 0.005 * StdDev(V)) << StdDev(E) << " " << StdDev(V);
  EXPECT_LT(std::fabs(Mean(E, 0, 3) - Mean(E, 18, 21)), 0.01 * StdDev(V));
  EXPECT_FALSE(run.FileExists("job-md-pressure.txt"));
}

// The QM/MM kind takes its masses from the PSF file (hydrogen 1.0080, not the element's
// 1.00784 g/mol): two hydrogens at 100 Angstrom/ps give 2 x 1/2 x 10.080 x 100^2 J/mol, that is
// 100800 / 2625499.639 = 0.03839270 Hartree, at step 0.
TEST(MolecularDynamics, QMMMKindTakesTheTopologyMasses) {
  std::string velocities = "60\nv\n";
  for (int a = 0; a < 60; ++a)
    velocities += a == 1 || a == 4 ? "H 100.0 0.0 0.0\n" : (a % 3 == 0 ? "O 0 0 0\n" : "H 0 0 0\n");
  RunResult run = RunExternal("task\n md hf/charmm\nend\n" + kQMMMWater +
                                  "md\n num_steps 1\n dt 0.00001\n vel_fn vel.xyz\nend\n",
                              velocities);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-log.txt"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(rows[0][3], 100800.0 / 2625499.639, 2e-8);
}

// Periodic QM/MM: NVE writes a pressure row per output; NPT writes the three step-0 frames and
// then stops at the first output, leaving the log created but empty.
TEST(MolecularDynamics, PeriodicQMMMWritesPressureAndRefusesNPT) {
  const std::string d = std::string(TARNU_E2E_DATA_DIR) + "/../../../src/charmm/tests/data/";
  const std::string model =
      "mol\n " + d + "water64.xyz\nend\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " + d +
      "water64.psf\n parameters " + d + "water.prm\n rcutoff 5\n rswitch 4\n use_pbc\n lbox 16 16 16\nend\n"
      "basis\n sto-3g\nend\n";
  RunResult nve = RunTarnu("task\n md hf/charmm\nend\n" + model + "md\n num_steps 2\n temp 300\nend\n");
  ASSERT_EQ(nve.exit_code, 0) << nve.output;
  EXPECT_EQ(NumberRows(nve.ReadFile("job-md-pressure.txt")).size(), 3u);
  RunResult npt = RunTarnu("task\n md hf/charmm\nend\n" + model + "md\n type npt\n num_steps 2\n temp 300\nend\n");
  EXPECT_EQ(npt.exit_code, 1);
  EXPECT_TRUE(npt.Has("Error occurs: Currently, QM/MM cannot be used to do NPT MD.")) << npt.output;
  EXPECT_EQ(ReadFrames(npt.ReadFile("job-md-traj.xyz")).size(), 1u);
  EXPECT_EQ(ReadFrames(npt.ReadFile("job-md-grad.xyz")).size(), 1u);
  EXPECT_TRUE(npt.FileExists("job-md-log.txt"));
  EXPECT_EQ(npt.ReadFile("job-md-log.txt"), "");
}

// The debug task's "x.h5md": the H5MD layout, read back with h5dump (hdf5-tools).
TEST(DebugTask, WritesThirtyFramesOfFiveAtomsInTheH5MDLayout) {
  RunResult run = RunTarnu("task\n debug\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run.FileExists("x.h5md"));
  const std::string command = "h5dump -p -H " + run.directory + "x.h5md";
  std::string dump;
  {
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) dump.append(buffer, n);
    pclose(pipe);
  }
  auto has = [&](const std::string& text) { return dump.find(text) != std::string::npos; };
  EXPECT_TRUE(has("GROUP \"h5md\" {\n      ATTRIBUTE \"version\" {\n         DATATYPE  H5T_STD_I32LE\n"
                  "         DATASPACE  SIMPLE { ( 2 ) / ( 2 ) }"))
      << dump;
  EXPECT_EQ(Count(dump, "DATASPACE  SIMPLE { ( 30 ) / ( H5S_UNLIMITED ) }"), 2);
  EXPECT_TRUE(has("DATASPACE  SIMPLE { ( 30, 5, 3 ) / ( H5S_UNLIMITED, 5, 3 ) }"));
  EXPECT_TRUE(has("CHUNKED ( 128 )"));
  EXPECT_TRUE(has("CHUNKED ( 128, 5, 3 )"));
  const std::string values = "h5dump -a /h5md/version -a /h5md/author/name -a /h5md/creator/version "
                             "-a /particles/system/position/time/unit -a /particles/system/position/value/unit "
                             "-d /particles/system/position/time/values " + run.directory + "x.h5md";
  std::string text;
  {
    FILE* pipe = popen(values.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_NE(text.find("(0): 1, 1"), std::string::npos) << text;
  EXPECT_NE(text.find("(0): \"Tarnu\""), std::string::npos) << text;
  EXPECT_NE(text.find("(0): \"0.4\""), std::string::npos) << text;
  EXPECT_NE(text.find("(0): \"ps\""), std::string::npos) << text;
  EXPECT_NE(text.find("(0): \"angstrom\""), std::string::npos) << text;
  EXPECT_NE(text.find("(29): 11.6"), std::string::npos) << text;
  // A second run replaces the file rather than appending to it.
  RunResult again = tarnu_e2e::RunTarnuArgs({"job.inp"}, run.directory);
  ASSERT_EQ(again.exit_code, 0);
  FILE* pipe = popen(command.c_str(), "r");
  std::string second;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) second.append(buffer, n);
  pclose(pipe);
  EXPECT_EQ(Count(second, "DATASPACE  SIMPLE { ( 30 ) / ( H5S_UNLIMITED ) }"), 2);
}
