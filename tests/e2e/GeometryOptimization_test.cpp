// The "opt" task end to end: minimisations of an SCF, an NDDO and a force-field model, the
// structure and trajectory files, the convergence tables, frozen atoms, the cycle limit, and
// every message of block "opt".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;
using tarnu_test::Frame;
using tarnu_test::ReadFrames;
using tarnu_test::Distance;
using tarnu_test::AngleDegrees;
using tarnu_test::Count;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

const char* const kWater =
    "mol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n"
    "basis\n sto-3g\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\nend\n";

// The same start for the NDDO models, which need no basis set.
const char* const kWaterNddo = "mol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n";

// Reference: Psi4 1.3.2, RHF/STO-3G, scf_type pk, e/d_convergence 1e-10, g_convergence
// gau_verytight, from the same start: E = -74.965901192 Eh, r(OH) = 0.989409 A,
// angle HOH = 100.0269 degrees.
TEST(GeometryOptimization, WaterRHFReachesTheReferenceMinimum) {
  RunResult run = RunTarnu(std::string("task\n opt hf\nend\n") + kWater +
                           "opt\n grad_cov 1e-5\n energy_cov 1e-8\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Perform geometry optimization with self-consistent field method.\n"));
  EXPECT_TRUE(run.Has(" ---- Geometry Optimization Begun -------------------------\n"
                      " ==========================================================\n\n"
                      "Type: Search minimum energy point.\n"
                      "Maximum # of steps:             1000\n"
                      "Energy convergence threshold:   1.000E-08 Hartree\n"
                      "Gradient convergence threshold: 1.000E-05 Hartree/Angstrom\n"
                      "Maximum displacement legth:     5.000E-01 Angstrom\n\n"
                      "Constraints during optimiztaion:\n# of fixed atoms: 0\n# of fixed bonds: 0\n"
                      "# of fixed angles: 0\n# of fixed torsions: 0\n\n"
                      "The latest optimized structure will be written to \"job-opt.xyz\".\n"
                      "The optimization process will be written to \"job-opt-traj.xyz\".\n\n"));
  // The first table has no earlier energy: a change of 0 that counts as converged.
  EXPECT_TRUE(run.Has("Geometry optimization step 1:\n Current energy:   "));
  EXPECT_TRUE(run.Has(" Delta Energy:     0.00000E+00; Target: 1.00000E-08; Converged? Yes\n"));
  EXPECT_TRUE(run.Has("Stationary point has reached.\n\nThe latest optimized structure is written to "
                      "\"job-opt.xyz\".\n\n ---- Geometry Optimization Done --------------------------\n"));
  const int tables = Count(run.output, "Geometry optimization step ");
  EXPECT_EQ(Count(run.output, "Stationary point has NOT reached."), tables - 1);

  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(static_cast<int>(traj.size()), tables);  // one frame per evaluation
  EXPECT_EQ(traj.back().xyz, last[0].xyz);
  EXPECT_EQ(last[0].symbols, (std::vector<std::string>{"O", "H", "H"}));
  ASSERT_EQ(last[0].comment.rfind("E = -74.9659011", 0), 0u) << last[0].comment;
  EXPECT_THAT(last[0].comment, ::testing::EndsWith(" Hartree; coordinates in Angstrom."));
  const double energy = std::stod(last[0].comment.substr(4));
  EXPECT_NEAR(energy, -74.965901192, 1e-7);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 1), 0.98941, 2e-4);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 2), 0.98941, 2e-4);
  EXPECT_NEAR(AngleDegrees(last[0].xyz, 1, 0, 2), 100.027, 0.02);
}

double DihedralDegrees(const std::vector<double>& x, int a, int b, int c, int d) {
  double b1[3], b2[3], b3[3];
  for (int k = 0; k < 3; ++k) {
    b1[k] = x[3 * b + k] - x[3 * a + k];
    b2[k] = x[3 * c + k] - x[3 * b + k];
    b3[k] = x[3 * d + k] - x[3 * c + k];
  }
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  double n1[3], n2[3], m[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  cross(n1, n2, m);
  const double len2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  const double y = (m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2]) / len2;
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  return std::atan2(y, xx) * 180.0 / 3.141592653589793;
}

// Reference: Psi4 1.3.2, RHF/STO-3G, scf_type pk, e/d_convergence 1e-10, g_convergence
// gau_verytight, optking frozen_bend "2 1 3", from r(OH) 1.0 A at 104.5 degrees:
// E = -74.965030264 Eh, r(OH) = 0.987001 A.
TEST(GeometryOptimization, WaterWithItsAngleFixedReachesTheConstrainedMinimum) {
  RunResult run = RunTarnu(
      "task\n opt hf\nend\nmol\n O 0.0 0.0 0.0\n H 0.0 0.7906895737 0.6122172800\n"
      " H 0.0 -0.7906895737 0.6122172800\nend\nbasis\n sto-3g\nend\n"
      "scf\n energy_cov 1e-8\n density_cov 1e-9\nend\n"
      "opt\n grad_cov 1e-5\n energy_cov 1e-8\n fix_angle 2 1 3\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("# of fixed angles: 1\n Indices: (2, 1, 3) \n"));
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 1);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_GT(traj.size(), 2u);
  for (const Frame& f : traj) EXPECT_NEAR(AngleDegrees(f.xyz, 1, 0, 2), 104.5, 1e-4);
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NEAR(std::stod(last[0].comment.substr(4)), -74.965030264, 1e-7);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 1), 0.987001, 2e-4);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 2), 0.987001, 2e-4);
}

// Reference: Psi4 1.3.2, RHF/STO-3G, settings as above, optking frozen_dihedral "3 1 2 4", from
// r(OO) 1.40, r(OH) 0.95 A, OOH 100 degrees, H-O-O-H 90 degrees: E = -148.764034600 Eh,
// r(OO) = 1.391716, r(OH) = 1.003458 A, OOH = 102.3309 degrees.
TEST(GeometryOptimization, PeroxideWithItsTorsionFixedReachesTheConstrainedMinimum) {
  RunResult run = RunTarnu(
      "task\n opt hf\nend\nmol\n O 0.0 0.0 0.0\n O 0.0 0.0 1.40\n H 0.9355673654 0.0 -0.1649657688\n"
      " H 0.0 0.9355673654 1.5649657688\nend\nbasis\n sto-3g\nend\n"
      "scf\n energy_cov 1e-8\n density_cov 1e-9\nend\n"
      "opt\n grad_cov 1e-5\n energy_cov 1e-8\n fix_torsion 3 1 2 4\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 1);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_GT(traj.size(), 2u);
  for (const Frame& f : traj) EXPECT_NEAR(DihedralDegrees(f.xyz, 2, 0, 1, 3), 90.0, 1e-4);
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_NEAR(std::stod(last[0].comment.substr(4)), -148.764034600, 1e-7);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 1), 1.391716, 5e-4);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 2), 1.003458, 3e-4);
  EXPECT_NEAR(Distance(last[0].xyz, 1, 3), 1.003458, 3e-4);
  EXPECT_NEAR(AngleDegrees(last[0].xyz, 2, 0, 1), 102.3309, 0.05);
  EXPECT_NEAR(AngleDegrees(last[0].xyz, 0, 1, 3), 102.3309, 0.05);
}

// Runs started while one lives may use `seconds` of processor time (the limit is inherited):
// a run that would not end is stopped by SIGXCPU instead of holding the suite.
class ChildCpuLimit {
 public:
  explicit ChildCpuLimit(rlim_t seconds) {
    getrlimit(RLIMIT_CPU, &saved_);
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    rlimit limited = saved_;
    limited.rlim_cur = std::min<rlim_t>(saved_.rlim_max, used.ru_utime.tv_sec + used.ru_stime.tv_sec + seconds);
    setrlimit(RLIMIT_CPU, &limited);
  }
  ~ChildCpuLimit() { setrlimit(RLIMIT_CPU, &saved_); }
  ChildCpuLimit(const ChildCpuLimit&) = delete;
  ChildCpuLimit& operator=(const ChildCpuLimit&) = delete;

 private:
  rlimit saved_{};
};

// The first O-H bond, 3.21 A, lies beyond the covalent cut-off: the fixed bond and the fixed
// angle over it each add the O-H stretch. With both held, the one free internal coordinate is
// the other O-H bond; at a constrained minimum the SCF gradient on its hydrogen (a separate
// gradient run at the end point) has no component along that bond. At the start it is
// -0.074 Hartree/Bohr (central differences of the energy).
TEST(GeometryOptimization, WaterWithALongFixedBondAndAFixedAngleReachesAConstrainedMinimum) {
  const std::vector<double> start = {0, 0, 0.1173, 0, 0.7572, -3.0, 0, -0.7572, -0.4692};
  const char* const basis = "basis\n sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-9\nend\n";
  RunResult run;
  {
    ChildCpuLimit limit(30);
    run = RunTarnu(std::string("task\n opt hf\nend\nmol\n O 0 0 0.1173\n H 0 0.7572 -3.0\n"
                               " H 0 -0.7572 -0.4692\nend\n") + basis +
                   "opt\n grad_cov 1e-5\n energy_cov 1e-8\n fix_angle 2 1 3\n fix_bond 1 2\nend\n");
  }
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 1);
  const double r0 = Distance(start, 0, 1), theta0 = AngleDegrees(start, 1, 0, 2);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_GT(traj.size(), 2u);
  for (const Frame& f : traj) {
    EXPECT_NEAR(Distance(f.xyz, 0, 1), r0, 1e-6);
    EXPECT_NEAR(AngleDegrees(f.xyz, 1, 0, 2), theta0, 1e-4);
  }
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  const std::vector<double>& x = last[0].xyz;
  EXPECT_GT(std::fabs(Distance(x, 0, 2) - Distance(start, 0, 2)), 0.01);  // the free bond moved

  std::ostringstream mol;
  mol.precision(10);
  mol << std::fixed << "mol\n";
  for (int a = 0; a < 3; ++a)
    mol << " " << last[0].symbols[a] << " " << x[3 * a] << " " << x[3 * a + 1] << " " << x[3 * a + 2] << "\n";
  mol << "end\n";
  // Stretched RHF water has more than one SCF solution (one 0.023 Hartree lower): the gradient
  // run starts from the optimisation's last wave function, so that it takes the state the
  // optimisation followed and not the one its own first guess happens to reach.
  const std::string guess = run.ReadFile("job.mwfn");
  ASSERT_FALSE(guess.empty());
  const std::string dir = tarnu_e2e::FreshDirectory();  // the optimisation's directory, emptied
  std::ofstream(dir + "job.mwfn", std::ios::binary) << guess;
  std::ofstream(dir + "job.inp", std::ios::binary)
      << "task\n grad hf\nend\n" + mol.str() + basis + "scfguess\n type mwfn\n file job.mwfn\nend\n";
  RunResult grad;
  {
    ChildCpuLimit limit(30);
    grad = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  }
  ASSERT_EQ(grad.exit_code, 0) << grad.output;
  const std::vector<Frame> g = ReadFrames(grad.ReadFile("job-grad.xyz"));
  ASSERT_EQ(g.size(), 1u);
  const double r2 = Distance(x, 0, 2);
  double along = 0.0;
  for (int k = 0; k < 3; ++k) along += g[0].xyz[6 + k] * (x[6 + k] - x[k]) / r2;
  EXPECT_LT(std::fabs(along), 2e-5);
}

// Ammonia's umbrella inversion between the RHF/STO-3G minimum and its mirror image. Reference:
// Psi4 1.3.2, RHF/STO-3G, scf_type pk, e/d_convergence 1e-10: the minimum (optimised, gau_verytight)
// E = -55.455419779 Eh and the planar D3h saddle E = -55.437665302 Eh with r(NH) = 1.005480 A,
// a barrier of 11.141 kcal/mol (x 627.509469).
const char* const kAmmoniaBand =
    "mol\n N 0.0 -0.075641228 0.0\n H -0.470279777 0.350328573 -0.814548467\n"
    " H -0.470279777 0.350328573 0.814548467\n H 0.940559554 0.350328573 0.0\nend\n"
    "mol2\n N 0.0 0.075641228 0.0\n H -0.470279777 -0.350328573 -0.814548467\n"
    " H -0.470279777 -0.350328573 0.814548467\n H 0.940559554 -0.350328573 0.0\nend\n"
    "basis\n sto-3g\nend\nscf\n energy_cov 1e-8\n density_cov 1e-9\nend\n";

TEST(GeometryOptimization, AmmoniaBandClimbsToThePlanarSaddle) {
  RunResult run = RunTarnu(std::string("task\n opt hf\nend\n") + kAmmoniaBand +
                           "opt\n type neb\n num_images 10\n grad_cov 1e-4\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const int tables = Count(run.output, "Geometry optimization step ");
  EXPECT_GT(tables, 1);
  // The host reports the band after every band evaluation and rewrites its path file.
  EXPECT_EQ(Count(run.output, "NEB path updated in \"job-opt-traj.xyz\":\n"), tables);
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 1);
  const std::vector<Frame> path = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(path.size(), 10u);
  EXPECT_EQ(path[0].comment.rfind("E = -55.455419", 0), 0u) << path[0].comment;
  EXPECT_THAT(path[3].comment, ::testing::HasSubstr(", idx = 3; coordinates in Angstrom."));

  const std::vector<Frame> ts = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_THAT(ts[0].comment, ::testing::EndsWith(" Hartree, transition state; coordinates in Angstrom."));
  EXPECT_EQ(ts[0].xyz, path[9].xyz);  // the climbing image
  const double e_ts = std::stod(ts[0].comment.substr(4));
  EXPECT_NEAR(e_ts, -55.437665302, 2e-6);
  EXPECT_NEAR((e_ts - std::stod(path[0].comment.substr(4))) * 627.509469, 11.141, 0.005);
  double angles = 0.0;
  for (int h = 1; h <= 3; ++h) {
    EXPECT_NEAR(Distance(ts[0].xyz, 0, h), 1.005480, 1e-3);
    angles += AngleDegrees(ts[0].xyz, h, 0, h % 3 + 1);
  }
  EXPECT_NEAR(angles, 360.0, 0.1);
}

// Before a climbing image exists the highest band image is reported as the transition state,
// never the unevaluated climbing slot.
TEST(GeometryOptimization, BandWithoutClimbingImageReportsItsHighestImage) {
  RunResult run = RunTarnu(std::string("task\n opt hf\nend\n") + kAmmoniaBand +
                           "opt\n type neb\n num_images 6\n max_step 1\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<Frame> path = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(path.size(), 6u);
  EXPECT_EQ(path[5].comment, "E = 0.00000000 Hartree, idx = 5; coordinates in Angstrom.");
  const std::vector<Frame> ts = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(ts.size(), 1u);
  // Five band images, symmetric about the middle one (index 2), which is the highest.
  EXPECT_EQ(ts[0].xyz, path[2].xyz);
  EXPECT_EQ(ts[0].comment, path[2].comment.substr(0, path[2].comment.find(", idx")) +
                               ", transition state; coordinates in Angstrom.");
}

// The dimer from ammonia's planar saddle with the nitrogen pushed 0.15 A along the C3 axis,
// its axis from the same structure with the nitrogen at 0.17 A (a pure displacement). Reference:
// Psi4 1.3.2, RHF/STO-3G, scf_type pk, e/d_convergence 1e-10: the saddle E = -55.437665302 Eh,
// r(NH) = 1.005480 A; harmonic frequencies there 1081.38i, 1866.45 (x2), 4023.61, 4363.44 (x2)
// cm^-1.
TEST(GeometryOptimization, AmmoniaDimerFindsThePlanarSaddleWithOneImaginaryFrequency) {
  const std::string planar = " H 0.0 0.0 1.005479774\n H 0.870771029 0.0 -0.502739888\n"
                             " H -0.870771029 0.0 -0.502739888\nend\n";
  RunResult run = RunTarnu("task\n opt hf\nend\nmol\n N 0.0 0.15 0.0\n" + planar +
                           "mol2\n N 0.0 0.17 0.0\n" + planar +
                           "basis\n sto-3g\nend\nscf\n energy_cov 1e-8\n density_cov 1e-9\nend\n"
                           "opt\n type dimer\n grad_cov 1e-4\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Type: Search transition state point with Dimer algorithm.\n"));
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 2);  // the final test is repeated
  EXPECT_FALSE(run.Has("Warning: the dimer search converged"));
  const std::vector<Frame> ts = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(ts.size(), 1u);
  const double energy = std::stod(ts[0].comment.substr(4));
  EXPECT_NEAR(energy, -55.437665302, 1e-5);
  double angles = 0.0;
  for (int h = 1; h <= 3; ++h) {
    EXPECT_NEAR(Distance(ts[0].xyz, 0, h), 1.005480, 1e-3);
    angles += AngleDegrees(ts[0].xyz, h, 0, h % 3 + 1);
  }
  EXPECT_NEAR(angles, 360.0, 0.1);
  // The trajectory holds every evaluation and the handed-over transition states; its last frame
  // is the displaced structure along the transition mode, never written over "-opt.xyz".
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_GT(traj.size(), 3u);
  EXPECT_NE(traj.back().xyz, ts[0].xyz);
  EXPECT_EQ(traj[traj.size() - 2].xyz, ts[0].xyz);

  // Numerical frequencies at the saddle found.
  std::string mol = "mol\n";
  for (int a = 0; a < 4; ++a) {
    char line[128];
    std::snprintf(line, sizeof line, " %s %.10f %.10f %.10f\n", ts[0].symbols[a].c_str(),
                  ts[0].xyz[3 * a], ts[0].xyz[3 * a + 1], ts[0].xyz[3 * a + 2]);
    mol += line;
  }
  RunResult freq = RunTarnu("task\n numfreq hf\nend\n" + mol +
                            "end\nbasis\n sto-3g\nend\nscf\n energy_cov 1e-8\n density_cov 1e-9\nend\n");
  ASSERT_EQ(freq.exit_code, 0) << freq.output;
  const size_t at = freq.output.find("Frequencies from internal mass-weighted Hessian:\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(freq.output.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(in, line);
  std::vector<double> f;
  while (std::getline(in, line) && line.find("---") == std::string::npos) {
    std::istringstream row(line);
    int index = 0;
    double value = 0.0;
    row >> index >> value;
    f.push_back(value);
  }
  ASSERT_EQ(f.size(), 6u);
  EXPECT_NEAR(f[0], -1081.38, 3.0);  // imaginary, printed negative
  for (size_t k = 1; k < f.size(); ++k) EXPECT_GT(f[k], 1800.0);
}

TEST(GeometryOptimization, FixedAtomKeepsItsInputCoordinatesAndTheCycleLimitEndsNormally) {
  RunResult run = RunTarnu(std::string("task\n opt hf\n opt hf\nend\n") + kWater +
                           "opt\n fix_atoms 1\n max_step 3\n max_dr 0.05\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("# of fixed atoms: 1\n Indices: 1 \n"));
  // Two steps of three cycles each: exactly three tables per step, the last not converged.
  EXPECT_EQ(Count(run.output, "Geometry optimization step "), 6);
  EXPECT_EQ(Count(run.output, "Geometry optimization step 3:"), 2);
  EXPECT_EQ(Count(run.output, "Geometry optimization step 4:"), 0);
  EXPECT_TRUE(run.Has(" RMS gradient:     "));
  EXPECT_TRUE(run.Has("Stationary point has NOT reached.\n\nThe latest optimized structure is written to"));
  EXPECT_TRUE(run.Has("Normal termination"));
  // The trajectory is appended to by the second step: six frames, oxygen never moved.
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(traj.size(), 6u);
  for (const Frame& f : traj) {
    EXPECT_EQ(f.xyz[0], 0.0);
    EXPECT_EQ(f.xyz[1], 0.0);
    EXPECT_EQ(f.xyz[2], 0.0);
  }
  EXPECT_NE(traj[1].xyz[4], traj[0].xyz[4]);  // the hydrogens moved
  EXPECT_EQ(ReadFrames(run.ReadFile("job-opt.xyz")).size(), 1u);
}

// Carbon monoxide with the one harmonic bond of the NMA parameters (k = 620 kcal/mol/A^2,
// r0 = 1.23 A) and no charges: the exact minimum is r0 with E = 0.
TEST(GeometryOptimization, CharmmBondRelaxesToItsEquilibriumLength) {
  RunResult run = RunTarnu(
      "task\n opt charmm\nend\nmol\n C 0 0 0\n O 0 0 1.30\nend\ncharmm\n topology " + kData +
      "co.psf\n parameters " + kData + "nma.prm\nend\nopt\n grad_cov 1e-4\n energy_cov 1e-6\n fix_atoms 1\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Perform geometry optimization with CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Energy convergence threshold:   1.000E-06 kcal/mol\n"
                      "Gradient convergence threshold: 1.000E-04 kcal/mol/Angstrom\n"));
  // The library gets the thresholds scaled by 125 and 625.
  EXPECT_TRUE(run.Has("; Target: 6.25000E-04; Converged? "));
  EXPECT_TRUE(run.Has(" Max gradient:     "));
  EXPECT_TRUE(run.Has("; Target: 1.25000E-02; Converged? "));
  EXPECT_TRUE(run.Has(" Current energy:   3.03800000 kcal/mol\n"));  // 620 * 0.07^2
  EXPECT_TRUE(run.Has("Stationary point has reached."));
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_THAT(last[0].comment, ::testing::EndsWith(" kcal/mol; coordinates in Angstrom."));
  EXPECT_NEAR(last[0].xyz[5], 1.23, 1e-5);
  EXPECT_EQ(last[0].xyz[2], 0.0);
  EXPECT_NEAR(std::stod(last[0].comment.substr(4)), 0.0, 1e-7);
}

// Sixty atoms: 20 flexible TIP3P waters cut from the 64-water box, all pairs interacting (the
// cutoff beyond the cluster). The energy at the start agrees with GROMACS 2022.5 on the same
// parameters (-10.7424 kJ/mol = -2.5675 kcal/mol, from coordinates rounded to 1e-5 nm); the
// minimisation is the library's L-BFGS in Cartesian coordinates, which takes about 1400 cycles
// from this start.
TEST(GeometryOptimization, SixtyAtomWaterClusterMinimises) {
  RunResult run = RunTarnu("task\n opt charmm\nend\nmol\n " + kData + "water20.xyz\nend\ncharmm\n topology " +
                           kData + "water20.psf\n parameters " + kData +
                           "water.prm\n rcutoff 99\n rswitch 100\nend\nopt\n grad_cov 1.912e-4\n energy_cov 1e-8\n"
                           " max_step 5000\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output.substr(0, 4000);
  EXPECT_TRUE(run.Has("Geometry optimization step 1:\n Current energy:   -2.56060598 kcal/mol\n"));
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 1);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  EXPECT_EQ(static_cast<int>(traj.size()), Count(run.output, "Geometry optimization step "));
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_LT(std::stod(last[0].comment.substr(4)), -190.0);
  // Every water keeps its shape: O-H bonds near 0.9572 A (hydrogen-bonded ones stretch a little).
  for (int w = 0; w < 20; ++w) {
    EXPECT_NEAR(Distance(last[0].xyz, 3 * w, 3 * w + 1), 0.9572, 0.05);
    EXPECT_NEAR(Distance(last[0].xyz, 3 * w, 3 * w + 2), 0.9572, 0.05);
  }
}

// PM3 water from the start of the RHF test. Reference: MOPAC 22.0.6 (Debian), keywords
// "PM3 EF GNORM=0.01 PRECISE NOMM CHARGE=0 SINGLET AUX(PRECISION=9)", all coordinates free,
// same start: heat of formation -53.2272544617 kcal/mol at the start (also at 1SCF) and
// -53.4330121104 at the minimum after 5 cycles (8 SCF calculations, final gradient norm
// 3.5e-4 kcal/mol/A); r(OH) 0.950954 A, angle HOH 107.6938 degrees.
//
// This engine's PM3 surface lies a constant 0.084 kcal/mol above MOPAC's (its overlaps come
// from six-Gaussian expansions): -53.14329 at the start, -53.34867 at MOPAC's minimum, where its
// gradient is 0.022 kcal/mol/A. So the heat of formation is compared as the relaxation from the
// start, to 0.01 kcal/mol, and absolutely only to the 0.1 of that difference.
//
// Geometry tolerances: a residual gradient g moves a minimum by g/k. The two criteria leave
// g < 0.0125 kcal/mol/A per component here (grad_cov 1e-4 x 125) and a norm < 0.01 in MOPAC,
// and the two surfaces differ by 0.022 at the minimum, together under 0.045. With this
// surface's force constants at the minimum (central differences: 2610 kcal/mol/A^2 for the
// symmetric stretch, i.e. 1305 per bond, and 113 kcal/mol/rad^2 for the bend) that bounds the
// bond length to 0.045/1305 = 3.4e-5 A and the angle to 0.045 x 0.951/113 rad = 0.022 degrees.
TEST(GeometryOptimization, WaterPM3ReachesMopacsMinimum) {
  RunResult run = RunTarnu(std::string("task\n opt pm3\nend\n") + kWaterNddo +
                           "opt\n grad_cov 1e-4\n energy_cov 1e-8\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Perform geometry optimization with NDDO method.\n"));
  // The thresholds print in kcal/mol, and the library gets them scaled by 125 and 625.
  EXPECT_TRUE(run.Has("Energy convergence threshold:   1.000E-08 kcal/mol\n"
                      "Gradient convergence threshold: 1.000E-04 kcal/mol/Angstrom\n"));
  EXPECT_TRUE(run.Has(" Delta Energy:     0.00000E+00; Target: 6.25000E-06; Converged? Yes\n"));
  EXPECT_TRUE(run.Has("; Target: 1.25000E-02; Converged? "));
  // Each evaluation reports its NDDO energy (the default print level of block "NDDO").
  const int tables = Count(run.output, "Geometry optimization step ");
  EXPECT_EQ(Count(run.output, "SCF energy (E):"), tables);
  EXPECT_EQ(Count(run.output, "Stationary point has reached."), 1);
  EXPECT_EQ(Count(run.output, "Stationary point has NOT reached."), tables - 1);
  EXPECT_LE(tables, 12);
  EXPECT_TRUE(run.Has("Stationary point has reached.\n\nThe latest optimized structure is written to "
                      "\"job-opt.xyz\".\n\n ---- Geometry Optimization Done --------------------------\n"));

  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-opt-traj.xyz"));
  ASSERT_EQ(static_cast<int>(traj.size()), tables);
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(traj.back().xyz, last[0].xyz);
  EXPECT_EQ(last[0].symbols, (std::vector<std::string>{"O", "H", "H"}));
  EXPECT_THAT(last[0].comment, ::testing::StartsWith("E = -53."));
  EXPECT_THAT(last[0].comment, ::testing::EndsWith(" kcal/mol; coordinates in Angstrom."));
  const double start = std::stod(traj.front().comment.substr(4));
  const double energy = std::stod(last[0].comment.substr(4));
  EXPECT_NEAR(energy - start, -53.4330121104 - -53.2272544617, 0.01);
  EXPECT_NEAR(energy, -53.4330121104, 0.1);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 1), 0.950954, 5e-5);
  EXPECT_NEAR(Distance(last[0].xyz, 0, 2), 0.950954, 5e-5);
  EXPECT_NEAR(AngleDegrees(last[0].xyz, 1, 0, 2), 107.6938, 0.025);
}

// The cycle limit with an NDDO model: exactly two tables, the last not converged, a normal end.
// Block "NDDO" is read (its print level silences the per-evaluation report); block "scf" is
// not (its unknown keyword would stop the run).
TEST(GeometryOptimization, NddoCycleLimitEndsNormallyAfterTwoTables) {
  RunResult run = RunTarnu(std::string("task\n opt AM1\nend\n") + kWaterNddo +
                           "opt\n max_step 2\nend\nNDDO\n print_level printnone\nend\n"
                           "scf\n no_such_keyword\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.output, "Geometry optimization step "), 2);
  EXPECT_EQ(Count(run.output, "Geometry optimization step 2:\n Current energy:   "), 1);
  EXPECT_EQ(Count(run.output, "Stationary point has NOT reached.\n"), 2);
  EXPECT_TRUE(run.Has("Stationary point has NOT reached.\n\nThe latest optimized structure is written to "
                      "\"job-opt.xyz\"."));
  EXPECT_TRUE(run.Has("Normal termination"));
  EXPECT_FALSE(run.Has("SCF energy (E):"));
  EXPECT_TRUE(run.Has("WARNING: Block \"scf\" of the input was not read by any step of the run."));
  EXPECT_EQ(ReadFrames(run.ReadFile("job-opt-traj.xyz")).size(), 2u);
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-opt.xyz"));
  ASSERT_EQ(last.size(), 1u);
  EXPECT_THAT(last[0].comment, ::testing::EndsWith(" kcal/mol; coordinates in Angstrom."));
}

// Counted before they are listed: a hundred million atoms are never expanded.
TEST(GeometryOptimization, HugeFixedRangeIsRefusedBeforeItsAtomsAreListed) {
  RunResult run = RunTarnu(std::string("task\n opt hf\nend\n") + kWater +
                           "opt\n fix_atoms 1-100000000\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("# of fixed atoms: 100000000\n")) << run.output;
  EXPECT_FALSE(run.Has(" Indices: "));
  EXPECT_LT(run.output.size(), 20000u);
}

struct OptCase {
  const char* name;
  const char* block;     // lines of block "opt"
  const char* extra;     // further blocks
  const char* printed;   // expected in the output before the error (empty: nothing checked)
  const char* message;   // the fatal message after "Error occurs: "
};

class OptMessages : public ::testing::TestWithParam<OptCase> {};

TEST_P(OptMessages, StopBeforeAnyEnergy) {
  const OptCase& c = GetParam();
  RunResult run = RunTarnu(std::string("task\n opt hf\nend\n") + kWater + "opt\n" + c.block +
                           "end\n" + c.extra);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message + " (in src/")) << run.output;
  if (c.printed[0] != '\0') {
    EXPECT_TRUE(run.Has(c.printed)) << run.output;
  }
  EXPECT_FALSE(run.Has("Geometry optimization step")) << run.output;
}

const char* const kMol2 = "mol2\n O 0.0 0.0 0.1\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n";
const char* const kSameMol2 = "mol2\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n";

INSTANTIATE_TEST_SUITE_P(
    Block, OptMessages,
    ::testing::Values(
        OptCase{"type_words", " type min neb\n", "", "", "There should be one argument for \"type\"."},
        OptCase{"type_unknown", " TYPE irc\n", "", "",
                "Invalid argument \"irc\" for \"TYPE\". It should be \"Min\", \"QST2\", \"NEB\", \"Dimer\", or \"TS\"."},
        OptCase{"max_step_zero", " max_step 0\n", "", "",
                "Invalid argument \"0\" for \"max_step\". It should be a positive integer."},
        OptCase{"max_step_words", " max_step\n", "", "", "There should be one argument for \"max_step\"."},
        OptCase{"num_images_real", " num_images 2.5\n", "", "",
                "Invalid argument \"2.5\" for \"num_images\". It should be a positive integer."},
        OptCase{"energy_cov_zero", " energy_cov 0\n", "", "",
                "Invalid argument \"0\" for \"energy_cov\". It should be a positive real number."},
        OptCase{"grad_cov_text", " grad_cov small\n", "", "",
                "Invalid argument \"small\" for \"grad_cov\". It should be a positive real number."},
        OptCase{"max_dr_words", " max_dr 0.1 0.2\n", "", "", "There should be one argument for \"max_dr\"."},
        OptCase{"neb_k_negative", " neb_k -1\n", "", "",
                "Invalid argument \"-1\" for \"neb_k\". It should be a positive real number."},
        OptCase{"fix_atoms_empty", " fix_atoms\n", "", "", "There should be at least one argument for \"fix_atoms\"."},
        OptCase{"fix_atoms_text", " fix_atoms 1-x\n", "", "",
                "Invalid argument \"1-x\" for \"fix_atoms\". It should be \"1-6\" or \"8\"."},
        OptCase{"fix_atoms_reversed", " fix_atoms 3-2\n", "", "",
                "Invalid argument \"3-2\" for \"fix_atoms\". The first number should not be greater the second one."},
        OptCase{"fix_atoms_range", " fix_atoms 2-4\n", "", "# of fixed atoms: 3\n Indices: 2 3 4 \n",
                "Invalid fixed atom indices: they should be between 1 and 3."},
        OptCase{"fix_bond_count", " fix_bond 1 2 3\n", "", "", "There should be 2 argument for \"fix_bond\"."},
        OptCase{"fix_bond_text", " fix_bond 1 b\n", "", "",
                "Invalid argument \"b\" for \"fix_bond\". It should be an integer."},
        OptCase{"fix_bond_range", " fix_bond 1 4\n", "", "# of fixed bonds: 1\n Indices: (1, 4) ",
                "Invalid atom index \"4\": they should be between 1 and 3."},
        OptCase{"fix_angle_count", " fix_angle 1 2\n", "", "", "There should be 3 argument for \"fix_angle\"."},
        OptCase{"fix_angle_range", " fix_angle 2 1 0\n", "", " Indices: (2, 1, 0) ",
                "Invalid atom index \"0\": they should be between 1 and 3."},
        OptCase{"fix_torsion_count", " fix_torsion 1 2 3\n", "", "", "There should be 4 arguments for \"fix_torsion\"."},
        OptCase{"fix_torsion_range", " fix_torsion 1 2 3 5\n", "", "# of fixed torsions: 1\n Indices: (1, 2, 3, 5) ",
                "Invalid atom index \"5\": they should be between 1 and 3."},
        OptCase{"unknown_keyword", " Maxiter 10\n", "", "", "Unknown keyword in \"opt\": \"Maxiter\"."},
        OptCase{"neb_without_mol2", " type neb\n", "",
                "# of NEB images:                10\nNEB force constant:             0.01000 Hartree/Angstrom^2\n",
                "There is no \"mol2\" block in \"job.inp\" for NEB calculations."},
        OptCase{"dimer_atom_count", " type Dimer\n", "mol2\n O 0 0 0\nend\n", "",
                "For NEB calculations, the number of atoms in \"mol\" (3) and \"mol2\" (1) must be equal."},
        OptCase{"qst2_without_mol2", " type qst2\n", "", "Type: Search transition state with QST2 algorithm.\n",
                "There is no \"mol2\" block in \"job.inp\" for QST2 calculations."},
        OptCase{"qst2_atom_count", " type QST2\n", "mol2\n O 0 0 0\n H 0 0.7 0.6\n H 0 -0.7 0.6\n H 1 1 1\nend\n", "",
                "For QST2 calculations, the number of atoms in \"mol\" (3) and \"mol2\" (4) must be equal."},
        OptCase{"qst2_same_structures", " type qst2\n", kSameMol2, "",
                "For QST2 calculations, \"mol\" and \"mol2\" must differ in their internal coordinates."},
        OptCase{"neb_same_ends", " type neb\n", kSameMol2, "The NEB path will be written to \"job-opt-traj.xyz\".\n",
                "RI-VEVU error: Start and endpoint too close in NEB."},
        OptCase{"neb_two_images", " type neb\n num_images 2\n", kMol2, "# of NEB images:                2\n",
                "RI-VEVU error: More than 2 images have to be used in NEB."},
        OptCase{"dimer_same_structures", " type dimer\n", kSameMol2, "",
                "RI-VEVU error: Input dimer distance too small!."},
        OptCase{"fix_bond_repeated", " fix_bond 2 2\n", "", "# of fixed bonds: 1\n Indices: (2, 2) ",
                "Invalid fixed bonds: atom \"2\" appears more than once in one entry."},
        OptCase{"fix_angle_repeated", " fix_angle 2 1 2\n", "", " Indices: (2, 1, 2) ",
                "Invalid fixed angles: atom \"2\" appears more than once in one entry."},
        OptCase{"fix_torsion_repeated", " fix_torsion 1 2 3 1\n", "", " Indices: (1, 2, 3, 1) ",
                "Invalid fixed torsions: atom \"1\" appears more than once in one entry."},
        OptCase{"neb_fixed_angle", " type neb\n fix_angle 2 1 3\n", kMol2, "# of fixed angles: 1\n",
                "Fixed bonds, angles and torsions cannot be used in NEB calculations; only fixed atoms can."},
        OptCase{"dimer_fixed_bond", " type dimer\n fix_bond 1 2\n", kMol2, "# of fixed bonds: 1\n",
                "Fixed bonds, angles and torsions cannot be used in Dimer calculations; only fixed atoms can."},
        OptCase{"num_images_huge", " type neb\n num_images 10000000\n", kMol2, "",
                "Invalid argument \"10000000\" for \"num_images\". It should be a positive integer of at most 1000."},
        OptCase{"fix_atoms_union_with_zero", " fix_atoms 2-3 3 0\n", "", "# of fixed atoms: 3\n Indices: 0 2 3 \n",
                "Invalid fixed atom indices: they should be between 1 and 3."},
        OptCase{"neb_other_element", " type neb\n", "mol2\n O 0.0 0.0 0.1\n H 0.0 0.757 0.587\n F 0.0 -0.757 0.587\nend\n",
                "", "For NEB calculations, atom 3 is \"H\" in \"mol\" but \"F\" in \"mol2\": both structures "
                "must list the same elements in the same order."},
        OptCase{"dimer_other_order", " type dimer\n", "mol2\n H 0.0 0.757 0.587\n O 0.0 0.0 0.1\n H 0.0 -0.757 0.587\nend\n",
                "", "For NEB calculations, atom 1 is \"O\" in \"mol\" but \"H\" in \"mol2\": both structures "
                "must list the same elements in the same order."},
        OptCase{"qst2_other_element", " type qst2\n", "mol2\n S 0.0 0.0 0.1\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n",
                "", "For QST2 calculations, atom 1 is \"O\" in \"mol\" but \"S\" in \"mol2\": both structures "
                "must list the same elements in the same order."},
        OptCase{"neb_end_at_the_largest_double", " type neb\n",
                "mol2\n O 0.0 0.0 1e308\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n", "",
                "Incorrect XYZ format in \"Input file\" at \"O 0.0 0.0 1e308\": coordinates must be finite and at "
                "most 1e+08 Angstrom in magnitude."},
        // A straight bend has no row in the B matrix: linear end points have no internal coordinates.
        OptCase{"qst2_linear_end", " type qst2\n", "mol2\n O 0.0 0.0 0.0\n H 0.0 0.957 0.0\n H 0.0 -0.957 0.0\nend\n",
                "", "For QST2 calculations, the atoms 2, 1 and 3 of \"mol2\" lie on a line (angle 180.0 degrees): "
                "internal coordinates are undefined for a linear arrangement."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
