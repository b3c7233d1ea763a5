// The xTB and xTB/CHARMM models: the QM region with the MM atoms as point charges against the
// xtb program, the xTB/MM total and its gradient against central differences (also across a
// link atom), the coordinate update, the release of the library handles and the charges that a
// moved or periodic environment hands to the library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "model/ComputationalData.h"
#include "support/CaptureStdout.h"
#include "support/InputFromText.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

std::string CharmmDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("model/tests/data")) + "charmm/tests/data/";
}
std::string E2EDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("src/model/tests/data")) + "tests/e2e/data/";
}

// Water 1 of water3.xyz as the QM region, the other two TIP3P waters as MM atoms, no cutoff.
std::string Water3Input(const std::string& xtb = "") {
  return "mol\n " + E2EDir() + "qmmm/water3.xyz\nend\ncharmm\n topology " + E2EDir() +
         "qmmm/water3.psf\n parameters " + CharmmDir() + "water.prm\n rcutoff 15\n rswitch 16\nend\n"
         "qmmm\n qm_region 1-3\nend\n" + xtb;
}

// N-methylacetamide with the methyl carbon C1 as boundary atom: a hydrogen caps the C5-C1 bond.
// The atoms are moved off the planes and axes of nma.xyz: there the xtb library's gradient jumps
// (the xtb program's too: at the symmetric positions its O gradient along x is twice the value
// just beside them, where the energy differences agree with it).
std::string NMAInput() {
  const std::string d = CharmmDir();
  return "mol\n"
         "C -1.31 -0.74 0.03\nH -1.24 -1.83 0.11\nH -1.86 -0.43 0.91\nH -1.88 -0.46 -0.87\n"
         "C 0.02 0.01 -0.02\nO 0.03 1.22 0.07\nN 1.17 -0.69 0.04\nH 1.13 -1.66 -0.05\n"
         "C 2.46 -0.03 0.02\nH 2.34 1.06 0.07\nH 3.02 -0.34 0.91\nH 3.04 -0.29 -0.86\n"
         "end\ncharmm\n topology " + d + "nma.psf\n parameters " + d +
         "nma.prm\n rcutoff 15\n rswitch 16\nend\nqmmm\n qm_region 1 5-12\nend\n";
}

const char kWater[] =
    "mol\n"
    "O    0.000000    0.000000    0.117300\n"
    "H    0.000000    0.757200   -0.469200\n"
    "H    0.000000   -0.757200   -0.469200\n"
    "end\n";

double Evaluate(ComputationalData& data) {
  tarnu_test::CaptureStdout([&] {
    data.CalcXTBEnergyGrad();
    if (data.model->kind == 6) data.CalcXTBMMEnergyGrad();
  });
  return data.model->kind == 6 ? data.xtbmm_energy : data.xtb_energy;
}

struct Built {
  ComputationalData::Model model;
  InputFile input;
  std::unique_ptr<ComputationalData> data;
  Built(int kind, int derivative, const std::string& text) : input(tarnu_test::InputFromText(text)) {
    model.kind = kind;
    model.derivative = derivative;
    tarnu_test::CaptureStdout([&] { data.reset(new ComputationalData(model, input, false)); });
  }
};

struct ProgramCase {
  const char* name;
  int gfn;
  double energy;
  double qm[3][3];
  double mm[6][3];
};

// References: xtb 6.5.1, `xtb qm.xyz --gfn 1|2 --acc 1.0 --etemp 300 --grad --input embed.inp`,
// qm.xyz the first water of water3.xyz, "$embedding / input=pcharge / $end" and a "pcharge"
// file with the six MM atoms (TIP3P charges -0.834 and 0.417, Angstrom positions of water3.xyz,
// no type column): TOTAL ENERGY, the QM gradient of "gradient" and the charge gradients of
// "pcgrad" (8 decimals).
const ProgramCase kProgramCases[] = {
    {"Gfn2", 2, -5.070074657089,
     {{6.2075284776666E-03, 1.5001146097812E-02, -1.0706677216909E-03},
      {-9.4054965325369E-03, -1.7753790585897E-02, 1.5203768508610E-03},
      {2.7200684420428E-03, 2.5006981535645E-03, -4.3299735123769E-04}},
     {{0.00043003, -0.00076164, -0.00170265}, {-0.00006916, 0.00020953, 0.00048896},
      {0.00012107, 0.00079036, 0.00123472}, {0.00007781, -0.00013235, -0.00014105},
      {-0.00004764, 0.00006583, 0.00004610}, {-0.00003422, 0.00008022, 0.00005720}}},
    {"Gfn1", 1, -5.768329340596,
     {{7.0549931191265E-03, 1.4957881651881E-02, -8.6615451705421E-04},
      {-8.6520560959881E-03, -1.7498129247049E-02, 1.6407773885341E-03},
      {1.0366668897808E-03, 2.2359239983977E-03, -7.4764190325982E-04}},
     {{0.00051392, -0.00094182, -0.00196257}, {-0.00008307, 0.00025795, 0.00056392},
      {0.00013419, 0.00097247, 0.00141705}, {0.00009121, -0.00015942, -0.00016013},
      {-0.00005560, 0.00007910, 0.00005127}, {-0.00004026, 0.00009604, 0.00006348}}},
};

class XTBMMAgainstProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(XTBMMAgainstProgram, PolarisedEnergyAndChargeGradients) {
  const ProgramCase& c = GetParam();
  Built b(6, 1, Water3Input("xtb\n gfn " + std::to_string(c.gfn) + "\nend\n"));
  ComputationalData& data = *b.data;
  tarnu_test::CaptureStdout([&] { data.CalcXTBEnergyGrad(); });
  EXPECT_NEAR(data.xtb_energy, c.energy, 1e-8);
  ASSERT_EQ(data.xtb_gradient.size(), 3u);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(data.xtb_gradient[a].x, c.qm[a][0], 1e-7) << "QM atom " << a + 1;
    EXPECT_NEAR(data.xtb_gradient[a].y, c.qm[a][1], 1e-7) << "QM atom " << a + 1;
    EXPECT_NEAR(data.xtb_gradient[a].z, c.qm[a][2], 1e-7) << "QM atom " << a + 1;
  }
  ASSERT_EQ(data.xtbmm_correction_gradient.size(), 9u);
  for (int j = 0; j < 6; ++j) {
    const Vec3D& g = data.xtbmm_correction_gradient[3 + j];
    EXPECT_NEAR(g.x, c.mm[j][0], 1e-8) << "MM atom " << j + 4;
    EXPECT_NEAR(g.y, c.mm[j][1], 1e-8) << "MM atom " << j + 4;
    EXPECT_NEAR(g.z, c.mm[j][2], 1e-8) << "MM atom " << j + 4;
  }
}

INSTANTIATE_TEST_SUITE_P(ComputationalDataXTB, XTBMMAgainstProgram, ::testing::ValuesIn(kProgramCases),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// CHARMM bonded energy of the QM water (atoms 1-3 of water3.xyz): two O-H bonds of
// 450 kcal/mol/A^2 about 0.9572 A and the angle of 55 kcal/mol/rad^2 about 104.52 degrees (the
// H-H bond has no force constant, and no Lennard-Jones pair survives the exclusions).
double QMWaterBondedEnergy() {
  const double O[3] = {1.971428, 2.035863, 2.254526};
  const double H1[3] = {2.326472, 2.901167, 2.170376};
  const double H2[3] = {1.031094, 2.121618, 2.093403};
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = H1[k] - O[k];
    b[k] = H2[k] - O[k];
  }
  const double ra = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double rb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  const double theta = std::acos((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (ra * rb));
  const double t0 = 104.52 * M_PI / 180.0;
  return 450.0 * ((ra - 0.9572) * (ra - 0.9572) + (rb - 0.9572) * (rb - 0.9572)) + 55.0 * (theta - t0) * (theta - t0);
}

// Without a covalent boundary the correction is minus the QM region's own MM energy, and the
// total is the polarised xTB energy plus the whole-system MM energy plus that correction; with
// energies only, the total gradient stays zero.
TEST(ComputationalDataXTB, XTBMMTotalIsTheSumOfItsTerms) {
  Built b(6, 0, Water3Input());
  ComputationalData& data = *b.data;
  const std::string log = tarnu_test::CaptureStdout([&] {
    data.CalcXTBEnergyGrad();
    data.CalcXTBMMEnergyGrad();
  });
  const double total = data.xtbmm_energy;
  // The table of the total is printed also with print details off; the CHARMM terms are not.
  EXPECT_NE(log.find("Total xTB/MM energy\n==================\nPolarized xTB energy:     "), std::string::npos) << log;
  EXPECT_EQ(log.find("CHARMM energies"), std::string::npos) << log;
  EXPECT_NEAR(data.xtbmm_correction, -Constants::kcalpmolToHartree * QMWaterBondedEnergy(), 1e-10);
  EXPECT_NEAR(total, data.xtb_energy + data.xtbmm_correction + Constants::kcalpmolToHartree * data.charmm_energy,
              1e-12);
  ASSERT_EQ(data.xtbmm_gradient.size(), 9u);
  for (const Vec3D& g : data.xtbmm_gradient) EXPECT_EQ(std::fabs(g.x) + std::fabs(g.y) + std::fabs(g.z), 0.0);
}

// The analytic xTB/MM gradient against central differences of the xTB/MM energy: the QM water
// among two MM waters, and N-methylacetamide with a link atom, where the xTB gradient, the
// QM-region force field and the restraint all act at the cap.
struct GradientCase {
  std::string name;
  std::string input;
};

class XTBMMGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(XTBMMGradient, AgreesWithCentralDifferences) {
  const GradientCase& c = GetParam();
  std::vector<Vec3D> analytic;
  {
    Built b(6, 1, c.input);
    Evaluate(*b.data);
    analytic = b.data->xtbmm_gradient;
  }
  Built b(6, 0, c.input);
  ComputationalData& data = *b.data;
  const std::vector<Vec3D> x0 = data.mol_all.GetCRTcoordsAngstrom();
  ASSERT_EQ(analytic.size(), x0.size());
  const double h = 1e-3;  // Angstrom
  for (size_t a = 0; a < x0.size(); ++a)
    for (int k = 0; k < 3; ++k) {
      double e[2];
      for (int s = 0; s < 2; ++s) {
        std::vector<Vec3D> x = x0;
        double* v = k == 0 ? &x[a].x : k == 1 ? &x[a].y : &x[a].z;
        *v += s == 0 ? h : -h;
        data.UpdateMolCoordsAngstrom(x, false);
        e[s] = Evaluate(data);
      }
      const double numeric = (e[0] - e[1]) / (2.0 * h) * Constants::BohrToAngstrom;  // Hartree/Bohr
      const double g = k == 0 ? analytic[a].x : k == 1 ? analytic[a].y : analytic[a].z;
      EXPECT_NEAR(g, numeric, 2e-6 + 1e-4 * std::fabs(numeric)) << "atom " << a + 1 << " axis " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(ComputationalDataXTB, XTBMMGradient,
                         ::testing::Values(GradientCase{"WaterAmongTwoMMWaters", Water3Input()},
                                           GradientCase{"LinkAtomNMethylacetamide", NMAInput()}),
                         [](const ::testing::TestParamInfo<GradientCase>& info) { return info.param.name; });

// A model moved to a geometry evaluates as a model built there (xtb 6.5.1 program, GFN2-xTB water
// at these coordinates: -5.070370761845 Eh).
TEST(ComputationalDataXTB, CoordinateUpdateReachesTheLibrary) {
  const std::string displaced =
      "mol\nO 0.0 0.0 0.2\nH 0.0 0.8 -0.5\nH 0.0 -0.7 -0.4\nend\n";
  Built b(5, 1, displaced);
  ComputationalData& data = *b.data;
  const double before = Evaluate(data);
  data.UpdateMolCoordsAngstrom({Vec3D(0.0, 0.0, 0.1173), Vec3D(0.0, 0.7572, -0.4692), Vec3D(0.0, -0.7572, -0.4692)},
                               false);
  EXPECT_GT(std::fabs(before - -5.070370761845), 1e-3);
  EXPECT_NEAR(Evaluate(data), -5.070370761845, 1e-8);
  EXPECT_NEAR(data.xtb_gradient[0].z, 2.9402221161206E-03, 1e-6);
}

// Every model releases its library handles when it goes away, so the 3N + 1 models of a
// numerical gradient do not pile them up.
TEST(ComputationalDataXTB, ModelsReleaseTheirLibraryHandles) {
  const int before = xTBPotential::NumLiveEnvironments();
  for (int k = 0; k < 3; ++k) {
    Built b(5, 0, kWater);
    EXPECT_EQ(xTBPotential::NumLiveEnvironments(), before + 1);
  }
  {
    Built b(6, 0, Water3Input());
    EXPECT_EQ(xTBPotential::NumLiveEnvironments(), before + 1);
  }
  EXPECT_EQ(xTBPotential::NumLiveEnvironments(), before);
}

// With cutoffs, an update that takes every MM atom out of range leaves the QM region without
// external charges: its energy is that of the bare QM water, not the one polarised by the
// charges of the previous geometry.
TEST(ComputationalDataXTB, EmptiedEnvironmentLeavesNoCharges) {
  const std::string text = "mol\n " + E2EDir() + "qmmm/water3.xyz\nend\ncharmm\n topology " + E2EDir() +
                           "qmmm/water3.psf\n parameters " + CharmmDir() +
                           "water.prm\n rcutoff 5\n rswitch 4\nend\nqmmm\n qm_region 1-3\nend\n";
  Built b(6, 0, text);
  ComputationalData& data = *b.data;
  ASSERT_FALSE(data.mm_atoms.empty());
  Evaluate(data);
  const double polarised = data.xtb_energy;
  std::vector<Vec3D> x = data.mol_all.GetCRTcoordsAngstrom();
  for (int a = 3; a < 9; ++a) x[a].x += 40.0;
  data.UpdateMolCoordsAngstrom(x, false);
  ASSERT_TRUE(data.mm_atoms.empty());
  Evaluate(data);
  std::string alone = "mol\n";
  for (int a = 0; a < 3; ++a) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %.8f %.8f %.8f\n", data.mol_all.GetSymbols()[a].c_str(), x[a].x, x[a].y,
                  x[a].z);
    alone += line;
  }
  Built bare(5, 0, alone + "end\n");
  const double reference = Evaluate(*bare.data);
  EXPECT_GT(std::fabs(polarised - reference), 1e-4);
  EXPECT_NEAR(data.xtb_energy, reference, 1e-8);
}

// Under periodic boundaries each MM atom acts at its image nearest to the QM region: moving an
// MM water by one box length changes nothing.
TEST(ComputationalDataXTB, PeriodicImagesOfTheChargesAreNearest) {
  const std::string d = CharmmDir();
  const std::string text = "mol\n " + d + "water64.xyz\nend\ncharmm\n topology " + d + "water64.psf\n parameters " +
                           d + "water.prm\n rcutoff 5\n rswitch 4\n use_pbc\n lbox 16 16 16\nend\n"
                           "qmmm\n qm_region 1-3\nend\n";
  Built b(6, 0, text);
  ComputationalData& data = *b.data;
  const std::vector<int> seen = data.mm_atoms;
  const double energy = Evaluate(data);
  // The water of the nearest MM atom that is not across a box face.
  int moved = -1;
  const auto& x0 = data.mol_all.GetCRTcoordsAngstrom();
  for (int j : seen) {
    const double dx = x0[j].x - x0[0].x, dy = x0[j].y - x0[0].y, dz = x0[j].z - x0[0].z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 4.0) {
      moved = j - j % 3;
      break;
    }
  }
  ASSERT_GE(moved, 3);
  std::vector<Vec3D> x = x0;
  for (int a = moved; a < moved + 3; ++a) x[a].x += 16.0;
  data.UpdateMolCoordsAngstrom(x, false);
  EXPECT_EQ(data.mm_atoms, seen);
  EXPECT_NEAR(Evaluate(data), energy, 1e-9);
}

}  // namespace
}  // namespace vexalo
