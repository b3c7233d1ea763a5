// The "mecp" and "dmecp" tasks end to end: the singlet/triplet crossing point of SiH2 at
// HF/STO-3G against Psi4, the files and the log of the search, the step limit, two states that
// are one and the same, the diabatic search on linear H3 with two fragment states and its
// symmetric saddle against Psi4, and every refusal of the state definitions.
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
using tarnu_test::AngleDegrees;
using tarnu_test::Count;
using tarnu_test::Distance;
using tarnu_test::Frame;
using tarnu_test::ReadFrames;

namespace {

// Psi4 1.3.2, HF/STO-3G, scf_type pk, puream false, c1: the SiH2 crossing point of the RHF
// singlet and the UHF triplet, located with a driver on Psi4's analytic gradients
// (|E1 - E2| 3e-13, projected gradient 1.5e-9): Si (0, 0, 0.067954), H (0, +-1.202690,
// 0.826388) Angstrom, E = -286.6418655 Eh, Si-H 1.4219 Angstrom, H-Si-H 115.53 degrees.
constexpr double kPsi4Crossing = -286.6418655;
constexpr double kPsi4SiH = 1.4219, kPsi4HSiH = 115.53;

// The start: Si-H 1.50 Angstrom, H-Si-H 110 degrees.
const char kSiH2[] =
    "mol\n Si 0.0 0.0 0.0\n H 0.0 1.228728 0.860365\n H 0.0 -1.228728 0.860365\nend\n"
    "basis\n sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\nend\n";

std::string SiH2(const std::string& mecp_lines) {
  return std::string("task\n mecp hf\nend\n") + kSiH2 + "mecp\n" + mecp_lines + "end\n";
}

const char kSingletTriplet[] = " orb1 0 1 1 : 1\n orb2 0 3 1 : 1\n";

// The number after `label` at its last appearance in the log.
double LastValue(const std::string& out, const std::string& label) {
  const size_t at = out.rfind(label);
  if (at == std::string::npos) return NAN;
  return std::stod(out.substr(at + label.size()));
}

// The rows of the last atom table: X, Y, Z, GradX, GradY, GradZ per atom.
std::vector<std::vector<double>> LastTable(const std::string& out) {
  const size_t header = out.rfind("Hartree/Bohr      Hartree/Bohr      Hartree/Bohr\n");
  std::istringstream in(out.substr(out.find('\n', out.find('\n', header) + 1) + 1));
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line) && line.find("---") == std::string::npos) {
    std::istringstream row(line);
    int index;
    std::string symbol;
    std::vector<double> v(6);
    row >> index >> symbol >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    rows.push_back(v);
  }
  return rows;
}

TEST(CrossingPoint, SiH2SingletTripletMatchesPsi4) {
  RunResult run = RunTarnu(SiH2(std::string(" energy_cov 1e-7\n grad_cov 1e-5\n dr_cov 1e-5\n") +
                                kSingletTriplet));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Search minimum energy crossing point (MECP) with "
                      "self-consistent field method.\n"));
  EXPECT_TRUE(run.Has(" ---- Minimum Energy Crossing Point Search Begun ------\n"
                      " ======================================================\n\n"
                      "Maximum search steps:               100\n"
                      "Energy convergence threshold:       1.00000000E-07 Hartree\n"
                      "Gradient convergence threshold:     1.00000000E-05 Hartree/Bohr\n"
                      "The latest MECP structure will be written to \"job-mecp.xyz\".\n"
                      "The MECP search process will be written to \"job-mecp-traj.xyz\".\n"
                      "The MECP states are described by keyword \"orb1/2\".\n\n"
                      "Calculate reference state:\n\n"))
      << out;
  EXPECT_TRUE(run.Has("\nThe MECP structure is successfully located.\nReference state energy: "));
  EXPECT_TRUE(run.Has("\n\nMECP is saved to \"job-mecp.xyz\".\n\n"
                      " ---- Minimum Energy Crossing Point Search Done -------\n"));
  const int steps = Count(out, "MECP search step: ");
  EXPECT_GE(steps, 3);
  EXPECT_LE(steps, 20);
  EXPECT_FALSE(run.Has("Under targeted state orbitals (TSO) constraint"));
  // Three states per step: reference, 1 and 2.
  EXPECT_EQ(Count(out, "Calculate state 2:\n\n"), steps);

  const double e1 = LastValue(out, "State 1 energy:         ");
  const double e2 = LastValue(out, "State 2 energy:         ");
  EXPECT_NEAR(e1, kPsi4Crossing, 1e-5);
  EXPECT_NEAR(e2, kPsi4Crossing, 1e-5);
  EXPECT_LT(std::abs(e1 - e2), 1e-7);
  // Psi4 1.3.2 at the geometry this search ends on (RHF singlet, UHF triplet, settings above,
  // e/d_convergence 1e-10): -286.6418655008 and -286.6418654993 Eh.
  EXPECT_NEAR(e1, -286.6418655008, 2e-8);
  EXPECT_NEAR(e2, -286.6418654993, 2e-8);

  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-mecp.xyz"));
  ASSERT_EQ(last.size(), 1u);
  const std::vector<double>& x = last[0].xyz;
  EXPECT_NEAR(Distance(x, 0, 1), kPsi4SiH, 2e-3);
  EXPECT_NEAR(Distance(x, 0, 2), kPsi4SiH, 2e-3);
  EXPECT_NEAR(AngleDegrees(x, 1, 0, 2), kPsi4HSiH, 0.2);
  char comment[128];
  std::snprintf(comment, sizeof comment, "E(1) = %.8f; E(2) = %.8f; coordinates in Angstrom.", e1, e2);
  EXPECT_EQ(last[0].comment, comment);
  // At the crossing point the effective gradient vanishes: the states' gradients are parallel.
  for (const std::vector<double>& row : LastTable(out))
    for (int k = 3; k < 6; ++k) EXPECT_LT(std::abs(row[k]), 1e-5);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-mecp-traj.xyz"));
  ASSERT_EQ(static_cast<int>(traj.size()), steps);
  EXPECT_EQ(traj.back().xyz, x);
  EXPECT_NEAR(traj[0].xyz[4], 1.228728, 1e-8);  // the first frame is the input structure
  // The three states' wave functions of the last geometry: the singlet restricted, the triplet
  // unrestricted with two unpaired electrons.
  EXPECT_EQ(run.ReadFile("job-ref.mwfn").rfind("# MECP Reference\nWfntype=    0\n", 0), 0u);
  EXPECT_EQ(run.ReadFile("job-1.mwfn").rfind("# MECP State 1\nWfntype=    0\n", 0), 0u);
  const std::string triplet = run.ReadFile("job-2.mwfn");
  EXPECT_EQ(triplet.rfind("# MECP State 2\nWfntype=    1\n", 0), 0u);
  EXPECT_NE(triplet.find("Naelec=     9.000000\nNbelec=     7.000000\n"), std::string::npos);
}

// A state of one orbital entry is an ordinary SCF from the reference with the entry's 2S+1; a
// state of two or more entries runs under the block constraint. Here state 1 is the occupied
// and the virtual orbitals of the reference as two blocks, which is the reference itself.
// Psi4 1.3.2 at the start (settings above): RHF singlet -286.6509185506, UHF triplet
// -286.6361876238 Eh.
TEST(CrossingPoint, StatesOfSeveralOrbitalEntriesRunUnderTheBlockConstraint) {
  std::string input = SiH2(" num_steps 1\n orb1 16 1 1-8 : 1-8\n orb1 0 1 9-11 : 9-11\n"
                           " orb2 0 3 1 : 1\n");
  input.insert(input.find("scf\n") + 4, " type u\n");  // the block constraint needs it
  RunResult run = RunTarnu(input);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  // State 1 at both geometries, and nothing else.
  EXPECT_EQ(Count(out, "Under targeted state orbitals (TSO) constraint"), 2);
  const size_t step = out.find("MECP search step: 1\n");
  ASSERT_NE(step, std::string::npos) << out;
  auto value_after = [&](const std::string& label) {
    return std::stod(out.substr(out.find(label, step) + label.size()));
  };
  EXPECT_NEAR(value_after("Reference state energy: "), -286.6509185506, 1e-7);
  EXPECT_NEAR(value_after("State 1 energy:         "), -286.6509185506, 1e-7);
  EXPECT_NEAR(value_after("State 2 energy:         "), -286.6361876238, 1e-7);
}

TEST(CrossingPoint, StepLimitWritesTheLastGeometryAndTheTrajectoryGrows) {
  RunResult run = RunTarnu(SiH2(std::string(" num_steps 1\n") + kSingletTriplet));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_EQ(Count(out, "MECP search step: "), 1);
  EXPECT_EQ(Count(out, "Calculate reference state:"), 2);  // the input and the updated geometry
  EXPECT_TRUE(run.Has("\nThe MECP structure is not converged in 1 steps.\n"));
  EXPECT_TRUE(run.Has("MECP is saved to \"job-mecp.xyz\"."));
  // The first step is -0.7 G cut back to 0.1 Angstrom in its largest component: the Si gradient
  // along z (-0.156 Hartree/Bohr at the start) is the largest, so Si moves by exactly 0.1.
  const std::vector<std::vector<double>> table = LastTable(out);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_NEAR(table[0][2], 0.1, 1e-8);
  EXPECT_NEAR(table[1][1] - 1.228728, -0.7 * table[1][4] * 0.1 / (0.7 * std::abs(table[0][5])), 1e-8);
  // The final table's geometry (evaluated after the last step) is what the structure file holds
  // and what the trajectory ends with; the comment carries that geometry's energies.
  const std::vector<Frame> last = ReadFrames(run.ReadFile("job-mecp.xyz"));
  ASSERT_EQ(last.size(), 1u);
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(last[0].xyz[3 * a + k], table[a][k], 1e-8);
  const double e1 = LastValue(out, "State 1 energy:         ");
  const double e2 = LastValue(out, "State 2 energy:         ");
  char comment[128];
  std::snprintf(comment, sizeof comment, "E(1) = %.8f; E(2) = %.8f; coordinates in Angstrom.", e1, e2);
  EXPECT_EQ(last[0].comment, comment);
  const std::vector<Frame> traj = ReadFrames(run.ReadFile("job-mecp-traj.xyz"));
  ASSERT_EQ(traj.size(), 2u);
  EXPECT_EQ(traj[1].xyz, last[0].xyz);
  // A second run in the same directory appends to the trajectory and replaces the structure.
  RunResult again = tarnu_e2e::RunTarnuArgs({"job.inp"}, run.directory);
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(ReadFrames(again.ReadFile("job-mecp-traj.xyz")).size(), 4u);
  EXPECT_EQ(ReadFrames(again.ReadFile("job-mecp.xyz")).size(), 1u);
}

TEST(CrossingPoint, OneAndTheSameStateTwiceStopsWithAMessage) {
  // Two one-entry states of the same 2S+1 both relax to the same singlet.
  RunResult run = RunTarnu(SiH2(" orb1 0 1 1 : 1\n orb2 0 1 1 : 1\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: The two states of the MECP search have the same gradient"))
      << run.output;
  EXPECT_EQ(Count(run.output, "MECP search step: "), 0);
}

// Linear H3 at HF/STO-3G: the diabatic states H2 + H and H + H2 as fragment states of the
// unrestricted doublet.
const char kH3[] =
    "mol\n H 0.0 0.0 -0.95\n H 0.0 0.0 0.0\n H 0.0 0.0 0.90\nend\nbasis\n sto-3g\nend\n"
    "scf\n spin2p1 2\n type u\n energy_cov 1e-10\n density_cov 1e-8\nend\n";
const char kH3States[] =
    " frag1 0 1 1-2\n frag1 0 2 3\n frag2 0 2 1\n frag2 0 1 2-3\n";

// The two diabatic states are mirror images, so their seam is the symmetric stretch r1 = r2,
// and the transition state is the lowest adiabatic energy along it. Psi4 1.3.2 (UHF/STO-3G,
// scf_type pk, puream false, e_convergence 1e-12, d_convergence 1e-11), scanning symmetric
// linear H3 and solving for a zero gradient of the end atoms (below 2e-12 Hartree/Bohr; the
// UHF is stable there): r = 0.9131674 Angstrom, E = -1.5471225813 Eh. The scan's energies
// rise on both sides, -1.5471135676 Eh at 0.910 and -1.5471195925 Eh at 0.915 Angstrom.
constexpr double kH3SaddleR = 0.9131674, kH3SaddleEnergy = -1.5471225813;

TEST(DiabaticTransitionState, LinearH3FollowsTheSeamWithItsLog) {
  RunResult run = RunTarnu(std::string("task\n dmecp hf\nend\n") + kH3 + "mecp\n" + kH3States +
                           "end\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Search transition state using dMECP method with "
                      "self-consistent field method.\n"));
  EXPECT_TRUE(run.Has(" ---- Transition State Search Begun ------\n"
                      " =========================================\n\nMaximum search steps:"));
  EXPECT_TRUE(run.Has("The MECP states are described by keyword \"frag1/2\".\n"));
  EXPECT_TRUE(run.Has("\nThe transition state structure is successfully located.\n"
                      "Adiabatic state energy:  "))
      << out;
  EXPECT_TRUE(run.Has("\n\nTransition state is saved to \"job-mecp.xyz\".\n\n"
                      " ---- Transition State Search Done -------\n"));
  const int steps = Count(out, "MECP search step: ");
  ASSERT_GE(steps, 2);
  // The first delta is the first gap.
  const size_t first = out.find("MECP search step: 1\n");
  const double gap = std::stod(out.substr(out.find("|E(2)-E(1)|:             ", first) + 26));
  const double delta = std::stod(out.substr(out.find("delta|E(2)-E(1)|:        ", first) + 26));
  EXPECT_GT(gap, 1e-3);
  EXPECT_EQ(gap, delta);
  // The adiabatic SCF reads the reference of the geometry before from the second geometry on;
  // the first uses the "scfguess" settings (atomic densities).
  EXPECT_EQ(Count(out, "Initial guess: Read from job-ref.mwfn ..."), steps - 1);
  EXPECT_EQ(out.find("Initial guess: Superposition of atomic densities ..."),
            out.rfind("Initial guess: Superposition of atomic densities ..."));
  // Both diabatic states run under the block constraint at every geometry.
  EXPECT_EQ(Count(out, "Under targeted state orbitals (TSO) constraint"), 2 * steps);
  // The adiabatic state is the unrestricted doublet, and the search ends at its saddle.
  EXPECT_NEAR(LastValue(out, "Adiabatic state energy:  "), kH3SaddleEnergy, 1e-7);
  // At the end the change of the gap and the effective gradient are below their thresholds.
  EXPECT_LT(LastValue(out, "delta|E(2)-E(1)|:        "), 1e-5);
  EXPECT_LT(LastValue(out, "RMS gradient:            "), 1e-3);
  EXPECT_EQ(static_cast<int>(ReadFrames(run.ReadFile("job-mecp-traj.xyz")).size()), steps);
  // The molecule stays linear: no gradient leaves the axis.
  for (const std::vector<double>& row : LastTable(out)) {
    EXPECT_EQ(row[0], 0.0);
    EXPECT_EQ(row[1], 0.0);
  }
}

struct H3Start {
  const char* name;
  const char* mol;
};

class DiabaticSaddleOfH3 : public ::testing::TestWithParam<H3Start> {};

// The search ends on the seam (equal diabatic energies) at its lowest adiabatic energy, the
// symmetric saddle, whether the start is off the seam or on it but away from the saddle; the
// effective gradient has vanished there.
TEST_P(DiabaticSaddleOfH3, EndsAtTheSymmetricSaddle) {
  const std::string h3 = kH3;  // its "mol" block replaced by the start's
  RunResult run = RunTarnu(std::string("task\n dmecp hf\nend\n") + GetParam().mol +
                           h3.substr(h3.find("end\n") + 4) + "mecp\n" + kH3States + "end\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_TRUE(run.Has("\nThe transition state structure is successfully located.\n")) << out;
  EXPECT_NEAR(LastValue(out, "Diabatic state 1 energy: "),
              LastValue(out, "Diabatic state 2 energy: "), 1e-6);
  EXPECT_NEAR(LastValue(out, "Adiabatic state energy:  "), kH3SaddleEnergy, 1e-7);
  const std::vector<double> x = ReadFrames(run.ReadFile("job-mecp.xyz"))[0].xyz;
  EXPECT_NEAR(Distance(x, 0, 1), Distance(x, 1, 2), 1e-4);
  EXPECT_NEAR(Distance(x, 0, 1), kH3SaddleR, 1e-4);
  for (const std::vector<double>& row : LastTable(out))
    for (int k = 3; k < 6; ++k) EXPECT_LT(std::abs(row[k]), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, DiabaticSaddleOfH3,
    ::testing::Values(
        H3Start{"off the seam (the shipped example)", "mol\n H 0.0 0.0 -0.95\n H 0.0 0.0 0.0\n H 0.0 0.0 0.90\nend\n"},
        H3Start{"symmetric and stretched", "mol\n H 0.0 0.0 -0.95\n H 0.0 0.0 0.0\n H 0.0 0.0 0.95\nend\n"}),
    [](const ::testing::TestParamInfo<H3Start>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

// The crossing-point search with the same two fragment states: by symmetry the seam's lowest
// point is the symmetric linear structure, where the two diabatic energies agree.
TEST(CrossingPoint, FragmentStatesOfH3MeetAtTheSymmetricStructure) {
  RunResult run = RunTarnu(std::string("task\n mecp hf\nend\n") + kH3 +
                           "mecp\n energy_cov 1e-8\n grad_cov 1e-5\n dr_cov 1e-5\n" + kH3States +
                           "end\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("The MECP states are described by keyword \"frag1/2\".\n"));
  EXPECT_TRUE(run.Has("The MECP structure is successfully located."));
  EXPECT_EQ(Count(run.output, "Under targeted state orbitals (TSO) constraint"),
            2 * Count(run.output, "MECP search step: "));
  const double e1 = LastValue(run.output, "State 1 energy:         ");
  const double e2 = LastValue(run.output, "State 2 energy:         ");
  EXPECT_LT(std::abs(e1 - e2), 1e-8);
  const std::vector<double> x = ReadFrames(run.ReadFile("job-mecp.xyz"))[0].xyz;
  EXPECT_NEAR(Distance(x, 0, 1), Distance(x, 1, 2), 1e-5);
  EXPECT_GT(Distance(x, 0, 1), 0.8);
}

// The SCF/CHARMM kind: every state is the QM/MM total of the QM water among 19 TIP3P waters,
// and the search moves all 60 atoms. Psi4 1.3.2 (HF/6-31G, scf_type pk, e_convergence 1e-11,
// d_convergence 1e-10, the 57 MM atoms as EXTERN charges) gives -75.981989935090 Eh for the
// singlet, which includes the Coulomb energy of the QM nuclei with the MM charges,
// 0.02241045407895518 Eh (summed exactly over the 171 pairs).
TEST(CrossingPoint, QMMMStatesAreTheQMMMTotals) {
  const std::string data = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";
  RunResult run = RunTarnu(
      "task\n mecp hf/charmm\nend\nmol\n " + data + "water20.xyz\nend\nqmmm\n qm_region 1-3\n"
      "end\ncharmm\n topology " + data + "water20.psf\n parameters " + data + "water.prm\n"
      " rcutoff 15\n rswitch 16\nend\nbasis\n 6-31g\nend\nscf\n energy_cov 1e-10\n"
      " density_cov 1e-8\n max_it 200\nend\nmecp\n num_steps 1\n" + kSingletTriplet + "end\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string& out = run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Search minimum energy crossing point (MECP) with "
                      "self-consistent field and CHARMM force field method.\n"));
  const size_t step = out.find("MECP search step: 1\n");
  ASSERT_NE(step, std::string::npos) << out;
  auto value_after = [&](const std::string& label, size_t from) {
    return std::stod(out.substr(out.find(label, from) + label.size()));
  };
  const double polarized = value_after("Polarized QM energy:     ", 0);
  EXPECT_NEAR(polarized + 0.02241045407895518, -75.981989935090, 1e-7);
  const double total = value_after("QM/MM energy:            ", 0);
  EXPECT_NEAR(value_after("Reference state energy: ", step), total, 1e-8);
  EXPECT_NEAR(value_after("State 1 energy:         ", step), total, 1e-8);
  // The triplet's QM/MM total is the third state's.
  size_t third = 0;
  for (int k = 0; k < 3; ++k) third = out.find("Polarized QM energy:     ", third + 1);
  EXPECT_NEAR(value_after("State 2 energy:         ", step), value_after("QM/MM energy:            ", third),
              1e-8);
  EXPECT_EQ(LastTable(out).size(), 60u);
  EXPECT_EQ(ReadFrames(run.ReadFile("job-mecp.xyz"))[0].xyz.size(), 180u);
}

struct StateCase {
  const char* name;
  const char* task;
  const char* mecp;  // the block's lines; nullptr: no block
  const char* message;
  bool header;  // the search header is printed before the stop
};

class StateDefinition : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateDefinition, StopsWithItsMessage) {
  const StateCase& c = GetParam();
  std::string input = std::string("task\n ") + c.task + "\nend\n" + kH3;
  if (c.mecp) input += std::string("mecp\n") + c.mecp + "end\n";
  RunResult run = RunTarnu(input);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message)) << run.output;
  EXPECT_EQ(run.Has("The MECP states are described by keyword"), c.header) << run.output;
  EXPECT_FALSE(run.Has("Calculate reference state:"));
}

INSTANTIATE_TEST_SUITE_P(
    All, StateDefinition,
    ::testing::Values(
        StateCase{"no block", "mecp hf", nullptr, "In \"mecp\", one of \"orb1/2\" or \"frag1/2\" must be set.", false},
        StateCase{"frag1 and orb1 only", "mecp hf", " frag1 0 1 1-2\n orb1 0 1 1 : 1\n", "In \"mecp\", \"frag1\" and \"frag2\" must be set together.", false},
        StateCase{"frag2 only", "dmecp hf", " frag2 0 1 1-2\n", "In \"mecp\", \"frag1\" and \"frag2\" must be set together.", false},
        StateCase{"orb2 only", "mecp hf", " orb2 0 2 1 : 1\n", "In \"mecp\", \"orb1\" and \"orb2\" must be set together.", false},
        StateCase{"dmecp with orbitals", "dmecp hf", " orb1 0 2 1 : 1\n orb2 0 4 1 : 1\n", "For dMECP method, the MECP search must be done with fragment definition.", true},
        StateCase{"dmecp with orbitals and fragments", "dmecp hf", " orb1 0 2 1 : 1\n orb2 0 4 1 : 1\n frag1 0 1 1-2\n frag2 0 1 2-3\n", "For dMECP method, the MECP search must be done with fragment definition.", true},
        StateCase{"orbital beyond the basis", "mecp hf", " orb1 0 2 1 : 1\n orb2 0 4 1 : 99\n", "In \"mecp\", orbital 99 of \"orb2\" exceeds the 3 orbitals of the molecule.", false},
        StateCase{"charmm", "mecp charmm", nullptr, "Invalid method for minimum energy crossing point search: \"charmm\".", false},
        StateCase{"xtb", "dmecp xtb", nullptr, "Invalid method for minimum energy crossing point search: \"xtb\".", false}),
    [](const ::testing::TestParamInfo<StateCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

// The task table ignores case, but only the word written "dmecp" is the diabatic search: with
// orbital states, which that search refuses, "DMECP" runs the crossing-point search.
TEST(CrossingPoint, CapitalisedDiabaticWordRunsTheCrossingPointSearch) {
  RunResult run = RunTarnu(std::string("task\n DMECP hf\nend\n") + kH3 +
                           "mecp\n num_steps 1\n orb1 0 2 1 : 1\n orb2 0 4 1 : 1\nend\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Search minimum energy crossing point (MECP) with self-consistent "
                      "field method.\n"));
  EXPECT_TRUE(run.Has(" ---- Minimum Energy Crossing Point Search Begun ------\n"));
  EXPECT_FALSE(run.Has("Transition State Search"));
  EXPECT_TRUE(run.Has("The MECP structure is not converged in 1 steps."));
}

}  // namespace
