// The NDDO/CHARMM model: its build and coordinate update, the refusal of link-atom boundaries,
// and the arithmetic of the NDDO/MM total (energy identities and the whole-system gradient
// against central differences), reached by switching the boundary kind after the build.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>

#include "model/ComputationalData.h"
#include "nddo/NDDO.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"

namespace vexalo {
namespace {

std::string FixtureDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("model/tests/data")) + "charmm/tests/data/";
}

// Water 1 of the 64-water fixture is the QM region; the other 63 waters are MM charges, all of
// them seen (rswitch above rcutoff: no cutoffs).
InputFile WaterInput(const std::string& qmmm = " qm_region 1-3\n") {
  const std::string d = FixtureDir();
  return tarnu_test::InputFromText("mol\n " + d + "water64.xyz\nend\ncharmm\n topology " + d +
                                   "water64.psf\n parameters " + d +
                                   "water.prm\n rcutoff 15\n rswitch 16\nend\nqmmm\n" + qmmm + "end\n");
}

NDDO::NDDOArgs PM3() {
  NDDO::NDDOArgs args;
  args.hamiltonian_name = "pm3";
  args.print_essentials = false;
  args.density_cov = 1e-11;
  return args;
}

double Total(ComputationalData& data, bool gradient) {
  NDDO::NDDOArgs args = PM3();
  args.calc_grad = gradient;
  tarnu_test::CaptureStdout([&] {
    NDDO nddo;
    data.CalcNDDOEnergyGrad(nddo, args);
    data.CalcNDDOMMEnergyGrad();
  });
  return data.nddomm_energy;
}

// CHARMM bonded energy of the QM water alone (two O-H bonds of 450 kcal/mol/A^2 about 0.9572 A,
// the H-O-H angle of 55 kcal/mol/rad^2 about 104.52 degrees; no Lennard-Jones pair survives the
// exclusions), summed by hand from the fixture's coordinates.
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
  return 450.0 * ((ra - 0.9572) * (ra - 0.9572) + (rb - 0.9572) * (rb - 0.9572)) +
         55.0 * (theta - t0) * (theta - t0);
}

TEST(ComputationalDataNDDOMM, BuildSeesEveryMMChargeAndUpdateMovesThem) {
  InputFile input = WaterInput();
  ComputationalData::Model model;
  model.kind = 4;
  model.nddo_method = "pm3";
  ComputationalData* built = nullptr;
  tarnu_test::CaptureStdout([&] { built = new ComputationalData(model, input, false); });
  ComputationalData& data = *built;
  ASSERT_EQ(data.mol_nddo.GetNumAtoms(), 3);
  EXPECT_EQ(data.mol_nddo.GetSymbols(), data.mol_qm.GetSymbols());
  EXPECT_EQ(data.mm_atoms.size(), 189u);
  EXPECT_EQ(data.mm_point_charges.size(), 189u);
  std::vector<Vec3D> moved = data.mol_all.GetCRTcoordsAngstrom();
  moved[1].y += 0.25;  // a QM hydrogen
  moved[3].z += 0.5;   // an MM oxygen
  data.UpdateMolCoordsAngstrom(moved, false);
  EXPECT_NEAR(data.mol_nddo.GetCRTcoordsAngstrom()[1].y, 2.901167 + 0.25, 1e-8);
  EXPECT_NEAR(data.mol_qm.GetCRTcoordsAngstrom()[1].y, 2.901167 + 0.25, 1e-8);
  EXPECT_NEAR(std::get<1>(data.mm_point_charges[0]).z, (5.882041 + 0.5) / 0.52917721067, 1e-6);
  EXPECT_EQ(data.qm_region.size(), 3u);
  delete built;
}

// The default boundary kind (link atoms) is refused at the first total, after the NDDO step and
// the whole-system force field, also when the region has no covalent boundary.
TEST(ComputationalDataNDDOMM, LinkAtomBoundaryIsRefusedAtTheFirstTotal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  omp_set_num_threads(1);
  InputFile input = WaterInput(" qm_region 1-3\n link imomm\n");
  ComputationalData::Model model;
  model.kind = 4;
  model.nddo_method = "pm3";
  EXPECT_FATAL_ERROR(
      {
        ComputationalData data(model, input, false);
        NDDO nddo;
        data.CalcNDDOEnergyGrad(nddo, PM3());
        data.CalcNDDOMMEnergyGrad();
      },
      "IMOMM is not supported in NDDO/MM calculations YET.");
}

// With the refusal out of the way: the total is the NDDO energy plus the whole-system CHARMM
// energy minus the QM water's own bonded energy, and an energy-only total leaves the gradient
// zero.
TEST(ComputationalDataNDDOMM, TotalRemovesTheQMRegionTermsOnce) {
  InputFile input = WaterInput();
  ComputationalData::Model model;
  model.kind = 4;
  model.nddo_method = "pm3";
  std::string log;
  double total = 0.0, nddo = 0.0, charmm = 0.0, qm_mm = 0.0, correction = 0.0, norm = 0.0;
  size_t size = 0;
  log = tarnu_test::CaptureStdout([&] {
    ComputationalData data(model, input, true);
    data.boundary_kind = 0;
    NDDO engine;
    data.CalcNDDOEnergyGrad(engine, PM3());
    data.CalcNDDOMMEnergyGrad();
    total = data.nddomm_energy;
    nddo = data.nddo_results.energy;
    charmm = data.charmm_energy;
    qm_mm = data.qm_mm_energy;
    correction = data.nddomm_correction;
    size = data.nddomm_gradient.size();
    for (const Vec3D& g : data.nddomm_gradient) norm += g.x * g.x + g.y * g.y + g.z * g.z;
  });
  EXPECT_NEAR(qm_mm, QMWaterBondedEnergy(), 1e-9);
  EXPECT_DOUBLE_EQ(correction, -qm_mm);
  EXPECT_DOUBLE_EQ(total, nddo + charmm - qm_mm);
  EXPECT_EQ(size, 192u);
  EXPECT_EQ(norm, 0.0);
  EXPECT_NE(log.find("Polarized NDDO/MM energy\n==================\n"), std::string::npos) << log;
}

double Distance(const Vec3D& a, const Vec3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The link-bond restraint is computed in Hartree and Hartree/Bohr; the NDDO/MM correction it
// joins is kept in kcal/mol and kcal/mol/Angstrom. N-methylacetamide with the methyl carbon C1
// as boundary (QM neighbour C5 at the origin), its bond 0.1 Angstrom beyond b0 = 1.49:
// k_r (0.1 x 1.88972612546)^2 = 0.0602294 Hartree = 37.79452 kcal/mol with k_r =
// 2000 x 0.0008432975702306675 Hartree/Bohr^2, and a bond gradient of 2 k_r dr = 755.8905
// kcal/mol/Angstrom (hand-computed).
TEST(ComputationalDataNDDOMM, LinkRestraintJoinsTheCorrectionInKcalPerMol) {
  const std::string d = FixtureDir();
  InputFile input = tarnu_test::InputFromText(
      "mol\n " + d + "nma.xyz\nend\ncharmm\n topology " + d + "nma.psf\n parameters " + d +
      "nma.prm\n rcutoff 15\n rswitch 16\nend\nqmmm\n qm_region 1 5-12\nend\n");
  ComputationalData::Model model;
  model.kind = 4;
  model.derivative = 1;
  model.nddo_method = "pm3";
  ComputationalData* built = nullptr;
  tarnu_test::CaptureStdout([&] { built = new ComputationalData(model, input, false); });
  ComputationalData& data = *built;
  std::vector<Vec3D> x = data.mol_all.GetCRTcoordsAngstrom();
  const Vec3D c1 = x[0];
  const double scale = 1.59 / Distance(x[0], x[4]) - 1.0;
  for (int a = 0; a < 4; ++a) {  // the methyl group moves along the bond
    x[a].x += scale * c1.x;
    x[a].y += scale * c1.y;
    x[a].z += scale * c1.z;
  }
  data.mol_all.SetCRTcoordsAngstrom(x);
  data.nddomm_correction = 0.0;
  data.qmmm_correction = 0.0;
  data.nddomm_correction_gradient.assign(12, Vec3D());
  data.CalcIMOMMConstraintTerms();
  EXPECT_NEAR(data.nddomm_correction, 37.794523, 1e-5);
  EXPECT_EQ(data.qmmm_correction, 0.0);
  const Vec3D g = data.nddomm_correction_gradient[0], h = data.nddomm_correction_gradient[4];
  EXPECT_NEAR(std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z), 755.8905, 1e-3);
  EXPECT_NEAR(g.x + h.x, 0.0, 1e-9);
  EXPECT_NEAR(g.z + h.z, 0.0, 1e-9);
  delete built;
}

struct AtomCase {
  const char* name;
  int atom;  // 0-based whole-system index
};

class NDDOMMGradient : public ::testing::TestWithParam<AtomCase> {};

// Every component of the whole-system gradient (kcal/mol/Angstrom) against central differences
// of the total (step 1e-4 Angstrom; they agree to 2e-5): QM atoms feel the NDDO engine, the force field and the
// removed QM-region terms; MM atoms the NDDO engine's charge gradients and the force field.
TEST_P(NDDOMMGradient, AgreesWithCentralDifferences) {
  omp_set_num_threads(2);
  const int a = GetParam().atom;
  InputFile input = WaterInput();
  ComputationalData::Model with, without;
  with.kind = without.kind = 4;
  with.nddo_method = without.nddo_method = "pm3";
  with.derivative = 1;
  std::vector<Vec3D> analytic;
  tarnu_test::CaptureStdout([&] {
    ComputationalData data(with, input, false);
    data.boundary_kind = 0;
    Total(data, true);
    analytic = data.nddomm_gradient;
  });
  double numeric[3];
  tarnu_test::CaptureStdout([&] {
    ComputationalData data(without, input, false);
    data.boundary_kind = 0;
    const std::vector<Vec3D> x0 = data.mol_all.GetCRTcoordsAngstrom();
    const double h = 1e-4;
    for (int k = 0; k < 3; ++k) {
      double e[2];
      for (int s = 0; s < 2; ++s) {
        std::vector<Vec3D> x = x0;
        double* v = k == 0 ? &x[a].x : k == 1 ? &x[a].y : &x[a].z;
        *v += s == 0 ? h : -h;
        data.UpdateMolCoordsAngstrom(x, false);
        e[s] = Total(data, false);
      }
      numeric[k] = (e[0] - e[1]) / (2.0 * h);
    }
  });
  EXPECT_NEAR(analytic[a].x, numeric[0], 1e-4);
  EXPECT_NEAR(analytic[a].y, numeric[1], 1e-4);
  EXPECT_NEAR(analytic[a].z, numeric[2], 1e-4);
}

INSTANTIATE_TEST_SUITE_P(ComputationalDataNDDOMM, NDDOMMGradient,
                         ::testing::Values(AtomCase{"QMOxygen", 0}, AtomCase{"QMHydrogen", 2},
                                           AtomCase{"NearMMOxygen", 3}, AtomCase{"NearMMHydrogen", 5},
                                           AtomCase{"FarMMHydrogen", 190}),
                         [](const ::testing::TestParamInfo<AtomCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexalo
