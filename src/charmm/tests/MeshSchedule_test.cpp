// The two ways an evaluation runs the mesh: on one thread while the others take the bonded and
// pair terms, or on all threads step by step. Either gives the energies of an independent
// program and a gradient that agrees with central differences.
#include "CharmmTestSupport.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

struct Schedule {
  const char* name;
  bool mesh_on_one_thread;
};

class MeshSchedule : public ::testing::TestWithParam<Schedule> {};

const Schedule kSchedules[] = {{"OneThreadBesideTheOtherTerms", true},
                               {"AllThreadsStepByStep", false}};

}  // namespace

// Reference: GROMACS 2022.5 in double precision, the 216 waters of WaterBoxAgreesWithGromacs
// (flexible TIP3P, PME order 4 on 32^3, rc 0.9 nm, no modifiers). Energies (kJ/mol): Bond
// 239.814197132282, Angle 148.964465497447, LJ (SR) 115.284698043044, Coulomb (SR)
// -478.394155413523, Coul. recip. 747.945563197268.
TEST_P(MeshSchedule, AgreesWithAnIndependentProgram) {
  CHARMMParameterFiles files;
  files.AddFile(DataPath("water.prm"));
  MolecularMechanicsTopology top;
  top.LoadFromPSF(DataPath("water216.psf"));
  CHARMMPotential::CHARMMArgs a;
  a.Set({"rcutoff 9", "rswitch 9", "use_pbc", "lbox 18.6 18.6 18.6", "electrostatic pme",
         "pmek 32 32 32"});
  CHARMMPotential ff;
  ff.Initialize(files, top, a);
  ff.mesh_on_one_thread = GetParam().mesh_on_one_thread;
  const std::vector<Vec3D> x = charmm_test::ReadXYZ(DataPath("water216.xyz"));
  std::vector<Vec3D> g(x.size());
  ff.CalcEnergyGrad(x.data(), g.data());
  const double kJ = 4.184;
  const double coulomb = (-478.394155413523 + 747.945563197268) / kJ;
  EXPECT_NEAR(ff.bond_energy, 239.814197132282 / kJ, 1e-8);
  EXPECT_NEAR(ff.angle_energy, 148.964465497447 / kJ, 1e-8);
  EXPECT_NEAR(ff.coulomb_energy, coulomb, 1e-4 * std::fabs(coulomb));
  EXPECT_NEAR(ff.lj_energy, 115.284698043044 / kJ, 1e-4 * 115.284698043044 / kJ);
  EXPECT_LT(charmm_test::FiniteDifferenceError(ff, x, 1e-5, 6), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Ways, MeshSchedule, ::testing::ValuesIn(kSchedules),
                         [](const ::testing::TestParamInfo<Schedule>& i) { return i.param.name; });
