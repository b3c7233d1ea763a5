// The "xas" task end to end: the oxygen K edge of water and the carbon K edge of formaldehyde
// against an independent span-constrained UHF, the Cartesian and spherical forms of an s/p
// basis, the QM/MM form against the same reference with the MM charges as external point
// charges, and the selection rules and refusals in one table.
//
// References: Psi4 1.3.2 integrals and JK builds (scf_type pk) with numpy, by
// data/xas/span_constrained_reference.py: a UHF in which each spin's orbitals are confined to the
// span of the listed ground-state orbitals (aufbau inside the span, iterated to a vanishing
// orbital gradient), the strength from the transition density of the two determinants over their
// corresponding orbitals.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const std::string kCharmm = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
const char* const kTightSCF = "scf\n energy_cov 1e-10\n density_cov 1e-8\n max_it 200\nend\n";

std::string XASInput(const std::string& method, const std::string& mol, const std::string& basis,
                     const std::string& xas, const std::string& extra = "") {
  return "task\n xas " + method + "\nend\n" + mol + "basis\n " + basis + "\nend\n" + kTightSCF +
         "xas\n" + xas + "end\n" + extra;
}

// The 20 TIP3P waters of water20.xyz with the QM region `region` (the molecule, "qmmm" and
// "charmm" blocks).
std::string Water20(const std::string& region) {
  return "mol\n " + kCharmm + "water20.xyz\nend\nqmmm\n qm_region " + region + "\nend\n" +
         "charmm\n topology " + kCharmm + "water20.psf\n parameters " + kCharmm +
         "water.prm\n rcutoff 15\n rswitch 16\nend\n";
}

// One line of a spectrum table: the numbers after the state's name.
struct TableLine {
  bool found = false;
  double energy = NAN, dE = NAN, strength = NAN, d[3] = {NAN, NAN, NAN};
  std::string file;
};

TableLine FindLine(const std::string& text, const std::string& state) {
  TableLine t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(state);
    if (at == std::string::npos) continue;
    std::string rest = line.substr(at + state.size());
    for (char& c : rest)
      if (c == ',') c = ' ';
    std::istringstream values(rest);
    values >> t.energy >> t.dE >> t.strength >> t.d[0] >> t.d[1] >> t.d[2] >> t.file;
    t.found = !values.fail();
    return t;
  }
  return t;
}

double Norm(const TableLine& t) {
  return std::sqrt(t.d[0] * t.d[0] + t.d[1] * t.d[1] + t.d[2] * t.d[2]);
}

// A state of the reference: dE in eV (with the value of HartreeToeV), f, |D| in Debye.
struct ReferenceState {
  const char* name;
  double dE, f, dipole;
};

void ExpectStates(const std::string& text, const std::vector<ReferenceState>& states) {
  for (const ReferenceState& r : states) {
    const TableLine t = FindLine(text, r.name);
    ASSERT_TRUE(t.found) << r.name << "\n" << text;
    // The state energy is not variational in the span, so the tolerance leaves room for the
    // ground-state orbitals of two converged SCFs.
    EXPECT_NEAR(t.dE, r.dE, 2e-3) << r.name;
    EXPECT_NEAR(t.strength, r.f, 0.01 * r.f) << r.name;
    EXPECT_NEAR(Norm(t), r.dipole, 2e-4) << r.name;
  }
}

const char* const kIonizedLine = "   0.00000   1.00000   0.00000   0.00000  ";

// Water, HF/6-31G* (spherical), oxygen K edge; reference ground state -76.0090991086 Eh.
TEST(XASPrediction, WaterOxygenEdgeMatchesSpanConstrainedUHF) {
  RunResult run = RunTarnu(XASInput("hf", kWater, "6-31g*", " elements O\n num_states 3\n"),
                           {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> in_order = {
      "Task: Predict X-ray absorption spectroscopy with self-consistent field method.\n\n",
      " ---- X-ray Adsorption Spectroscopy Prediction Begun ------\n"
      " ==========================================================\n\n"
      "No atoms are exlucded.\nThe following atoms will be calculated:\n O: 1 \n"
      "# of 1s core orbitals:   1 (excluding H, He and pseudopotential-described atoms)\n"
      "# of states to consider: 3\n\nFor XAS predictions, SCF type will be set to unrestricted.\n"
      "\nCalculate ground state:\n\n",
      "Identifying orbitals ... done\n1s core orbitals:\n O1: alpha 1, beta 1\n\n",
      "Calculate O1, 1s core: beta 1\n\n",
      "XAS Data for O\n==================\n"
      "          State  Energy/Hartree     dE/eV  Strength  DX/Debey  DY/Debey  DZ/Debey  "
      "Wavefunction\n"
      "   Ground state    -76.00909911                                                    "
      "job-gs.mwfn\n"
      "  O1 1s ionized    -56.10506",
      "The XAS data is output to \"job-O-XAS.txt\".\n\n"
      " ---- X-ray Adsorption Spectroscopy Prediction Done -------\n\n"};
  size_t at = 0;
  for (const std::string& part : in_order) {
    const size_t next = run.output.find(part, at);
    ASSERT_NE(next, std::string::npos) << part << "\n" << run.output;
    at = next + part.size();
  }
  const std::vector<ReferenceState> reference = {{"O1 1s ionized", 541.616275, 0.0, 1.0},
                                                 {"O1 6 <- 1s", 537.362421, 0.00797843, 0.06257},
                                                 {"O1 7 <- 1s", 539.494026, 0.01759014, 0.09272},
                                                 {"O1 8 <- 1s", 557.868991, 0.00865022, 0.06394}};
  ExpectStates(run.output, reference);
  const std::string file = run.ReadFile("job-O-XAS.txt");
  ExpectStates(file, reference);
  EXPECT_TRUE(run.Has("  O1 1s ionized    -56.10506797   541.616" + std::string(kIonizedLine) +
                      "job-O1-ci.mwfn\n"))
      << run.output;
  EXPECT_EQ(file.substr(0, file.find('\n') + 1),
            "          State,  Energy/Hartree,     dE/eV,  Strength,  DX/Debey,  DY/Debey,  "
            "DZ/Debey,  Wavefunction\n");
  EXPECT_NE(file.find(",   0.00000,   1.00000,   0.00000,   0.00000,  job-O1-ci.mwfn\n"),
            std::string::npos)
      << file;
  // States by ascending energy: the lowest excited state first.
  EXPECT_LT(file.find("O1 6 <- 1s"), file.find("O1 7 <- 1s"));
  EXPECT_LT(file.find("O1 7 <- 1s"), file.find("O1 8 <- 1s"));
  for (const char* name : {"job-gs.mwfn", "job-O1-ci.mwfn", "job-O1-ex-6.mwfn", "job-O1-ex-7.mwfn",
                           "job-O1-ex-8.mwfn", "job-O-XAS.txt"})
    EXPECT_TRUE(run.FileExists(name)) << name;
}

// Formaldehyde, HF/6-31G* (spherical), carbon K edge, at the default thresholds and at tight
// ones. The core-ionised state is where the block iteration stalled away from the solution
// (296.940 eV at the default thresholds, no convergence at tight ones): every state must be the
// stationary one of the reference (converged to a gradient of 1e-10; ground state
// -113.8644460760 Eh). At the default thresholds the ground state's orbitals, which fix the
// spans, are converged less tightly, so the states move by up to a few 1e-7 Eh.
struct CarbonEdgeCase {
  const char* name;
  const char* scf;  // the "scf" block, or none
  const char* threads;
  double tolerance;  // Eh, on each state's energy
};

const CarbonEdgeCase kCarbonEdgeCases[] = {
    {"DefaultThresholdsOneThread", "", "1", 2e-6},
    {"TightThresholdsFourThreads", kTightSCF, "4", 1e-7},
};

class FormaldehydeCarbonEdge : public ::testing::TestWithParam<CarbonEdgeCase> {};

TEST_P(FormaldehydeCarbonEdge, EveryStateIsTheStationaryOne) {
  const CarbonEdgeCase& c = GetParam();
  const std::string input =
      std::string("task\n xas hf\nend\n") +
      "mol\n C 0 0 0\n O 0 0 1.205\n H 0 0.940 -0.587\n H 0 -0.940 -0.587\nend\n"
      "basis\n 6-31g*\nend\n" + c.scf + "xas\n elements C\n num_states 3\nend\n";
  RunResult run = RunTarnu(input, {"-n", c.threads});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(run.Has("SCF does NOT converge")) << run.output;
  const struct {
    ReferenceState state;
    double energy;
  } reference[] = {{{"C1 1s ionized", 296.214204, 0.0, 1.0}, -102.9787747817},
                   {{"C1 9 <- 1s", 288.172459, 0.02908718, 0.16315}, -103.2743034337},
                   {{"C1 10 <- 1s", 294.476069, 0.00673073, 0.07764}, -103.0426500532},
                   {{"C1 11 <- 1s", 295.936534, 0.02679454, 0.15452}, -102.9889789715}};
  std::vector<ReferenceState> states;
  for (const auto& r : reference) {
    const TableLine t = FindLine(run.output, r.state.name);
    ASSERT_TRUE(t.found) << r.state.name << "\n" << run.output;
    EXPECT_NEAR(t.energy, r.energy, c.tolerance) << r.state.name;
    states.push_back(r.state);
  }
  ExpectStates(run.output, states);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, FormaldehydeCarbonEdge, ::testing::ValuesIn(kCarbonEdgeCases),
                         tarnu_test::NameField<CarbonEdgeCase>);

// An s/p basis is the same in Cartesian and spherical form: the two runs agree line by line (the
// dipole components up to the orbitals' phases).
TEST(XASPrediction, CartesianSTO3GGivesTheSphericalNumbers) {
  TableLine lines[2][3];
  const char* types[2] = {"spherical", "cartesian"};
  const char* states[3] = {"O1 1s ionized", "O1 6 <- 1s", "O1 7 <- 1s"};
  for (int k = 0; k < 2; ++k) {
    RunResult run =
        RunTarnu(XASInput("hf", kWater, "sto-3g", " elements O\n num_states 2\n",
                          std::string("basinfo\n angular_type ") + types[k] + "\nend\n"),
                 {"-n", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (int s = 0; s < 3; ++s) {
      lines[k][s] = FindLine(run.ReadFile("job-O-XAS.txt"), states[s]);
      ASSERT_TRUE(lines[k][s].found) << states[s];
    }
  }
  for (int s = 0; s < 3; ++s) {
    EXPECT_NEAR(lines[1][s].energy, lines[0][s].energy, 2e-7) << states[s];
    EXPECT_NEAR(lines[1][s].strength, lines[0][s].strength, 2e-5) << states[s];
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(std::fabs(lines[1][s].d[i]), std::fabs(lines[0][s].d[i]), 2e-5) << states[s];
  }
  // A real transition, not two equally empty runs.
  EXPECT_GT(lines[0][1].strength, 0.01);
}

// The first water of water20.xyz, HF/6-31G, alone and among the 19 other waters (TIP3P charges).
// Reference ground states -75.9842543508 Eh (alone) and -75.9819899351 Eh (with the charges, the
// nuclei-charge term included; the QM/MM energy test's Psi4 value). The embedding moves every
// state by tenths of an eV, so each line of the QM/MM run matching the embedded reference shows
// that the MM charges enter the Hamiltonian of every state.
TEST(XASPrediction, QMMMDiffersFromGasPhaseByTheEmbeddingOnly) {
  const std::string qm_water =
      "mol\n O 1.971428 2.035863 2.254526\n H 2.326472 2.901167 2.170376\n"
      " H 1.031094 2.121618 2.093403\nend\n";
  RunResult gas = RunTarnu(XASInput("hf", qm_water, "6-31g", " elements O\n num_states 2\n"),
                           {"-n", "2"});
  ASSERT_EQ(gas.exit_code, 0) << gas.output;
  ExpectStates(gas.output, {{"O1 1s ionized", 542.257528, 0.0, 1.0},
                            {"O1 6 <- 1s", 537.688526, 0.00849146, 0.06453},
                            {"O1 7 <- 1s", 540.795881, 0.01969347, 0.09799}});
  RunResult qmmm = RunTarnu(
      XASInput("hf/charmm", Water20("1-3"), "6-31g", " elements O\n num_states 2\n"), {"-n", "2"});
  ASSERT_EQ(qmmm.exit_code, 0) << qmmm.output;
  EXPECT_TRUE(qmmm.Has("Task: Predict X-ray absorption spectroscopy with self-consistent field and "
                       "CHARMM force field method.\n"));
  EXPECT_TRUE(qmmm.Has("The following atoms will be calculated:\n O: 1 \n"
                       "# of 1s core orbitals:   1 ("))
      << qmmm.output;
  ExpectStates(qmmm.output, {{"O1 1s ionized", 542.335387, 0.0, 1.0},
                             {"O1 6 <- 1s", 537.619647, 0.00846262, 0.06443},
                             {"O1 7 <- 1s", 540.706821, 0.01963691, 0.09786}});
  // Each state's energy is the QM/MM total of its own SCF: one total per state.
  size_t totals = 0;
  for (size_t at = qmmm.output.find("QM/MM energy:       "); at != std::string::npos;
       at = qmmm.output.find("QM/MM energy:       ", at + 1))
    ++totals;
  EXPECT_EQ(totals, 4u);
}

// A QM region that is not the start of the system: atoms keep their numbers of block "mol" in
// the selection, the exclusions and the labels.
TEST(XASPrediction, QMMMAtomsKeepTheirSystemNumbers) {
  RunResult run = RunTarnu(
      XASInput("hf/charmm", Water20("4-6"), "sto-3g", " elements O\n exclude 1-3\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("The following atoms are exlucded: 1 2 3 \nThe following atoms will be "
                      "calculated:\n O: 4 \n"))
      << run.output;
  EXPECT_TRUE(run.Has(" O4: alpha 1, beta 1\n\nCalculate O4, 1s core: beta 1\n")) << run.output;
  EXPECT_TRUE(FindLine(run.ReadFile("job-O-XAS.txt"), "O4 6 <- 1s").found);
  EXPECT_TRUE(run.FileExists("job-O4-ci.mwfn"));
}

// The spectrum file is checked as it is written: a file that does not reach the disk stops the run.
TEST(XASPrediction, SpectrumFileOnAFullDeviceStops) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job.inp") << XASInput("hf", kWater, "sto-3g", " elements O\n exclude 1\n");
  ASSERT_EQ(symlink("/dev/full", (dir + "job-O-XAS.txt").c_str()), 0);
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Cannot write XAS data to file \"job-O-XAS.txt\" completely."))
      << run.output;
}

// Block "xas" is read before the method word is classified, so its error comes first.
TEST(XASPrediction, BlockErrorBeforeInvalidMethod) {
  RunResult run = RunTarnu("task\n xas pm3\nend\nxas\n Element O\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Unknown keyword in \"xas\": \"Element\".")) << run.output;
}

// Selection of atoms and orbitals, and the inputs the task refuses.
struct SelectionCase {
  const char* name;
  const char* mol;  // a "mol" block
  const char* basis;
  const char* xas;    // lines of block "xas"
  const char* extra;  // further blocks
  int exit_code;
  std::vector<std::string> texts;                            // in the log, in this order
  std::vector<std::pair<std::string, std::string>> files;    // name and whole content
};

const char* const kFormaldehyde =
    "mol\n C 0.000000 0.000000 0.000000\n O 0.000000 0.000000 1.205000\n"
    " H 0.000000 0.940000 -0.580000\n H 0.000000 -0.940000 -0.580000\nend\n";
const char* const kChloromethane =
    "mol\n C 0.000000 0.000000 0.000000\n H 1.027000 0.000000 -0.363000\n"
    " H -0.513500 0.889400 -0.363000\n H -0.513500 -0.889400 -0.363000\n"
    " Cl 0.000000 0.000000 1.781000\nend\n";
const char* const kWaterDimer =
    "mol\n O -1.551007 -0.114520 0.000000\n H -1.934259 0.762503 0.000000\n"
    " H -0.599677 0.040712 0.000000\n O 1.350625 0.111469 0.000000\n"
    " H 1.680398 -0.373741 -0.758561\n H 1.680398 -0.373741 0.758561\nend\n";
const char* const kHydrogenIodide =
    "mol\n H 0.000000 0.000000 0.000000\n I 0.000000 0.000000 1.609000\nend\n";
const char* const kBromineFluoride =
    "mol\n F 0.000000 0.000000 0.000000\n Br 0.000000 0.000000 1.759000\nend\n";

const std::string kHeaderOnly =
    "          State,  Energy/Hartree,     dE/eV,  Strength,  DX/Debey,  DY/Debey,  DZ/Debey,  "
    "Wavefunction\n";

const SelectionCase kSelectionCases[] = {
    {"ElementsSortedWithoutRepeats", kFormaldehyde, "sto-3g", " elements O C C\n exclude 1-2\n", "",
     0,
     {"The following atoms are exlucded: 1 2 \nThe following atoms will be calculated:\n C: \n O: \n"
      "# of 1s core orbitals:   2 (",
      "XAS Data for C\n", "XAS Data for O\n"},
     {}},
    {"SymbolsInByteOrderAndExcludedRangesMerged", kChloromethane, "sto-3g",
     " elements Cl C\n exclude 3-5 1 4\n", "", 0,
     {"The following atoms are exlucded: 1 3 4 5 \nThe following atoms will be calculated:\n C: \n"
      " Cl: \n# of 1s core orbitals:   2 (",
      "XAS Data for C\n", "XAS Data for Cl\n"},
     {}},
    {"AllExcludedElementHeaderOnly", kWater, "sto-3g", " elements O\n exclude 1\n", "", 0,
     {" O: \n",
      "XAS Data for O\n==================\n"
      "          State  Energy/Hartree     dE/eV  Strength  DX/Debey  DY/Debey  DZ/Debey  "
      "Wavefunction\n"
      "   Ground state    -74.96306",
      "                                                    job-gs.mwfn\n"
      "The XAS data is output to \"job-O-XAS.txt\".\n"
      "Warning: every atom of element \"O\" is excluded, so \"job-O-XAS.txt\" holds no states.\n"},
     {{"job-O-XAS.txt", kHeaderOnly}}},
    {"AbsentElementIgnored", kWater, "sto-3g", " elements N O\n exclude 1\n", "", 0,
     {"The following atoms will be calculated:\n O: \n# of 1s core orbitals:   1 ("},
     {{"job-O-XAS.txt", kHeaderOnly}}},
    {"UnknownElementStops", kWater, "sto-3g", " elements O Zz\n", "", 1,
     {"Invalid argument \"Zz\" for \"elements\". It should be an element symbol."},
     {}},
    {"OnlyHydrogenStops", kWater, "sto-3g", " elements H\n", "", 1,
     {"No assigned heavy elements are found. No XAS can be predicted.\n"},
     {}},
    {"NoElementsStops", kWater, "sto-3g", " num_states 2\n", "", 1,
     {"No assigned heavy elements are found. No XAS can be predicted.\n"},
     {}},
    {"PseudopotentialOnSelectedElementStops", kHydrogenIodide, "def2-svp", " elements I\n",
     "pseudopotential\n def2-ecp\nend\n", 1,
     {"Element \"I\" is described with pseudopotential, so its XAS cannot be calculated."},
     {}},
    {"GhostAtomsGetNoCoreHole", kWaterDimer, "sto-3g", " elements O\n",
     "basinfo\n ghost 4-6\nend\n", 1,
     {"The following atoms will be calculated:\n O: 1 \n# of 1s core orbitals:   1 ("},
     {}},
    {"AtomWithoutCoreOrbitalStops", kBromineFluoride, "sto-3g", " elements F\n", "", 1,
     {"1s core orbitals:\n F1: alpha 0, beta 0\n",
      "No 1s core orbital is assigned to atom F1 among the 2 lowest orbitals of each spin, so its "
      "XAS cannot be calculated."},
     {}},
    {"StatesBeyondTheVirtualSpaceStop", kWater, "sto-3g", " elements O\n num_states 3\n", "", 1,
     {"Invalid argument \"3\" for \"num_states\" in block \"xas\". The molecule has 7 orbitals per "
      "spin and 5 electrons of the larger spin, so at most 2 core-excited states can be "
      "calculated."},
     {}},
    {"ExcludedAtomBeyondTheMoleculeStops", kWater, "sto-3g", " elements O\n exclude 2-4\n", "", 1,
     {"Invalid atom 4 for \"exclude\" in block \"xas\". It should be in [1, 3]."},
     {}},
};

class XASSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(XASSelection, SelectsOrStops) {
  const SelectionCase& c = GetParam();
  RunResult run = RunTarnu(XASInput("hf", c.mol, c.basis, c.xas, c.extra), {"-n", "2"});
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  size_t at = 0;
  for (const std::string& text : c.texts) {
    const size_t next = run.output.find(text, at);
    ASSERT_NE(next, std::string::npos) << text << "\n" << run.output;
    at = next + text.size();
  }
  if (c.exit_code != 0) {
    EXPECT_TRUE(run.Has("Error occurs: ")) << run.output;
  }
  for (const auto& file : c.files) EXPECT_EQ(run.ReadFile(file.first), file.second) << file.first;
}

INSTANTIATE_TEST_SUITE_P(Cases, XASSelection, ::testing::ValuesIn(kSelectionCases),
                         tarnu_test::NameField<SelectionCase>);

}  // namespace
