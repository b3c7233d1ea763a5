// The transition-state searches of the "opt" task end to end: the HCN/HNC saddle at HF/STO-3G
// from one structure and the planar NH3 inversion saddle from two, against Psi4; the logs and
// the structure files, the step limit, and the refusal of a single atom.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "LogTable.h"
#include "support/OutputText.h"

using tarnu_e2e::Frequencies;
using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::Count;
using tarnu_test::Distance;
using tarnu_test::Frame;
using tarnu_test::ReadFrames;

namespace {

// Psi4 1.3.2, RHF/STO-3G, opt_type ts with the exact Hessian (full_hess_every 0), scf_type pk:
// the HCN <-> HNC saddle C (0.010746, 0, -0.000933), N (-0.050307, 0, 1.218895),
// H (1.139562, 0, 0.412038) Angstrom, E = -91.5648510209 Eh, C-N 1.2214, C-H 1.2020,
// N-H 1.4376 Angstrom, one imaginary mode of 1249i cm^-1. The start moves H by 0.05 Angstrom.
const char* const kHcnStart =
    "mol\n C 0.010746 0.0 -0.000933\n N -0.050307 0.0 1.218895\n H 1.170 0.0 0.450\nend\n"
    "basis\n sto-3g\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\nend\n";

double EnergyOf(const std::string& comment) {
  return std::stod(comment.substr(comment.find("E = ") + 4));
}

TEST(TransitionState, HcnIsomerisationReachesThePsi4Saddle) {
  RunResult run = RunTarnu(std::string("task\n opt hf\nend\n") + kHcnStart +
                           "opt\n type ts\n grad_cov 1e-5\n fix_atoms 1-3\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Constraints are ignored and not printed; the search's own log in order.
  const std::vector<std::string> order = {
      "Type: Search transition state.\n",
      "Currently, constraints are NOT supported for TS and QST2 algorithm, these options are "
      "ignored.\n\n",
      "The latest transition state structure will be written to \"job-opt.xyz\".\n",
      "<== One point trasition state searching ==>\nMake topology...\nMake primitive "
      "coordinates...\nMake DLC coordinates...\n",
      "Warning, guess Hessian may not good for TS...\n",
      "\n<== EF opt step: 1 ==>\n\n",
      "Geometry optimization step 1:\n Current Energy:    -91.",
      " RMS gradient(DLC): ",
      "Stationary point has reached.\n\nThe latest optimized structure is written to "
      "\"job-opt.xyz\".\n\n ---- Geometry Optimization Done ----"};
  size_t at = 0;
  for (const std::string& piece : order) {
    at = run.output.find(piece, at);
    ASSERT_NE(at, std::string::npos) << piece << "\n" << run.output;
  }
  EXPECT_FALSE(run.Has("# of fixed atoms"));
  const int steps = Count(run.output, "Geometry optimization step ");
  EXPECT_EQ(Count(run.output, "Stationary point has NOT reached.\n"), steps - 1);

  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(static_cast<int>(traj.size()), steps + 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].xyz, traj.back().xyz);
  EXPECT_THAT(last[0].comment, ::testing::MatchesRegex("E = -91\\.[0-9]{8} Hartree; coordinates in Angstrom\\."));
  EXPECT_NEAR(traj[0].xyz[6], 1.170, 1e-8);  // the start structure comes first
  EXPECT_NEAR(EnergyOf(last[0].comment), -91.5648510209, 1e-7);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 1), 1.2214, 1e-3);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 2), 1.2020, 1e-3);
  EXPECT_NEAR(Distance(last[0].xyz, 1, 2), 1.4376, 1e-3);

  // A first-order saddle: numerical frequencies at the final structure have exactly one
  // imaginary mode (printed negative), near Psi4's 1249i cm^-1.
  std::ostringstream mol;
  mol.precision(10);
  const char* symbols[3] = {"C", "N", "H"};
  mol << "mol\n";
  for (int a = 0; a < 3; ++a)
    mol << " " << symbols[a] << " " << last[0].xyz[3 * a] << " " << last[0].xyz[3 * a + 1] << " "
        << last[0].xyz[3 * a + 2] << "\n";
  mol << "end\nbasis\n sto-3g\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\nend\n";
  RunResult freq = RunTarnu("task\n numfreq hf\nend\n" + mol.str());
  ASSERT_EQ(freq.exit_code, 0) << freq.output;
  const std::vector<double> f = Frequencies(freq.output);
  ASSERT_EQ(f.size(), 3u) << freq.output;
  EXPECT_NEAR(f[0], -1249.0, 15.0);
  EXPECT_GT(f[1], 0.0);
  EXPECT_GT(f[2], 0.0);
}

// One step only: both closing messages, one frame more in the trajectory than steps; the start
// frame is appended to what the structure file held, the trajectory starts afresh.
TEST(TransitionState, StepLimitEndsNormallyAndFilesFollowTheirRules) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  const std::string old_frame = "1\nold\n He 0.0 0.0 0.0\n";
  std::ofstream(dir + "job-opt.xyz") << old_frame;
  std::ofstream(dir + "job-opt-traj.xyz") << old_frame;
  std::ofstream(dir + "job.inp") << std::string("task\n opt hf\nend\n") + kHcnStart +
                                        "opt\n type ts\n grad_cov 1e-5\n max_step 1\nend\n";
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.output, "Geometry optimization step "), 1);
  EXPECT_TRUE(run.Has("Stationary point has NOT reached.\n\nStationary point has NOT reached after 1 "
                      "steps.\nThe latest optimized structure is written to \"job-opt.xyz\"."))
      << run.output;
  EXPECT_FALSE(run.Has("<== EF opt step: 2 ==>"));
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(traj.size(), 2u);
  EXPECT_NEAR(traj[0].xyz[6], 1.170, 1e-8);
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].xyz, traj[1].xyz);
}

// Psi4 1.3.2, RHF/STO-3G, opt_type ts (exact Hessian), scf_type pk: the planar NH3 inversion
// saddle, E = -55.4376653019 Eh, N-H 1.0055 Angstrom. The end points are a flattened pyramid
// (N-H 1.02 Angstrom, H plane 0.15 Angstrom from N) and its mirror image; flat enough that the
// primitives hold the out-of-plane angle that tells the two apart.
std::string Nh3(const char* block, double z) {
  const double rho = std::sqrt(1.02 * 1.02 - 0.15 * 0.15);
  std::ostringstream out;
  out.precision(10);
  out << block << "\n N 0 0 0\n";
  for (int k = 0; k < 3; ++k) {
    const double a = 2.0 * 3.141592653589793 * k / 3.0;
    out << " H " << rho * std::cos(a) << " " << rho * std::sin(a) << " " << z << "\n";
  }
  out << "end\n";
  return out.str();
}

std::string Nh3Input(const std::string& opt) {
  return "task\n opt hf\nend\n" + Nh3("mol", -0.15) + Nh3("mol2", 0.15) +
         "basis\n sto-3g\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\nend\nopt\n type qst2\n" +
         opt + "end\n";
}

TEST(TransitionState, Qst2BetweenAmmoniaMirrorImagesEndsAtThePlanarSaddle) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  const std::string old_frame = "1\nold\n He 0.0 0.0 0.0\n";
  std::ofstream(dir + "job-opt.xyz") << old_frame;
  std::ofstream(dir + "job-opt-traj.xyz") << old_frame;
  std::ofstream(dir + "job.inp") << Nh3Input(" grad_cov 1e-5\n");
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Type: Search transition state with QST2 algorithm.\n"));
  EXPECT_TRUE(run.Has("Stationary point has reached.\n\nThe latest optimized structure is written to "
                      "\"job-opt.xyz\".\n"))
      << run.output;
  // No banner, coordinate listing, Hessian warning, step header or step-cap message.
  for (const char* absent : {"trasition state searching", "Make topology", "Warning, guess Hessian",
                             "<== EF opt step", "Step exceeded"})
    EXPECT_FALSE(run.Has(absent)) << absent;
  const int steps = Count(run.output, "Geometry optimization step ");
  // The trajectory keeps what it held, then the start and one frame per step.
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(static_cast<int>(traj.size()), steps + 2);
  EXPECT_EQ(traj[0].comment, "old");
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].xyz, traj.back().xyz);
  EXPECT_NEAR(EnergyOf(last[0].comment), -55.4376653019, 1e-7);
  for (int h = 1; h <= 3; ++h) EXPECT_NEAR(Distance(last[0].xyz, 0, h), 1.0055, 1e-3) << h;
  // Planar: the three H-N-H angles add up to 360 degrees.
  double sum = 0.0;
  for (int a = 1; a <= 3; ++a) {
    const int b = a % 3 + 1;
    double dot = 0.0;
    for (int k = 0; k < 3; ++k)
      dot += (last[0].xyz[3 * a + k] - last[0].xyz[k]) * (last[0].xyz[3 * b + k] - last[0].xyz[k]);
    sum += std::acos(dot / (Distance(last[0].xyz, 0, a) * Distance(last[0].xyz, 0, b)));
  }
  EXPECT_NEAR(sum * 180.0 / 3.141592653589793, 360.0, 0.2);
}

TEST(TransitionState, Qst2StepLimitPrintsEveryReportAndBothClosingMessages) {
  RunResult run = RunTarnu(Nh3Input(" grad_cov 1e-9\n max_step 3\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.output, "Geometry optimization step "), 3);
  EXPECT_TRUE(run.Has("Geometry optimization step 3:\n"));
  EXPECT_TRUE(run.Has("Stationary point has NOT reached.\n\nStationary point has NOT reached after 3 "
                      "steps.\nThe latest optimized structure is written to \"job-opt.xyz\"."))
      << run.output;
  EXPECT_EQ(ReadFrames(run.ReadFile("job-opt-traj.xyz")).size(), 4u);
}

TEST(TransitionState, SingleAtomIsRefusedBeforeAnyEnergy) {
  for (const char* type : {"ts", "qst2"}) {
    RunResult run = RunTarnu(std::string("task\n opt hf\nend\nmol\n He 0 0 0\nend\nbasis\n sto-3g\nend\n") +
                             "opt\n type " + type + "\nend\n");
    EXPECT_EQ(run.exit_code, 1) << type;
    EXPECT_TRUE(run.Has("Error occurs: Transition-state searches need at least 2 atoms, but the "
                        "molecule has 1. (in src/"))
        << run.output;
    EXPECT_FALSE(run.Has("SCF energy")) << run.output;
  }
}

}  // namespace
