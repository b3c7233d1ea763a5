// The SCF/CHARMM partition: region and boundary messages, link-atom placement and restraint,
// the MM charges the QM region sees without and with cutoffs and periodic boundaries, and the
// nucleus-charge term of the QM/MM correction.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>

#include "support/InputFromText.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"
#include "system/Constants.h"

namespace vexalo {
namespace {

std::string FixtureDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("model/tests/data")) + "charmm/tests/data/";
}
const std::string kDir = FixtureDir();

InputFile MakeInput(const std::string& text) { return tarnu_test::InputFromText(text); }

std::string NMAInput(const std::string& qmmm, const std::string& charmm = " rcutoff 15\n rswitch 16\n") {
  return "mol\n " + kDir + "nma.xyz\nend\ncharmm\n topology " + kDir + "nma.psf\n parameters " + kDir +
         "nma.prm\n" + charmm + "end\nqmmm\n" + qmmm + "end\n";
}

std::string WaterInput(const std::string& qmmm, const std::string& charmm) {
  return "mol\n " + kDir + "water64.xyz\nend\ncharmm\n topology " + kDir + "water64.psf\n parameters " +
         kDir + "water.prm\n" + charmm + "end\nqmmm\n" + qmmm + "end\n";
}

// The set-up steps of the SCF/CHARMM builder up to the embedding charges.
void BuildRegions(ComputationalData& data) {
  data.SetQMMM();
  data.BuildMolecule();
  data.BuildWholeCHARMMForceField();
  data.BuildMMRegionCHARMMElectricField();
}

double Distance(const Vec3D& a, const Vec3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct RegionCase {
  int kind;
  std::string qmmm;
  std::string message;
};

class QMMMRegionMessages : public ::testing::TestWithParam<RegionCase> {};

TEST_P(QMMMRegionMessages, StopWithTheirMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  omp_set_num_threads(1);
  const RegionCase& c = GetParam();
  InputFile input = MakeInput(NMAInput(c.qmmm));
  ComputationalData::Model model;
  model.kind = c.kind;
  ComputationalData data(model, input, true, ComputationalData::Unbuilt{});
  EXPECT_FATAL_ERROR(BuildRegions(data), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    ComputationalDataQMMM, QMMMRegionMessages,
    ::testing::Values(
        RegionCase{2, " link imomm\n", "No quantum chemical molecule is given."},
        // N7 is bonded to the MM carbonyl carbon.
        RegionCase{2, " qm_region 7-12\n", "The boundary atom \"N\" index \"7\" is not a carbon."},
        // C9 keeps H10 in the region; N7 and H12 are its MM neighbours.
        RegionCase{2, " qm_region 9-11\n",
                   "The boundary atom \"C\" index \"9\" is linked with 2 MM atoms. Only sp3 carbon with 3 "
                   "linked MM atoms are supported to be the link."},
        // The carbonyl carbon alone: three MM neighbours and no QM neighbour.
        RegionCase{2, " qm_region 5\n",
                   "The boundary atom \"C\" index \"5\" is linked with 0 QM atoms. Only sp3 carbon with 3 "
                   "linked MM atoms are supported to be the link."},
        RegionCase{2, " qm_region 5\n link pho\n",
                   "The boundary atom \"C\" index \"5\" is linked with 0 QM atoms. Only sp3 carbon with 3 "
                   "linked MM atoms are supported to be the link."},
        RegionCase{4, " qm_region 1 5-12\n link pho\n", "PHO can only work with DFT/MM."},
        RegionCase{6, " qm_region 1 5-12\n link PHO\n", "PHO can only work with DFT/MM."},
        RegionCase{2, " qm_region 5-13\n", "Quantum chemical atom index \"13\" is invalid. It should be in [1, 12]."}),
    [](const ::testing::TestParamInfo<RegionCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.qmmm);
    });

// The methyl carbon C1 of N-methylacetamide is the boundary: its three hydrogens are MM atoms and
// the carbonyl carbon C5 is its QM neighbour.
TEST(ComputationalDataQMMM, LinkAtomCapsTheBoundaryBond) {
  InputFile input = MakeInput(NMAInput(" qm_region 1 5-12\n"));
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  BuildRegions(data);
  ASSERT_EQ(data.qm_region.size(), 9u);
  EXPECT_EQ(data.mm_atoms, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(data.qm_region[0].second.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(data.qm_region[0].second[k].first, k + 1);
    EXPECT_TRUE(data.qm_region[0].second[k].second.empty());
  }
  for (size_t i = 1; i < data.qm_region.size(); ++i) EXPECT_TRUE(data.qm_region[i].second.empty());
  // One carbon fewer and one hydrogen more than the region lists (C C O N H C H H H).
  int carbons = 0, hydrogens = 0;
  for (const std::string& s : data.mol_qm.GetSymbols()) {
    carbons += s == "C";
    hydrogens += s == "H";
  }
  EXPECT_EQ(carbons, 2);
  EXPECT_EQ(hydrogens, 5);
  EXPECT_EQ(data.mol_qm.GetSymbols()[0], "H");
  // The cap lies on the C5-C1 bond at 0.75 + 0.32 Angstrom from C5.
  const Vec3D c5(0.0, 0.0, 0.0), c1(-1.3, -0.75, 0.0);
  const Vec3D cap = data.mol_qm.GetCRTcoordsAngstrom()[0];
  EXPECT_NEAR(Distance(cap, c5), 1.07, 1e-8);
  EXPECT_NEAR(Distance(cap, c5) + Distance(cap, c1), Distance(c1, c5), 1e-8);
  ASSERT_EQ(data.imomm_engine.GetWilsonBs().size(), 1u);
  EXPECT_EQ(data.imomm_engine.GetWilsonBs()[0].qmIndex, 1);
  EXPECT_EQ(data.imomm_engine.GetWilsonBs()[0].mmIndex, 0);

  // Restraint: k_r (r - b0)^2 with k_r = 2000 kcal/mol/Angstrom^2 in the gradient factor
  // (1.686595140461335 Hartree/Bohr^2) and b0 = 1.49 Angstrom of the CT3-C bond parameter.
  data.qmmm_correction = 0.0;
  data.CalcIMOMMConstraintTerms();
  const double dr = (Distance(c1, c5) - 1.49) * 1.88972612546;
  EXPECT_NEAR(data.qmmm_correction, 1.686595140461335 * dr * dr, 1e-12);

  // The cap follows both atoms at a new geometry.
  std::vector<Vec3D> moved = data.mol_all.GetCRTcoordsAngstrom();
  moved[0] = Vec3D(-1.5, -0.9, 0.1);
  data.mol_all.SetCRTcoordsAngstrom(moved);
  data.BuildQuantumChemicalMolecule();
  const Vec3D cap2 = data.mol_qm.GetCRTcoordsAngstrom()[0];
  EXPECT_EQ(data.mol_qm.GetSymbols()[0], "H");
  EXPECT_NEAR(Distance(cap2, c5), 1.07, 1e-8);
  EXPECT_NEAR(Distance(cap2, c5) + Distance(cap2, moved[0]), Distance(moved[0], c5), 1e-8);
}

TEST(ComputationalDataQMMM, RestraintVanishesAtTheReferenceLength) {
  InputFile input = MakeInput(NMAInput(" qm_region 1 5-12\n"));
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  BuildRegions(data);
  std::vector<Vec3D> x = data.mol_all.GetCRTcoordsAngstrom();
  const double r = Distance(x[0], x[4]);
  const Vec3D c1_start = x[0];  // C5 sits at the origin
  for (Vec3D* p : {&x[0], &x[1], &x[2], &x[3]}) {
    // Move the methyl group along the bond so that it is 1.49 and then 1.59 Angstrom long.
    p->x += (1.49 / r - 1.0) * c1_start.x;
    p->y += (1.49 / r - 1.0) * c1_start.y;
    p->z += (1.49 / r - 1.0) * c1_start.z;
  }
  data.mol_all.SetCRTcoordsAngstrom(x);
  data.qmmm_correction = 0.0;
  data.CalcIMOMMConstraintTerms();
  EXPECT_NEAR(data.qmmm_correction, 0.0, 1e-20);
  const Vec3D c1 = x[0];
  for (int a = 0; a < 4; ++a) {
    x[a].x += 0.1 / 1.49 * c1.x;
    x[a].y += 0.1 / 1.49 * c1.y;
    x[a].z += 0.1 / 1.49 * c1.z;
  }
  data.mol_all.SetCRTcoordsAngstrom(x);
  data.qmmm_correction = 0.0;
  data.CalcIMOMMConstraintTerms();
  // 0.1 Angstrom too long: 1.686595140461335 (0.1 x 1.88972612546)^2 = 0.0602 Hartree.
  EXPECT_NEAR(data.qmmm_correction, 0.060229, 1e-6);
}

TEST(ComputationalDataQMMM, WithoutBoundaryEveryAtomKeepsItsElementAndNoRestraint) {
  InputFile input = MakeInput(WaterInput(" qm_region 1-3\n", " rcutoff 15\n rswitch 16\n"));
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  BuildRegions(data);
  EXPECT_EQ(data.mol_qm.GetSymbols(), (std::vector<std::string>{"O", "H", "H"}));
  EXPECT_TRUE(data.imomm_engine.GetWilsonBs().empty());
  // No cutoff: all 189 MM atoms, charges stored with the opposite sign.
  ASSERT_EQ(data.mm_atoms.size(), 189u);
  ASSERT_EQ(data.mm_point_charges.size(), 189u);
  EXPECT_DOUBLE_EQ(std::get<0>(data.mm_point_charges[0]), 0.834);
  EXPECT_DOUBLE_EQ(std::get<0>(data.mm_point_charges[1]), -0.417);
  data.qmmm_correction = 0.0;
  data.CalcIMOMMConstraintTerms();
  EXPECT_EQ(data.qmmm_correction, 0.0);
}

// With cutoffs the QM region sees exactly the MM atoms within the cutoff plus the 2.5 Angstrom
// skin of at least one QM atom; under periodic boundaries each at its image nearest the region.
struct CutoffCase {
  std::string charmm;
  double box;
};

class QMMMCutoffs : public ::testing::TestWithParam<CutoffCase> {};

TEST_P(QMMMCutoffs, SeeOnlyAtomsWithinThePairListRange) {
  const CutoffCase& c = GetParam();
  InputFile input = MakeInput(WaterInput(" qm_region 1-3\n", c.charmm));
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  BuildRegions(data);
  const double range = 5.0 + 2.5;
  const auto& x = data.mol_all.GetCRTcoordsAngstrom();
  std::vector<int> expected;
  std::vector<Vec3D> nearest;
  for (int j = 3; j < data.mol_all.GetNumAtoms(); ++j) {
    double best = 1e300;
    Vec3D image;
    for (int a = 0; a < 3; ++a) {
      for (int i = -1; i <= 1; ++i)
        for (int k = -1; k <= 1; ++k)
          for (int l = -1; l <= 1; ++l) {
            if (c.box == 0.0 && (i || k || l)) continue;
            Vec3D y(x[j].x + i * c.box, x[j].y + k * c.box, x[j].z + l * c.box);
            const double r = Distance(y, x[a]);
            if (r < best) {
              best = r;
              image = y;
            }
          }
    }
    if (best < range) {
      expected.push_back(j);
      nearest.push_back(image);
    }
  }
  ASSERT_GT(expected.size(), 10u);
  ASSERT_LT(expected.size(), 180u);
  EXPECT_EQ(data.mm_atoms, expected);
  ASSERT_EQ(data.mm_point_charges.size(), expected.size());
  bool crossed = false;
  for (size_t k = 0; k < expected.size(); ++k) {
    const Vec3D& p = std::get<1>(data.mm_point_charges[k]);
    const Vec3D a(p.x / 1.88972612546, p.y / 1.88972612546, p.z / 1.88972612546);
    EXPECT_NEAR(Distance(a, nearest[k]), 0.0, 1e-9) << "atom " << expected[k] + 1;
    crossed = crossed || Distance(nearest[k], x[expected[k]]) > 1.0;
  }
  // The periodic case must see at least one atom across a box face.
  EXPECT_EQ(crossed, c.box > 0.0);
}

INSTANTIATE_TEST_SUITE_P(ComputationalDataQMMM, QMMMCutoffs,
                         ::testing::Values(CutoffCase{" rcutoff 5\n rswitch 4\n", 0.0},
                                           CutoffCase{" rcutoff 5\n rswitch 4\n use_pbc\n lbox 16 16 16\n", 16.0}),
                         [](const ::testing::TestParamInfo<CutoffCase>& info) {
                           return info.param.box > 0.0 ? std::string("Periodic") : std::string("Open");
                         });

// The coordinate update of a built SCF/CHARMM model: the cap follows the moved boundary bond,
// the nuclear charges and the embedding charges follow the atoms.
TEST(ComputationalDataQMMM, CoordinateUpdateMovesCapAndCharges) {
  InputFile input = MakeInput(NMAInput(" qm_region 1 5-12\n") + "basis\n " + std::string(TARNU_BUILD_DIR) + "/basis/sto-3g\nend\n");
  ComputationalData::Model model;
  model.kind = 2;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  std::vector<Vec3D> moved = data.mol_all.GetCRTcoordsAngstrom();
  moved[0] = Vec3D(-1.5, -0.9, 0.1);
  moved[1] = Vec3D(-1.4, -2.0, 0.2);
  data.UpdateMolCoordsAngstrom(moved, false);
  const Vec3D c5(0.0, 0.0, 0.0);
  const Vec3D cap = data.mol_qm.GetCRTcoordsAngstrom()[0];
  EXPECT_NEAR(Distance(cap, c5), 1.07, 1e-8);
  EXPECT_NEAR(Distance(cap, c5) + Distance(cap, moved[0]), Distance(moved[0], c5), 1e-8);
  ASSERT_EQ(data.nuclear_charges.size(), 9u);
  EXPECT_DOUBLE_EQ(std::get<0>(data.nuclear_charges[0]), -1.0);
  EXPECT_NEAR(std::get<1>(data.nuclear_charges[0]).x, cap.x * 1.88972612546, 1e-12);
  ASSERT_EQ(data.mm_point_charges.size(), 3u);
  EXPECT_NEAR(std::get<1>(data.mm_point_charges[0]).y, -2.0 * 1.88972612546, 1e-12);
  EXPECT_DOUBLE_EQ(std::get<0>(data.mm_point_charges[0]), -0.09);
}

// The analytic QM/MM gradient against central differences of the QM/MM energy, for every
// listed coordinate: a QM water among two MM waters (no covalent boundary), and the link-atom
// boundary of N-methylacetamide, where the boundary carbon, its QM neighbour and its MM
// hydrogens all take terms that act at the cap.
struct GradientCase {
  std::string name;
  std::string input;
  std::string method;
  std::vector<int> atoms;  // 0-based atoms whose three coordinates are checked
  double tolerance = 1e-5;  // Hartree/Bohr
};

class QMMMGradient : public ::testing::TestWithParam<GradientCase> {};

double QMMMEnergy(ComputationalData& data, const GradientCase& c, const InputFile& input, bool gradient) {
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.MethodName = c.method;
  SCFGuess guess;
  SelfConsistentField scf;
  tarnu_test::CaptureStdout([&] {
    scf.CalcEnergy(args, guess, data);
    data.eri_matrix->Forget();
    if (gradient) scf.CalcGrad(args, data);
    data.CalcQMMMEnergyGrad();
  });
  return data.qmmm_energy;
}

// Runs in a directory of its own: every SCF writes its wave-function file into the working
// directory, which tests running at the same time would share.
struct PrivateDirectory {
  // Inside the scratch directory of the process, which a death-test child shares.
  std::string path = tarnu_test::ProcessScratchDirectory("qmmm-") + "XXXXXX";
  char previous[4096] = {0};
  PrivateDirectory() {
    EXPECT_NE(getcwd(previous, sizeof(previous)), nullptr);
    EXPECT_NE(mkdtemp(&path[0]), nullptr);
    EXPECT_EQ(chdir(path.c_str()), 0);
    // Hybrid-orbital boundaries read the minimal basis by its name.
    const std::string minimal = std::string(TARNU_BUILD_DIR) + "/basis/sto-3g";
    EXPECT_EQ(symlink(minimal.c_str(), "sto-3g"), 0);
  }
  ~PrivateDirectory() {
    if (chdir(previous) != 0) return;
    const std::string command = std::string("rm -rf ") + path;
    if (std::system(command.c_str()) != 0) return;
  }
};

TEST_P(QMMMGradient, AgreesWithCentralDifferences) {
  omp_set_num_threads(4);
  const GradientCase& c = GetParam();
  PrivateDirectory directory;
  InputFile input = MakeInput(c.input);
  ComputationalData::Model with, without;
  with.kind = without.kind = 2;
  with.scf_method = without.scf_method = c.method;
  with.derivative = 1;
  std::vector<Vec3D> analytic;
  {
    ComputationalData data(with, input, false);
    QMMMEnergy(data, c, input, true);
    analytic = data.qmmm_grad;
  }
  ComputationalData data(without, input, false);
  const std::vector<Vec3D> x0 = data.mol_all.GetCRTcoordsAngstrom();
  ASSERT_EQ(analytic.size(), x0.size());
  const double h = 1e-3;  // Angstrom
  for (int a : c.atoms)
    for (int k = 0; k < 3; ++k) {
      double e[2];
      for (int s = 0; s < 2; ++s) {
        std::vector<Vec3D> x = x0;
        double* v = k == 0 ? &x[a].x : k == 1 ? &x[a].y : &x[a].z;
        *v += s == 0 ? h : -h;
        data.UpdateMolCoordsAngstrom(x, false);
        e[s] = QMMMEnergy(data, c, input, false);
      }
      const double numeric = (e[0] - e[1]) / (2.0 * h) * 0.529177210903;  // Hartree/Bohr
      const double g = k == 0 ? analytic[a].x : k == 1 ? analytic[a].y : analytic[a].z;
      EXPECT_NEAR(g, numeric, c.tolerance) << "atom " << a + 1 << " axis " << k;
    }
}

std::string ScfLines() { return "scf\n energy_cov 1e-10\n density_cov 1e-8\n max_it 200\nend\n"; }

std::string E2EData() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("src/model/tests/data")) + "tests/e2e/data/";
}

INSTANTIATE_TEST_SUITE_P(
    ComputationalDataQMMM, QMMMGradient,
    ::testing::Values(
        GradientCase{"WaterAmongTwoMMWatersHF",
                     "mol\n " + E2EData() + "qmmm/water3.xyz\nend\ncharmm\n topology " + E2EData() +
                         "qmmm/water3.psf\n parameters " + kDir + "water.prm\n rcutoff 15\n rswitch 16\nend\n"
                         "qmmm\n qm_region 1-3\nend\nbasis\n " + std::string(TARNU_BUILD_DIR) + "/basis/6-31g\nend\n" +
                         ScfLines(),
                     "hf", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        GradientCase{"LinkAtomNMethylacetamideHF",
                     NMAInput(" qm_region 1 5-12\n") + "basis\n " + std::string(TARNU_BUILD_DIR) +
                         "/basis/sto-3g\nend\n" + ScfLines(),
                     "hf", {0, 1, 4, 5, 6}},
        // The methyl carbon C1 as a hybrid-orbital boundary: the terms of the hybrids reach C1,
        // its three MM hydrogens and, through the restraints, the carbonyl carbon C5.
        GradientCase{"HybridOrbitalBoundaryNMethylacetamideHF",
                     NMAInput(" qm_region 1 5-12\n link pho\n") + "basis\n " + std::string(TARNU_BUILD_DIR) +
                         "/basis/sto-3g\nend\n" + ScfLines(),
                     "hf", {0, 1, 3, 4}},
        // A functional takes the same hybrid-orbital path; its Fock matrix carries the
        // exchange-correlation potential into the transformation terms. The grid-based
        // exchange-correlation gradient agrees with differences to about 1e-4 only, with or
        // without a boundary (a QM water among two MM waters, B3LYP/STO-3G: up to 9e-5).
        GradientCase{"HybridOrbitalBoundaryNMethylacetamideB3LYP",
                     NMAInput(" qm_region 1 5-12\n link pho\n") + "basis\n " + std::string(TARNU_BUILD_DIR) +
                         "/basis/sto-3g\nend\n" + ScfLines(),
                     "b3lyp", {0}, 2e-4},
        // In 6-31G the minimal basis is projected onto nine functions of the boundary carbon.
        // Energy DIIS alone approaches the solution slowly in this basis (about 1e-9 Hartree per
        // iteration below 1e-8), so the thresholds are looser.
        GradientCase{"HybridOrbitalBoundaryNMethylacetamide631G",
                     NMAInput(" qm_region 1 5-12\n link pho\n") + "basis\n " + std::string(TARNU_BUILD_DIR) +
                         "/basis/6-31g\nend\nscf\n energy_cov 1e-9\n density_cov 1e-7\n max_it 200\nend\n",
                     "hf", {0}},
        // Both methyl carbons as boundaries: the second one's functions start four places
        // earlier in the PHO space than in the AO basis, and the overlap between the two
        // boundary atoms' functions is left out.
        GradientCase{"TwoHybridOrbitalBoundariesNMethylacetamide631G",
                     NMAInput(" qm_region 1 5-9\n link pho\n") + "basis\n " + std::string(TARNU_BUILD_DIR) +
                         "/basis/6-31g\nend\nscf\n energy_cov 1e-9\n density_cov 1e-7\n max_it 200\nend\n",
                     "hf", {8, 9}}),
    [](const ::testing::TestParamInfo<GradientCase>& info) { return info.param.name; });

std::string Water3Input(const std::string& scf) {
  return "mol\n " + E2EData() + "qmmm/water3.xyz\nend\ncharmm\n topology " + E2EData() +
         "qmmm/water3.psf\n parameters " + kDir + "water.prm\n rcutoff 15\n rswitch 16\nend\n"
         "qmmm\n qm_region 1-3\nend\nbasis\n " + std::string(TARNU_BUILD_DIR) + "/basis/6-31g\nend\n" + scf;
}

// The default integral screening (1e-10) leaves about 1e-9 Hartree of noise in the energy,
// which a difference quotient at a small step turns into 1e-6 Hartree/Bohr; the differences
// below screen at 1e-14.
std::string TightScfLines() { return "scf\n energy_cov 1e-12\n density_cov 1e-10\n schwarz 1e-14\n max_it 200\nend\n"; }

// The QM/MM total is the polarised QM energy plus the whole-system MM energy plus the
// correction, and the correction's nucleus-charge part is the exact Coulomb sum over the QM
// nuclei and the MM charges of the TIP3P fixture (O -0.834, H +0.417).
TEST(ComputationalDataQMMM, TotalIsTheSumOfItsThreeTerms) {
  omp_set_num_threads(4);
  PrivateDirectory directory;
  const std::string text = Water3Input(TightScfLines());
  InputFile input = MakeInput(text);
  ComputationalData::Model model;
  model.kind = 2;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  const GradientCase c{"", text, "hf", {}};
  const double total = QMMMEnergy(data, c, input, false);
  EXPECT_NEAR(total,
              data.scf_results.scf_energy + Constants::kcalpmolToHartree * data.charmm_energy + data.qmmm_correction,
              1e-10);
  const auto& x = data.mol_all.GetCRTcoordsBohr();
  const double z[3] = {8.0, 1.0, 1.0};
  double nucleus_charge = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int j = 3; j < 9; ++j) nucleus_charge += z[a] * (j % 3 == 0 ? -0.834 : 0.417) / Distance(x[a], x[j]);
  EXPECT_NEAR(data.qmmm_correction + Constants::kcalpmolToHartree * data.qm_mm_energy, nucleus_charge, 1e-10);
}

// The gradient on each MM atom of the 3-water fixture against four-point central differences
// of the QM/MM energy, E'(x) = (E(x-2h) - 8E(x-h) + 8E(x+h) - E(x+2h)) / 12h. At h = 2e-3
// Angstrom the truncation error (h^4 E^(5)/30) is far below 1e-9 Hartree/Bohr, and with the SCF
// converged to 1e-12 Hartree and screened at 1e-14 the noise the quotient carries (1.5 dE/h)
// stays near 1e-10; the two agree to about 1e-10 Hartree/Bohr.
TEST(ComputationalDataQMMM, MMAtomGradientsAgreeWithFourPointDifferences) {
  omp_set_num_threads(4);
  PrivateDirectory directory;
  const std::string text = Water3Input(TightScfLines());
  InputFile input = MakeInput(text);
  const GradientCase c{"", text, "hf", {}};
  ComputationalData::Model with, without;
  with.kind = without.kind = 2;
  with.scf_method = without.scf_method = "hf";
  with.derivative = 1;
  std::vector<Vec3D> analytic;
  {
    ComputationalData data(with, input, false);
    QMMMEnergy(data, c, input, true);
    analytic = data.qmmm_grad;
  }
  ComputationalData data(without, input, false);
  const std::vector<Vec3D> x0 = data.mol_all.GetCRTcoordsAngstrom();
  ASSERT_EQ(analytic.size(), 9u);
  const double h = 2e-3;  // Angstrom
  const double steps[4] = {-2.0, -1.0, 1.0, 2.0}, weights[4] = {1.0, -8.0, 8.0, -1.0};
  double worst = 0.0;
  for (int a = 3; a < 9; ++a)
    for (int k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (int s = 0; s < 4; ++s) {
        std::vector<Vec3D> x = x0;
        double* v = k == 0 ? &x[a].x : k == 1 ? &x[a].y : &x[a].z;
        *v += steps[s] * h;
        data.UpdateMolCoordsAngstrom(x, false);
        sum += weights[s] * QMMMEnergy(data, c, input, false);
      }
      const double numeric = sum / (12.0 * h) / Constants::AngstromToBohr;  // Hartree/Bohr
      const double g = k == 0 ? analytic[a].x : k == 1 ? analytic[a].y : analytic[a].z;
      worst = std::max(worst, std::fabs(g - numeric));
      EXPECT_NEAR(g, numeric, 1e-6) << "atom " << a + 1 << " axis " << k;
    }
  std::printf("largest |analytic - four-point| on the MM atoms: %.3e Hartree/Bohr\n", worst);
}

// One hydrogen nucleus and one MM charge of +1 at 10 Bohr: +0.1 Hartree.
TEST(ComputationalDataQMMM, NucleusAndMMChargeRepel) {
  char psf[] = "/tmp/tarnu-qmmm-psf-XXXXXX";
  close(mkstemp(psf));
  std::ofstream(psf) << "PSF EXT\n\n       1 !NTITLE\n REMARKS two atoms\n\n       2 !NATOM\n"
                        "         1 W         1        TIP3     H1       HT       0.417000        1.0080           0\n"
                        "         2 W         2        TIP3     H1       HT       1.000000        1.0080           0\n\n"
                        "       0 !NBOND: bonds\n\n       0 !NTHETA: angles\n\n       0 !NPHI: dihedrals\n\n"
                        "       0 !NIMPHI: impropers\n\n";
  char z[64];
  std::snprintf(z, sizeof(z), "%.14f", 10.0 / 1.88972612546);
  InputFile input = MakeInput("mol\n H 0 0 0\n H 0 0 " + std::string(z) + "\nend\ncharmm\n topology " +
                              std::string(psf) + "\n parameters " + kDir +
                              "water.prm\n rcutoff 15\n rswitch 16\nend\nqmmm\n qm_region 1\nend\n");
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  BuildRegions(data);
  unlink(psf);
  data.BuildPointElectricField();
  data.CalcQMMMCorrection();
  EXPECT_NEAR(data.qm_mm_energy, 0.0, 1e-15);
  EXPECT_NEAR(data.qmmm_correction, 0.1, 1e-9);
}


// Gradient terms that move no atom as a whole add up to zero, to `tolerance` per component.
void ExpectSumsToZero(const std::vector<Vec3D>& gradient, double tolerance) {
  Vec3D sum;
  for (const Vec3D& g : gradient) sum = Vec3D(sum.x + g.x, sum.y + g.y, sum.z + g.z);
  EXPECT_NEAR(sum.x, 0.0, tolerance);
  EXPECT_NEAR(sum.y, 0.0, tolerance);
  EXPECT_NEAR(sum.z, 0.0, tolerance);
}

// The hybrid-orbital boundary of N-methylacetamide: C1 stays in the QM molecule with its three
// MM hydrogens as neighbours, and the SCF holds three electrons fewer than the QM molecule.
TEST(ComputationalDataQMMM, HybridOrbitalBoundaryKeepsTheCarbon) {
  PrivateDirectory directory;
  InputFile input = MakeInput(NMAInput(" qm_region 1 5-12\n link pho\n") + "basis\n sto-3g\nend\n");
  ComputationalData::Model model;
  model.kind = 2;
  ComputationalData data(model, input, true, ComputationalData::Unbuilt{});
  const std::string out = tarnu_test::CaptureStdout([&] { BuildRegions(data); });
  EXPECT_NE(out.find("Link atoms algorithm: PHO\nBoundary:\n QM atom 1: Minimum basis set applied.\n"
                     "  MM atom 2: No MM atoms bond to it.\n  MM atom 3: No MM atoms bond to it.\n"
                     "  MM atom 4: No MM atoms bond to it.\n QM atom 5: No MM atoms bond to it.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(data.mol_qm.GetSymbols()[0], "C");
  ASSERT_EQ(data.pho_atoms, std::vector<int>{0});
  ASSERT_EQ(data.pho_min_basis.size(), 1u);
  EXPECT_EQ(data.pho_min_basis[0].GetNumContractedSphGTOs(), 5);
  EXPECT_TRUE(data.imomm_engine.GetWilsonBs().empty());
}

// An ideal tetrahedral environment of the boundary carbon with the CT3-C reference length
// (1.49 Angstrom, converted with 1.8897259886): the bond term vanishes and the six angles leave
// 6 k_a (arccos(-1/3) - 1.9106119321581925)^2, since the reference angle is 109.47 degrees.
TEST(ComputationalDataQMMM, HybridOrbitalRestraintOfATetrahedralCarbon) {
  PrivateDirectory directory;
  const double r = 1.49 * 1.8897259886 / Constants::AngstromToBohr;  // Angstrom
  const double u = 1.0 / std::sqrt(3.0);
  std::ofstream xyz("tetra.xyz");
  xyz.precision(17);
  xyz << "12\n\nC 0 0 0\nH " << 1.09 * u << " " << 1.09 * u << " " << -1.09 * u << "\nH " << 1.09 * u << " "
      << -1.09 * u << " " << 1.09 * u << "\nH " << -1.09 * u << " " << 1.09 * u << " " << 1.09 * u << "\nC "
      << -r * u << " " << -r * u << " " << -r * u
      << "\nO -1.5 -0.2 -2.3\nN -2.0 -1.6 -0.4\nH -1.6 -2.4 0.0\nC -3.4 -1.9 -0.4\nH -3.9 -1.0 -0.6\n"
         "H -3.6 -2.6 -1.2\nH -3.7 -2.3 0.6\n";
  xyz.close();
  InputFile input = MakeInput("mol\n tetra.xyz\nend\ncharmm\n topology " + kDir + "nma.psf\n parameters " + kDir +
                              "nma.prm\n rcutoff 15\n rswitch 16\nend\nqmmm\n qm_region 1 5-12\n link pho\nend\n"
                              "basis\n sto-3g\nend\n");
  ComputationalData::Model model;
  model.kind = 2;
  model.derivative = 1;
  ComputationalData data(model, input, false, ComputationalData::Unbuilt{});
  BuildRegions(data);
  data.qmmm_correction = 0.0;
  data.qmmm_correction_grad.assign(12, Vec3D());
  data.CalcPHOBoundaryConstraintTerms();
  const double d = std::acos(-1.0 / 3.0) - 1.9106119321581925;
  EXPECT_NEAR(data.qmmm_correction, 6.0 * 0.25298927106920027 * d * d, 1e-16);
  // The terms move no atom as a whole: their gradients add up to zero.
  ExpectSumsToZero(data.qmmm_correction_grad, 1e-14);
}

// N-methylacetamide with hybrid-orbital boundaries (QM atoms 1 and 5-12) in the minimal basis,
// `rest` after it.
InputFile HybridOrbitalInput(const std::string& rest = "") {
  return MakeInput(NMAInput(" qm_region 1 5-12\n link pho\n") + "basis\n " + std::string(TARNU_BUILD_DIR) +
                   "/basis/sto-3g\nend\n" + rest);
}

// The HF/CHARMM model (kind 2). ComputationalData keeps a pointer to its model: hold it in a
// variable that outlives the data.
ComputationalData::Model HFCharmmModel(int derivative) {
  ComputationalData::Model model;
  model.kind = 2;
  model.scf_method = "hf";
  model.derivative = derivative;
  return model;
}

// The SCF, its gradient and the QM/MM gradient of the whole system; returns what they print.
std::string EnergyAndGradient(SelfConsistentField& scf, const SCFArgs& args, ComputationalData& data) {
  return tarnu_test::CaptureStdout([&] {
    scf.CalcEnergy(args, SCFGuess(), data);
    data.eri_matrix->Forget();
    scf.CalcGrad(args, data);
    data.CalcQMMMEnergyGrad();
  });
}

// The hybrid-orbital SCF of N-methylacetamide: the auxiliary hybrids hold 1 - (-0.27)/3 = 1.09
// electrons each, so SCF and hybrids together hold the QM molecule's 37 electrons less the
// CHARMM charge of the QM atoms (-0.27); the whole-system gradient sums to zero, the MM
// neighbours included.
TEST(ComputationalDataQMMM, HybridOrbitalSCFCountsElectronsAndItsGradientSumsToZero) {
  omp_set_num_threads(4);
  PrivateDirectory directory;
  InputFile input = HybridOrbitalInput(ScfLines());
  const ComputationalData::Model model = HFCharmmModel(1);
  ComputationalData data(model, input, false);
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.MethodName = "hf";
  SelfConsistentField scf;
  const std::string out = EnergyAndGradient(scf, args, data);
  EXPECT_NE(out.find("Projected hybrid orbital (PHO) is turned on to tread QM/MM boundary covalent bonds.\n"),
            std::string::npos);
  EXPECT_NE(out.find("Calculate PHO transformation derivatives ... done\n"), std::string::npos);
  EXPECT_EQ(scf.NumElectrons, 34);
  ASSERT_EQ(scf.PHOAuxOccupations.size(), 3u);
  double aux = 0.0;
  for (double l : scf.PHOAuxOccupations) aux += l;
  EXPECT_NEAR(scf.NumElectrons + aux, 37.0 + 0.27, 1e-12);
  // The density holds the same count: Tr(P S) over the unmodified overlap of one boundary atom.
  EXPECT_NEAR((scf.DensityMatrixAlpha * data.overlap_matrix).trace(), 37.27, 1e-8);
  ASSERT_EQ(data.scf_results.gradient.size(), 9u + 3u);
  ExpectSumsToZero(data.qmmm_grad, 1e-6);
}

// A closed-shell system run unrestricted gives the restricted energy and gradient: each spin
// density takes half of every auxiliary occupation, and the beta terms of the gradient add up
// with the alpha ones to the spin-summed terms.
TEST(ComputationalDataQMMM, HybridOrbitalUnrestrictedClosedShellEqualsRestricted) {
  omp_set_num_threads(4);
  PrivateDirectory directory;
  double energy[2];
  std::vector<Vec3D> gradient[2];
  for (int u = 0; u < 2; ++u) {
    InputFile input = HybridOrbitalInput();
    const ComputationalData::Model model = HFCharmmModel(1);
    ComputationalData data(model, input, false);
    SCFArgs args;
    args.Set({"energy_cov 1e-10", "density_cov 1e-8", "max_it 300", "no_diis", u ? "type u" : "type r"});
    args.MethodName = "hf";
    SelfConsistentField scf;
    EnergyAndGradient(scf, args, data);
    ASSERT_EQ(scf.SCFType, u ? SelfConsistentField::U : SelfConsistentField::R);
    energy[u] = data.qmmm_energy;
    gradient[u] = data.qmmm_grad;
  }
  // Agreement to the convergence of the iterations: they stop when an iteration changes the
  // energy by less than 1e-10 while both runs still drift by about 1e-8 Hartree (measured).
  EXPECT_NEAR(energy[1], energy[0], 5e-8);
  ASSERT_EQ(gradient[0].size(), gradient[1].size());
  for (size_t a = 0; a < gradient[0].size(); ++a) {
    EXPECT_NEAR(gradient[1][a].x, gradient[0][a].x, 2e-6) << a;
    EXPECT_NEAR(gradient[1][a].y, gradient[0][a].y, 2e-6) << a;
    EXPECT_NEAR(gradient[1][a].z, gradient[0][a].z, 2e-6) << a;
  }
}

// The hybrid-orbital steps have no finite-temperature occupation; 1e-6 K still counts as zero.
TEST(ComputationalDataQMMM, HybridOrbitalSCFRefusesAFiniteTemperature) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  omp_set_num_threads(1);
  PrivateDirectory directory;
  InputFile input = HybridOrbitalInput();
  const ComputationalData::Model model = HFCharmmModel(0);
  ComputationalData data(model, input, false);
  SCFArgs args;
  args.Set({"max_it 3", "temp 1e-6"});
  args.MethodName = "hf";
  SelfConsistentField cold;
  data.not_strict = true;
  tarnu_test::CaptureStdout([&] { cold.CalcEnergy(args, SCFGuess(), data); });
  EXPECT_GT(cold.PHODensityAlpha.size(), 0);
  args.Set({"temp 300"});
  SelfConsistentField warm;
  EXPECT_FATAL_ERROR(warm.CalcEnergy(args, SCFGuess(), data), "PHO calculation does not support finite temperature SCF.");
}

}  // namespace
}  // namespace vexalo
