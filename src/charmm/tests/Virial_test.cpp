// The periodic virial of the force field and the box changes of constant-pressure dynamics:
// the virial is that of the minimum images (unchanged when a molecule or an atom moves by a box
// vector), symmetric, and its diagonal is -L dE/dL from finite differences of the box; a
// changed box reaches the reciprocal-space sum; a box below twice the cutoff is refused.
#include <cmath>

#include "CharmmTestSupport.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

constexpr double kBox = 18.6;

struct Scheme {
  const char* name;
  int electrostatic;  // 0 cutoff, 1 PME
  double rswitch;
};

// 216 waters at 1 g/cm^3, periodic, cutoff 9 Angstrom, the PME grid 32^3.
struct WaterBox {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  CHARMMPotential ff;
  std::vector<Vec3D> x;
  WaterBox(const Scheme& s, double lx = kBox, double ly = kBox, double lz = kBox) {
    files.AddFile(DataPath("water.prm"));
    top.LoadFromPSF(DataPath("water216.psf"));
    CHARMMPotential::CHARMMArgs a;
    a.rcutoff = 9.0;
    a.rswitch = s.rswitch;
    a.use_pbc = true;
    a.lbox[0] = lx;
    a.lbox[1] = ly;
    a.lbox[2] = lz;
    a.electrostatic = s.electrostatic;
    a.pmek[0] = a.pmek[1] = a.pmek[2] = 32;
    ff.Initialize(files, top, a);
    x = charmm_test::ReadXYZ(DataPath("water216.xyz"));
  }
  double Energy(const std::vector<Vec3D>& at, double* w = nullptr) {
    std::vector<Vec3D> g(at.size());
    const double e = ff.CalcEnergyGrad(at.data(), g.data());
    if (w != nullptr) ff.GetVirial(w);
    return e;
  }
};

Cell Box(double lx, double ly, double lz) {
  Cell c;
  c.Set(lx, ly, lz, 0.5 * M_PI, 0.5 * M_PI, 0.5 * M_PI);
  return c;
}

double Norm(const double* w) {
  double s = 0.0;
  for (int k = 0; k < 9; ++k) s += w[k] * w[k];
  return std::sqrt(s);
}

class VirialTest : public ::testing::TestWithParam<Scheme> {};

// Lennard-Jones switched off between 7 and 9 Angstrom: a plain truncation would make the energy
// jump as pairs cross the cutoff under a stretch of the box.
const Scheme kSchemes[] = {{"PME", 1, 7.0}, {"CutoffShiftAndSwitch", 0, 7.0}};

}  // namespace

// Moving one whole molecule, or one hydrogen alone (its molecule then straddles the box),
// by box vectors leaves energy and virial as they are.
TEST_P(VirialTest, UnchangedByBoxVectorTranslations) {
  WaterBox ref(GetParam());
  double w0[9];
  const double e0 = ref.Energy(ref.x, w0);
  struct Move {
    const char* name;
    std::vector<int> atoms;
    Vec3D shift;
  };
  const Move moves[] = {{"Molecule 10 by +a", {27, 28, 29}, Vec3D(kBox, 0.0, 0.0)},
                        {"Molecule 100 by -b+2c", {297, 298, 299}, Vec3D(0.0, -kBox, 2.0 * kBox)},
                        {"One hydrogen by +c", {301}, Vec3D(0.0, 0.0, kBox)}};
  for (const Move& m : moves) {
    WaterBox moved(GetParam());
    for (int i : m.atoms) {
      moved.x[i].x += m.shift.x;
      moved.x[i].y += m.shift.y;
      moved.x[i].z += m.shift.z;
    }
    double w[9];
    const double e = moved.Energy(moved.x, w);
    EXPECT_NEAR(e, e0, 1e-9 * std::fabs(e0)) << m.name;
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(w[k], w0[k], 1e-9 * Norm(w0)) << m.name << " element " << k;
  }
}

TEST_P(VirialTest, IsSymmetric) {
  WaterBox box(GetParam());
  double w[9];
  box.Energy(box.x, w);
  EXPECT_NEAR(w[1], w[3], 1e-9 * Norm(w));
  EXPECT_NEAR(w[2], w[6], 1e-9 * Norm(w));
  EXPECT_NEAR(w[5], w[7], 1e-9 * Norm(w));
}

// W_aa = -L_a dE/dL_a when the box edge a and every atom's coordinate a are stretched
// together, and tr W / (3V) = -dE/dV for an isotropic stretch, within 1 %; each energy from a
// force field built afresh for its box.
TEST_P(VirialTest, DiagonalIsTheBoxDerivativeOfTheEnergy) {
  WaterBox ref(GetParam());
  double w[9];
  ref.Energy(ref.x, w);
  // Pairs crossing the cutoff make the real-space Coulomb energy step by about 1e-3 kcal/mol
  // (erfc(beta rc)/rc = 1e-5); a stretch of 0.1 % moves hundreds of them across, and their
  // steps, of either sign, average out to well below 1 % of the derivative.
  const double h = 1e-3;
  auto energy = [&](double sx, double sy, double sz) {
    WaterBox b(GetParam(), kBox * sx, kBox * sy, kBox * sz);
    std::vector<Vec3D> y = b.x;
    for (Vec3D& p : y) p = Vec3D(p.x * sx, p.y * sy, p.z * sz);
    return b.Energy(y);
  };
  const double dx = (energy(1 + h, 1, 1) - energy(1 - h, 1, 1)) / (2 * h);
  const double dy = (energy(1, 1 + h, 1) - energy(1, 1 - h, 1)) / (2 * h);
  const double dz = (energy(1, 1, 1 + h) - energy(1, 1, 1 - h)) / (2 * h);
  EXPECT_NEAR(w[0], -dx, 1e-2 * std::fabs(dx));
  EXPECT_NEAR(w[4], -dy, 1e-2 * std::fabs(dy));
  EXPECT_NEAR(w[8], -dz, 1e-2 * std::fabs(dz));
  // Isotropic: V = V0 s^3, so dE/dV = dE/ds / (3 V0) at s = 1.
  const double ds = (energy(1 + h, 1 + h, 1 + h) - energy(1 - h, 1 - h, 1 - h)) / (2 * h);
  EXPECT_NEAR(w[0] + w[4] + w[8], -ds, 1e-2 * std::fabs(ds));
}

INSTANTIATE_TEST_SUITE_P(Schemes, VirialTest, ::testing::ValuesIn(kSchemes),
                         [](const ::testing::TestParamInfo<Scheme>& i) { return i.param.name; });

// A force field set up for one box and handed a scaled box through the cell gives the energy,
// gradient and virial of one built for the scaled box (the reciprocal sum follows the box).
TEST(PeriodicBoxChange, ScaledBoxEqualsAFreshlyBuiltOne) {
  const Scheme pme{"PME", 1, 9.0};
  const double s = 1.03;
  WaterBox moved(pme), fresh(pme, kBox * s, kBox * s, kBox * s);
  std::vector<Vec3D> y = moved.x;
  for (Vec3D& p : y) p = Vec3D(p.x * s, p.y * s, p.z * s);
  std::vector<Vec3D> g1(y.size()), g2(y.size());
  moved.Energy(moved.x);  // first evaluated in the set-up box
  const double e1 = moved.ff.CalcEnergyGrad(Box(kBox * s, kBox * s, kBox * s), y.data(), g1.data());
  const double e2 = fresh.ff.CalcEnergyGrad(y.data(), g2.data());
  EXPECT_NEAR(e1, e2, 1e-10 * std::fabs(e2));
  double worst = 0.0;
  for (size_t i = 0; i < y.size(); ++i)
    worst = std::max({worst, std::fabs(g1[i].x - g2[i].x), std::fabs(g1[i].y - g2[i].y),
                      std::fabs(g1[i].z - g2[i].z)});
  EXPECT_LT(worst, 1e-9);
  double w1[9], w2[9];
  moved.ff.GetVirial(w1);
  fresh.ff.GetVirial(w2);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(w1[k], w2[k], 1e-9 * Norm(w2)) << k;
}

TEST(PeriodicBoxChange, BoxBelowTwiceTheCutoffIsRefused) {
  WaterBox box({"PME", 1, 9.0});
  std::vector<Vec3D> g(box.x.size());
  EXPECT_FATAL(box.ff.CalcEnergyGrad(Box(kBox, 17.9, kBox), box.x.data(), g.data()),
               "The box length (17.90000) has become smaller than twice the cutoff distance "
               "(9.00000*2 = 18.00000): the periodic box shrank too far.");
}
