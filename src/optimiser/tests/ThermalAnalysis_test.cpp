// Harmonic thermal analysis of a Hessian-only run: water against the program's own harmonic
// analysis (same Hessian, same masses) and against the independent program that made the
// Hessian; one vibration worked by hand; the transition-state branch with its transition mode;
// print levels, preconditions and the rate files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "UnitTestSupport.h"
#include "chem/Molecule.h"
#include "geom/Thermodynamics.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_thermal_d.h"
#include "support/CaptureStdout.h"

namespace {

using rivevu_test::FailureOf;
using rivevu_test::Host;
using rivevu_test::HostSettings;
using rivevu_test::ParamArgs;
using rivevu_test::RunOptimiser;

// Runs code in a fresh scratch directory and returns what it printed; `files` receives the
// contents of the named files it left there.
std::string InScratch(const std::function<void()>& code, const std::vector<std::string>& names = {},
                      std::vector<std::string>* files = nullptr) {
  char dir[] = "/tmp/tarnu-thermal-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  char here[4096];
  EXPECT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(chdir(dir), 0);
  const std::string out = tarnu_test::CaptureStdout(code);
  if (files) files->clear();
  for (const std::string& name : names) {
    std::ifstream in(name);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (files) files->push_back(in ? text.str() : std::string("(missing)"));
  }
  for (const char* f : {"qts_reactant.txt", "qts_hessian_rs.txt", "qts_ts.txt", "qts_hessian_ts.txt",
                        "tsmode_mov.xyz", "-freq.log"})
    std::remove(f);
  EXPECT_EQ(chdir(here), 0);
  rmdir(dir);
  return out;
}

// Water at its HF/STO-3G minimum and the Cartesian Hessian there (Hartree/Bohr^2), both from
// Psi4 1.3.2, with Psi4's harmonic wavenumbers (cm^-1) and zero-point energy (Hartree).
const std::vector<std::string> kWaterAngstrom = {"O 0.0000000000 0.0000000000 0.1505348272",
                                                 "H 0.0000000000 0.7580806840 -0.4852674136",
                                                 "H 0.0000000000 -0.7580806840 -0.4852674136"};
const double kWaterHessian[9][9] = {
    {5.0238400106650261e-09, 2.1446875355109389e-17, -7.5239193728594371e-17, -2.5119302471399152e-09, -4.9128402413576837e-17, 6.4986414337743062e-17, -2.5119304691845201e-09, 2.768152701303648e-17, 1.0252779910537095e-17},
    {2.1446875355109389e-17, 0.80395076617648387, 8.1851164804829428e-16, 2.3850591915926276e-17, -0.40197538308828723, 0.33713673638054176, -4.5297467271048472e-17, -0.40197538308828523, -0.33713673638054292},
    {-7.5239193728594371e-17, 8.1851164804829428e-16, 0.63489976678583571, 7.0036566626250465e-17, 0.21631195015701649, -0.31744988339297714, 5.202627102302916e-18, -0.21631195015701793, -0.31744988339297653},
    {-2.5119302471399152e-09, 2.3850591915926276e-17, 7.0036566626250465e-17, 4.8177559996975816e-09, 4.0850253193266338e-18, -7.2981336436812849e-17, -2.3058251905072602e-09, -2.7935617257062258e-17, 2.9447698811175514e-18},
    {-4.9128402413576837e-17, -0.40197538308828723, 0.21631195015701649, 4.0850253193266338e-18, 0.43891157234439032, -0.27672434326877865, 4.5043377399290032e-17, -0.036936189256104042, 0.060412393111762844},
    {6.4986414337743062e-17, 0.33713673638054176, -0.31744988339297714, -7.2981336436812849e-17, -0.27672434326877865, 0.30010322923967059, 7.9949227441270305e-18, -0.060412393111763205, 0.017346654153301749},
    {-2.5119304691845201e-09, -4.5297467271048472e-17, 5.202627102302916e-18, -2.3058251905072602e-09, 4.5043377399290032e-17, 7.9949227441270305e-18, 4.8177545841632252e-09, 2.5408987385899455e-19, -1.3197549642866787e-17},
    {2.768152701303648e-17, -0.40197538308828523, -0.21631195015701793, -2.7935617257062258e-17, -0.036936189256104042, -0.060412393111763205, 2.5408987385899455e-19, 0.43891157234438688, 0.27672434326877787},
    {1.0252779910537095e-17, -0.33713673638054292, -0.31744988339297653, 2.9447698811175514e-18, 0.060412393111762844, 0.017346654153301749, -1.3197549642866787e-17, 0.27672434326877787, 0.30010322923966687}};
const double kPsi4Wavenumbers[3] = {2170.0114518478, 4139.9500184542, 4390.9973287771};
const double kPsi4Zpe = 0.024378577727;

// A Hessian-only run (optimiser code 11) on a stationary point with the host's Hessian.
HostSettings HessianOnly(std::vector<double> start, std::vector<double> masses, std::vector<double> hessian,
                         double temperature, int32_t printf_level = 2) {
  HostSettings s;
  s.start = std::move(start);
  s.masses = std::move(masses);
  s.extra = [hessian, temperature, printf_level](const ParamArgs& a) {
    a.I(14) = 11;
    a.I(30) = 0;
    a.D(58) = temperature;
    a.I(51) = printf_level;
    Host().hessian = [hessian](const double*, double* h, int32_t n) {
      std::copy(hessian.begin(), hessian.begin() + n * n, h);
      return true;
    };
  };
  return s;
}

double Flat(const double*, double* g, int32_t n) {
  std::fill(g, g + n, 0.0);
  return -74.9659;
}

// The numbers of the mode lines and the totals of the report.
struct Report {
  std::vector<double> wavenumbers;
  double zpe_hartree = 0, zpe = 0, evib = 0, svib = 0;
};

Report Parse(const std::string& out) {
  Report r;
  std::istringstream in(out);
  bool table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" Mode     Eigenvalue", 0) == 0) {
      table = true;
      continue;
    }
    if (line.rfind("total", 0) == 0) {
      table = false;
      if (line.rfind("total ZPE", 0) == 0) r.zpe = std::stod(line.substr(11, 15));
      else if (line.rfind("total E vib", 0) == 0) r.evib = std::stod(line.substr(11, 15));
      else if (line.rfind("total S vib", 0) == 0) r.svib = std::stod(line.substr(11, 15));
      else if (line.rfind("total vibrational", 0) == 0) continue;
      else if (line.size() >= 55) r.zpe_hartree = std::stod(line.substr(40, 15));
      continue;
    }
    if (table && line.size() >= 30) r.wavenumbers.push_back(std::stod(line.substr(20, 10)));
  }
  return r;
}

TEST(ThermalAnalysis, WaterAgreesWithTheProgramsOwnHarmonicAnalysis) {
  const double bohr_per_angstrom = 1.88972612546;
  // The program's own analysis of the same Hessian, with its element masses.
  vexalo::Molecule molecule;
  molecule.Load(kWaterAngstrom);
  Eigen::MatrixXd h(9, 9);
  std::vector<double> hessian;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) {
      h(i, j) = kWaterHessian[i][j];
      hessian.push_back(kWaterHessian[i][j]);
    }
  vexalo::Thermodynamics own;
  InScratch([&] { own.Do(molecule, h, {}, 0.0); });
  const std::vector<double> own_freqs = own.GetFrequencies();
  ASSERT_EQ(own_freqs.size(), 3u);

  std::vector<double> start;
  for (const std::string& line : kWaterAngstrom) {
    std::istringstream in(line.substr(1));
    for (double v; in >> v;) start.push_back(v * bohr_per_angstrom);
  }
  const HostSettings s = HessianOnly(start, own.masses, hessian, own.temperature);
  const std::string out = InScratch([&] { ASSERT_EQ(RunOptimiser(s, Flat), ""); });
  const Report r = Parse(out);
  ASSERT_EQ(r.wavenumbers.size(), 3u) << out;
  EXPECT_THAT(out, ::testing::HasSubstr("Projecting out translational and rotational modes"));
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("Modes assumed to have zero")));
  // Wavenumbers: printed to 3 decimals; the two programs' unit factors differ by 4e-9.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(r.wavenumbers[k], own_freqs[k], 2e-3) << k;
    EXPECT_NEAR(r.wavenumbers[k], kPsi4Wavenumbers[k], 2e-3) << k;
  }
  // Thermochemistry: the program's analysis carries the gas constant to six digits (1.98718
  // cal/(mol K)), hence relative tolerances of 3e-5; it reports calories, this one joules.
  const double cal = 4.184;
  EXPECT_NEAR(r.zpe_hartree, own.zeroPointEnergy, 3e-5 * own.zeroPointEnergy);
  EXPECT_NEAR(r.zpe_hartree, kPsi4Zpe, 1e-6 * kPsi4Zpe);
  const double own_zpe = own.zeroPointEnergy * 2625499.638;  // J/mol per Hartree
  EXPECT_NEAR(r.zpe, own_zpe, 3e-5 * own_zpe);
  const double own_evib = own.vibrational.U * 1000 * cal - own_zpe;  // thermal part only
  EXPECT_NEAR(r.evib, own_evib, 3e-5 * own_zpe);
  // S vib is printed with 5 decimals.
  EXPECT_NEAR(r.svib, own.vibrational.S * cal, 3e-5 * own.vibrational.S * cal + 5e-6);
  EXPECT_GT(r.svib, 0.0);
  EXPECT_TRUE(Host().put_coords.size() == 1u);  // no transition mode at a minimum
  EXPECT_EQ(Host().evaluated.size(), 1u);
  EXPECT_TRUE(Host().conv.empty());
}

TEST(ThermalAnalysis, OneVibrationWorkedByHand) {
  // One atom of unit mass: nothing is projected; Hessian diag(0.01, 0.02, 0.03) at 300 K. The
  // first mode's columns and its totals are the closed forms of the harmonic oscillator with
  // CODATA 2006 constants (h, k, c, N_A, Eh).
  const HostSettings s = HessianOnly({0, 0, 0}, {1.0}, {0.01, 0, 0, 0, 0.02, 0, 0, 0, 0.03}, 300.0);
  std::vector<std::string> files;
  const std::string out =
      InScratch([&] { ASSERT_EQ(RunOptimiser(s, Flat), ""); }, {"qts_reactant.txt", "qts_hessian_rs.txt", "qts_ts.txt"}, &files);
  EXPECT_THAT(out, ::testing::HasSubstr("Frozen atoms found: no modes will be projected out"));
  EXPECT_THAT(out, ::testing::HasSubstr("Thermochemical analysis\nTemperature:     300.00 Kelvin\n"
                                        "Modes assumed to have zero vibrational frequency:  0\n"));
  EXPECT_THAT(out, ::testing::HasSubstr(
                       "    1   0.0100000000   514.049   739.601   0.0011710891   0.0002175245  -0.0003018977\n"));
  const Report r = Parse(out);
  ASSERT_EQ(r.wavenumbers.size(), 3u);
  EXPECT_NEAR(r.wavenumbers[1], 514.0487 * std::sqrt(2.0), 1e-3);
  // Totals scale with the three modes; mode 1 alone gives ZPE 3074.69409 J/mol.
  const double h = 6.62606896e-34, k = 1.3806504e-23, c = 299792458.0, na = 6.02214179e23;
  double zpe = 0, evib = 0, svib = 0;
  for (double l : {0.01, 0.02, 0.03}) {
    const double nu = std::sqrt(l) * 5140.487152 * 100 * c, x = h * nu / (k * 300.0);
    zpe += 0.5 * h * nu * na;
    evib += h * nu / std::expm1(x) * na;
    svib += k * na * (x / std::expm1(x) - std::log(-std::expm1(-x)));
  }
  EXPECT_NEAR(r.zpe, zpe, 1e-4);
  EXPECT_NEAR(r.evib, evib, 1e-4);
  EXPECT_NEAR(r.svib, svib, 1e-5);
  // A minimum writes the reactant files, not those of a transition state.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_THAT(files[0], ::testing::StartsWith("Energy and Hessian eigenvalues of the reactant for qTS"));
  EXPECT_THAT(files[0], ::testing::HasSubstr("\n Hessian Eigenvalues\n"));
  EXPECT_THAT(files[1], ::testing::HasSubstr("\n Etunnel\n"));
  EXPECT_EQ(files[2], "(missing)");
  // Eigenvalues in the reactant file are per electron mass: 0.01 / 1822.888484264545.
  std::istringstream eig(files[0].substr(files[0].find(" Hessian Eigenvalues\n") + 21));
  double first = 0;
  eig >> first;
  EXPECT_NEAR(first, 0.01 / 1822.888484264545, 1e-20);
}

TEST(ThermalAnalysis, TransitionStateHandsTheModeToTheHost) {
  // Mass 4, Hessian diag(-0.04, 0.08, 0.12): mass-weighted eigenvalues -0.01, 0.02, 0.03. The
  // mode (1, 0, 0) gets the amplitude 0.5 in mass-weighted units, 0.25 Bohr in x.
  const HostSettings s = HessianOnly({1, 2, 3}, {4.0}, {-0.04, 0, 0, 0, 0.08, 0, 0, 0, 0.12}, 300.0, 4);
  std::vector<std::string> files;
  const std::string out = InScratch([&] { ASSERT_EQ(RunOptimiser(s, Flat), ""); },
                                    {"qts_ts.txt", "qts_hessian_ts.txt", "tsmode_mov.xyz", "qts_reactant.txt"}, &files);
  EXPECT_THAT(out, ::testing::HasSubstr("    1  -0.0100000000   514.049i\n"));
  // Crossover temperature sqrt(0.01 Eh/(Bohr^2 amu)) / (2 pi k_B) in atomic units.
  const double eh = 4.3597439428956295e-18, kb_au = 1.3806504e-23 / eh;
  char line[80];
  std::snprintf(line, sizeof line, "Crossover temperature for tunnelling%15.5f K",
                0.1 / kb_au / (2 * M_PI) / std::sqrt(1822.888484264545));
  EXPECT_THAT(out, ::testing::HasSubstr(line));
  ASSERT_EQ(files.size(), 4u);
  EXPECT_THAT(files[0], ::testing::StartsWith("Energy and Hessian eigenvalues"));
  EXPECT_THAT(files[1], ::testing::HasSubstr("Hessian per image"));
  EXPECT_EQ(files[3], "(missing)");
  // Two frames: the geometry, then x + 0.25 Bohr (in Angstrom).
  EXPECT_THAT(files[2], ::testing::HasSubstr("H       0.5291772      1.0583544      1.5875316\n"));
  EXPECT_THAT(files[2], ::testing::HasSubstr("H       0.6614715      1.0583544      1.5875316\n"));
  ASSERT_EQ(Host().put_coords.size(), 2u);
  EXPECT_EQ(Host().put_coords[1].mode, 2);
  EXPECT_NEAR(Host().put_coords[1].coords[0], 1.25, 1e-15);
  EXPECT_EQ(Host().put_coords[1].coords[1], 2.0);
}

TEST(ThermalAnalysis, TransitionStateBelowFileLevelFourWritesNoMode) {
  const HostSettings s = HessianOnly({1, 2, 3}, {4.0}, {-0.04, 0, 0, 0, 0.08, 0, 0, 0, 0.12}, 300.0, 3);
  std::vector<std::string> files;
  InScratch([&] { ASSERT_EQ(RunOptimiser(s, Flat), ""); }, {"qts_ts.txt", "tsmode_mov.xyz"}, &files);
  EXPECT_NE(files[0], "(missing)");
  EXPECT_EQ(files[1], "(missing)");
  EXPECT_EQ(Host().put_coords.size(), 1u);
}

// The state in which the analysis may run: mass-weighted Cartesians, a Hessian, no
// microiterations, a positive temperature; nothing that a release on failure would touch.
void MeetPreconditions() {
  using namespace rivevu;
  glob.icoord = 0;
  glob.massweight = 1;
  glob.havehessian = 1;
  glob.imicroiter = 0;
  glob.iopt = 0;
  glob.iline = 0;
  glob.temperature = 300.0;
}

TEST(ThermalAnalysis, NegativePrintLevelPrintsAndWritesNothing) {
  // A print level below zero (a process that is not the master): the preconditions hold, and
  // the analysis returns before its report and its files.
  using namespace rivevu;
  MeetPreconditions();
  printl = -1;
  std::vector<std::string> files;
  const std::string out = InScratch([] { rv_thermal(); }, {"qts_reactant.txt", "qts_ts.txt"}, &files);
  printl = 0;
  EXPECT_EQ(out, "");
  EXPECT_EQ(files[0], "(missing)");
  EXPECT_EQ(files[1], "(missing)");
}

struct ZeroModeCase {
  const char* name;
  int32_t nzero;
  std::vector<double> hessian;  // diagonal
  std::vector<const char*> lines;
  const char* file;  // the data file written
};

class ZeroModes : public ::testing::TestWithParam<ZeroModeCase> {};

TEST_P(ZeroModes, AreCountedByMagnitudeWithoutTheProjection) {
  const ZeroModeCase& c = GetParam();
  std::vector<double> h(9, 0.0);
  for (int i = 0; i < 3; ++i) h[4 * i] = c.hessian[i];
  HostSettings s = HessianOnly({0, 0, 0}, {1.0}, h, 300.0);
  auto params = s.extra;
  const int32_t nzero = c.nzero;
  s.extra = [params, nzero](const ParamArgs& a) {
    params(a);
    a.I(77) = nzero;
  };
  std::vector<std::string> files;
  const std::string out = InScratch([&] { ASSERT_EQ(RunOptimiser(s, Flat), ""); }, {c.file}, &files);
  for (const char* line : c.lines) EXPECT_THAT(out, ::testing::HasSubstr(line));
  EXPECT_NE(files[0], "(missing)");
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, ZeroModes,
    ::testing::Values(
        ZeroModeCase{"one_zero_mode", 1, {1e-8, 0.02, 0.03},
                     {"Modes assumed to have zero vibrational frequency:  1\n", "    1   0.0000000100     0.514\n"},
                     "qts_reactant.txt"},
        ZeroModeCase{"all_zero_give_zero_totals", 3, {0.01, 0.02, 0.03},
                     {"total                                      0.0000000000   0.0000000000  -0.0000000000\n"},
                     "qts_reactant.txt"},
        ZeroModeCase{"negative_within_the_threshold_is_a_minimum", 1, {-1e-8, 0.02, 0.03},
                     {"    1  -0.0000000100     0.514i\n"}, "qts_reactant.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PreconditionCase {
  const char* name;
  std::function<void()> setup;
  const char* message;
};

class ThermalPreconditions : public ::testing::TestWithParam<PreconditionCase> {};

TEST_P(ThermalPreconditions, EndTheRun) {
  using namespace rivevu;
  MeetPreconditions();
  GetParam().setup();
  EXPECT_EQ(FailureOf(rv_thermal), GetParam().message);
  glob.imicroiter = 0;
  glob.icoord = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ThermalPreconditions,
    ::testing::Values(
        PreconditionCase{"internal_coordinates", [] { rivevu::glob.icoord = 1; },
                         "Thermal analysis only possible in mass-weighted cartesian coordinates"},
        PreconditionCase{"no_mass_weighting", [] { rivevu::glob.massweight = 0; },
                         "Thermal analysis only possible in mass-weighted cartesian coordinates"},
        PreconditionCase{"no_hessian", [] { rivevu::glob.havehessian = 0; }, "No hessian present for thermal analysis"},
        PreconditionCase{"microiterations", [] { rivevu::glob.imicroiter = 1; }, "rv_thermal not compatible with microiter"},
        PreconditionCase{"no_temperature", [] { rivevu::glob.temperature = 0.0; },
                         "Thermal analysis needs a positive temperature"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
