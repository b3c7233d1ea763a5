// The pressure of periodic force-field dynamics and constant-pressure runs end to end: the
// pressure file of an equilibrated water box against an independent program, its invariance
// under moving a molecule by a box vector, and the stop of a box that shrinks below twice the
// cutoff. The long constant-pressure density run is behind TARNU_LONG_TESTS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputText.h"

using tarnu_e2e::RunResult;
using tarnu_test::Frame;
using tarnu_test::NumberRows;
using tarnu_test::ReadFrames;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string WriteFrame(const Frame& f) {
  std::string out = std::to_string(f.symbols.size()) + "\n" + f.comment + "\n";
  char line[128];
  for (size_t i = 0; i < f.symbols.size(); ++i) {
    std::snprintf(line, sizeof line, "%s %.8f %.8f %.8f\n", f.symbols[i].c_str(), f.xyz[3 * i],
                  f.xyz[3 * i + 1], f.xyz[3 * i + 2]);
    out += line;
  }
  return out;
}

// 216 flexible TIP3P waters, PME on a 32^3 grid, Lennard-Jones truncated at the cutoff.
std::string WaterInput(const std::string& md, double box = 18.6, double rcutoff = 9.0,
                       const std::string& coords = "coords.xyz") {
  char charmm[512];
  std::snprintf(charmm, sizeof charmm,
                "charmm\n topology %swater216.psf\n parameters Water_TIP3P.PRM\n rcutoff %g\n"
                " rswitch %g\n use_pbc\n lbox %g %g %g\n electrostatic pme\n pmek 32 32 32\nend\n",
                kData.c_str(), rcutoff, rcutoff, box, box, box);
  return "task\n md charmm\nend\nmol\n " + coords + "\nend\n" + charmm + "md\n" + md + "end\n";
}

// Runs `input` in a fresh directory holding the given files.
RunResult RunWith(const std::string& input,
                  const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  for (const auto& f : files) std::ofstream(dir + f.first) << f.second;
  std::ofstream(dir + "job.inp") << input;
  return tarnu_e2e::RunTarnuArgs({"job.inp"}, dir);
}

Frame Equilibrated() { return ReadFrames(ReadText(kData + "water216-300K.xyz"))[0]; }

std::string ZeroVelocities() {
  Frame v = Equilibrated();
  for (double& x : v.xyz) x = 0.0;
  return WriteFrame(v);
}

// The step-0 row of the pressure file: time, volume, pressure, XX XY XZ YY YZ ZZ (MPa).
std::vector<double> StepZeroPressure(const Frame& coords, const std::string& velocities) {
  RunResult run = RunWith(WaterInput(" num_steps 1\n vel_fn vel.xyz\n"),
                          {{"coords.xyz", WriteFrame(coords)}, {"vel.xyz", velocities}});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-pressure.txt"));
  return rows.empty() ? std::vector<double>() : rows[0];
}

}  // namespace

// The configuration after 5 ps of NVT at 300 K, evaluated by GROMACS 2022.5 (gmx_d, the same
// model, box and cutoffs: bench/npt/gromacs_reference.sh) at step 0 of a velocity-Verlet run:
// pressure, XX XY XZ YY YZ ZZ in MPa. With zero velocities only the virial enters; with the
// velocities of the file the kinetic part (387 MPa) nearly cancels it, so the tolerance is 1 %
// of the virial part in both cases (the program agrees to 0.14 %).
TEST(Pressure, EquilibratedWaterBoxAgreesWithAnIndependentProgram) {
  struct Case {
    const char* name;
    std::string velocities;
    double reference[7];
  };
  const Case cases[] = {
      {"ZeroVelocities", ZeroVelocities(),
       {-441.4942831, -542.2718068, 177.4761471, 198.8754410, -674.8506838, -80.0053905, -107.3603588}},
      {"VelocitiesOfTheRun", ReadText(kData + "water216-300K-vel.xyz"),
       {-54.7113345, -143.8169099, 175.6450230, 218.2476742, -282.7864563, -78.9023372, 262.4693627}},
  };
  const double tolerance = 0.01 * 441.4942831;
  for (const Case& c : cases) {
    std::vector<double> row = StepZeroPressure(Equilibrated(), c.velocities);
    ASSERT_EQ(row.size(), 10u) << c.name;
    EXPECT_NEAR(row[2], 6.435, 1e-3) << c.name;
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(row[3 + k], c.reference[k], tolerance) << c.name << " column " << k;
  }
}

// Moving one water, or one of its hydrogens alone, by box vectors changes neither the energy
// nor any element of the pressure.
TEST(Pressure, UnchangedWhenAtomsMoveByBoxVectors) {
  const std::vector<double> reference = StepZeroPressure(Equilibrated(), ZeroVelocities());
  ASSERT_EQ(reference.size(), 10u);
  struct Move {
    const char* name;
    std::vector<int> atoms;
    double shift[3];
  };
  const Move moves[] = {{"Molecule7ByPlusA", {18, 19, 20}, {18.6, 0.0, 0.0}},
                        {"Molecule150ByMinusBPlusC", {447, 448, 449}, {0.0, -18.6, 18.6}},
                        {"OneHydrogenByMinusC", {100}, {0.0, 0.0, -18.6}}};
  for (const Move& m : moves) {
    Frame f = Equilibrated();
    for (int a : m.atoms)
      for (int k = 0; k < 3; ++k) f.xyz[3 * a + k] += m.shift[k];
    const std::vector<double> row = StepZeroPressure(f, ZeroVelocities());
    ASSERT_EQ(row.size(), 10u) << m.name;
    for (int k = 3; k < 10; ++k) EXPECT_NEAR(row[k], reference[k], 1e-9 * std::fabs(reference[3]) + 2e-8) << m.name << " column " << k;
  }
}

// The equilibrated box stretched by 5 % (bonds included) is under strong tension: its box,
// 19.53 Angstrom with a cutoff of 9.7, shrinks below 19.4 within about 80 steps.
TEST(Pressure, NPTStopsWhenTheBoxShrinksBelowTwiceTheCutoff) {
  Frame f = Equilibrated();
  for (double& x : f.xyz) x *= 1.05;
  RunResult run = RunWith(WaterInput(" type npt\n num_steps 400\n output_freq 50\n temp 300\n", 19.53, 9.7),
                          {{"coords.xyz", WriteFrame(f)}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("has become smaller than twice the cutoff distance (9.70000*2 = 19.40000): "
                      "the periodic box shrank too far."))
      << run.output;
}

// 10 ps of NVT at 300 K from the equilibrated box (20000 steps): the mean pressure agrees with
// GROMACS's for the same start, model and box (10 ps of Nose-Hoover NVT with gmx_d:
// -13.89 MPa, error estimate 16.0 MPa) within twice the combined statistical error; the
// program's own error, from ten blocks of 1 ps, was 20.8 MPa (mean -16.8 MPa).
TEST(Pressure, NVTMeanAgreesWithAnIndependentProgram) {
  if (!std::getenv("TARNU_LONG_TESTS")) GTEST_SKIP() << "set TARNU_LONG_TESTS=1 to run";
  RunResult run = RunWith(
      WaterInput(" type nvt\n num_steps 20000\n output_freq 20\n temp 300\n vel_fn vel.xyz\n"),
      {{"coords.xyz", WriteFrame(Equilibrated())}, {"vel.xyz", ReadText(kData + "water216-300K-vel.xyz")}});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-pressure.txt"));
  ASSERT_EQ(rows.size(), 1001u);
  double sum = 0.0;
  for (size_t i = 1; i < rows.size(); ++i) sum += rows[i][3];
  EXPECT_NEAR(sum / 1000.0, -13.89, 2.0 * std::hypot(16.0, 20.8));
}

// 20 ps of NPT at 300 K and 1 atm from the equilibrated box (40000 steps of 0.5 fs, about
// 8 minutes on two threads): no volume collapse, every 2.5 ps block mean within 5 % of the
// whole, and the mean density over the last 15 ps within 2 % of OpenMM 7.7's Monte Carlo
// barostat on the same model (bench/npt/openmm_reference.py npt, which states every setting:
// no dispersion correction, no switching, Lennard-Jones shifted to zero at the cutoff so that
// the volume moves see the potential whose forces the dynamics integrate; Langevin dynamics,
// 10 ps equilibration, 60 ps sampled): 1.02335 g/cm^3 (standard error 0.0024 from 10 ps
// blocks; repeated 60 ps runs scatter by about 0.5 %, twice that). With the energy plainly
// truncated at the cutoff, whose jumps the volume moves feel and a virial barostat cannot
// (about -14 MPa, +0.8 % in density), three runs gave 1.0258, 1.0317 and 1.0379. GROMACS
// 2022.5's C-rescale barostat on the same start (bench/npt/gromacs_reference.sh npt) gave
// 1.01854 (error estimate 0.0067), this program 1.01755 (0.6 % below OpenMM).
TEST(Pressure, NPTHoldsTheDensityOfAnIndependentProgram) {
  if (!std::getenv("TARNU_LONG_TESTS")) GTEST_SKIP() << "set TARNU_LONG_TESTS=1 to run";
  const double reference_density = 1.02335;  // g/cm^3
  RunResult run = RunWith(
      WaterInput(" type npt\n num_steps 40000\n output_freq 200\n temp 300\n vel_fn vel.xyz\n"),
      {{"coords.xyz", WriteFrame(Equilibrated())}, {"vel.xyz", ReadText(kData + "water216-300K-vel.xyz")}});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::vector<double>> rows = NumberRows(run.ReadFile("job-md-pressure.txt"));
  ASSERT_EQ(rows.size(), 201u);
  // 216 waters of 18.0154 g/mol (the masses of the PSF file) in V nm^3.
  const double mass = 216 * 18.0154 / 6.02214076e23;
  std::vector<double> density;
  for (size_t i = 1; i < rows.size(); ++i) density.push_back(mass / (rows[i][2] * 1e-21));
  double all = 0.0, last = 0.0;
  for (size_t i = 0; i < density.size(); ++i) {
    all += density[i] / density.size();
    if (i >= 50) last += density[i] / (density.size() - 50);
  }
  for (size_t b = 0; b < 8; ++b) {
    double block = 0.0;
    for (size_t i = 25 * b; i < 25 * (b + 1); ++i) block += density[i] / 25.0;
    EXPECT_NEAR(block, all, 0.05 * all) << "block " << b;
  }
  EXPECT_NEAR(last, reference_density, 0.02 * reference_density);
}
