// The msdft task on water, NH3 and NH2 (HF/6-31G*): configurations built from the ground-state
// orbitals without SCF, and configurations optimised within orbital blocks, coupled by state
// interaction; the NeNo sets; reuse of stored configurations, the orbital re-ordering, and the
// refusals. The reference
// numbers come from Psi4 1.3.2 (scf_type pk, convergence 1e-10 to 1e-12): the unoptimised
// configuration energies from its MO integrals by the Slater-Condon rules, the six states from
// the 6 x 6 Hamiltonian and dipole matrices built by the same rules and diagonalised, and the
// optimised ones from UHF and span-constrained UHF runs in numpy on Psi4 integrals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "LogTable.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;

namespace {

const char* const kWater =
    "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\nend\n";
const char* const kScf =
    "scf\n type u\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-12\nend\n";
constexpr double kESCF = -76.0090991086;

std::string Input(const std::string& msdft, const std::string& mol = kWater,
                  const std::string& basis = "6-31g*", const std::string& scf = kScf) {
  return "task\n msdft hf\nend\n" + mol + "basis\n " + basis + "\nend\n" + scf + "msdft\n" +
         msdft + "end\n";
}

RunResult Rerun(const RunResult& first, const std::string& input) {
  std::ofstream(first.directory + "job.inp") << input;
  return tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, first.directory);
}

// The number printed after "<prefix>" (the first line that starts so).
double After(const RunResult& run, const std::string& prefix) {
  const std::size_t at = run.output.find(prefix);
  if (at == std::string::npos) return NAN;
  return std::stod(run.output.substr(at + prefix.size()));
}

double ConfigurationEnergy(const RunResult& run, const std::string& title) {
  return After(run, "The configuration energy for " + title + " is: ");
}

using Matrix = std::vector<std::vector<double>>;

// The printed coefficient matrix: blocks of up to five state columns, rows "Config i ...".
Matrix Coefficients(const RunResult& run, int n) {
  Matrix c(n, std::vector<double>(n, NAN));
  std::istringstream in(run.output.substr(run.output.find("NOSI Coefficients Matrix\n")));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int first = -5;
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream words(line);
    std::string w;
    words >> w;
    if (w == "State") {
      first += 5;
      continue;
    }
    int row = 0;
    words >> row;
    double v = 0.0;
    for (int k = first; words >> v; ++k) c[row][k] = v;
  }
  return c;
}

// Whether the symmetric matrix `s` has a Cholesky factor (is positive definite).
bool PositiveDefinite(Matrix s) {
  const std::size_t n = s.size();
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = 0; k < j; ++k) s[j][j] -= s[j][k] * s[j][k];
    if (!(s[j][j] > 0.0)) return false;
    s[j][j] = std::sqrt(s[j][j]);
    for (std::size_t i = j + 1; i < n; ++i) {
      for (std::size_t k = 0; k < j; ++k) s[i][j] -= s[i][k] * s[j][k];
      s[i][j] /= s[j][j];
    }
  }
  return true;
}

// The largest deviation of C^T S C from the unit matrix.
double OrthonormalityError(const Matrix& c, const Matrix& s) {
  const std::size_t n = s.size();
  double worst = 0.0;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b) {
      double v = 0.0;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) v += c[i][a] * s[i][j] * c[j][b];
      worst = std::max(worst, std::fabs(v - (a == b ? 1.0 : 0.0)));
    }
  return worst;
}

const char* const kStates = "NOSI Results";

TEST(MSDFTWater, UnoptimisedConfigurationsGiveTheSlaterCondonStates) {
  RunResult run = tarnu_e2e::RunTarnu(
      Input(" single_ex 5 : 6 7\n double_ex 5 : 6\n optimization none\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Task: Perform Multi-state density functional theory calculation.\n"));
  const std::string compare = "Compare SCF energy: ";
  ASSERT_TRUE(run.Has(compare)) << run.output;
  const double scf = After(run, compare);
  const double now = After(run, "with energy calculated now:  ");
  EXPECT_NEAR(scf, kESCF, 1e-8);
  EXPECT_NEAR(now, scf, 2e-8);  // the two printed numbers agree to their last digit
  struct Configuration {
    const char* title;
    const char* file;
    double energy;
  };
  const Configuration configurations[] = {
      {"5-to-6unoptimized single excitation", "job-5-to-6-se-unoptimized.mwfn", -75.6533967786},
      {"the corresponding triplet excited states of 5-to-6unoptimized single excitation",
       "job-5-to-6-t-unoptimized.mwfn", -75.6661461660},
      {"5-to-7unoptimized single excitation", "job-5-to-7-se-unoptimized.mwfn", -75.5720725726},
      {"the corresponding triplet excited states of 5-to-7unoptimized single excitation",
       "job-5-to-7-t-unoptimized.mwfn", -75.5798544835},
      {"5-to-6unoptimized double excitation", "job-5-to-6-de-unoptimized.mwfn", -74.9375187552}};
  for (const Configuration& c : configurations) {
    EXPECT_NEAR(ConfigurationEnergy(run, c.title), c.energy, 1e-7) << c.title;
    EXPECT_TRUE(run.FileExists(c.file)) << c.file;
  }
  EXPECT_FALSE(run.FileExists("job-ts.mwfn"));
  // The 5 -> 6 single excitation keeps the ground state's electron counts with the occupations
  // moved; its triplet partner holds one alpha electron more and one beta electron fewer.
  const std::string se = run.ReadFile("job-5-to-6-se-unoptimized.mwfn");
  EXPECT_NE(se.find("Naelec=     5.000000\nNbelec=     5.000000"), std::string::npos);
  const std::string t = run.ReadFile("job-5-to-6-t-unoptimized.mwfn");
  EXPECT_NE(t.find("Naelec=     6.000000\nNbelec=     4.000000"), std::string::npos);
  const double states[] = {-76.0092507760, -75.6661461660, -75.6406473911,
                           -75.5798544835, -75.5642906616, -74.9373670878};
  const double strengths[] = {0, 0, 0.01740393, 0, 0, 0.00075087};
  const auto table = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(table.size(), 6u) << run.output;
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(table[i][1], states[i], 1e-6) << "state " << i;
    EXPECT_NEAR(table[i][3], strengths[i], 2e-8) << "state " << i;
  }
  EXPECT_TRUE(run.FileExists("job-spectrum.txt"));
}

// The optimised run and its rerun in the same directory, which takes every configuration from
// its file and couples them to the same states.
TEST(MSDFTWater, OptimisedConfigurationsAndTheirRerun) {
  const std::string input = Input(" single_ex 5 : 6 7\n double_ex 5 : 6\n");
  RunResult run = tarnu_e2e::RunTarnu(input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<std::string> log = {
      " ---- Multi-state Density Functional Theory Begun ------\n",
      "Ground state calculating ...\n",
      "High spin state calculating ...\n",
      "Do single excitation calculation.\n",
      "Single excitation from alpha orbital 5 to 6 calculating ...\n",
      "For this single excitation, the corresponding triplet excited states is T1.\n",
      "Single excitation from alpha orbital 5 to 7 calculating ...\n",
      "For this single excitation, the corresponding triplet excited states need to be "
      "calculated.\n",
      "Do double excitation calculation.\n",
      "Double excitation from orbital 5 to 6 calculating ...\n",
      kStates,
      " ---- Multi-state Density Functional Theory Done ------\n"};
  std::size_t at = 0;
  for (const std::string& line : log) {
    at = run.output.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << run.output;
  }
  EXPECT_NEAR(ConfigurationEnergy(run, "5-to-6single excitation"), -75.7317416423, 1e-6);
  EXPECT_NEAR(ConfigurationEnergy(run, "5-to-7single excitation"), -75.6490832626, 1e-6);
  EXPECT_NEAR(ConfigurationEnergy(
                  run, "the corresponding triplet excited states of 5-to-7single excitation"),
              -75.6561418422, 1e-6);
  EXPECT_NEAR(ConfigurationEnergy(run, "5-to-6double excitation"), -75.1893350270, 1e-6);
  // The high-spin partners of the two mixed-spin pairs: the UHF triplet and the 5 -> 7 triplet.
  EXPECT_NEAR(After(run, "High spin constrain energy for configurations (1-2) is "),
              -75.7461658499, 1e-6);
  EXPECT_NEAR(After(run, "High spin constrain energy for configurations (3-4) is "),
              -75.6561418422, 1e-6);
  for (const char* file : {"job-gs.mwfn", "job-ts.mwfn", "job-5-to-6-se.mwfn", "job-5-to-7-se.mwfn",
                           "job-5-to-7-t.mwfn", "job-5-to-6-de.mwfn", "job-spectrum.txt"})
    EXPECT_TRUE(run.FileExists(file)) << file;
  EXPECT_FALSE(run.FileExists("job-5-to-6-t.mwfn"));
  EXPECT_NE(run.output.find("    0 job-gs.mwfn\n    1 job-5-to-6-se.mwfn\n"
                            "    2 jvd_sf_job-5-to-6-se.mwfn\n    3 job-5-to-7-se.mwfn\n"
                            "    4 jvd_sf_job-5-to-7-se.mwfn\n    5 job-5-to-6-de.mwfn\n"),
            std::string::npos)
      << run.output;
  // The overlap is symmetric positive definite and the states are orthonormal in it (to the
  // printed eight decimals).
  const auto raw = tarnu_e2e::LogTable(run, "NOSI overlap and Hamiltonian Matrix", 1);
  ASSERT_EQ(raw.size(), 36u) << run.output;
  Matrix s(6, std::vector<double>(6, NAN));
  for (const auto& row : raw) s[static_cast<int>(row[0])][static_cast<int>(row[1])] = row[2];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(s[i][j], s[j][i]) << i << " " << j;
  EXPECT_TRUE(PositiveDefinite(s));
  EXPECT_LT(OrthonormalityError(Coefficients(run, 6), s), 5e-8);

  RunResult again = Rerun(run, input);
  ASSERT_EQ(again.exit_code, 0) << again.output;
  for (const char* file : {"job-gs.mwfn", "job-ts.mwfn", "job-5-to-6-se.mwfn", "job-5-to-7-se.mwfn",
                           "job-5-to-7-t.mwfn", "job-5-to-6-de.mwfn"})
    EXPECT_TRUE(again.Has(std::string("This state already in file ") + file + ".\n")) << file;
  EXPECT_FALSE(again.Has("SCF Done")) << again.output;
  const auto first = tarnu_e2e::LogTable(run, kStates, 2), second = tarnu_e2e::LogTable(again, kStates, 2);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_NEAR(second[i][1], first[i][1], 1e-7) << "state " << i;
}

// NH3 (a distorted geometry), 4 -> 7: the optimised mixed-spin configuration and its
// spin-flipped image overlap (S of about 0.004), and their difference is still the state of
// the high-spin energy, with no dipole strength from the ground state.
TEST(MSDFTAmmonia, OverlappingPartnersKeepTheTripletAtTheHighSpinEnergy) {
  RunResult run = tarnu_e2e::RunTarnu(
      Input(" single_ex 4 : 7\n",
            "mol\n N 0.000000 0.000000 0.112800\n H 0.000000 0.950000 -0.270000\n"
            " H 0.800000 -0.460000 -0.250000\n H -0.830000 -0.480000 -0.260000\nend\n",
            "6-31g*", "scf\n type u\nend\n"),
      {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const double ehs = After(run, "High spin constrain energy for configurations (1-2) is ");
  const auto raw = tarnu_e2e::LogTable(run, "NOSI overlap and Hamiltonian Matrix", 1);
  ASSERT_EQ(raw.size(), 9u) << run.output;
  EXPECT_GT(std::fabs(raw[5][2]), 1e-3);  // <2|1>: the partners are not orthogonal
  const auto table = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(table.size(), 3u) << run.output;
  EXPECT_NEAR(table[1][1], ehs, 1e-7);
  EXPECT_LT(table[1][3], 1e-7);
}

// The energy of the ground determinant recomputed from its orbitals is the SCF energy: with a
// hybrid functional (scaled exact exchange), a pure one (none) and a pseudopotential (in the core
// Hamiltonian).
struct CompareCase {
  const char* name;
  std::string input;
};

class MSDFTRecomputedGround : public ::testing::TestWithParam<CompareCase> {};

TEST_P(MSDFTRecomputedGround, IsTheSCFEnergy) {
  RunResult run = tarnu_e2e::RunTarnu(GetParam().input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const double scf = After(run, "Compare SCF energy: ");
  ASSERT_FALSE(std::isnan(scf)) << run.output;
  EXPECT_NEAR(After(run, "with energy calculated now:  "), scf, 2e-8);
}

std::string WithMethod(const std::string& input, const std::string& method) {
  std::string s = input;
  s.replace(s.find("msdft hf"), 8, "msdft " + method);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Models, MSDFTRecomputedGround,
    ::testing::Values(
        CompareCase{"HybridFunctional",
                    WithMethod(Input(" single_ex 5 : 6\n optimization none\n"), "b3lyp")},
        CompareCase{"PureFunctional",
                    WithMethod(Input(" single_ex 5 : 6\n optimization none\n"), "pbe")},
        CompareCase{"Pseudopotential",
                    Input(" single_ex 13 : 14\n optimization none\n",
                          "mol\n H 0.000000 0.000000 0.000000\n I 0.000000 0.000000 1.609000\n"
                          "end\npseudopotential\n def2-ecp\nend\n",
                          "def2-svp")}),
    tarnu_test::NameField<CompareCase>);

// A stored configuration of another geometry, basis set, method, charge or multiplicity is
// computed again, with a warning that names the file and the reason.
struct StaleCase {
  const char* name;
  std::string mol;
  std::string basis;
  std::string method = "hf";
  std::string scf = kScf;
  std::string block = " single_ex 5 : 6\n optimization none\n";
  std::string reason = "belongs to another molecule, geometry or basis set";
};

class MSDFTStaleFiles : public ::testing::TestWithParam<StaleCase> {};

TEST_P(MSDFTStaleFiles, AreComputedAgain) {
  const StaleCase& c = GetParam();
  RunResult run = tarnu_e2e::RunTarnu(Input(c.block), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  RunResult again = Rerun(run, WithMethod(Input(c.block, c.mol, c.basis, c.scf), c.method));
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_FALSE(again.Has("This state already in file job-gs.mwfn.")) << again.output;
  EXPECT_TRUE(again.Has("The wave function in job-gs.mwfn " + c.reason)) << again.output;
  EXPECT_TRUE(again.Has("; the state is calculated again and the file is replaced.")) << again.output;
  // The ground configuration is the new SCF's: its energy is that of the new model.
  EXPECT_GT(std::fabs(After(again, "Compare SCF energy: ") - kESCF), 1e-4);
  EXPECT_NEAR(After(again, "Compare SCF energy: "), After(again, "calculated now:  "), 2e-8);
}

INSTANTIATE_TEST_SUITE_P(
    Water, MSDFTStaleFiles,
    ::testing::Values(
        StaleCase{"MovedHydrogen",
                  "mol\n O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.600000\n"
                  " H 0.000000 -0.757000 0.587000\nend\n",
                  "6-31g*"},
        StaleCase{"OtherBasisSet", kWater, "6-31g"},
        StaleCase{"OtherFunctional", kWater, "6-31g*", "b3lyp", kScf,
                  " single_ex 5 : 6\n optimization none\n",
                  "holds the energy -76.00909910 Hartree, but its orbitals give "},
        StaleCase{"OtherCharge", kWater, "6-31g*", "hf",
                  "scf\n type u\n charge 2\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-12\nend\n",
                  " single_ex 4 : 6\n optimization none\n",
                  "holds 5 alpha and 5 beta electrons, but this state has 4 and 4: it belongs to "
                  "another charge or spin multiplicity"}),
    tarnu_test::NameField<StaleCase>);

// The new orbital order goes to a file of its own: the ground-state file keeps its SCF orbitals
// and a rerun permutes the same orbitals again.
TEST(MSDFTWater, ReorderedOrbitalsLeaveTheGroundStateFile) {
  std::string order = " mo_reorder 1-4 6 5 7-18 : 1-18\n";
  const std::string input = Input(" single_ex 5 : 7\n optimization none\n" + order);
  RunResult run = tarnu_e2e::RunTarnu(input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string ground = run.ReadFile("job-gs.mwfn");
  // Alpha orbitals 5 and 6 change places: the ground configuration is the 5 -> 6 excitation.
  EXPECT_NEAR(After(run, "with energy calculated now:  "), -75.6533967786, 1e-7);
  EXPECT_NEAR(After(run, "Compare SCF energy: "), kESCF, 1e-8);
  ASSERT_TRUE(run.FileExists("job-gs-reordered.mwfn"));
  EXPECT_NE(run.ReadFile("job-gs-reordered.mwfn").find("E_tot= -7.56533968E+01"),
            std::string::npos);
  EXPECT_TRUE(run.Has("    0 job-gs-reordered.mwfn\n")) << run.output;
  RunResult again = Rerun(run, input);
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(again.ReadFile("job-gs.mwfn"), ground);
  const auto first = tarnu_e2e::LogTable(run, kStates, 2), second = tarnu_e2e::LogTable(again, kStates, 2);
  ASSERT_EQ(first.size(), 3u) << run.output;
  ASSERT_EQ(second.size(), first.size()) << again.output;
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_NEAR(second[i][1], first[i][1], 1e-7) << "state " << i;
}

TEST(MSDFTWater, WithoutExcitationsOnlyTheBannersArePrinted) {
  RunResult run = tarnu_e2e::RunTarnu(Input(" double_ex 5 : 6\n reference high_spin\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" ---- Multi-state Density Functional Theory Begun ------\n"
                      " =======================================================\n\n"
                      " ---- Multi-state Density Functional Theory Done ------\n"))
      << run.output;
  EXPECT_FALSE(run.FileExists("job-gs.mwfn"));
}

// Two electrons in the two active orbitals 5 and 6 over the core 1-4: from the ground-state
// orbitals, the configurations are the alpha and the beta 5 -> 6 excitations and, as their
// high-spin reference, the 5 -> 6 triplet determinant; coupled with the ground state they give
// the Slater-Condon states of the coupling without the double excitation.
TEST(MSDFTWater, UnoptimisedNeNoSetGivesTheSlaterCondonStates) {
  RunResult run = tarnu_e2e::RunTarnu(Input(" neno 1-4 : 5 6\n optimization none\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NEAR(After(run, "Compare SCF energy: "), kESCF, 1e-8);
  EXPECT_NEAR(After(run, "with energy calculated now: "), kESCF, 2e-8);
  EXPECT_NEAR(ConfigurationEnergy(run, "job_5_6_0.mwfn"), -75.6661461660, 1e-7);
  EXPECT_NEAR(ConfigurationEnergy(run, "job_5_6-1.mwfn"), -75.6533967786, 1e-7);
  EXPECT_NEAR(ConfigurationEnergy(run, "job_5_6-2.mwfn"), -75.6533967786, 1e-7);
  EXPECT_TRUE(run.Has("NOSI_args.determinants_files:\n job-gs.mwfn\n job_5_6-1.mwfn\n"
                      " job_5_6-2.mwfn\n"))
      << run.output;
  EXPECT_NEAR(After(run, "High spin constrain energy for configurations (1-2) is "),
              -75.6661461660, 1e-7);
  const auto table = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(table.size(), 3u) << run.output;
  EXPECT_NEAR(table[0][1], kESCF, 1e-7);
  EXPECT_NEAR(table[1][1], -75.6661461660, 1e-6);
  EXPECT_NEAR(table[2][1] - table[0][1], 0.3684517175, 1e-6);
  EXPECT_NEAR(table[2][3], 0.01782070, 2e-8);
}

// The same set by constrained SCF: the high-spin state of the ground-state electron count plus
// one alpha and less one beta electron is the UHF triplet, and the alpha and the beta
// configuration are mirror images of equal energy.
TEST(MSDFTWater, OptimisedNeNoSetCouplesUnderTheHighSpinState) {
  RunResult run = tarnu_e2e::RunTarnu(Input(" neno 1-4 : 5 6\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* file : {"job-gs.mwfn", "job-qs.mwfn", "job_5_6-1.mwfn", "job_5_6-2.mwfn"})
    EXPECT_TRUE(run.FileExists(file)) << file;
  // The set's high-spin blocks constrain nothing: the high-spin state itself heads the group.
  EXPECT_FALSE(run.FileExists("job_5_6_0.mwfn"));
  EXPECT_TRUE(run.Has("NOSI_args.determinants_files:\n job-gs.mwfn\n job_5_6-1.mwfn\n"
                      " job_5_6-2.mwfn\n"))
      << run.output;
  EXPECT_NEAR(After(run, "High spin constrain energy for configurations (1-2) is "),
              -75.7461658499, 1e-6);
  const auto raw = tarnu_e2e::LogTable(run, "NOSI overlap and Hamiltonian Matrix", 1);
  ASSERT_EQ(raw.size(), 9u) << run.output;
  double diagonal[3] = {NAN, NAN, NAN};
  for (const auto& row : raw)
    if (row[0] == row[1]) diagonal[static_cast<int>(row[0])] = row[3];
  EXPECT_NEAR(diagonal[0], kESCF, 1e-7);
  EXPECT_NEAR(diagonal[1], diagonal[2], 1e-7);
  // Above the triplet, and below the unoptimised determinant, which lies within its blocks.
  EXPECT_GT(diagonal[1], -75.7461658499);
  EXPECT_LT(diagonal[1], -75.6533967786);
}

// The text of a .mwfn file with the coefficients of its first orbital negated: the same
// determinant with the opposite overall sign.
std::string WithFirstOrbitalNegated(const std::string& text) {
  const std::size_t start = text.find("$Coeff\n") + 7;
  const std::size_t end = text.find("\n\n", start);
  std::istringstream in(text.substr(start, end - start));
  std::string out;
  char number[32];
  int k = 0;
  for (double v; in >> v; ++k) {
    std::snprintf(number, sizeof number, " %15.8E", -v);
    out += (k > 0 && k % 5 == 0 ? "\n" : "") + std::string(number);
  }
  return text.substr(0, start) + out + text.substr(end);
}

// The two configurations of the set are spin-flip images of each other. Their difference is
// the triplet-like combination: it takes the high-spin energy, and it has no dipole transition
// to the closed-shell ground state (the ground state and the dipole operator are unchanged by
// the exchange of alpha and beta, so the two configurations' transition dipoles are equal); the
// sum carries the strength. A file's overall sign is arbitrary: negating the orbitals of any one
// file changes no energy and no strength.
TEST(MSDFTWater, OptimisedNeNoTripletIsDarkWhateverTheFilePhases) {
  const std::string input = Input(" neno 1-4 : 5 6\n");
  RunResult run = tarnu_e2e::RunTarnu(input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const double ehs = After(run, "High spin constrain energy for configurations (1-2) is ");
  const auto reference = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(reference.size(), 3u) << run.output;
  const struct {
    const char* name;
    const char* file;  // the file whose orbitals are negated; none for the run as computed
  } cases[] = {{"AsComputed", nullptr},
               {"GroundStateNegated", "job-gs.mwfn"},
               {"AlphaConfigurationNegated", "job_5_6-1.mwfn"},
               {"BetaConfigurationNegated", "job_5_6-2.mwfn"}};
  for (const auto& c : cases) {
    const std::string path = run.directory + (c.file ? c.file : "");
    const std::string stored = c.file ? run.ReadFile(c.file) : "";
    if (c.file) std::ofstream(path) << WithFirstOrbitalNegated(stored);
    RunResult again = c.file ? Rerun(run, input) : run;
    if (c.file) std::ofstream(path) << stored;
    ASSERT_EQ(again.exit_code, 0) << c.name << again.output;
    const auto table = tarnu_e2e::LogTable(again, kStates, 2);
    ASSERT_EQ(table.size(), 3u) << c.name << again.output;
    const int triplet = std::fabs(table[1][1] - ehs) < std::fabs(table[2][1] - ehs) ? 1 : 2;
    EXPECT_LT(table[triplet][3], 1e-7) << c.name;
    EXPECT_GT(table[3 - triplet][3], 1e-3) << c.name;
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_NEAR(table[i][1], reference[i][1], 1e-7) << c.name << " state " << i;
      EXPECT_NEAR(table[i][3], reference[i][3], 1e-7) << c.name << " state " << i;
    }
  }
}

// NH2 (bent, C2v) for the sets with an odd electron count.
const char* const kAmidogen =
    "mol\n N 0.000000 0.000000 0.000000\n H 0.000000 0.802000 0.557000\n"
    " H 0.000000 -0.802000 0.557000\nend\n";

std::string ScfWithSpin(int spin2p1) {
  return "scf\n type u\n spin2p1 " + std::to_string(spin2p1) +
         "\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-12\nend\n";
}

// The configuration files of a run, in the order it lists them for the coupling.
std::vector<std::string> ListedFiles(const RunResult& run) {
  std::vector<std::string> files;
  const std::size_t at = run.output.find("NOSI_args.determinants_files:\n");
  if (at == std::string::npos) return files;
  std::istringstream in(run.output.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.size() > 1 && line[0] == ' ')
    files.push_back(line.substr(1));
  return files;
}

// Every kind of "neno" line that gives configurations: the optimised and the unoptimised run
// list the same files (the ground state first, then the configurations the set makes; those
// whose blocks would keep no orbital empty are left out by both).
struct NeNoLineCase {
  const char* name;
  std::string mol;
  int spin2p1;
  std::string line;
  std::vector<std::string> files;
};

class MSDFTNeNoLines : public ::testing::TestWithParam<NeNoLineCase> {};

TEST_P(MSDFTNeNoLines, BothRunsCoupleTheSameConfigurations) {
  const NeNoLineCase& c = GetParam();
  for (const char* optimization : {"tso", "none"}) {
    RunResult run = tarnu_e2e::RunTarnu(
        Input(" " + c.line + "\n optimization " + optimization + "\n", c.mol, "6-31g*",
              ScfWithSpin(c.spin2p1)),
        {"-n", "2"});
    ASSERT_EQ(run.exit_code, 0) << optimization << run.output;
    EXPECT_EQ(ListedFiles(run), c.files) << optimization;
    EXPECT_EQ(tarnu_e2e::LogTable(run, kStates, 2).size(), c.files.size()) << optimization;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MSDFTNeNoLines,
    ::testing::Values(
        NeNoLineCase{"TwoInTwoApart", kWater, 1, "neno 1-4 : 5 7",
                     {"job-gs.mwfn", "job_5_7-1.mwfn", "job_5_7-2.mwfn"}},
        NeNoLineCase{"TwoInTwoDescending", kWater, 1, "neno 1-4 : 7 5",
                     {"job-gs.mwfn", "job_7_5-1.mwfn", "job_7_5-2.mwfn"}},
        NeNoLineCase{"FourInFourOfATriplet", kWater, 3, "neno 1-3 : 4 5 6 7",
                     {"job-gs.mwfn", "job_4_5_6_7-1.mwfn", "job_4_5_6_7-2.mwfn",
                      "job_4_5_6_7-3.mwfn", "job_4_5_6_7-4.mwfn"}},
        NeNoLineCase{"ThreeInThreeOfADoublet", kAmidogen, 2, "neno 1-3 : 4 5 6",
                     {"job-gs.mwfn", "job_4_5_6-1.mwfn", "job_4_5_6-2.mwfn",
                      "job_4_5_6-3.mwfn"}},
        NeNoLineCase{"FiveInFiveOfAQuartet", kAmidogen, 4, "neno 1-2 : 3-7",
                     {"job-gs.mwfn", "job_3_4_5_6_7-1.mwfn", "job_3_4_5_6_7-2.mwfn",
                      "job_3_4_5_6_7-3.mwfn", "job_3_4_5_6_7-4.mwfn", "job_3_4_5_6_7-5.mwfn"}},
        // Orbital 4 doubly occupied is the ground state: only the beta electron in 5 remains.
        NeNoLineCase{"OneElectronMoreThanOrbitals", kAmidogen, 2, "neno 1-3 : 4 5",
                     {"job-gs.mwfn", "job_4_5-2.mwfn"}},
        // The alpha electron in 5 is the ground state: only the one in 6 remains.
        NeNoLineCase{"OneElectronLessThanOrbitals", kAmidogen, 2, "neno 1-4 : 5 6",
                     {"job-gs.mwfn", "job_5_6-1.mwfn"}}),
    tarnu_test::NameField<NeNoLineCase>);

// The set 5 and 7 over the core 1-4, in either order: from the ground-state orbitals, the
// configurations are the alpha and the beta 5 -> 7 excitations under the 5 -> 7 triplet
// determinant, and the states are those of the Slater-Condon coupling of the three determinants
// (the 5 -> 7 excitations do not couple with the ground state, and with each other by K_57).
TEST(MSDFTWater, UnoptimisedNeNoSetOfApartOrbitalsGivesTheSlaterCondonStates) {
  for (const char* line : {" neno 1-4 : 5 7\n", " neno 1-4 : 7 5\n"}) {
    RunResult run =
        tarnu_e2e::RunTarnu(Input(std::string(line) + " optimization none\n"), {"-n", "2"});
    ASSERT_EQ(run.exit_code, 0) << line << run.output;
    const auto table = tarnu_e2e::LogTable(run, kStates, 2);
    ASSERT_EQ(table.size(), 3u) << line << run.output;
    EXPECT_NEAR(table[0][1], kESCF, 1e-7) << line;
    EXPECT_NEAR(table[1][1], -75.5798544835, 1e-7) << line;
    EXPECT_NEAR(table[2][1], -75.5642906616, 1e-7) << line;
  }
}

// Replaces the first line of `text` that starts with `key` after position `from`.
std::string WithLine(std::string text, const std::string& key, const std::string& line,
                     std::size_t from = 0) {
  const std::size_t at = text.find(key, from);
  if (at == std::string::npos) return text;
  return text.replace(at, text.find('\n', at) - at, line);
}

// Three electrons in three orbitals over restricted orbitals: the ground state of NH2 is made of
// the closed-shell orbitals of NH2- (its fifth beta orbital emptied), so the alpha and beta
// orbitals of every determinant coincide and the couplings fitted to the high-spin energy are the
// exact ones. Every state of the set then equals the Slater-Condon coupling of the ground
// determinant and the three configurations, built from Psi4 1.3.2 RHF/6-31G* integrals and
// orbitals of NH2- (states -55.4884150817, -55.0528080113, -54.9987897842, -54.9541265752 Eh;
// ground determinant -55.4803157791 Eh, high-spin determinant -55.0528080113 Eh). The ground
// determinant couples with all three configurations, so the states depend on the relative signs
// of the configurations and of the fitted couplings.
TEST(MSDFTAmidogen, UnoptimisedThreeMemberSetGivesTheSlaterCondonStates) {
  RunResult anion = tarnu_e2e::RunTarnu(
      "task\n energy hf\nend\n" + std::string(kAmidogen) +
          "basis\n 6-31g*\nend\nscf\n type u\n charge -1\n energy_cov 1e-12\n"
          " density_cov 1e-10\n schwarz 1e-12\nend\n",
      {"-n", "2"});
  ASSERT_EQ(anion.exit_code, 0) << anion.output;
  std::string ground = anion.ReadFile("job.mwfn");
  ground = WithLine(ground, "Charge=", "Charge=     0.000000");
  ground = WithLine(ground, "Nbelec=", "Nbelec=     4.000000");
  ground = WithLine(ground, "E_tot=", "E_tot= -5.54803158E+01");
  ground = WithLine(ground, "Occ=", "Occ=  0.000000", ground.find("Index=        23\n"));
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job-gs.mwfn") << ground;
  std::ofstream(dir + "job.inp") << Input(" neno 1-3 : 4 5 6\n optimization none\n", kAmidogen,
                                          "6-31g*", ScfWithSpin(2));
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run.Has("This state already in file job-gs.mwfn.")) << run.output;
  EXPECT_NEAR(ConfigurationEnergy(run, "job_4_5_6_0.mwfn"), -55.0528080113, 1e-7);
  const double states[] = {-55.4884150817, -55.0528080113, -54.9987897842, -54.9541265752};
  const auto table = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(table.size(), 4u) << run.output;
  // The configuration energies enter through their files, with nine significant digits.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(table[i][1], states[i], 2e-7) << "state " << i;
}

// Four and five electrons in as many orbitals over restricted orbitals: a high-spin ground
// determinant (all open shells alpha) made of the orbitals of a closed-shell SCF, the water
// triplet with alpha 6 filled and beta 5 emptied, the NH2 quartet of NH2- with alpha 6 filled
// and beta 4 and 5 emptied. The ground determinant is then a pure spin state of lower spin than
// the set's high-spin combination, so that combination couples with nothing and is a state at
// the energy of the high-spin reference, when its members enter it with the right signs.
struct HighSpinSetCase {
  const char* name;
  std::string mol;
  int charge;  // of the closed-shell SCF that gives the orbitals
  std::vector<int> alpha_filled, beta_emptied;
  std::string naelec, nbelec;  // the electron-count lines of the ground determinant
  // The ground determinant's own energy (Psi4 1.3.2, the same orbitals, 6-31G* spherical), so
  // that the stored file is one this run's model reuses.
  std::string etot;
  int spin2p1;
  std::string line;
  const char* reference;
  std::size_t states;
};

class MSDFTRestrictedHighSpinSets : public ::testing::TestWithParam<HighSpinSetCase> {};

TEST_P(MSDFTRestrictedHighSpinSets, HaveTheHighSpinStateAtItsReferenceEnergy) {
  const HighSpinSetCase& c = GetParam();
  RunResult closed = tarnu_e2e::RunTarnu(
      "task\n energy hf\nend\n" + c.mol + "basis\n 6-31g*\nend\nscf\n type u\n charge " +
          std::to_string(c.charge) +
          "\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-12\nend\n",
      {"-n", "2"});
  ASSERT_EQ(closed.exit_code, 0) << closed.output;
  std::string ground = closed.ReadFile("job.mwfn");
  const int nbasis = 18;  // 6-31G* on a first-row hydride with two hydrogens
  auto occupation = [&](int index, const char* occ) {
    char key[32];
    std::snprintf(key, sizeof key, "Index= %9d\n", index);
    ground = WithLine(ground, "Occ=", occ, ground.find(key));
  };
  for (int i : c.alpha_filled) occupation(i, "Occ=  1.000000");
  for (int i : c.beta_emptied) occupation(nbasis + i, "Occ=  0.000000");
  ground = WithLine(ground, "Charge=", "Charge=     0.000000");
  ground = WithLine(ground, "Naelec=", c.naelec);
  ground = WithLine(ground, "Nbelec=", c.nbelec);
  ground = WithLine(ground, "E_tot=", c.etot);
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "job-gs.mwfn") << ground;
  std::ofstream(dir + "job.inp") << Input(" " + c.line + "\n optimization none\n", c.mol,
                                          "6-31g*", ScfWithSpin(c.spin2p1));
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(run.Has("This state already in file job-gs.mwfn.")) << run.output;
  const double ehs = After(RunResult{0, run.ReadFile(c.reference), ""}, "E_tot=");
  const auto table = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(table.size(), c.states) << run.output;
  double closest = INFINITY;
  for (const auto& row : table) closest = std::min(closest, std::fabs(row[1] - ehs));
  EXPECT_LT(closest, 1e-8) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MSDFTRestrictedHighSpinSets,
    ::testing::Values(
        HighSpinSetCase{"FourMembers", kWater, 0, {6}, {5},
                        "Naelec=     6.000000", "Nbelec=     4.000000", "E_tot= -7.56661462E+01", 3,
                        "neno 1-3 : 4 5 6 7",
                        "job_4_5_6_7_0.mwfn", 5},
        HighSpinSetCase{"FiveMembers", kAmidogen, -1, {6}, {4, 5},
                        "Naelec=     6.000000", "Nbelec=     3.000000", "E_tot= -5.50528080E+01", 4,
                        "neno 1-2 : 3-7",
                        "job_3_4_5_6_7_0.mwfn", 6}),
    tarnu_test::NameField<HighSpinSetCase>);

// Optimised sets of three, four and five one-electron orbitals: every result is the same when the
// orbitals of any one file (ground state, a configuration, or the high-spin reference of the
// group) are negated, since a file's overall sign is arbitrary.
struct GroupPhaseCase {
  const char* name;
  std::string mol;
  int spin2p1;
  std::string line;
  std::vector<std::string> files;
};

class MSDFTNeNoGroupPhases : public ::testing::TestWithParam<GroupPhaseCase> {};

TEST_P(MSDFTNeNoGroupPhases, DoNotDependOnTheSignsOfTheFiles) {
  const GroupPhaseCase& c = GetParam();
  const std::string input = Input(" " + c.line + "\n", c.mol, "6-31g*", ScfWithSpin(c.spin2p1));
  RunResult run = tarnu_e2e::RunTarnu(input, {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto reference = tarnu_e2e::LogTable(run, kStates, 2);
  ASSERT_EQ(reference.size(), c.files.size()) << run.output;
  std::vector<std::string> negated = c.files;
  negated.push_back("job-qs.mwfn");
  for (const std::string& file : negated) {
    ASSERT_TRUE(run.FileExists(file)) << file;
    const std::string stored = run.ReadFile(file);
    std::ofstream(run.directory + file) << WithFirstOrbitalNegated(stored);
    RunResult again = Rerun(run, input);
    std::ofstream(run.directory + file) << stored;
    ASSERT_EQ(again.exit_code, 0) << file << again.output;
    EXPECT_FALSE(again.Has("SCF Done")) << file;
    const auto table = tarnu_e2e::LogTable(again, kStates, 2);
    ASSERT_EQ(table.size(), reference.size()) << file << again.output;
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_NEAR(table[i][1], reference[i][1], 1e-7) << file << " state " << i;
      EXPECT_NEAR(table[i][3], reference[i][3], 1e-7) << file << " state " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, MSDFTNeNoGroupPhases,
    ::testing::Values(
        GroupPhaseCase{"ThreeMembers", kAmidogen, 2, "neno 1-3 : 4 5 6",
                       {"job-gs.mwfn", "job_4_5_6-1.mwfn", "job_4_5_6-2.mwfn",
                        "job_4_5_6-3.mwfn"}},
        GroupPhaseCase{"FourMembers", kWater, 3, "neno 1-3 : 4 5 6 7",
                       {"job-gs.mwfn", "job_4_5_6_7-1.mwfn", "job_4_5_6_7-2.mwfn",
                        "job_4_5_6_7-3.mwfn", "job_4_5_6_7-4.mwfn"}},
        GroupPhaseCase{"FiveMembers", kAmidogen, 4, "neno 1-2 : 3-7",
                       {"job-gs.mwfn", "job_3_4_5_6_7-1.mwfn", "job_3_4_5_6_7-2.mwfn",
                        "job_3_4_5_6_7-3.mwfn", "job_3_4_5_6_7-4.mwfn",
                        "job_3_4_5_6_7-5.mwfn"}}),
    tarnu_test::NameField<GroupPhaseCase>);

// The water dimer (S22 geometry) for the energy decomposition: the monomers' SCF files and the
// diabatic dimer file made of them, the orbitals of A (zero on B's basis functions) and then
// those of B, with the sum of the monomer energies.
const char* const kMonomerA =
    " O -1.551007 -0.114520 0.000000\n H -1.934259 0.762503 0.000000\n"
    " H -0.599677 0.040712 0.000000\n";
const char* const kMonomerB =
    " O 1.350625 0.111469 0.000000\n H 1.680398 -0.373741 -0.758561\n"
    " H 1.680398 -0.373741 0.758561\n";

struct Orbital {
  std::string header;  // the lines from "type=" to "$Coeff"
  std::vector<std::string> coefficients;
};

// The text before the orbitals and the orbitals of a .mwfn file.
std::vector<Orbital> Orbitals(const std::string& text, std::string& head) {
  const std::size_t at = text.find("# Orbital information");
  head = text.substr(0, at);
  std::vector<Orbital> orbitals;
  std::istringstream in(text.substr(at));
  std::string line;
  bool coefficients = false;
  while (std::getline(in, line)) {
    if (line.rfind("Index=", 0) == 0) {
      orbitals.emplace_back();
      coefficients = false;
    } else if (!orbitals.empty() && line == "$Coeff") {
      orbitals.back().header += line + "\n";
      coefficients = true;
    } else if (!orbitals.empty() && coefficients) {
      std::istringstream words(line);
      for (std::string w; words >> w;) orbitals.back().coefficients.push_back(w);
    } else if (!orbitals.empty() && !line.empty()) {
      orbitals.back().header += line + "\n";
    }
  }
  return orbitals;
}

std::string DimerFile(const std::string& a, const std::string& b, const std::string& dimer) {
  std::string head_a, head_b, head;
  const std::vector<Orbital> oa = Orbitals(a, head_a), ob = Orbitals(b, head_b);
  Orbitals(dimer, head);
  const std::size_t na = oa.size() / 2, nb = ob.size() / 2;
  const double energy = After(RunResult{0, head_a}, "E_tot=") + After(RunResult{0, head_b}, "E_tot=");
  const std::size_t e = head.find("E_tot=");
  char line[64];
  std::snprintf(line, sizeof line, "E_tot= %15.8E", energy);
  head.replace(e, head.find('\n', e) - e, line);
  std::string out = head + "# Orbital information (nindbasis orbitals)\n\n";
  int index = 0;
  auto add = [&](const Orbital& o, std::size_t before, std::size_t after) {
    std::snprintf(line, sizeof line, "Index= %9d\n", ++index);
    out += line + o.header;
    std::vector<std::string> c(before, " 0.00000000E+00");
    for (const std::string& v : o.coefficients) c.push_back(" " + v);
    c.insert(c.end(), after, " 0.00000000E+00");
    for (std::size_t k = 0; k < c.size(); ++k)
      out += " " + c[k].substr(c[k].size() - 15) + ((k % 5 == 4 || k + 1 == c.size()) ? "\n" : "");
    out += "\n";
  };
  for (std::size_t spin = 0; spin < 2; ++spin) {
    for (std::size_t i = 0; i < na; ++i) add(oa[spin * na + i], 0, ob[0].coefficients.size());
    for (std::size_t i = 0; i < nb; ++i) add(ob[spin * nb + i], oa[0].coefficients.size(), 0);
  }
  return out;
}

std::string ScfFileOf(const std::string& atoms) {
  RunResult run = tarnu_e2e::RunTarnu("task\n energy hf\nend\nmol\n" + atoms +
                                          "end\nbasis\n 6-31g*\nend\n" + kScf,
                                      {"-n", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.ReadFile("job.mwfn");
}

RunResult RunDecomposition(const std::string& msdft, const std::string& files = "ab.mwfn a.mwfn b.mwfn") {
  const std::string a = ScfFileOf(kMonomerA), b = ScfFileOf(kMonomerB);
  const std::string ab = DimerFile(a, b, ScfFileOf(std::string(kMonomerA) + kMonomerB));
  const std::string dir = tarnu_e2e::FreshDirectory();
  std::ofstream(dir + "a.mwfn") << a;
  std::ofstream(dir + "b.mwfn") << b;
  std::ofstream(dir + "ab.mwfn") << ab;
  std::ofstream(dir + "job.inp") << Input(" file " + files + "\n" + msdft,
                                          "mol\n" + std::string(kMonomerA) + kMonomerB + "end\n");
  return tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
}

// One local excitation of A (5 -> 6, whose triplet partner is A's T1 state) and the HOMO-LUMO
// charge transfer from A to B: the reference energies are those of HF/6-31G* (Psi4), the local
// block holds the reference and the excitation with its spin-flipped copy, and the TDDFT ground
// state is the dimer's SCF.
TEST(MSDFTWaterDimer, EnergyDecompositionWritesItsStatesAndReport) {
  RunResult run = RunDecomposition(" a_single_ex 5 : 6\n atob 5 : 6\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NEAR(After(run, "Energy of monomer A:         "), -76.0089534325, 1e-6);
  EXPECT_NEAR(After(run, "Energy of monomer B:         "), -76.0090611517, 1e-6);
  for (const char* file : {"job-A-ts.mwfn", "job-B-ts.mwfn", "job-5-to-6-A-se.mwfn",
                           "job-AtoB-HtoL.mwfn", "job-AtoB-HtoL-ts.mwfn", "job-BtoA-HtoL.mwfn",
                           "job-BtoA-HtoL-ts.mwfn"})
    EXPECT_TRUE(run.FileExists(file)) << file;
  EXPECT_FALSE(run.FileExists("job-5-to-6-A-t.mwfn"));
  EXPECT_TRUE(run.Has("    0 ab.mwfn\n    1 job-5-to-6-A-se.mwfn\n    2 jvd_sf_job-5-to-6-A-se.mwfn\n"
                      "    3 job-AtoB-HtoL.mwfn\n    4 jvd_sf_job-AtoB-HtoL.mwfn\n"))
      << run.output;
  EXPECT_TRUE(run.Has("MS-EDA Results\n==============\n")) << run.output;
  EXPECT_EQ(tarnu_e2e::LogTable(run, "Local Excitation Results", 2).size(), 3u);  // 1 + 2 x 1 pair
  EXPECT_EQ(tarnu_e2e::LogTable(run, "Super-exchange Results", 2).size(), 5u);
  EXPECT_NEAR(After(run, "  delE(Lint) = "), 0.0, 1e-3);  // E_AB = E_A + E_B to 9 digits
  EXPECT_NEAR(After(run, "  Ground state energy from TDDFT = "), -152.0272662442, 1e-6);
  EXPECT_TRUE(run.Has("Energy Terms for the Second Excited State\n")) << run.output;
  // The spectrum file left is the TDDFT one: ten states.
  std::istringstream spectrum(run.ReadFile("job-spectrum.txt"));
  int lines = 0;
  for (std::string line; std::getline(spectrum, line);) ++lines;
  EXPECT_EQ(lines, 11);

  // Without local excitations the rerun reuses every state and reports the ground-state terms
  // alone: there are no excited local-excitation states.
  const std::string input =
      Input(" file ab.mwfn a.mwfn b.mwfn\n atob 5 : 6\n",
            "mol\n" + std::string(kMonomerA) + kMonomerB + "end\n");
  RunResult again = Rerun(run, input);
  ASSERT_EQ(again.exit_code, 0) << again.output;
  for (const char* file : {"job-A-ts.mwfn", "job-B-ts.mwfn", "job-AtoB-HtoL.mwfn",
                           "job-BtoA-HtoL-ts.mwfn"})
    EXPECT_TRUE(again.Has(std::string("This state already in file ") + file + ".\n")) << file;
  EXPECT_EQ(tarnu_e2e::LogTable(again, "Local Excitation Results", 2).size(), 1u);
  EXPECT_TRUE(again.Has("Energy Terms for the Ground State\n")) << again.output;
  EXPECT_FALSE(again.Has("Energy Terms for the First Excited State")) << again.output;
  EXPECT_TRUE(again.Has("There is no first excited state among the local-excitation states"));
}

// The fragment files must hold the fragments' atoms: fragment A the first atoms of the
// molecule, B the others (the orbital counts alone cannot tell A from B).
TEST(MSDFTWaterDimer, FragmentFilesOfOtherAtomsAreRefused) {
  RunResult run = RunDecomposition(" atob 5 : 6\n", "ab.mwfn a.mwfn a.mwfn");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: The atoms in a.mwfn are not atoms 4 to 6 of the molecule, as "
                      "fragment B needs. (in src/msdft/"))
      << run.output;
  EXPECT_FALSE(run.FileExists("job-A-ts.mwfn"));
  RunResult swapped = RunDecomposition(" atob 5 : 6\n", "ab.mwfn b.mwfn a.mwfn");
  EXPECT_EQ(swapped.exit_code, 1) << swapped.output;
  EXPECT_TRUE(swapped.Has("Error occurs: The atoms in b.mwfn are not the first atoms of the "
                          "molecule, as fragment A needs."))
      << swapped.output;
}

// A stored ground-state file that is a named pipe is refused as a file that cannot be opened:
// the check whether the state is stored must not open it, since opening a pipe for reading
// waits for a writer.
TEST(MSDFTWater, StoredGroundStateFileThatIsAPipeIsRefused) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  ASSERT_EQ(mkfifo((dir + "job-gs.mwfn").c_str(), 0644), 0);
  std::ofstream(dir + "job.inp") << Input(" single_ex 5 : 6\n");
  RunResult run = tarnu_e2e::RunTarnuArgs({"job.inp", "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: Cannot open MWFN file \"job-gs.mwfn\".")) << run.output;
}

struct RefusalCase {
  const char* name;
  std::string input;
  std::string message;
};

class MSDFTRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MSDFTRefusals, StopWithAMessage) {
  RunResult run = tarnu_e2e::RunTarnu(GetParam().input, {"-n", "2"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has(GetParam().message)) << run.output;
  EXPECT_FALSE(run.FileExists("job-spectrum.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Water, MSDFTRefusals,
    ::testing::Values(
        RefusalCase{"RestrictedSCF",
                    Input(" single_ex 5 : 6\n", kWater, "6-31g*", "scf\n type r\nend\n"),
                    "Only Unrestricted type is supported in MSDFT caluclations"},
        RefusalCase{"AutomaticSCFType", Input(" single_ex 5 : 6\n", kWater, "6-31g*", ""),
                    "Only Unrestricted type is supported in MSDFT caluclations"},
        RefusalCase{"ShortReorder", Input(" single_ex 5 : 6\n mo_reorder 2 1 : 1 2\n"),
                    "If you want to reorder MO, the orbitals number should be equal to basis "
                    "functions number"},
        RefusalCase{"ReorderWithARepeat", Input(" single_ex 5 : 6\n mo_reorder 1-17 17 : 1-18\n"),
                    "Invalid argument for \"mo_reorder\" in block \"msdft\": orbital 18 is not "
                    "given a new position."},
        RefusalCase{"OrbitalBeyondTheBasis", Input(" single_ex 5 : 19\n"),
                    "Invalid orbital 19 for \"single_ex\" in block \"msdft\". It should be an "
                    "orbital of the molecule, in [1, 18]."},
        RefusalCase{"ExcitationFromAVirtualOrbital",
                    Input(" single_ex 6 : 7\n optimization none\n"),
                    "Invalid orbital 6 for \"single_ex\" in block \"msdft\". It should be an "
                    "occupied alpha orbital of the ground state, in [1, 5]."},
        RefusalCase{"ExcitationIntoAnOccupiedOrbital", Input(" single_ex 5 : 4\n"),
                    "Invalid orbital 4 for \"single_ex\" in block \"msdft\". It should be a "
                    "virtual alpha orbital of the ground state, in [6, 18]."},
        RefusalCase{"DoubleIntoAnOccupiedOrbital",
                    Input(" single_ex 5 : 6\n double_ex 4 : 5\n optimization none\n"),
                    "Invalid orbital 5 for \"double_ex\" in block \"msdft\". It should be an "
                    "orbital empty in both spins of the ground state, in [6, 18]."},
        RefusalCase{"NeNoOrbitalBeyondTheBasis", Input(" neno 1-4 : 5 19\n"),
                    "Invalid orbital 19 for \"neno\" in block \"msdft\". It should be an "
                    "orbital of the molecule, in [1, 18]."},
        RefusalCase{"EnergyDecompositionWithoutFiles", Input(" atob 5 : 6\n"),
                    "The multistate energy decomposition needs the wave functions of the dimer "
                    "and of its two fragments"},
        RefusalCase{"UnoptimisedWithSolvation",
                    Input(" single_ex 5 : 6\n optimization none\n") +
                        "pcm\n solvent water\n model iefpcm\nend\n",
                    "Unoptimized MSDFT configurations (\"optimization none\" in block \"msdft\") "
                    "cannot be used with continuum solvation."},
        RefusalCase{"BadBlockLine", Input(" single_ex 5:6\n"),
                    "There should be at least 4 arguments for \"single_ex\"."},
        RefusalCase{"SingleExcitationWithoutFromOrbitals", Input(" single_ex : 5 6 7\n"),
                    "There should be orbitals before the colon for \"single_ex\"."},
        RefusalCase{"NeNoCoreAndActiveOverlap", Input(" neno 1-5 : 5 6\n"),
                    "Invalid argument for \"neno\" in block \"msdft\": orbital 5 is both a "
                    "core and an active orbital."},
        RefusalCase{"NeNoActiveOrbitalTwice", Input(" neno 1-4 : 5 6 5\n"),
                    "Invalid argument for \"neno\" in block \"msdft\": orbital 5 is listed "
                    "more than once."},
        RefusalCase{"NeNoTwoElectronsTooMany", Input(" neno 2-4 : 5 6\n"),
                    "The \"neno\" line 1 (active orbitals 5 6) leaves 4 electrons for its 2 "
                    "active orbitals"},
        RefusalCase{"NeNoNoActiveElectrons", Input(" neno 1-5 : 6 7\n optimization none\n"),
                    "The \"neno\" line 1 (active orbitals 6 7) leaves 0 electrons for its 2 "
                    "active orbitals"},
        RefusalCase{"NeNoGroundStateOnly", Input(" neno 1-4 : 5\n"),
                    "The \"neno\" line 1 (active orbitals 5) gives no configuration"},
        RefusalCase{"NeNoOneElectronMoreOfATripletSet",
                    Input(" neno 1-4 : 5 6\n neno 1-3 : 4 5 6\n"),
                    "The configurations of the \"neno\" line 2 (active orbitals 4 5 6) hold 6 "
                    "alpha and 4 beta electrons, the ground state 5 and 5: the state interaction "
                    "couples determinants of equal electron counts only. The ground state of "
                    "this line should have 2S+1 = 3"},
        RefusalCase{"NeNoOneElectronLessOfATripletSet",
                    Input(" neno 1-4 : 5 6 7\n optimization none\n"),
                    "hold 6 alpha and 4 beta electrons, the ground state 5 and 5"},
        RefusalCase{"NeNoFourInFourOfASinglet", Input(" neno 1-3 : 4 5 6 7\n"),
                    "hold 6 alpha and 4 beta electrons, the ground state 5 and 5"}),
    tarnu_test::NameField<RefusalCase>);

// Block "msdft" is read before the method word is classified and before the model is built, so
// a misspelled keyword is reported first whatever the method word.
struct BlockFirstCase {
  const char* name;
  const char* method;
};

class MSDFTBlockError : public ::testing::TestWithParam<BlockFirstCase> {};

TEST_P(MSDFTBlockError, ComesBeforeTheMethodAndTheModel) {
  RunResult run = tarnu_e2e::RunTarnu(std::string("task\n msdft ") + GetParam().method +
                                      "\nend\nmsdft\n single_exx 5 : 6\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Unknown keyword in \"MSDFT\": \"single_exx\".")) << run.output;
  EXPECT_FALSE(run.Has("Task: ")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MSDFTBlockError,
    ::testing::Values(BlockFirstCase{"InvalidMethod", "pm3"}, BlockFirstCase{"SCFCharmm", "hf/charmm"},
                      BlockFirstCase{"SCF", "b3lyp"}),
    tarnu_test::NameField<BlockFirstCase>);

}  // namespace
