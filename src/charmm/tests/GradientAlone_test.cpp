// The gradient alone: the same gradient as an evaluation with energies, up to rounding, for the
// schemes whose pair and mesh loops leave the energies out; no energies or virial are left
// behind, and the next full evaluation forms them again.
#include <algorithm>
#include <cmath>

#include "CharmmTestSupport.h"

using namespace vexalo;
using charmm_test::DataPath;

TEST(GradientAlone, MatchesTheGradientOfAFullEvaluation) {
  struct Case {
    const char* name;
    int electrostatic;  // 0 cutoff, 1 PME
    double rswitch;
  } cases[] = {{"PME", 1, 9.0}, {"cutoff, shifted and switched", 0, 7.0}};
  for (const Case& c : cases) {
    CHARMMParameterFiles files;
    files.AddFile(DataPath("water.prm"));
    MolecularMechanicsTopology top;
    top.LoadFromPSF(DataPath("water216.psf"));
    CHARMMPotential::CHARMMArgs a;
    a.rcutoff = 9.0;
    a.rswitch = c.rswitch;
    a.use_pbc = true;
    a.lbox[0] = a.lbox[1] = a.lbox[2] = 18.6;
    a.electrostatic = c.electrostatic;
    a.pmek[0] = a.pmek[1] = a.pmek[2] = 32;
    CHARMMPotential ff;
    ff.Initialize(files, top, a);
    const std::vector<Vec3D> x = charmm_test::ReadXYZ(DataPath("water216.xyz"));
    const int n = static_cast<int>(x.size());
    std::vector<Vec3D> full(n), alone(n), again(n);
    const Cell cell = ff.GetCell();
    const double e = ff.CalcEnergyGrad(cell, x.data(), full.data());
    ff.CalcGrad(cell, x.data(), alone.data());
    double largest = 0.0;
    for (const Vec3D& g : full)
      largest = std::max({largest, std::fabs(g.x), std::fabs(g.y), std::fabs(g.z)});
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(alone[i].x, full[i].x, 1e-12 * largest) << c.name << ", atom " << i;
      EXPECT_NEAR(alone[i].y, full[i].y, 1e-12 * largest) << c.name << ", atom " << i;
      EXPECT_NEAR(alone[i].z, full[i].z, 1e-12 * largest) << c.name << ", atom " << i;
    }
    double b, an, d, im, coul, lj, w[9];
    ff.GetEnergyComponents(b, an, d, im, coul, lj);
    ff.GetVirial(w);
    EXPECT_TRUE(std::isnan(coul) && std::isnan(lj) && std::isnan(b) && std::isnan(w[0])) << c.name;
    EXPECT_NEAR(ff.CalcEnergyGrad(cell, x.data(), again.data()), e, 1e-9 * std::fabs(e)) << c.name;
  }
}
