// The xTB and xTB/CHARMM models end to end: the "xtb" block and its report, energies and
// gradient files against the xtb 6.5.1 program, the xTB/MM table and its identity, the analytic
// xTB/MM gradient against the numerical one, and the messages of the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "Harness.h"
#include "LogTable.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const std::string kData = std::string(TARNU_E2E_DATA_DIR) + "/";

double After(const RunResult& run, const std::string& label, size_t from = 0) {
  const size_t at = run.output.find(label, from);
  EXPECT_NE(at, std::string::npos) << label;
  if (at == std::string::npos) return NAN;
  return std::strtod(run.output.c_str() + at + label.size(), nullptr);
}

// The rows of a gradient file: three components per atom.
std::vector<double> GradientFile(const RunResult& run) {
  std::istringstream in(run.ReadFile("job-grad.xyz"));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<double> g;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string symbol;
    double v[3];
    if (row >> symbol >> v[0] >> v[1] >> v[2]) g.insert(g.end(), v, v + 3);
  }
  return g;
}

const char kEthanol[] =
    "mol\n"
    "C   -1.168500    0.000000   -0.230000\n"
    "C    0.220000    0.540000    0.090000\n"
    "O    1.130000   -0.530000   -0.050000\n"
    "H   -1.890000    0.760000    0.080000\n"
    "H   -1.350000   -0.900000    0.370000\n"
    "H   -1.280000   -0.220000   -1.300000\n"
    "H    0.380000    1.390000   -0.580000\n"
    "H    0.300000    0.930000    1.110000\n"
    "H    2.020000   -0.180000    0.120000\n"
    "end\n";

}  // namespace

// Reference: xtb 6.5.1, `xtb eth.xyz --gfn 2 --gbsa water --acc 1.0 --etemp 300 --grad` on the
// ethanol above: TOTAL ENERGY -11.394443931009 Eh and the gradient of its "gradient" file.
TEST(XtbModel, EnergyAndGradientWithSolventAgainstProgram) {
  RunResult run = RunTarnu(std::string("task\n energy xtb\n grad XTB\nend\n") + kEthanol +
                           "xtb\n GFN 2\n gbsa water\n etemp 300\n chrg 0\n uhf 0\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Compute single point energy with xTB method.\n"));
  EXPECT_TRUE(run.Has("Step 2: Task: Compute single point energy and gradient with xTB method.\n"));
  EXPECT_TRUE(run.Has("xTB references:\n GFN1-xTB: "));
  EXPECT_TRUE(run.Has("\n GFN2-xTB: "));
  EXPECT_TRUE(run.Has("xTB arguments:\n System charge          (chrg):   0\n # of unpaired electrons (uhf):   0\n"
                      " GFN-xTB parametrization (gfn):   2\n Solvent                (gbsa):   water\n"
                      " Electronic temperature (etemp):  300.00000\n Assigned parametr file (vparam): No\n"));
  EXPECT_TRUE(run.Has("xTB Iteration ... done ("));
  EXPECT_NEAR(After(run, "Total xTB energy: "), -11.394443931009, 1e-8);
  EXPECT_NEAR(After(run, "Final total energy: "), -11.394443931009, 1e-8);
  const size_t second = run.output.find("Step 2:");
  EXPECT_NEAR(After(run, "Final total energy: ", second), -11.394443931009, 1e-8);
  EXPECT_TRUE(run.Has("Final total gradients have been exported to \""));
  const std::vector<double> expected = {
      6.6764057111131E-03,  -1.8695862529978E-03, -9.9439238516520E-03, 7.4201070586543E-03,  4.4540643956655E-03,
      1.5128553352474E-03,  -1.1578971415170E-02, -8.7517705829967E-03, 3.8872611760928E-03,  1.0389980025006E-03,
      3.2527683627713E-03,  4.6876543569251E-03,  -6.7411455039915E-04, -3.0774076156295E-03, 6.5042336819597E-03,
      -2.1117039352084E-03, -7.1785588825806E-04, -9.5861074640516E-03, -1.0233643053510E-02, 1.3635486758833E-03,
      5.0376703903132E-03,  5.9534159715130E-03,  5.0656603535569E-04,  -3.8463817450733E-03, 3.5095062105059E-03,
      4.8396728702061E-03,  1.7467381202388E-03};
  const std::vector<double> g = GradientFile(run);
  ASSERT_EQ(g.size(), expected.size());
  for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], expected[k], 1e-7) << "component " << k;
  EXPECT_TRUE(run.ReadFile("job-grad.xyz").find("Energy = -11.39444393 Hartree; Gradient in Hartree/Bohr") !=
              std::string::npos);
}

struct ProgramCase {
  const char* name;
  const char* molecule;
  const char* block;
  double energy;  // xtb 6.5.1 program, TOTAL ENERGY
};

class XtbAgainstProgram : public ::testing::TestWithParam<ProgramCase> {};

// References: xtb 6.5.1, `xtb mol.xyz --acc 1.0 --etemp 300 --grad` with --gfn, --chrg and
// --uhf as the block of each case says.
TEST_P(XtbAgainstProgram, FinalEnergy) {
  const ProgramCase& c = GetParam();
  RunResult run = RunTarnu(std::string("task\n energy xtb\nend\nmol\n") + c.molecule + "end\nxtb\n" + c.block + "end\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NEAR(After(run, "Final total energy: "), c.energy, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(
    XtbModel, XtbAgainstProgram,
    ::testing::Values(
        ProgramCase{"HydroxideAnionGfn2", "O 0.0 0.0 0.0\nH 0.0 0.0 0.97\n", " chrg -1\n", -4.681611765424},
        ProgramCase{"MethylRadicalGfn2", "C 0.0 0.0 0.0\nH 1.08 0.0 0.0\nH -0.54 0.935307 0.0\nH -0.54 -0.935307 0.1\n",
                    " uhf 1\n", -3.562534726538},
        ProgramCase{"FormaldehydeGfn1", "C 0.0 0.0 -0.53\nO 0.0 0.0 0.68\nH 0.0 0.94 -1.11\nH 0.0 -0.94 -1.11\n",
                    " gfn 1\n", -7.845887442498}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

TEST(XtbModel, ReportShowsTheDefaults) {
  RunResult run = RunTarnu("task\n energy xtb\nend\nmol\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.7572 -0.4692\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has(" GFN-xTB parametrization (gfn):   2\n Solvent                (gbsa):   No solvent\n"));
  EXPECT_TRUE(run.Has(" Assigned parametr file (vparam): No\n"));
  // xtb 6.5.1 program, GFN2-xTB water at these coordinates: -5.070370761845 Eh.
  EXPECT_NEAR(After(run, "Final total energy: "), -5.070370761845, 1e-8);
}

namespace {

std::string Water3(const std::string& tasks) {
  return "task\n" + tasks + "end\nmol\n " + kData + "qmmm/water3.xyz\nend\nqmmm\n qm_region 1-3\nend\ncharmm\n topology " +
         kData + "qmmm/water3.psf\n parameters " + kData + "charmm/water.prm\n rcutoff 15\n rswitch 16\nend\n";
}

}  // namespace

// The xTB/MM table is printed, its total is the sum of its lines, and the polarised xTB energy
// is the xtb program's with the six MM charges (xtb 6.5.1, `xtb qm.xyz --gfn 2 --acc 1.0 --etemp
// 300 --grad --input embed.inp` with a "pcharge" file of the MM atoms of water3.xyz and their
// TIP3P charges: -5.070074657089 Eh).
TEST(XtbModel, XtbMMEnergyTable) {
  RunResult run = RunTarnu(Water3(" energy xtb/charmm\n grad xtb/charmm\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Compute single point energy with xTB method and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Step 2: Task: Compute single point energy and gradient with xTB method and CHARMM force field.\n"));
  EXPECT_TRUE(run.Has("Total xTB/MM energy\n==================\nPolarized xTB energy:     "));
  EXPECT_TRUE(run.Has(" Hartree\n------------------------------------------------\nxTB/MM energy:            "));
  const double polarised = After(run, "Polarized xTB energy:     ");
  const double mm = After(run, "Whole system MM energy:   ");
  const double correction = After(run, "xTB/MM energy correction: ");
  const double total = After(run, "xTB/MM energy:            ");
  EXPECT_NEAR(polarised, -5.070074657089, 1e-8);
  EXPECT_NEAR(mm, 0.00159360145 * After(run, "CHARMM energy:        "), 1e-8);
  EXPECT_NEAR(total, polarised + mm + correction, 2e-8);
  EXPECT_NEAR(After(run, "Final total energy: "), total, 1e-8);
  EXPECT_EQ(GradientFile(run).size(), 27u);
}

// The analytic xTB/MM gradient of every atom, QM and MM, agrees with the forward differences of
// the numerical-gradient task (step 1e-5 Angstrom, coordinates through 8 decimals).
TEST(XtbModel, XtbMMGradientAgreesWithNumericalGradient) {
  RunResult run = RunTarnu(Water3(" grad xtb/charmm\n numgrad xtb/charmm\n"));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<double> analytic = GradientFile(run);
  ASSERT_EQ(analytic.size(), 27u);
  const size_t at = run.output.find("Numeric gradients with dr = ");
  ASSERT_NE(at, std::string::npos);
  std::istringstream table(run.output.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(table, line);
  for (int a = 0; a < 9; ++a) {
    std::getline(table, line);
    std::istringstream row(line);
    int index = 0;
    std::string symbol;
    double g[6];
    row >> index >> symbol;
    for (double& v : g) row >> v;
    ASSERT_EQ(index, a + 1) << line;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g[3 + k], analytic[3 * a + k], 2e-5) << "atom " << a + 1 << " axis " << k;
  }
}

namespace {

struct BlockCase {
  const char* line;
  const char* message;
};

class XtbBlockMessages : public ::testing::TestWithParam<BlockCase> {};

}  // namespace

TEST_P(XtbBlockMessages, StopTheRun) {
  RunResult run = RunTarnu(std::string("task\n energy xtb\nend\nmol\nH 0 0 0\nH 0 0 0.74\nend\nxtb\n ") +
                           GetParam().line + "\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + GetParam().message)) << run.output;
  EXPECT_TRUE(run.Has(" (in src/xtb/xTBPotential at line ")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    XtbModel, XtbBlockMessages,
    ::testing::Values(BlockCase{"gfn 3", "Invalid argument \"3\" for \"gfn\". It should be only 1 and 2."},
                      BlockCase{"gfn xtb", "Invalid argument \"xtb\" for \"gfn\". It should be only 1 and 2."},
                      BlockCase{"chrg 0.5", "Invalid argument \"0.5\" for \"chrg\". It should be an integer."},
                      BlockCase{"solvent water", "Unknown keyword in \"xtb\": \"solvent\"."},
                      BlockCase{"gbsa nosuchsolvent", "Fail to initialize the xTB environment:\n"}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return tarnu_test::CaseName(info.index, info.param.line); });

// Harmonic frequencies from the numerical Hessian of xTB gradients. Reference: xtb 6.5.1,
// water optimised with `xtb wr.xyz --gfn 2 --opt vtight`, then `xtb xtbopt.xyz --gfn 2 --acc 1.0
// --etemp 300 --hess` at the geometry below: 1539.65, 3643.67 and 3651.90 cm^-1 (its own
// displacements of 0.005 Bohr, ours of 5e-5 Angstrom). The molecule lies off every coordinate
// plane: the library's gradient is not smooth where atoms sit exactly on one.
TEST(XtbModel, NumericalFrequenciesAgainstProgramHessian) {
  RunResult run = RunTarnu(
      "task\n numfreq xtb\nend\nmol\n"
      "O            0.11000000751402        0.16189947360151       -0.08914854097489\n"
      "H           -0.11816737571853        1.09268332720938       -0.04925468829429\n"
      "H            0.33816736820451       -0.03561580081089       -0.99960877073083\n"
      "end\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const size_t at = run.output.find("Frequencies from internal mass-weighted Hessian:");
  ASSERT_NE(at, std::string::npos) << run.output;
  std::istringstream table(run.output.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(table, line);
  const double expected[3] = {1539.65, 3643.67, 3651.90};
  for (int m = 0; m < 3; ++m) {
    std::getline(table, line);
    std::istringstream row(line);
    int index = 0;
    double frequency = 0.0;
    row >> index >> frequency;
    EXPECT_EQ(index, m + 1) << line;
    EXPECT_NEAR(frequency, expected[m], 0.5) << line;
  }
}

namespace {

// Molecules whose atoms lie on a coordinate plane, at the geometry of xtb 6.5.1's `xtb mol.xyz
// --gfn 2 --opt vtight` (written with all its digits), and the frequencies of `xtb xtbopt.xyz
// --gfn 2 --etemp 300 --hess --acc 0.0001` there (without its six zero modes; imaginary ones
// negative). The program's Hessian at its default accuracy 1 is not converged at these
// geometries (p-nitroaniline -191.26, 53.37, 117.25; acetaldehyde's methyl torsion 311.72);
// --acc 0.01 and tighter agree to 0.1 cm^-1.
struct ProgramHessianCase {
  const char* name;
  const char* mol;
  std::vector<double> xtb;
};

class XtbProgramHessian : public ::testing::TestWithParam<ProgramHessianCase> {};

// Planar p-nitroaniline from a planar start: a saddle point with the amino wagging imaginary.
// Its atoms lie on the plane z = 0 to 3e-8 Angstrom, so every displaced geometry of the task,
// through 8 decimals, has all other atoms exactly in one plane.
const char* const kNitroaniline =
    "C  0.00000000004661  1.39021690745722  0.00000000067963\n"
    "C  1.20937303100692  0.67712745435753  0.00000000011044\n"
    "C  1.20983573923308 -0.69531491380525 -0.00000000776410\n"
    "C  0.00000000012247 -1.38919018899859 -0.00000001184533\n"
    "C -1.20983573898572 -0.69531491385592 -0.00000000652358\n"
    "C -1.20937303082456  0.67712745429119 -0.00000000213710\n"
    "H  2.14156836393920  1.22179262362639  0.00000000436494\n"
    "H  2.13236752312394 -1.25504356666003 -0.00000000557167\n"
    "H -2.13236752290148 -1.25504356669597 -0.00000000700933\n"
    "H -2.14156836382978  1.22179262343642 -0.00000000075830\n"
    "N -0.00000000001066  2.74489885221834  0.00000000416530\n"
    "H  0.86392401029493  3.25443090323108  0.00000000588450\n"
    "H -0.86392401059409  3.25443090275876  0.00000000335378\n"
    "N -0.00000000017471 -2.81306220662950 -0.00000001378306\n"
    "O  1.07548983023486 -3.38442418249928  0.00000001032528\n"
    "O -1.07548983068100 -3.38442418223240  0.00000002650861\n";

// Acetaldehyde, its heavy atoms and aldehyde hydrogen in the plane z = 0: a methyl rotor.
const char* const kAcetaldehyde =
    "C -0.00614152978402  0.01180222140391  0.00000001017473\n"
    "C  1.48884039786696  0.03980203245517  0.00000006252463\n"
    "O  2.16840995732031  1.02561892814616  0.00000001916822\n"
    "H  1.94816152099222 -0.96979523773545 -0.00000009108113\n"
    "H -0.41164230168064  1.01988513550860 -0.00000003472636\n"
    "H -0.35381404900900 -0.52865650806004  0.87861840334860\n"
    "H -0.35381399570582 -0.52865657171835 -0.87861836940869\n";

// The numbers of the log line after "Low frequencies from mass-weighted Hessian (cm^-1):".
std::vector<double> LowFrequencies(const RunResult& run) {
  std::vector<double> f;
  const std::string title = "Low frequencies from mass-weighted Hessian (cm^-1):\n";
  const size_t at = run.output.find(title);
  if (at == std::string::npos) return f;
  std::string line = run.output.substr(at + title.size());
  line = line.substr(0, line.find('\n'));
  std::replace(line.begin(), line.end(), ',', ' ');
  std::istringstream in(line);
  for (double v; in >> v;) f.push_back(v);
  return f;
}

}  // namespace

// Every mode of the numerical Hessian agrees with the program's within 5 cm^-1, and the
// Hessian before projection has six modes of translation and rotation near zero.
TEST_P(XtbProgramHessian, EveryModeAgrees) {
  const ProgramHessianCase& c = GetParam();
  RunResult run =
      RunTarnu(std::string("task\n numfreq xtb\nend\nmol\n") + c.mol + "end\nxtb\n gfn 2\nend\n", {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::vector<double> f = tarnu_e2e::Frequencies(run.output);
  ASSERT_EQ(f.size(), c.xtb.size()) << run.output;
  for (size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i], c.xtb[i], 5.0) << "mode " << i + 1;
  std::vector<double> low = LowFrequencies(run);
  ASSERT_GE(low.size(), 6u) << run.output;
  std::sort(low.begin(), low.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  for (size_t i = 0; i < 6; ++i) EXPECT_LT(std::fabs(low[i]), 5.0) << "low frequency " << low[i];
}

INSTANTIATE_TEST_SUITE_P(
    XtbModel, XtbProgramHessian,
    ::testing::Values(
        ProgramHessianCase{"p_nitroaniline_planar", kNitroaniline,
                           {-180.11, 58.66,   101.73,  206.83,  279.59,  350.95,  371.04,  372.44,  464.26,
                            472.80,  545.48,  607.29,  625.66,  650.66,  734.10,  795.71,  821.53,  853.45,
                            880.29,  914.60,  920.90,  974.46,  1004.15, 1129.10, 1143.43, 1195.47, 1264.09,
                            1324.68, 1335.74, 1363.15, 1443.10, 1452.04, 1518.67, 1563.81, 1604.14, 1632.54,
                            3086.44, 3088.25, 3106.93, 3107.47, 3502.84, 3567.21}},
        ProgramHessianCase{"acetaldehyde", kAcetaldehyde,
                           {144.89, 501.11, 768.69, 947.24, 1045.59, 1107.13, 1355.30, 1389.49, 1446.55,
                            1447.94, 1800.30, 2749.61, 3019.63, 3027.62, 3059.58}}),
    [](const ::testing::TestParamInfo<ProgramHessianCase>& info) { return std::string(info.param.name); });

namespace {

class XtbElectronCounts : public ::testing::TestWithParam<BlockCase> {};

}  // namespace

// Electron counts that the library would answer with NaN, an abort or another spin state stop
// the run before it is called (H2: two valence electrons).
TEST_P(XtbElectronCounts, StopTheRun) {
  RunResult run = RunTarnu(std::string("task\n energy xtb\nend\nmol\nH 0 0 0\nH 0 0 0.74\nend\nxtb\n ") +
                           GetParam().line + "\nend\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has(std::string("Error occurs: ") + GetParam().message)) << run.output;
  EXPECT_TRUE(run.Has(" (in src/model/ComputationalData at line ")) << run.output;
  EXPECT_FALSE(run.Has("xTB Iteration")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    XtbModel, XtbElectronCounts,
    ::testing::Values(
        BlockCase{"chrg 2", "There are 0 valence electrons with the total charge 2 (chrg); an xTB calculation needs at least one."},
        BlockCase{"chrg 3", "There are -1 valence electrons with the total charge 3 (chrg); an xTB calculation needs at least one."},
        BlockCase{"uhf 3", "Invalid number of unpaired electrons (uhf) 3 for 2 valence electrons. It should be between 0 "
                           "and the number of electrons, with the same parity."},
        BlockCase{"uhf -1", "Invalid number of unpaired electrons (uhf) -1 for 2 valence electrons."},
        BlockCase{"uhf 1", "Invalid number of unpaired electrons (uhf) 1 for 2 valence electrons."}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return tarnu_test::CaseName(info.index, info.param.line); });

// Electrons of one spin that fill every orbital of the basis (one function per hydrogen under
// GFN2) get no defined energy from the library: the xtb 6.5.1 program prints 0.606517236064
// and -0.393482763936 Eh in turn for the H atom with --uhf 1, and 0.389253305461 and
// -0.610746694539 for H-. Such runs stop before an energy is printed.
struct FilledCase {
  const char* name;
  const char* molecule;
  const char* block;
  const char* counts;
};

class XtbFilledBasis : public ::testing::TestWithParam<FilledCase> {};

TEST_P(XtbFilledBasis, StopsBeforeAnEnergy) {
  const FilledCase& c = GetParam();
  RunResult run =
      RunTarnu(std::string("task\n energy xtb\nend\nmol\n") + c.molecule + "end\nxtb\n" + c.block + "end\n");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(run.Has(std::string("Electrons of one spin ") + c.counts + " orbitals of the xTB basis, for which the xtb library gives no defined energy"))
      << run.output;
  EXPECT_FALSE(run.Has("Final total energy")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    XtbModel, XtbFilledBasis,
    ::testing::Values(FilledCase{"hydrogen_atom_uhf_1", "H 0 0 0\n", " uhf 1\n", "(1) fill all 1"},
                      FilledCase{"hydride", "H 0 0 0\n", " chrg -1\n", "(1) fill all 1"},
                      FilledCase{"h2_uhf_2", "H 0 0 0\nH 0 0 0.7\n", " uhf 2\n", "(2) fill all 2"}),
    [](const ::testing::TestParamInfo<FilledCase>& info) { return std::string(info.param.name); });

// Two unpaired electrons of H2 and one of its cation are served (xtb 6.5.1 program at 0.7
// Angstrom: `xtb h2.xyz --gfn 1 --uhf 2` -0.592895024366 Eh, `xtb h2.xyz --gfn 2 --chrg 1
// --uhf 1` -0.285545329518 Eh). GFN1 is used for the triplet because its hydrogen carries two
// functions: under GFN2 (one function per hydrogen) every alpha orbital would be filled, and
// for such a filling the library's energy changes from one run of the program to the next.
TEST(XtbModel, AllElectronsUnpaired) {
  RunResult run =
      RunTarnu("task\n energy xtb\nend\nmol\nH 0 0 0\nH 0 0 0.7\nend\nxtb\n gfn 1\n uhf 2\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NEAR(After(run, "Final total energy: "), -0.592895024366, 1e-8);
  RunResult cation = RunTarnu("task\n energy xtb\nend\nmol\nH 0 0 0\nH 0 0 0.7\nend\nxtb\n uhf 1\n chrg 1\nend\n");
  ASSERT_EQ(cation.exit_code, 0) << cation.output;
  EXPECT_NEAR(After(cation, "Final total energy: "), -0.285545329518, 1e-8);
}
