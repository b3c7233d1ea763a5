// Hartree-Fock energies end to end against Psi4 1.3.2 reference values (exact integrals,
// energy and density converged to 1e-10), with the thresholds tightened to match; the .mwfn
// file; and the fatal paths of an energy step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

// A complete "mol" block that tests paste between other blocks. The atom order matters to the
// ghost atom test, which names the hydrogens as 2 and 3, and the electron count of 8 + 1 + 1 = 10
// appears in the charge and parity messages.
const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
// Nine electrons (7 + 1 + 1), so one stays unpaired and the run has to be unrestricted without
// being told so.
const char* const kNH2 =
    "mol\n N 0.000000 0.000000 0.000000\n H 0.000000 0.800000 0.600000\n"
    " H 0.000000 -0.800000 0.600000\nend\n";
// This is a whole "scf" block, so the tests that need other "scf" options, such as a charge or an
// iteration limit, write their own block instead of adding this one.
const char* const kTight = "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\nend\n";

// Returns the first match, so for a job with several steps this is the energy of the first step. A
// log without the line gives 0.0, which lies far from the reference energies here and so fails the
// comparison.
double FinalEnergy(const RunResult& run) {
  std::smatch m;
  std::regex re("Final total energy: +(-?[0-9.]+) Hartree");
  if (!std::regex_search(run.output, m, re)) return 0.0;
  return std::stod(m[1]);
}

// One row of the reference table. The rows are brace-initialized by position, so a new field in
// the middle shifts the values of every row.
struct EnergyCase {
  // Also becomes the suffix of the test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* molecule;
  const char* basis;
  // True adds a "basinfo" block asking for Cartesian functions; false adds nothing and relies on
  // the program's default, which the "_sph" rows expect to be spherical.
  bool cartesian;
  double reference;  // Psi4 1.3.2
};

class ReferenceEnergies : public ::testing::TestWithParam<EnergyCase> {};

// Each row becomes one input: task, molecule, basis, tight thresholds and, if asked for, the
// Cartesian block. The exit code is asserted first with the whole log attached, because the energy
// of a stopped run says nothing useful.
TEST_P(ReferenceEnergies, AgreeWithinTheSCFThreshold) {
  const EnergyCase& c = GetParam();
  std::string input = std::string("task\n energy hf\nend\n") + c.molecule + "basis\n " + c.basis +
                      "\nend\n" + kTight;
  if (c.cartesian) input += "basinfo\n angular_type cartesian\nend\n";
  RunResult run = RunTarnu(input, {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The printed energy has 8 decimals.
  EXPECT_NEAR(FinalEnergy(run), c.reference, 1e-8) << c.name;
  EXPECT_TRUE(run.Has("Great (^ _ ^) SCF has converged")) << c.name;
}

// Water in 6-31g* and cc-pvdz appears in both angular types with different references, about
// 1.4e-3 Hartree apart for 6-31g*, so a mix-up of the two types cannot pass the 1e-8 tolerance.
INSTANTIATE_TEST_SUITE_P(
    Psi4, ReferenceEnergies,
    ::testing::Values(EnergyCase{"water_sto3g", kWater, "sto-3g", false, -74.9630631297931274},
                      EnergyCase{"water_631gs_cart", kWater, "6-31g*", true, -76.0104961696168289},
                      EnergyCase{"water_631gs_sph", kWater, "6-31g*", false, -76.0090991085786811},
                      EnergyCase{"water_ccpvdz_cart", kWater, "cc-pvdz", true, -76.0271070088503791},
                      EnergyCase{"water_ccpvdz_sph", kWater, "cc-pvdz", false, -76.0267656730978700},
                      EnergyCase{"nh2_uhf_631gs_cart", kNH2, "6-31g*", true, -55.5573716096270616}),
    [](const ::testing::TestParamInfo<EnergyCase>& info) { return std::string(info.param.name); });

// Covers the path where a pseudopotential replaces core electrons: the log has to show the table
// entry for iodine, the core total and the reduced electron count, and the energy has to agree
// with the reference.
TEST(HartreeFock, HydrogenIodideWithTheDef2Pseudopotential) {
  RunResult run = RunTarnu(
      std::string("task\n energy hf\nend\nmol\n H 0.000000 0.000000 0.000000\n"
                  " I 0.000000 0.000000 1.609000\nend\nbasis\n def2-svp\nend\n"
                  "pseudopotential\n def2-ecp\nend\n") + kTight,
      {"-n", "8"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Psi4 1.3.2 -297.231531663355; NWChem 7.0.2 -297.231531663933.
  EXPECT_NEAR(FinalEnergy(run), -297.231531663355, 1e-8);
  EXPECT_TRUE(run.Has("    2      I           I-ECP      3       28\n"));
  EXPECT_TRUE(run.Has("    Total # of core electrons: 28\n"));
  // Hydrogen and iodine have 1 + 53 = 54 electrons, and the 28 core electrons replaced on iodine
  // leave 26.
  EXPECT_TRUE(run.Has(" # of electrons:       26\n"));
  EXPECT_TRUE(run.Has("Calculate pseudopotential matrix ... done"));
}

// Repeats the NH2 case of the reference table to look at the spin lines of the log instead of the
// energy.
TEST(HartreeFock, UnrestrictedRadicalReportsItsSpin) {
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kNH2 +
                               "basis\n 6-31g*\nend\nbasinfo\n angular_type cartesian\nend\n" + kTight,
                           {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Psi4: <S^2> = 0.7574215217; the odd electron goes to beta when 2S+1 is not given.
  EXPECT_TRUE(run.Has("Calculated <S^2>: 0.75742;")) << run.output;
  // Nine electrons split into 4 alpha and 5 beta. The -1 is what the log prints when the input
  // gives no 2S+1.
  EXPECT_TRUE(run.Has(" # of alpha electrons: 4\n # of beta electrons:  5\n 2S+1:                 -1\n"));
  EXPECT_TRUE(run.Has(" Spin alignment:       Unrestricted\n"));
}

// One electron: the STO-3G hydrogen atom energy is the expectation value of the core
// Hamiltonian in its 1s contraction, -0.46658185 Hartree (the textbook value). Without a
// given 2S+1 the electron is beta; the atom takes the core guess.
TEST(HartreeFock, HydrogenAtomWithItsElectronInBeta) {
  // No thresholds are given here, so this run also exercises the program's defaults.
  RunResult run = RunTarnu("task\n energy hf\nend\nmol\n H 0 0 0\nend\nbasis\n sto-3g\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NEAR(FinalEnergy(run), -0.46658185, 2e-8);
  EXPECT_TRUE(run.Has(" This is an atom, so still use diagonalization of the core matrix ...\n"));
  EXPECT_TRUE(run.Has(" # of alpha electrons: 0\n # of beta electrons:  1\n"));
  // With zero alpha electrons there is no occupied alpha orbital, so there is no alpha gap to
  // print either.
  EXPECT_FALSE(run.Has("Alpha HOMO-LUMO"));
  EXPECT_FALSE(run.Has("Beta HOMO-LUMO"));  // one function: no LUMO
  // One unpaired electron has S = 1/2, and S(S + 1) = 0.5 * 1.5 = 0.75.
  EXPECT_TRUE(run.Has("Expected   <S^2>: 0.75000; S = 0.50000\n"));
}

// Pins the order in which the sections of a single point energy log appear, then looks into the
// wave function file. Only the listed pieces are checked, so other lines may stand between them.
TEST(HartreeFock, LogOrderAndWavefunctionFile) {
  // The input is called "water.inp" because the wave function file takes its base name from it:
  // the log and the checks below expect "water.mwfn".
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater + "basis\n sto-3g\nend\n",
                           {}, "water.inp");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Entries must stay in the order in which the program prints them; a new one goes at its place
  // in the log, not at the end.
  const char* in_order[] = {
      "Step 1: Task: Compute single point energy with self-consistent field method.\n\n",
      "Build basis set for the molecule ... done",
      "No pseudopotential information.\n\n",
      "No ghost atoms are set.\n\n",
      "Calculate GTO pair data ... done",
      "Calculate multipole and differential matrices ... done",
      "Diagonalize the overlap matrix ... done",
      " Minimum eigenvalue of the overlap matrix: ",
      "Calculate electron-nuclear attraction energy matrix ... done",
      "No pseudopotential matrix needs to be calculated.\n",
      "Calculate core matrix ... done\n",
      "Calculate Schwarz estimates ... done",
      "Build DFT grids:\n Generate SG1 points and prune ... done",
      " # of grid points: ",
      "No polarized continuum model is applied.\n",
      " ---- Self Consistent Field Energy Begun -----------------\n",
      "A Hartree-Fock SCF calculation is required.\n",
      "SCF Structure:\n",
      " Density damping:               Yes\n",
      "Initial guess: Superposition of atomic densities ...\n",
      " Guess energy: ",
      "  #it           SCF energy            2e energy    |deltaE|    |deltaP| Orbital  Time/second\n",
      "guess",
      " Great (^ _ ^) SCF has converged in ",
      " Average memory used by each MPI process: ",
      "SCF Energies\n============\n",
      "Virial quotien (V/T):",
      "Molecular Orbitals\n==================\nk = Gamma\nHOMO-LUMO (5-6) gap: ",
      "Write wave function information to \"water.mwfn\".\n",
      "Spin\n====\nExpected   <S^2>: 0.00000; S = 0.00000\n",
      "Mulliken Populations\n",
      "Electric Multipole Moments\n",
      " ---- Self Consistent Field Energy Done ------------------\n",
      "Final total energy:         -74.96306313 Hartree\n"};
  size_t at = 0;
  for (const char* text : in_order) {
    // The search starts where the previous piece was found, not at the top of the log. That is why
    // the bare "guess" matches text after the iteration table header and not the earlier "Initial
    // guess" line.
    size_t found = run.output.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << text;
    // The position moves to the start of the match, not past its end, so two neighbouring entries
    // may overlap in the log.
    at = found;
  }
  ASSERT_TRUE(run.FileExists("water.mwfn"));
  std::string mwfn = run.ReadFile("water.mwfn");
  // Calling rfind with position 0 can only match at the very start, so this tests for a prefix
  // without scanning the file.
  EXPECT_EQ(mwfn.rfind("# Generated by Tarnu\nWfntype=    0\n", 0), 0u);
  // The same energy as in the log, -74.96306313, in scientific form with eight decimals.
  EXPECT_NE(mwfn.find("E_tot= -7.49630631E+01\n"), std::string::npos);
  // STO-3G gives oxygen five functions (1s, 2s and three 2p) and each hydrogen one, 7 in all; the
  // orbital entry with index 7 below fits that number.
  EXPECT_NE(mwfn.find("Nbasis=           7\n"), std::string::npos);
  EXPECT_NE(mwfn.find("Index=         7\ntype= 0\n"), std::string::npos);
  // Once the run is over, only the final name may be left, with no temporary file beside it.
  EXPECT_FALSE(run.FileExists("water.mwfn.tmp"));
}

struct FatalCase {
  const char* name;
  // Empty in the case that checks for a missing "basis" block.
  const char* extra;  // blocks after the task and the molecule
  // Matched as a substring right after "Error occurs: ", so it may stop early where the rest
  // varies, as with the path of the basis set file or the computed eigenvalue.
  const char* message;
};

class EnergyFatal : public ::testing::TestWithParam<FatalCase> {};

// The input takes the default name "job.inp", which the message about the missing "basis" block
// quotes. Unlike the energy tests, these runs must end with exit code 1.
TEST_P(EnergyFatal, StopsWithItsMessage) {
  const FatalCase& c = GetParam();
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater + c.extra);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message)) << run.output;
}

// Each row breaks one rule. A charge of 11 asks water to give up more than its 10 electrons; a
// multiplicity of 2 needs an odd number of electrons; a triplet has two unpaired electrons, which
// a restricted calculation cannot hold. In the linear dependence row, oxygen gets two S functions
// with exponents 1.0 and 1.0000001, which are almost the same function, so the smallest overlap
// eigenvalue is close to zero. The last row allows only two iterations and does not set
// "not_strict", so the unconverged result is fatal.
INSTANTIATE_TEST_SUITE_P(
    Messages, EnergyFatal,
    ::testing::Values(
        FatalCase{"charge", "basis\n sto-3g\nend\nscf\n charge 11\nend\n",
                  "The charge (11) exceeds the number of electrons of the neutral molecule (10)."},
        FatalCase{"parity", "basis\n sto-3g\nend\nscf\n spin2p1 2\nend\n",
                  "The number of electrons (10) cannot lead to the given spin multiplicity (2)."},
        FatalCase{"restricted_triplet", "basis\n sto-3g\nend\nscf\n spin2p1 3\n type R\nend\n",
                  "Cannot perform a restricted SCF calculation for the given spin multiplicity (3)."},
        FatalCase{"no_basis_block", "", "The quantum chemical model needs a basis set, but there is no \"basis\" block in \"job.inp\"."},
        FatalCase{"no_basis_file", "basis\n not-a-basis\nend\n", "Cannot open basis set file \""},
        FatalCase{"linear_dependence",
                  "basis\n O 0\n S 1 1.0\n 1.0 1.0\n S 1 1.0\n 1.0000001 1.0\n ****\n H 0\n S 1 1.0\n 1.0 1.0\n ****\nend\n",
                  "The basis set is linear dependence since the minimum eigenvalue of its overlap matrix ("},
        FatalCase{"no_convergence", "basis\n sto-3g\nend\nscf\n max_it 2\nend\n",
                  "SCF calculation does not converge. Tasks like geometry optimization or molecular "
                  "dynamics will be ceased. However, if you think this does not matter, you can add "
                  "the following lines in the input file:\n    output\n        not_strict\n    end\n\n"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

struct SanityCase {
  const char* molecule;
  const char* basis;
  const char* message;  // empty: accepted
};

// Krypton and rubidium are neighbours in the periodic table (36 and 37) and mark where the def2
// check sets in: the first is accepted without a pseudopotential, the second is refused. Sodium
// does the same job for the LANL family.
TEST(HartreeFock, BasisFamiliesThatNeedPseudopotentials) {
  const SanityCase cases[] = {
      {"mol\n Kr 0 0 0\nend\n", "def2-svp", ""},
      {"mol\n Rb 0 0 0\nend\n", "def2-svp",
       "Your system constains Rb and def2- basis set is used, but you do not give correct "
       "pseudopotential. To fix this,\n 1. Add the following lines in the input file:\n    "
       "pseudopotential\n        def2-ecp\n    end\nor\n 2. If you really want to do calculation and "
       "do not see this error any more, add the following lines in the input file:\n    output\n  "
       "      not_strict\n    end\n\n"},
      {"mol\n Na 0 0 0\nend\n", "lanl2dz",
       "Your system constains Na and LANL basis set is used, but you do not give correct "
       "pseudopotential. To fix this,\n 1. Add the following lines in the input file:\n    "
       "pseudopotential\n        lanl-ecp\n"}};
  for (const SanityCase& c : cases) {
    // max_it 0 with not_strict would also skip the check; a one-iteration limit keeps runs short.
    RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + c.molecule + "basis\n " +
                             c.basis + "\nend\nscf\n max_it 1\nend\n");
    // For an accepted row the exit code is left unchecked, since a run limited to one iteration
    // may still stop for lack of convergence. It is enough that the complaint is absent and that
    // the log reaches a later stage.
    if (c.message[0] == '\0') {
      EXPECT_FALSE(run.Has("Error occurs: Your system")) << run.output;
      EXPECT_TRUE(run.Has("Calculate GTO pair data")) << run.output;
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message)) << run.output;
    }
  }
}

// A ghost atom loses its nucleus and its electrons but still contributes basis functions: 10 - 2 =
// 8 electrons remain while the basis keeps all 7 functions. The indices are given as "3 2" and the
// log must list them in ascending order.
TEST(HartreeFock, GhostAtomsKeepTheirFunctionsAndLoseTheirCharge) {
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                           "basis\n sto-3g\nend\nbasinfo\n ghost 3 2\nend\n" + kTight);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("# of ghost atoms: 2\n Indices: 2 3 \n Sum of ghost atom electrons: 2\n"));
  EXPECT_TRUE(run.Has(" # of electrons:       8\n"));
  EXPECT_TRUE(run.Has(" # of basis functions: 7\n"));
}

// The counterpart of the "no_convergence" row above: with "not_strict" an unconverged calculation
// only prints its notice, and the run ends with exit code 0.
TEST(HartreeFock, NotStrictLetsAnUnconvergedStepFinish) {
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\n") + kWater +
                           "basis\n sto-3g\nend\nscf\n max_it 0\nend\noutput\n not_strict\nend\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" Oop (@ o @) SCF does NOT converge in 0 iterations."));
}

TEST(HartreeFock, ThreadCountAndMemoryDoNotChangeTheEnergy) {
  // Two identical task lines make two steps in one run, which the comparison at the end of the
  // test needs.
  std::string input = std::string("task\n energy hf\n energy hf\nend\n") + kWater +
                      "basis\n 6-31g*\nend\n" + kTight;
  RunResult one = RunTarnu(input, {"-n", "1"});
  // This run rebuilds the directory of the first one. That does no harm because only the captured
  // output of both is used afterwards.
  RunResult many = RunTarnu(input, {"-n", "8", "-m", "1"});
  ASSERT_EQ(one.exit_code, 0);
  ASSERT_EQ(many.exit_code, 0);
  // Both values are read from text with eight decimals, so two different printed energies would be
  // at least 1e-8 apart. The 1e-10 tolerance therefore demands the same digits.
  EXPECT_NEAR(FinalEnergy(one), FinalEnergy(many), 1e-10);
  // With a budget the cache holds the integral sets; without one it keeps nothing.
  EXPECT_TRUE(one.Has(" Average memory used by each MPI process: 0 GB 0 MB 0 KB 0 B\n"));
  EXPECT_FALSE(many.Has(" Average memory used by each MPI process: 0 GB 0 MB 0 KB 0 B\n"));
  // Two identical steps print the same energy.
  std::regex re("Final total energy: +(-?[0-9.]+) Hartree");
  // FinalEnergy sees only the first step, so the test walks over all matches here and keeps the
  // captured number as text for an exact comparison.
  auto begin = std::sregex_iterator(many.output.begin(), many.output.end(), re);
  std::vector<std::string> energies;
  for (auto it = begin; it != std::sregex_iterator(); ++it) energies.push_back((*it)[1]);
  // Asserted before the elements are indexed: there must be one energy for each of the two task
  // lines.
  ASSERT_EQ(energies.size(), 2u);
  EXPECT_EQ(energies[0], energies[1]);
}

}  // namespace

namespace {

// The 30-atom adenine-thymine pair, def2-SVP (321 spherical functions), against Psi4 1.3.2
// (-915.3580798 Eh). It takes tens of seconds, so it runs only when TARNU_LONG_TESTS is set.
TEST(HartreeFockLarge, AdenineThymineDef2SVP) {
  // Only the presence of the variable counts, not its value, so even "0" enables the test.
  if (!std::getenv("TARNU_LONG_TESTS")) GTEST_SKIP() << "set TARNU_LONG_TESTS=1 to run";
  // Here the "mol" block holds the path of a coordinate file instead of atom lines.
  RunResult run = RunTarnu(std::string("task\n energy hf\nend\nmol\n ") + TARNU_E2E_DATA_DIR +
                               "/adenine-thymine.xyz\nend\nbasis\n def2-svp\nend\n"
                               "scf\n energy_cov 1e-8\n density_cov 1e-7\nend\n",
                           {"-n", "8", "-m", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("  thus # of basis functions:                   321\n"));
  // The thresholds of this run are looser than those of the small molecules and the reference has
  // seven decimals, hence the wider tolerance.
  EXPECT_NEAR(FinalEnergy(run), -915.3580798, 1e-6);
}

}  // namespace
