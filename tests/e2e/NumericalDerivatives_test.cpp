// The finite-difference tasks end to end: "numgrad" against analytic gradients, "numfreq" with
// the CHARMM force field (whose gradients are in kcal/mol/Angstrom) against exact and
// independently differenced references, "numfreq" with SCF methods against Psi4's
// frequencies, the files and stored results they leave, and the refusal of unconverged SCFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/charmm/";

std::string CharmmInput(const std::string& tasks, const std::string& xyz, const std::string& psf,
                        const std::string& extra = "") {
  return "task\n" + tasks + "end\nmol\n " + xyz + "\nend\ncharmm\n topology " + kData + psf +
         "\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\nend\n" + extra;
}

// The rows of the numerical-gradient table: per atom the three per-Angstrom and the three
// per-Bohr components.
std::vector<std::vector<double>> NumericGradient(const std::string& text, int atoms) {
  std::vector<std::vector<double>> rows;
  size_t at = text.find("Numeric gradients with dr = 1.0000000E-05:\n");
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(in, line);
  for (int a = 0; a < atoms && std::getline(in, line); ++a) {
    std::istringstream row(line);
    int index = 0;
    std::string symbol;
    std::vector<double> v(6);
    row >> index >> symbol >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
    rows.push_back(v);
  }
  return rows;
}

// The 3N x 3N matrix printed after "Numeric Hessian".
std::vector<std::vector<double>> PrintedHessian(const std::string& text, int dim) {
  std::vector<std::vector<double>> h;
  size_t at = text.find("Numeric Hessian with dr = 5.0000000E-05:\n");
  if (at == std::string::npos) return h;
  std::istringstream in(text.substr(at));
  std::string line;
  for (int k = 0; k < 4; ++k) std::getline(in, line);
  for (int i = 0; i < dim; ++i) {
    std::vector<double> row(dim);
    for (double& v : row) in >> v;
    h.push_back(row);
  }
  return h;
}

// Symbols and gradient rows of a "-grad.xyz" file, and its comment line.
std::vector<std::vector<double>> GradientFile(const std::string& text, std::string* comment = nullptr) {
  std::istringstream in(text);
  int n = 0;
  in >> n;
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  if (comment) *comment = line;
  std::vector<std::vector<double>> rows;
  for (int a = 0; a < n; ++a) {
    std::string symbol;
    std::vector<double> v(3);
    in >> symbol >> v[0] >> v[1] >> v[2];
    rows.push_back(v);
  }
  return rows;
}

// Forward differences of 1e-5 Angstrom: the error is about half the step times the curvature,
// here up to 1e-2 kcal/mol/Angstrom (force constants near 2 x 620 kcal/mol/Angstrom^2).
TEST(NumericalGradient, CharmmAgreesWithTheAnalyticGradient) {
  RunResult run = RunTarnu(CharmmInput(" numgrad charmm\n grad charmm\n", kData + "nma.xyz", "nma.psf"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Compute numerical gradient.\n\n"));
  EXPECT_TRUE(run.Has("Calculate energy with the original molecule:\n"));
  EXPECT_TRUE(run.Has("Calculate energy with atom 12: Z + 1.0000000E-05:\n"));
  // 3N + 1 energy steps, then the gradient step.
  EXPECT_EQ(Count(run.output, "Final total energy: "), 3 * 12 + 1 + 1);
  // The inner steps are plain handler calls without a step number.
  EXPECT_EQ(Count(run.output, "Step "), 2);
  EXPECT_TRUE(run.Has("     #  Symbol           GradX           GradY           GradZ           GradX"
                      "           GradY           GradZ\n                    E/Angstrom      E/Angstrom"
                      "      E/Angstrom          E/Bohr          E/Bohr          E/Bohr\n"));
  std::vector<std::vector<double>> numeric = NumericGradient(run.output, 12);
  std::vector<std::vector<double>> analytic = GradientFile(run.ReadFile("job-grad.xyz"));
  ASSERT_EQ(numeric.size(), 12u);
  ASSERT_EQ(analytic.size(), 12u);
  for (int a = 0; a < 12; ++a)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(numeric[a][c], analytic[a][c], 2e-2) << a << " " << c;
      EXPECT_NEAR(numeric[a][c + 3], numeric[a][c] * 0.52917721067, 1e-7) << a << " " << c;
    }
}

// Coordinates with more than 8 decimals: each one is set 4.9e-9 Angstrom beyond its 8-decimal
// value, in the direction that raises the energy, so a reference energy taken at the unrounded
// geometry would shift every forward difference by about 0.15 kcal/mol/Angstrom.
TEST(NumericalGradient, CharmmReferenceEnergyTakesTheRoundedGeometry) {
  RunResult first = RunTarnu(CharmmInput(" grad charmm\n", kData + "nma.xyz", "nma.psf"));
  ASSERT_EQ(first.exit_code, 0) << first.output;
  std::vector<std::vector<double>> g = GradientFile(first.ReadFile("job-grad.xyz"));
  ASSERT_EQ(g.size(), 12u);
  std::ifstream file(kData + "nma.xyz");
  std::string line;
  std::getline(file, line);
  std::getline(file, line);
  std::ostringstream mol;
  mol.setf(std::ios::fixed);
  mol.precision(10);
  for (int a = 0; a < 12; ++a) {
    std::string s;
    double r[3];
    file >> s >> r[0] >> r[1] >> r[2];
    mol << " " << s;
    for (int c = 0; c < 3; ++c) mol << " " << r[c] + (g[a][c] > 0.0 ? 4.9e-9 : -4.9e-9);
    mol << "\n";
  }
  std::string input = CharmmInput(" numgrad charmm\n grad charmm\n", "", "nma.psf");
  input.replace(input.find("mol\n \nend\n"), 10, "mol\n" + mol.str() + "end\n");
  RunResult run = RunTarnu(input);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::vector<double>> numeric = NumericGradient(run.output, 12);
  std::vector<std::vector<double>> analytic = GradientFile(run.ReadFile("job-grad.xyz"));
  ASSERT_EQ(numeric.size(), 12u);
  ASSERT_EQ(analytic.size(), 12u);
  for (int a = 0; a < 12; ++a)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(numeric[a][c], analytic[a][c], 2e-2) << a << " " << c;
}

// HF/STO-3G water against the analytic SCF gradient, per Bohr: the forward difference and the
// SCF convergence (1e-11 Eh over 1e-5 Angstrom) limit the agreement to a few 1e-6.
TEST(NumericalGradient, HartreeFockAgreesWithTheAnalyticGradient) {
  RunResult run = RunTarnu(
      "task\n numgrad hf\n grad hf\nend\nmol\n O 0.01 0.02 0.1173\n H 0.03 0.7572 -0.4692\n"
      " H -0.02 -0.7172 -0.4892\nend\nbasis\n sto-3g\nend\n"
      "scf\n energy_cov 1e-11\n density_cov 1e-9\n schwarz 1e-14\nend\n",
      {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::vector<double>> numeric = NumericGradient(run.output, 3);
  std::vector<std::vector<double>> analytic = GradientFile(run.ReadFile("job-grad.xyz"));
  ASSERT_EQ(numeric.size(), 3u);
  ASSERT_EQ(analytic.size(), 3u);
  for (int a = 0; a < 3; ++a)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(numeric[a][c + 3], analytic[a][c], 3e-5) << a << " " << c;
}

// One bond of 620 kcal/mol/Angstrom^2 (E = kb (r - b0)^2) at its minimum: the harmonic
// frequency is (1/2 pi c) sqrt(2 kb / mu), evaluated here in SI units (CODATA 2018 constants,
// 1 kcal = 4184 J) with the program's element masses C 12.0096, O 15.99903.
TEST(NumericalFrequency, CharmmDiatomicGivesTheHarmonicFrequency) {
  RunResult run = RunTarnu(CharmmInput(" numfreq charmm\n", kData + "co.xyz", "co.psf",
                                       "thermo\n temp 300\nend\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const double k = 2.0 * 620.0 * 4184.0 / 6.02214076e23 / 1e-20;  // N/m
  const double mu = 12.0096 * 15.99903 / (12.0096 + 15.99903) * 1.66053906660e-27;  // kg
  const double reference = std::sqrt(k / mu) / (2.0 * 3.141592653589793 * 2.99792458e10);  // 1459.95996 cm^-1
  std::vector<double> f = Frequencies(run.output);
  ASSERT_EQ(f.size(), 1u) << run.output;
  EXPECT_NEAR(f[0], reference, 2e-3);
  // The Hessian is printed in Hartree/Bohr^2, the unit the frequency analysis takes: its zz block
  // is 2 kb converted, +-0.553354782.
  EXPECT_TRUE(run.Has("Unit: Hartree/Bohr^2\n"));
  std::vector<std::vector<double>> h = PrintedHessian(run.output, 6);
  ASSERT_EQ(h.size(), 6u);
  const double kzz = 2.0 * 620.0 / 627.509469 * 0.52917721067 * 0.52917721067;
  EXPECT_NEAR(h[2][2], kzz, 2e-8);
  EXPECT_NEAR(h[2][5], -kzz, 2e-8);
  EXPECT_TRUE(run.Has("Temperature:       300.00000000 Kelvin\n"));
  EXPECT_TRUE(run.FileExists("job-freq.log"));
  EXPECT_NE(run.ReadFile("job-freq.log").find("Frequencies --"), std::string::npos);
  // 6N displaced gradient steps and the undisplaced one, which the gradient file keeps: at the
  // minimum its energy and gradient are zero.
  EXPECT_EQ(Count(run.output, "Final total energy: "), 6 * 2 + 1);
  EXPECT_TRUE(run.Has("Calculate energy with atom 2: Z - 5.0000000E-05:\n"));
  EXPECT_TRUE(run.Has("Calculate energy and gradient with the original molecule:\n"));
  std::string comment;
  std::vector<std::vector<double>> g = GradientFile(run.ReadFile("job-grad.xyz"), &comment);
  EXPECT_EQ(comment, "Energy = 0.00000000 kcal/mol; Gradient in kcal/mol/Angstrom");
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[1][2], 0.0);
}

TEST(NumericalFrequency, FaultyThermoBlockStopsBeforeTheGradientSteps) {
  RunResult run = RunTarnu(CharmmInput(" numfreq charmm\n", kData + "co.xyz", "co.psf",
                                       "thermo\n temp -1\nend\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Invalid argument \"-1\" for \"temp\". It should be a positive real number."))
      << run.output;
  EXPECT_EQ(Count(run.output, "Final total energy: "), 0);
}

// N-methylacetamide: the printed Hessian against central differences (step 1e-4 Angstrom) of
// analytic CHARMM gradients from separate "grad charmm" runs, converted here with
// 627.509469 kcal/mol per Hartree and 0.52917721067 Angstrom per Bohr.
TEST(NumericalFrequency, CharmmHessianMatchesDifferencesOfSeparateGradientRuns) {
  RunResult run = RunTarnu(CharmmInput(" numfreq charmm\n", kData + "nma.xyz", "nma.psf"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const int n = 12, dim = 36;
  std::vector<std::vector<double>> h = PrintedHessian(run.output, dim);
  ASSERT_EQ(static_cast<int>(h.size()), dim);
  std::vector<std::string> symbols;
  std::vector<std::vector<double>> r;
  std::ifstream file(kData + "nma.xyz");
  std::string line;
  std::getline(file, line);
  std::getline(file, line);
  for (int a = 0; a < n; ++a) {
    std::string s;
    std::vector<double> v(3);
    file >> s >> v[0] >> v[1] >> v[2];
    symbols.push_back(s);
    r.push_back(v);
  }
  auto gradient_at = [&](int a, int c, double shift) {
    std::ostringstream mol;
    mol.setf(std::ios::fixed);
    mol.precision(8);
    for (int b = 0; b < n; ++b)
      mol << " " << symbols[b] << " " << r[b][0] + (b == a && c == 0 ? shift : 0.0) << " "
          << r[b][1] + (b == a && c == 1 ? shift : 0.0) << " " << r[b][2] + (b == a && c == 2 ? shift : 0.0)
          << "\n";
    std::string input = "task\n grad charmm\nend\nmol\n" + mol.str() + "end\ncharmm\n topology " + kData +
                        "nma.psf\n parameters " + kData + "nma.prm\n rcutoff 15\n rswitch 16\nend\n";
    RunResult g = RunTarnu(input);
    EXPECT_EQ(g.exit_code, 0) << g.output;
    return GradientFile(g.ReadFile("job-grad.xyz"));
  };
  const double step = 1e-4;
  const double to_hartree_per_bohr2 = 0.52917721067 * 0.52917721067 / 627.509469;
  double largest = 0.0;
  for (int a = 0; a < n; ++a)
    for (int c = 0; c < 3; ++c) {
      std::vector<std::vector<double>> plus = gradient_at(a, c, step), minus = gradient_at(a, c, -step);
      ASSERT_EQ(plus.size(), 12u);
      ASSERT_EQ(minus.size(), 12u);
      for (int b = 0; b < n; ++b)
        for (int d = 0; d < 3; ++d) {
          const double ref = (plus[b][d] - minus[b][d]) / (2.0 * step) * to_hartree_per_bohr2;
          // The gradient file carries 8 decimals (kcal/mol/Angstrom): 1e-8 / 2e-4 * 4.5e-4.
          EXPECT_NEAR(h[3 * a + c][3 * b + d], ref, 5e-8) << a << c << " " << b << d;
          largest = std::max(largest, std::fabs(ref));
        }
    }
  EXPECT_GT(largest, 0.3);
  for (int i = 0; i < dim; ++i)
    for (int j = 0; j < i; ++j) EXPECT_EQ(h[i][j], h[j][i]) << i << " " << j;
  EXPECT_EQ(Frequencies(run.output).size(), 30u);
}

// One atom: 3N + 1 = 4 energy steps and one table row; 6N + 1 = 7 gradient steps and a 3 x 3
// Hessian, which for a free atom vanishes.
TEST(NumericalDerivatives, OneAtom) {
  RunResult run = RunTarnu("task\n numgrad hf\nend\nmol\n He 0.0 0.0 0.0\nend\nbasis\n sto-3g\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Count(run.output, "Final total energy: "), 4);
  EXPECT_TRUE(run.Has("     1      He "));
  EXPECT_FALSE(run.Has("     2      He "));
  RunResult freq = RunTarnu("task\n numfreq hf\nend\nmol\n He 0.0 0.0 0.0\nend\nbasis\n sto-3g\nend\n");
  ASSERT_EQ(freq.exit_code, 0) << freq.output;
  EXPECT_EQ(Count(freq.output, "Final total energy: "), 7);
  EXPECT_TRUE(freq.Has("Unit: E/Bohr^2\n"));
  std::vector<std::vector<double>> h = PrintedHessian(freq.output, 3);
  ASSERT_EQ(h.size(), 3u);
  for (const auto& row : h)
    for (double v : row) EXPECT_NEAR(v, 0.0, 1e-6);
  EXPECT_TRUE(freq.Has("           He1X            He1Y            He1Z \n"));
  EXPECT_TRUE(freq.FileExists("job-freq.log"));
}

// The tasks' own messages and those of the handlers they call; "external" is a model only
// molecular dynamics accepts.
struct MessageCase {
  const char* name;
  const char* tasks;
  const char* mol;  // the "mol" block, or empty for none
  const char* message;
};

class NumericalDerivativeMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(NumericalDerivativeMessages, StopWithTheirMessage) {
  const MessageCase& c = GetParam();
  RunResult run = RunTarnu(std::string("task\n ") + c.tasks + "\nend\n" + c.mol);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + c.message)) << run.output;
  EXPECT_EQ(Count(run.output, "Final total energy: "), 0);
}

const char* const kWaterMol = "mol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n";

INSTANTIATE_TEST_SUITE_P(
    Table, NumericalDerivativeMessages,
    ::testing::Values(
        MessageCase{"numgrad_without_mol", "numgrad hf", "", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        MessageCase{"numfreq_without_mol", "numfreq hf", "", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        MessageCase{"numgrad_empty_mol", "numgrad hf", "mol\nend\n", "No molecule is given."},
        MessageCase{"numgrad_without_method", "numgrad", kWaterMol,
                    "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for energy calculation."},
        MessageCase{"numfreq_without_method", "numfreq", kWaterMol,
                    "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for gradient calculation."},
        MessageCase{"numgrad_external", "numgrad external", kWaterMol, "Invalid method for energy calculation: \"external\"."},
        MessageCase{"numfreq_external", "numfreq External", kWaterMol, "Invalid method for gradient calculation: \"external\"."},
        MessageCase{"grad_external", "grad external", kWaterMol, "Invalid method for gradient calculation: \"external\"."}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// A displaced SCF that does not converge stops the finite-difference task with the SCF's own
// message, also when "output" asks not to be strict (which a single energy step honours).
struct StrictCase {
  const char* name;
  const char* task;
  bool stops;
};

class UnconvergedSCF : public ::testing::TestWithParam<StrictCase> {};

TEST_P(UnconvergedSCF, StopsFiniteDifferences) {
  const StrictCase& c = GetParam();
  RunResult run = RunTarnu(std::string("task\n ") + c.task +
                           "\nend\nmol\n O 0.0 0.0 0.0\n H 0.0 0.757 0.587\n H 0.0 -0.757 0.587\nend\n"
                           "basis\n sto-3g\nend\nscf\n max_it 2\nend\noutput\n not_strict\nend\n");
  if (!c.stops) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(run.Has("Oop (@ o @) SCF does NOT converge"));
    return;
  }
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has("Error occurs: SCF calculation does not converge."));
  EXPECT_FALSE(run.Has("Numeric gradients with dr"));
  EXPECT_FALSE(run.Has("Numeric Hessian with dr"));
  EXPECT_EQ(Count(run.output, "Final total energy: "), 0);
}

INSTANTIATE_TEST_SUITE_P(Tasks, UnconvergedSCF,
                         ::testing::Values(StrictCase{"energy", "energy hf", false},
                                           StrictCase{"numgrad", "numgrad hf", true},
                                           StrictCase{"numfreq", "numfreq hf", true}),
                         [](const ::testing::TestParamInfo<StrictCase>& info) {
                           return std::string(info.param.name);
                         });

// Psi4 1.3.2 references: geometry optimised with opt_coordinates cartesian (redundant for
// B3LYP ammonia, whose Cartesian run drifts on the grid), g_convergence gau_verytight,
// scf_type pk, e/d_convergence 1e-11/1e-10; then frequency() at the geometry rounded to 8
// decimals (given below), with the masses H 1.00784, N 14.00643, O 15.99903 of this program.
// HF: analytic Hessian. B3LYP (Cartesian 6-31G*): differences of analytic gradients on a
// 150 x 974 grid; this program's SG-1 grid limits that agreement to about 1 cm^-1 for water and
// 2 cm^-1 for the asymmetric N-H stretches of ammonia (turning ammonia by 37 degrees against
// the grid alone moves its frequencies by up to 0.7 cm^-1).
struct FrequencyCase {
  const char* name;
  const char* method;
  const char* basis;
  bool cartesian;
  const char* mol;
  std::vector<double> psi4;
  double tolerance;
};

class NumericalFrequencySCF : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(NumericalFrequencySCF, AgreesWithPsi4) {
  const FrequencyCase& c = GetParam();
  std::string input = std::string("task\n numfreq ") + c.method + "\nend\nmol\n" + c.mol + "end\nbasis\n " +
                      c.basis + "\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\n schwarz 1e-14\nend\n";
  if (c.cartesian) input += "basinfo\n angular_type cartesian\nend\n";
  RunResult run = RunTarnu(input, {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Unit: E/Bohr^2\n"));
  std::vector<double> f = Frequencies(run.output);
  ASSERT_EQ(f.size(), c.psi4.size()) << run.output;
  for (size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i], c.psi4[i], c.tolerance) << i;
  EXPECT_TRUE(run.FileExists("job-freq.log"));
}

const char* const kWaterHF =
    " O 0.00000000 0.00000768 -0.03334643\n H 0.00000000 0.75808836 0.60245581\n"
    " H 0.00000000 -0.75807300 0.60245581\n";
const char* const kAmmoniaHF =
    " N 0.00183888 -0.00139654 -0.03801441\n H 0.00245895 0.94077522 0.38437770\n"
    " H 0.81606800 -0.47059620 0.38975386\n H -0.81302891 -0.46951158 0.38972600\n";
const char* const kWaterB3LYP =
    " O -0.00000008 -0.00000001 0.05026956\n H -0.00000008 0.76155460 0.64900412\n"
    " H -0.00000008 -0.76155462 0.64900412\n";

const char* const kAmmoniaB3LYP =
    " N -0.00000000 0.00000002 -0.01338782\n H 0.00000000 0.93860144 0.38446258\n"
    " H 0.81285270 -0.46930073 0.38446262\n H -0.81285270 -0.46930073 0.38446262\n";

INSTANTIATE_TEST_SUITE_P(
    Molecules, NumericalFrequencySCF,
    ::testing::Values(
        FrequencyCase{"water_HF_STO3G", "hf", "sto-3g", false, kWaterHF,
                      {2170.011450, 4139.950062, 4390.997371}, 0.05},
        FrequencyCase{"ammonia_HF_STO3G", "hf", "sto-3g", false, kAmmoniaHF,
                      {1411.622484, 2076.281220, 2076.281262, 3833.230359, 4108.156207, 4108.156345}, 0.05},
        FrequencyCase{"water_B3LYP_631Gs", "b3lyp", "6-31g*", true, kWaterB3LYP,
                      {1712.968421, 3727.124266, 3849.103494}, 1.0},
        FrequencyCase{"ammonia_B3LYP_631Gs", "b3lyp", "6-31g*", true, kAmmoniaB3LYP,
                      {1131.826481, 1726.734176, 1726.740202, 3436.357599, 3567.995138, 3568.005538}, 2.5}),
    [](const ::testing::TestParamInfo<FrequencyCase>& info) { return std::string(info.param.name); });

}  // namespace
