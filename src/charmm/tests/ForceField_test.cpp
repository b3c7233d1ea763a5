// Force-field energies against an independent program, and gradients against finite differences.
#include <cmath>

#include "CharmmTestSupport.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

struct NMA {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  CHARMMPotential ff;
  std::vector<Vec3D> x;
  explicit NMA(CHARMMPotential::CHARMMArgs args = Plain()) {
    files.AddFile(DataPath("nma.prm"));
    top.LoadFromPSF(DataPath("nma.psf"));
    ff.Initialize(files, top, args);
    x = charmm_test::ReadXYZ(DataPath("nma.xyz"));
  }
  static CHARMMPotential::CHARMMArgs Plain() {
    CHARMMPotential::CHARMMArgs a;
    a.rcutoff = 15.0;
    a.rswitch = 16.0;  // switch beyond the cutoff: every pair plainly
    return a;
  }
};

}  // namespace

// Reference: OpenMM 7.7 (CharmmPsfFile + CharmmParameterSet, NoCutoff, Reference platform, one
// force group per force) on nma.psf / nma.xyz with nma.prm cut at END and without the CMAP and
// NBFIX sections, which this force field does not use. Lennard-Jones alone from a second
// evaluation with every charge and 1-4 charge product set to zero.
TEST(ForceField, NMAComponentsAgreeWithOpenMM) {
  NMA m;
  std::vector<Vec3D> g(m.x.size());
  double total = m.ff.CalcEnergyGrad(m.x.data(), g.data());
  double b, a, d, i, c, lj;
  m.ff.GetEnergyComponents(b, a, d, i, c, lj);
  EXPECT_NEAR(b, 0.5853876210183581, 1e-6);
  EXPECT_NEAR(a, 1.7385597665239485 + 0.3319769161267911, 1e-6);
  EXPECT_NEAR(d, 0.6327334778605717, 1e-6);
  EXPECT_NEAR(i, 0.22400852546309422, 1e-6);
  EXPECT_NEAR(lj, 0.7816419863995636, 1e-6);
  EXPECT_NEAR(c + lj, -30.238954177148376, 1e-6);
  EXPECT_NEAR(total, b + a + d + i + c + lj, 1e-12);
}

TEST(ForceField, NMAGradientMatchesFiniteDifferences) {
  NMA m;
  EXPECT_LT(charmm_test::FiniteDifferenceError(m.ff, m.x), 1e-6);
}

// Bonded pairs sit deep in the Lennard-Jones wall (1e4-1e5 kcal/mol at 1 Angstrom); they are
// excluded, so they must not pass through the energy sum at all. Were they added and taken off
// again, the last bits of that sum (which change with the thread partition) would swamp central
// differences with a step this small.
TEST(ForceField, NMAGradientHoldsAtASmallStep) {
  NMA m;
  EXPECT_LT(charmm_test::FiniteDifferenceError(m.ff, m.x, 1e-6), 1e-7);
}
