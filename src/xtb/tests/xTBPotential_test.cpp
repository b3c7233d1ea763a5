// The tight-binding wrapper against the xtb 6.5.1 program, the "xtb" block and the handling of
// the library's handles, error texts and external charges.
#include <gtest/gtest.h>

#include <xtb.h>

#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "xtb/xTBPotential.h"

#ifdef TARNU_SANITIZE
// The xtb library's error stack keeps no owner of the texts it hands out; the run always ends
// after an error, but the test of those texts goes on.
extern "C" const char* __lsan_default_suppressions() { return "leak:__xtb_type_environment_MOD_error\n"; }
#endif

using vexalo::Vec3D;
using vexalo::xTBPotential;

namespace {

struct ProgramCase {
  const char* name;
  int gfn;
  int chrg;
  int uhf;
  const char* solvent;
  std::vector<int> numbers;
  std::vector<double> bohr;
  double energy;
  std::vector<double> gradient;
};

// Ethanol (C C O H H H H H H), Bohr: the molecule of three cases.
const std::vector<double> kEthanolBohr = {
    -2.20814497661898, 0.00000000000000, -0.43463700866270,
    0.41573974741650, 1.02045210729504, 0.17007535121584,
    2.13539052082110, -1.00155484604883, -0.09448630623102,
    -3.57158237553263, 1.43619185471153, 0.15117808996964,
    -2.55113026823759, -1.70075351215840, 0.69919866610956,
    -2.41884943951416, -0.41573974741650, -2.45664396200657,
    0.71809592735577, 2.62671931322241, -1.09604115227986,
    0.56691783738613, 1.75744529589701, 2.09759599832869,
    3.81724677173329, -0.34015070243168, 0.22676713495445};

// References: the xtb 6.5.1 program (Debian), `xtb mol.xyz --gfn 1|2 --acc 1.0 --etemp 300
// --grad` with --chrg, --uhf and --gbsa water where the case says so, OMP_NUM_THREADS=1. The
// coordinates are the Bohr positions the program lists in its "gradient" file, the energy is
// its "TOTAL ENERGY" line and the gradient the Cartesian block of that file.
const std::vector<ProgramCase> kProgramCases = {
    {"WaterGfn2", 2, 0, 0, "", {8,1,1},
      {0.00000000000000, 0.00000000000000, 0.22166487441798,
       0.00000000000000, 1.43090062156260, -0.88665949767191,
       0.00000000000000, -1.43090062156260, -0.88665949767191},
      -5.070370761845,
      {9.6250150113544E-18, -4.9793938176920E-17, 2.9402221161206E-03,
       -7.6572247225646E-18, -4.4262812903951E-03, -1.4701110580603E-03,
       -1.9677902887899E-18, 4.4262812903951E-03, -1.4701110580602E-03}},
    {"WaterGfn1", 1, 0, 0, "", {8,1,1},
      {0.00000000000000, 0.00000000000000, 0.22166487441798,
       0.00000000000000, 1.43090062156260, -0.88665949767191,
       0.00000000000000, -1.43090062156260, -0.88665949767191},
      -5.768640575450,
      {0.0000000000000E+00, -3.4694469519536E-18, 3.3932223380832E-03,
       0.0000000000000E+00, -3.0551276827162E-03, -1.6966111690417E-03,
       0.0000000000000E+00, 3.0551276827162E-03, -1.6966111690415E-03}},
    {"AmmoniaGfn2", 2, 0, 0, "", {7,1,1,1},
      {0.00000000000000, 0.00000000000000, 0.21920823045597,
       0.00000000000000, 1.77577563930583, -0.51154886193475,
       1.53785912021611, -0.88798230595914, -0.51154886193475,
       -1.53785912021611, -0.88798230595914, -0.51154886193475},
      -4.426140834620,
      {-8.5001450322864E-17, 2.0883610861811E-05, 6.0724641725558E-03,
       1.0614339268633E-16, 7.2820408110977E-04, -2.0185692785490E-03,
       6.3617767496102E-04, -3.7454384598576E-04, -2.0269474470035E-03,
       -6.3617767496105E-04, -3.7454384598582E-04, -2.0269474470034E-03}},
    {"FormaldehydeGfn1", 1, 0, 0, "", {6,8,1,1},
      {0.00000000000000, 0.00000000000000, -1.00155484604883,
       0.00000000000000, 0.00000000000000, 1.28501376474190,
       0.00000000000000, 1.77634255714321, -2.09759599832869,
       0.00000000000000, -1.77634255714321, -2.09759599832869},
      -7.845887442498,
      {2.9000883279027E-17, -4.9364344450361E-16, -3.1772225767172E-02,
       4.9867335429260E-17, 2.9412432593840E-16, 2.6137658798707E-02,
       -6.2830178268163E-17, 2.6556490106072E-03, 2.8172834842326E-03,
       -1.6038040440124E-17, -2.6556490106070E-03, 2.8172834842328E-03}},
    {"HydroxideAnionGfn2", 2, -1, 0, "", {8,1},
      {0.00000000000000, 0.00000000000000, 0.00000000000000,
       0.00000000000000, 0.00000000000000, 1.83303434088183},
      -4.681611765424,
      {-9.8609965041086E-19, -1.1725899093809E-17, 7.1210766968889E-03,
       9.8609965041086E-19, 1.1725899093809E-17, -7.1210766968889E-03}},
    {"MethylRadicalGfn2", 2, 0, 1, "", {6,1,1,1},
      {0.00000000000000, 0.00000000000000, 0.00000000000000,
       2.04090421459008, 0.00000000000000, 0.00000000000000,
       -1.02045210729504, 1.76747407244037, 0.00000000000000,
       -1.02045210729504, -1.76747407244037, 0.18897261246204},
      -3.562534726538,
      {1.3314186383481E-03, 2.3918276239856E-03, -2.5348773572197E-05,
       8.6148094118860E-03, -6.1015913264594E-05, -7.0655767694594E-04,
       -4.2861796440937E-03, 7.4726077714644E-03, -7.0656017872867E-04,
       -5.6600484061404E-03, -9.8034194821854E-03, 1.4384666292468E-03}},
    {"HydroxylRadicalGfn1", 1, 0, 1, "", {8,1},
      {0.00000000000000, 0.00000000000000, 0.00000000000000,
       0.00000000000000, 0.00000000000000, 1.83303434088183},
      -5.068660232408,
      {0.0000000000000E+00, 0.0000000000000E+00, 4.5828572398060E-04,
       0.0000000000000E+00, 0.0000000000000E+00, -4.5828572398061E-04}},
    {"EthanolGfn2GbsaWater", 2, 0, 0, "water", {6,6,8,1,1,1,1,1,1},
      kEthanolBohr,
      -11.394443931009,
      {6.6764057111131E-03, -1.8695862529978E-03, -9.9439238516520E-03,
       7.4201070586543E-03, 4.4540643956655E-03, 1.5128553352474E-03,
       -1.1578971415170E-02, -8.7517705829967E-03, 3.8872611760928E-03,
       1.0389980025006E-03, 3.2527683627713E-03, 4.6876543569251E-03,
       -6.7411455039915E-04, -3.0774076156295E-03, 6.5042336819597E-03,
       -2.1117039352084E-03, -7.1785588825806E-04, -9.5861074640516E-03,
       -1.0233643053510E-02, 1.3635486758833E-03, 5.0376703903132E-03,
       5.9534159715130E-03, 5.0656603535569E-04, -3.8463817450733E-03,
       3.5095062105059E-03, 4.8396728702061E-03, 1.7467381202388E-03}},
    {"EthanolGfn1", 1, 0, 0, "", {6,6,8,1,1,1,1,1,1},
      kEthanolBohr,
      -12.158532449844,
      {4.6903154678990E-03, -6.8974408448125E-04, -1.0351725014818E-02,
       7.7036170619216E-03, 6.1515775000886E-03, 9.2701064757820E-04,
       -1.1219557277859E-02, -8.4744950198012E-03, 5.2109228479708E-03,
       2.4446268470173E-03, 1.9036658939506E-03, 4.0812983653284E-03,
       -8.4299204773880E-05, -1.6278884675726E-03, 5.2766879677947E-03,
       -1.7756359895198E-03, -6.6562593934543E-04, -7.2268771284333E-03,
       -1.0901467650746E-02, -6.8057365301081E-04, 6.4646316406723E-03,
       6.2925623590327E-03, -1.5074123628732E-03, -5.8670318895264E-03,
       2.8498383870282E-03, 5.5904961330454E-03, 1.4850825634331E-03}},
};

// One single point of case `c` with `args`, whose model, charge, spin and solvent are taken from
// the case: the energy, and the gradient in `gradient`; the library's log goes to `log`.
double SinglePointOfCase(const ProgramCase& c, xTBPotential::xTBArgs args, std::vector<double>& gradient,
                         std::string& log) {
  args.gfn = c.gfn;
  args.chrg = c.chrg;
  args.uhf = c.uhf;
  args.gbsa = c.solvent;
  const int n = static_cast<int>(c.numbers.size());
  xTBPotential xtb;
  gradient.assign(3 * n, 1.0);
  double energy = 0.0;
  log = tarnu_test::CaptureStdout([&] {
    xtb.InitializexTBEnvironment(args, n, c.numbers.data(), c.bohr.data());
    energy = xtb.CalcEnergyGrad(c.bohr.data(), gradient.data(), nullptr);
  });
  xtb.FinalizexTBEnvironment();
  return energy;
}

class AgainstProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(AgainstProgram, EnergyAndGradient) {
  const ProgramCase& c = GetParam();
  const int n = static_cast<int>(c.numbers.size());
  std::vector<double> gradient;
  std::string log;
  const double energy = SinglePointOfCase(c, xTBPotential::xTBArgs(), gradient, log);
  std::printf("%s", log.c_str());
  EXPECT_NEAR(energy, c.energy, 1e-8);
  for (int k = 0; k < 3 * n; ++k) EXPECT_NEAR(gradient[k], c.gradient[k], 1e-7) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(xTBPotential, AgainstProgram, ::testing::ValuesIn(kProgramCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                           return std::string(info.param.name);
                         });

// The settings of the finite-difference tasks (the tightest accuracy, the turned frame) give the
// converged gradient, which is the derivative of the energy also where the library's own
// gradient is not. References: xtb 6.5.1, `xtb coord --gfn 2 --etemp 300 --grad --acc 0.0001`
// on a Turbomole coord file of these Bohr positions, OMP_NUM_THREADS=1. Ethanol: the program's
// gradient (at --acc 1.0 it is up to 1.6e-7 away). Formaldehyde in the plane x = 0 with one
// hydrogen moved out of it by 0.01 Angstrom: central differences (2e-4 Bohr) of the program's
// energies, whose x components the program's own gradient misses (carbon 4.50e-5, hydrogen
// 4 -1.46e-4).
const std::vector<ProgramCase> kFiniteDifferenceCases = {
    {"EthanolGfn2", 2, 0, 0, "", {6,6,8,1,1,1,1,1,1},
      kEthanolBohr,
      -11.389342528177,
      {5.8198886928735E-03, -1.2179699229609E-03, -1.0001693493963E-02,
       6.4424991284142E-03, 6.0895912074685E-03, 1.7788054590534E-03,
       -1.1152639634516E-02, -1.0566105940314E-02, 3.5938287902562E-03,
       1.3053511897758E-03, 3.0713203176377E-03, 4.6571550093381E-03,
       -8.1876784090334E-04, -3.2165461097386E-03, 6.6187001705464E-03,
       -2.1250665493538E-03, -7.5486529250205E-04, -9.6523779931777E-03,
       -1.0352606163349E-02, 9.7831350331211E-04, 5.0404445846348E-03,
       5.8714357378234E-03, 1.6786951776055E-04, -4.0255128332380E-03,
       5.0099054392349E-03, 5.4483927193366E-03, 1.9906503065499E-03}},
    {"FormaldehydeOutOfPlaneGfn2", 2, 0, 0, "", {6,8,1,1},
      {0.00000000000000, 0.00000000000000, -1.00155484604883,
       0.00000000000000, 0.00000000000000, 1.28501376474190,
       0.01889726124626, 1.77634255714321, -2.09759599832869,
       0.00000000000000, -1.77634255714321, -2.09759599832869},
      -7.175091120618,
      {-8.907649995e-04, -1.511749836e-05, -2.702344500e-02,
       2.909675012e-04, -8.575007371e-07, 2.617488750e-02,
       3.189600006e-04, 3.583804999e-03, 4.187975011e-04,
       2.808349997e-04, -3.567827500e-03, 4.297599987e-04}},
};

class FiniteDifferenceSettings : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FiniteDifferenceSettings, GiveTheConvergedEnergyDerivative) {
  const ProgramCase& c = GetParam();
  xTBPotential::xTBArgs args;
  args.accuracy = xTBPotential::kFiniteDifferenceAccuracy;
  args.turned_frame = true;
  const int n = static_cast<int>(c.numbers.size());
  std::vector<double> gradient;
  std::string log;
  const double energy = SinglePointOfCase(c, args, gradient, log);
  EXPECT_NEAR(energy, c.energy, 1e-10);
  for (int k = 0; k < 3 * n; ++k) EXPECT_NEAR(gradient[k], c.gradient[k], 2e-8) << "component " << k;
}

INSTANTIATE_TEST_SUITE_P(xTBPotential, FiniteDifferenceSettings, ::testing::ValuesIn(kFiniteDifferenceCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Water (the program's Bohr positions of the cases above) and a TIP3P-like water beside it as
// three point charges, given in Angstrom and converted with the program's own Bohr radius,
// 0.529177210903 Angstrom.
const std::vector<int> kWaterNumbers = {8, 1, 1};
const std::vector<double> kWaterBohr = {0.0, 0.0, 0.22166487441798,  0.0, 1.43090062156260,
                                        -0.88665949767191, 0.0, -1.43090062156260, -0.88665949767191};

xTBPotential::xTBExternalChargeInfo WaterCharges() {
  const double f = 1.0 / 0.529177210903;
  xTBPotential::xTBExternalChargeInfo pc;
  pc.count = 3;
  pc.charges = {-0.834, 0.417, 0.417};
  pc.positions = {Vec3D(0.0, 0.0, 3.0 * f), Vec3D(0.7572 * f, 0.0, 3.5865 * f),
                  Vec3D(-0.7572 * f, 0.0, 3.5865 * f)};
  return pc;
}

double SinglePoint(xTBPotential& xtb, xTBPotential::xTBExternalChargeInfo* pc, std::vector<double>& g) {
  g.assign(9, 0.0);
  double energy = 0.0;
  tarnu_test::CaptureStdout([&] { energy = xtb.CalcEnergyGrad(kWaterBohr.data(), g.data(), pc); });
  return energy;
}

}  // namespace

struct EmbeddingCase {
  const char* name;
  int gfn;
  double energy;
  double qm[9];
  double mm[3][3];
};

// References: xtb 6.5.1, `xtb water.xyz --gfn 1|2 --acc 1.0 --etemp 300 --grad --input
// embed.inp` with "$embedding / input=pcharge / $end" and a "pcharge" file holding the count 3
// and the lines "q x y z" (Angstrom, no type column, so the program's default type for point
// charges): TOTAL ENERGY, the QM gradient of its "gradient" file and the charge gradients of its
// "pcgrad" file (8 decimals).
const EmbeddingCase kEmbeddingCases[] = {
    {"Gfn2", 2, -5.065822007418,
     {0.0, 0.0, 6.0755403819590E-03, 0.0, -4.4386927477698E-03, -2.0988827595530E-03, 0.0,
      4.4386927477698E-03, -2.0988827595530E-03},
     {{0.0, 0.0, -0.00439951}, {0.00037263, 0.0, 0.00126087}, {-0.00037263, 0.0, 0.00126087}}},
    {"Gfn1", 1, -5.763206329385,
     {0.0, 0.0, 7.2859565871629E-03, 0.0, -2.9996676199517E-03, -2.5009275678636E-03, 0.0,
      2.9996676199516E-03, -2.5009275678637E-03},
     {{0.0, 0.0, -0.00529905}, {0.00044838, 0.0, 0.00150747}, {-0.00044838, 0.0, 0.00150747}}},
};

class PointCharges : public ::testing::TestWithParam<EmbeddingCase> {};

TEST_P(PointCharges, AgreeWithProgramEmbedding) {
  const EmbeddingCase& c = GetParam();
  // In the turned frame of the finite-difference tasks too: the charges turn with the molecule
  // and their gradients turn back.
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned frame" : "input frame");
    xTBPotential::xTBArgs args;
    args.gfn = c.gfn;
    args.turned_frame = turned;
    xTBPotential xtb;
    tarnu_test::CaptureStdout([&] { xtb.InitializexTBEnvironment(args, 3, kWaterNumbers.data(), kWaterBohr.data()); });
    xTBPotential::xTBExternalChargeInfo pc = WaterCharges();
    std::vector<double> g;
    // The same energy on a second call: the charges' hardness does not depend on what ran before.
    for (int call = 0; call < 2; ++call) {
      EXPECT_NEAR(SinglePoint(xtb, &pc, g), c.energy, 1e-8) << "call " << call;
    }
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(g[k], c.qm[k], 1e-7) << "component " << k;
    ASSERT_EQ(pc.gradients.size(), 3u);
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(pc.gradients[j].x, c.mm[j][0], 1e-8) << "charge " << j;
      EXPECT_NEAR(pc.gradients[j].y, c.mm[j][1], 1e-8) << "charge " << j;
      EXPECT_NEAR(pc.gradients[j].z, c.mm[j][2], 1e-8) << "charge " << j;
    }
    xtb.FinalizexTBEnvironment();
  }
}

INSTANTIATE_TEST_SUITE_P(xTBPotential, PointCharges, ::testing::ValuesIn(kEmbeddingCases),
                         [](const ::testing::TestParamInfo<EmbeddingCase>& info) {
                           return std::string(info.param.name);
                         });

// Charges of one single point do not linger: a later call without charges is the bare molecule
// again (xtb 6.5.1 program, water with GFN2-xTB: -5.070370761845 Eh, as in the table above).
TEST(xTBPotential, ChargesOfAnEarlierCallAreReleased) {
  xTBPotential::xTBArgs args;
  xTBPotential xtb;
  tarnu_test::CaptureStdout([&] { xtb.InitializexTBEnvironment(args, 3, kWaterNumbers.data(), kWaterBohr.data()); });
  xTBPotential::xTBExternalChargeInfo pc = WaterCharges();
  std::vector<double> g;
  EXPECT_NEAR(SinglePoint(xtb, &pc, g), -5.065822007418, 1e-8);
  xTBPotential::xTBExternalChargeInfo none;
  EXPECT_NEAR(SinglePoint(xtb, &none, g), -5.070370761845, 1e-8);
  // This single point starts from the density polarised by the charges; converged to the
  // library's accuracy 1.0 the gradient differs from a fresh start by a few 1e-7 (the charges
  // would shift it by 4e-3).
  EXPECT_NEAR(g[2], 2.9402221161206E-03, 2e-6);
  EXPECT_NEAR(SinglePoint(xtb, &pc, g), -5.065822007418, 1e-8);
  xtb.FinalizexTBEnvironment();
}

// Every handle set that is created is released again, also when a wrapper is set up twice, and
// a second release does nothing.
TEST(xTBPotential, HandlesAreReleased) {
  const int before = xTBPotential::NumLiveEnvironments();
  xTBPotential::xTBArgs args;
  {
    xTBPotential xtb;
    tarnu_test::CaptureStdout([&] {
      xtb.InitializexTBEnvironment(args, 3, kWaterNumbers.data(), kWaterBohr.data());
      xtb.InitializexTBEnvironment(args, 3, kWaterNumbers.data(), kWaterBohr.data());
    });
    EXPECT_EQ(xTBPotential::NumLiveEnvironments(), before + 1);
    xtb.FinalizexTBEnvironment();
    EXPECT_EQ(xTBPotential::NumLiveEnvironments(), before);
    xtb.FinalizexTBEnvironment();
    EXPECT_EQ(xTBPotential::NumLiveEnvironments(), before);
  }
}

// The library copies its error text into the caller's buffer without a terminating NUL, so a
// short message after a long one would keep the long one's tail; each read starts clean.
TEST(xTBPotential, ErrorTextOfEachFailureStandsAlone) {
  xtb_TEnvironment env = xtb_newEnvironment();
  xtb_TCalculator calc = xtb_newCalculator();
  int n = -1;
  xtb_setExternalCharges(env, calc, &n, nullptr, nullptr, nullptr);
  ASSERT_NE(xtb_checkEnvironment(env), 0);
  const std::string first = xTBPotential::TakeErrorText(env);
  EXPECT_NE(first.find("Negative number of point charges provided"), std::string::npos) << first;
  double g[3];
  xtb_getPCGradient(env, nullptr, g);
  ASSERT_NE(xtb_checkEnvironment(env), 0);
  const std::string second = xTBPotential::TakeErrorText(env);
  const std::string tail = "Results object is not allocated";
  ASSERT_GE(second.size(), tail.size());
  EXPECT_EQ(second.substr(second.size() - tail.size()), tail) << second;
  xtb_delCalculator(&calc);
  xtb_delEnvironment(&env);
}

// A solvent the library does not know stops the set-up with the library's own text.
TEST(xTBPotential, LibraryFailureStopsTheRun) {
  xTBPotential::xTBArgs args;
  args.gbsa = "nosuchsolvent";
  xTBPotential xtb;
  EXPECT_FATAL_ERROR(xtb.InitializexTBEnvironment(args, 3, kWaterNumbers.data(), kWaterBohr.data()),
                     "Fail to initialize the xTB environment:\n");
}

TEST(xTBArgs, DefaultsWithoutABlock) {
  xTBPotential::xTBArgs args;
  args.Set({});
  EXPECT_EQ(args.chrg, 0.0);
  EXPECT_EQ(args.uhf, 0);
  EXPECT_EQ(args.gfn, 2);
  EXPECT_EQ(args.gbsa, "");
  EXPECT_EQ(args.etemp, 300.0);
  EXPECT_EQ(args.vparam, "");
}

TEST(xTBArgs, KeywordsInAnyCaseValuesAsWritten) {
  xTBPotential::xTBArgs args;
  args.Set({"GBSA Water", "gfn 2", "Gfn 1", "chrg -1", "uhf 1", "etemp 1000.5", "vparam my.txt"});
  EXPECT_EQ(args.gbsa, "Water");
  EXPECT_EQ(args.gfn, 1);
  EXPECT_EQ(args.chrg, -1.0);
  EXPECT_EQ(args.uhf, 1);
  EXPECT_EQ(args.etemp, 1000.5);
  EXPECT_EQ(args.vparam, "my.txt");
}

struct BadLine {
  const char* line;
  const char* message;
};

class xTBArgsBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(xTBArgsBadLine, Stops) {
  xTBPotential::xTBArgs args;
  EXPECT_FATAL_ERROR(args.Set({GetParam().line}), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    xTBArgs, xTBArgsBadLine,
    ::testing::Values(BadLine{"gfn 3", "Invalid argument \"3\" for \"gfn\". It should be only 1 and 2."},
                      BadLine{"gfn two", "Invalid argument \"two\" for \"gfn\". It should be only 1 and 2."},
                      BadLine{"GFN 0", "Invalid argument \"0\" for \"GFN\". It should be only 1 and 2."},
                      BadLine{"chrg 0.5", "Invalid argument \"0.5\" for \"chrg\". It should be an integer."},
                      BadLine{"uhf one", "Invalid argument \"one\" for \"uhf\". It should be an integer."},
                      BadLine{"etemp hot", "Invalid argument \"hot\" for \"etemp\". It should be a real number."},
                      BadLine{"etemp -300", "Invalid argument \"-300\" for \"etemp\". It should be a non-negative real number."},
                      BadLine{"chrg", "There should be one argument for \"chrg\"."},
                      BadLine{"gbsa water x", "There should be one argument for \"gbsa\"."},
                      BadLine{"method gfn2", "Unknown keyword in \"xtb\": \"method\"."}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
      return tarnu_test::CaseName(info.index, info.param.line);
    });
