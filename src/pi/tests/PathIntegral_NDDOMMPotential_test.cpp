// The bead and classical potentials of the NDDO/CHARMM model: each stores the model's NDDO/MM
// total (NDDO step in the field of the MM charges plus the force field) in Hartree and its
// whole-system gradient in Hartree/bohr. The reference is the model's own NDDO/MM entry point
// called directly at the same geometry, converted with the literal factors 0.00159360145
// (kcal/mol to Hartree) and 0.0008432975702306675 (kcal/mol/Angstrom to Hartree/bohr). The link
// refusal of the NDDO/MM total is switched off after the build, as the model's own tests do.
// Last, the masses of the ring polymers of an NDDO/CHARMM system under a cutoff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "nddo/NDDO.h"
#include "pi/PathIntegral.h"
#include "support/CaptureStdout.h"
#include "support/InputFromText.h"

namespace vexalo {
namespace {

using PI = PathIntegral;

std::string FixtureDir() {
  std::string d = TARNU_TEST_DATA_DIR;
  return d.substr(0, d.rfind("pi/tests/data")) + "charmm/tests/data/";
}

// Water 1 of the 64-water fixture is the PM3 region, the other 63 waters are MM charges.
InputFile WaterInput() {
  const std::string d = FixtureDir();
  return tarnu_test::InputFromText("mol\n " + d + "water64.xyz\nend\ncharmm\n topology " + d +
                                   "water64.psf\n parameters " + d +
                                   "water.prm\n rcutoff 15\n rswitch 16\nend\nqmmm\n qm_region 1-3\nend\n");
}

PI::PIArgs Args(int action) {
  PI::PIArgs args;
  args.action = action;
  args.num_beads = 2;
  args.init_disp = 0.0;  // every bead set at the input geometry
  args.min_energy = -0.25;
  args.nddo_args.hamiltonian_name = "pm3";
  args.nddo_args.print_essentials = false;
  args.nddo_args.density_cov = 1e-11;
  args.nddo_args.calc_grad = true;
  return args;
}

struct Model {
  InputFile input = WaterInput();
  ComputationalData::Model model;
  ComputationalData* data = nullptr;
  explicit Model(int derivative) {
    model.kind = 4;
    model.nddo_method = "pm3";
    model.derivative = derivative;
    tarnu_test::CaptureStdout([&] { data = new ComputationalData(model, input, false); });
    data->boundary_kind = 0;
  }
  ~Model() { delete data; }
};

// The NDDO/MM total at the input geometry, straight from the model.
struct Reference {
  double energy = 0.0, nddo_only = 0.0;  // kcal/mol
  std::vector<Vec3D> gradient;            // kcal/mol/Angstrom
  Reference() {
    Model m(1);
    tarnu_test::CaptureStdout([&] {
      NDDO nddo;
      m.data->CalcNDDOEnergyGrad(nddo, Args(1).nddo_args);
      m.data->CalcNDDOMMEnergyGrad();
    });
    energy = m.data->nddomm_energy;
    nddo_only = m.data->nddo_results.energy;
    gradient = m.data->nddomm_gradient;
  }
};

const Reference& Ref() {
  static const Reference ref;
  return ref;
}

constexpr double kKcal = 0.00159360145;
constexpr double kKcalPerAngstrom = 0.0008432975702306675;

void ExpectGradient(const std::vector<Vec3D>& g, int offset, const char* what) {
  const std::vector<Vec3D>& r = Ref().gradient;
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_NEAR(g[offset + i].x, r[i].x * kKcalPerAngstrom, 1e-9) << what << " atom " << i;
    EXPECT_NEAR(g[offset + i].y, r[i].y * kKcalPerAngstrom, 1e-9) << what << " atom " << i;
    EXPECT_NEAR(g[offset + i].z, r[i].z * kKcalPerAngstrom, 1e-9) << what << " atom " << i;
  }
}

TEST(NDDOMMPotential, MonteCarloBeadsHoldTheTotalRelativeToTheMinimumEnergy) {
  // The MM waters make the total differ from the NDDO energy by far more than the tolerance.
  ASSERT_GT(std::fabs(Ref().energy - Ref().nddo_only), 1.0);
  Model m(1);
  PI::PIArgs args = Args(0);
  PI::PISnapshot snap;
  PI::PIBeads beads;
  tarnu_test::CaptureStdout([&] {
    PI().Initialize(args, *m.data, snap, beads);
    snap.bead_potential(args, *m.data, snap, beads, 0, 0, true);
  });
  ASSERT_TRUE(snap.scf_converged);
  ASSERT_EQ(snap.num_beads, 2);
  const int N = snap.num_atoms;
  ASSERT_EQ(N, 192);
  // The MM atoms carry their topology masses, the QM atoms their element masses.
  EXPECT_NEAR(snap.masses[3] / 1822.888481, 15.9994, 1e-9);
  EXPECT_NEAR(snap.masses[1] / 1822.888481, 1.00784, 1e-9);
  for (int b = 0; b < 2; ++b) {
    EXPECT_NEAR(beads.bead_pot[b], Ref().energy * kKcal + 0.25, 1e-9) << "bead set " << b;
    ExpectGradient(beads.grads, b * N, b == 0 ? "bead set 0" : "bead set 1");
  }
}

// PI-FEP stores the totals as they are (no reference energy); the heavy set copies the light one
// without isotope exchange; the primitive action asks for no gradient.
struct FEPCase {
  const char* name;
  int action;
};

class NDDOMMPotentialFEP : public ::testing::TestWithParam<FEPCase> {};

TEST_P(NDDOMMPotentialFEP, ClassicalAndBeadSetsHoldTheTotal) {
  const int action = GetParam().action;
  Model m(action == 0 ? 0 : 1);
  PI::PIArgs args = Args(action);
  args.pifep = true;
  PI::PISnapshot snap;
  PI::PIBeads beads;
  snap.restart_pending = false;
  snap.config_index = 1;
  std::istringstream empty;
  bool at_end = false;
  // An exhausted trajectory leaves only the potentials chosen for the model kind.
  tarnu_test::CaptureStdout([&] { PI().Initialise_FEP(args, *m.data, snap, beads, empty, at_end); });
  ASSERT_TRUE(at_end);
  const int N = m.data->mol_all.GetNumAtoms();
  snap.num_atoms = N;
  snap.num_beads = 1;
  snap.classical_coords = m.data->mol_all.GetCRTcoordsBohr();
  beads.coords = beads.coords_iso = snap.classical_coords;
  beads.bead_pot.assign(1, 0.0);
  beads.bead_pot_iso.assign(1, 0.0);
  beads.grads.assign(N, Vec3D(1.0, 1.0, 1.0));
  beads.grads_iso.assign(N, Vec3D());
  tarnu_test::CaptureStdout([&] {
    snap.classical_potential(args, *m.data, snap);
    snap.bead_potential_fep(args, *m.data, snap, beads, 0, 0, true);
  });
  ASSERT_TRUE(snap.scf_converged);
  EXPECT_NEAR(snap.classical_energy, Ref().energy * kKcal, 1e-9);
  EXPECT_NEAR(beads.bead_pot[0], Ref().energy * kKcal, 1e-9);
  EXPECT_EQ(beads.bead_pot_iso[0], beads.bead_pot[0]);
  if (action == 0) {
    for (int i = 0; i < N; ++i) EXPECT_EQ(beads.grads[i].x, 0.0) << "atom " << i;
  } else {
    ExpectGradient(beads.grads, 0, "light set");
    ExpectGradient(beads.grads_iso, 0, "heavy set");
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, NDDOMMPotentialFEP,
                         ::testing::Values(FEPCase{"primitive", 0}, FEPCase{"takahashi_imada", 1}),
                         [](const ::testing::TestParamInfo<FEPCase>& info) { return std::string(info.param.name); });

// Under a cutoff the QM region sees only the nearby MM charges, but every atom of the system
// still gets a ring polymer: the atoms outside the QM region take their topology masses (TIP3P
// OH2 15.9994, H 1.0080 in the fixture), the QM atoms their element masses.
struct MassCase {
  const char* name;
  bool fep;
};

class NDDOMMMasses : public ::testing::TestWithParam<MassCase> {};

TEST_P(NDDOMMMasses, AtomsBeyondTheCutoffTakeTheirTopologyMasses) {
  const std::string d = FixtureDir();
  InputFile input = tarnu_test::InputFromText("mol\n " + d + "water216.xyz\nend\ncharmm\n topology " + d +
                                              "water216.psf\n parameters " + d +
                                              "water.prm\n rcutoff 9\n rswitch 8\nend\nqmmm\n qm_region 1-3\nend\n");
  ComputationalData::Model model;
  model.kind = 4;
  model.nddo_method = "pm3";
  ComputationalData* built = nullptr;
  tarnu_test::CaptureStdout([&] { built = new ComputationalData(model, input, false); });
  std::unique_ptr<ComputationalData> data(built);
  const int N = 648;
  ASSERT_EQ(data->mol_all.GetNumAtoms(), N);
  // Atom 13 (an oxygen) lies beyond the cutoff of every QM atom.
  ASSERT_LT(data->mm_atoms.size(), 645u);
  ASSERT_EQ(std::count(data->mm_atoms.begin(), data->mm_atoms.end(), 12), 0);
  PI::PIArgs args = Args(0);
  PI::PISnapshot snap;
  PI::PIBeads beads;
  tarnu_test::CaptureStdout([&] {
    if (GetParam().fep) {
      args.isotope_indices_given = true;
      args.isotope_atoms.push_back({1, {}});
      args.isotope_num = {2};
      snap.num_atoms = N;
      snap.classical_coords = data->mol_all.GetCRTcoordsAngstrom();
      PI().Isotope_info(args, *data, snap);
    } else {
      PI().Initialize(args, *data, snap, beads);
    }
  });
  ASSERT_EQ(static_cast<int>(snap.masses.size()), N);
  const double amu = 1822.888481;
  const double element_h = data->mol_all.GetElementInformation()[1].weight;
  EXPECT_NEAR(element_h, 1.00784, 1e-9);
  EXPECT_NEAR(snap.masses[1] / amu, 1.00784, 1e-9);
  EXPECT_NEAR(snap.masses[3] / amu, 15.9994, 1e-9);
  EXPECT_NEAR(snap.masses[12] / amu, 15.9994, 1e-9);
  EXPECT_NEAR(snap.masses[N - 1] / amu, 1.008, 1e-9);
  for (int i = 0; i < N; ++i) EXPECT_GT(snap.masses[i], 0.0) << "atom " << i;
}

INSTANTIATE_TEST_SUITE_P(SetUps, NDDOMMMasses,
                         ::testing::Values(MassCase{"monte_carlo", false}, MassCase{"isotope_exchange", true}),
                         [](const ::testing::TestParamInfo<MassCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
