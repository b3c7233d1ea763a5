// The cutoff scheme (shifted Coulomb, switched Lennard-Jones) from closed formulas, exclusions and
// 1-4 pairs, bonded edge cases, periodic bonds, the set-up messages, and finite differences.
#include <cmath>

#include "CharmmTestSupport.h"
#include "support/CaseName.h"

using namespace vexalo;

namespace {

// Lennard-Jones rows hold a negated well depth and half of Rmin; A has a second set for 1-4 pairs,
// B has none and uses its own. X matches any type. Several tests depend on what is absent: there
// is no B-B-B angle, no dihedral around B-B, no improper with B at the ends and no row for Q or Z.
// Adding one of these would break a case of SetupMessages.
const char* kParams =
    "BONDS\nA B 100.0 1.5\nA A 100.0 1.5\nB B 100.0 1.5\n"
    "ANGLES\nA A A 50.0 109.5\nA A B 50.0 109.5\nA B A 50.0 109.5\nB A B 50.0 109.5\n"
    "B A A B 40.0 100.0 10.0 2.4\n"
    "DIHEDRALS\nX A A X 0.0 3 0.0\nX A B X 0.0 3 0.0\nB A A B 1.5 2 30.0\n"
    "IMPROPERS\nA X X A 30.0 0 180.0\n"
    "NONBONDED\n"
    "A 0.0 -0.2 1.8 0.0 -0.05 1.5\n"
    "B 0.0 -0.1 1.6\n";

// The residue number matters only where zero_charge_resid selects atoms; other tests leave all
// atoms in residue 1.
MolecularMechanicsTopology::Atom MakeAtom(const std::string& type, double q, int resid = 1) {
  MolecularMechanicsTopology::Atom a;
  a.name = type;
  a.type = type;
  a.charge = q;
  a.mass = 12.0;
  a.residue_id = resid;
  return a;
}

// One force field with its inputs. Fill top and args first, then call Build, and only then ask for
// energies; further parameter text can be parsed into files before Build.
struct System {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  CHARMMPotential ff;
  CHARMMPotential::CHARMMArgs args;
  System() {
    files.filenames.push_back("test.prm");
    files.Parse(kParams);
  }
  void Build() { ff.Initialize(files, top, args); }
  // The gradient is thrown away, but the separate terms stay in ff, where tests read
  // coulomb_energy and lj_energy after this call.
  double Energy(const std::vector<Vec3D>& x) {
    std::vector<Vec3D> g(x.size());
    return ff.CalcEnergyGrad(x.data(), g.data());
  }
};

// Closed forms of the scheme for one pair.
double Shifted(double C, double r, double rc) {
  if (r > rc) return 0.0;
  // Squaring s makes both the energy and its slope reach zero at rc. For r = 6 and rc = 12, s is
  // 0.75 and the plain Coulomb value is scaled by 0.5625.
  double s = 1.0 - r * r / (rc * rc);
  return C / r * s * s;
}
// Takes eps as a positive depth, so the unswitched curve has its minimum of -eps at r = Rmin. It
// needs rs below rc once r reaches rs, because the denominator of the switching factor vanishes
// when the two are equal.
double Switched(double eps, double Rmin, double r, double rs, double rc) {
  if (r > rc) return 0.0;
  double x6 = std::pow(Rmin / r, 6);
  double e = eps * (x6 * x6 - 2.0 * x6);
  if (r < rs) return e;
  double rc2 = rc * rc, rs2 = rs * rs, r2 = r * r;
  // The factor is 1 at rs and 0 at rc, so the curve joins without a step at both ends. With rs =
  // 10, rc = 12 and r = 11 it is 23 * 23 * 86 / 44^3, about 0.534.
  return e * (rc2 - r2) * (rc2 - r2) * (rc2 + 2.0 * r2 - 3.0 * rs2) / std::pow(rc2 - rs2, 3);
}

}  // namespace

TEST(CutoffScheme, TwoAtomsFromClosedForms) {
  System s;
  s.top.atoms = {MakeAtom("A", 0.4), MakeAtom("B", -0.7)};
  s.args.rcutoff = 12.0;
  s.args.rswitch = 10.0;
  s.Build();
  // Combination rules: the well depth is the geometric mean of 0.2 and 0.1, and Rmin is the sum of
  // the halves, 1.8 + 1.6 = 3.4.
  const double C = 332.063711 * 0.4 * -0.7, eps = std::sqrt(0.2 * 0.1), Rmin = 3.4;
  // Two distances lie below the switching window, one inside it and one just short of the cutoff.
  for (double r : {3.7, 8.0, 11.0, 12.0 - 1e-6}) {
    // The direction (0.6, 0.8, 0) has unit length, so the atoms are exactly r apart while two
    // gradient components are exercised.
    std::vector<Vec3D> x = {Vec3D(0.3, 0.2, 0.1), Vec3D(0.3 + r * 0.6, 0.2 + r * 0.8, 0.1)};
    std::vector<Vec3D> g(2);
    double e = s.ff.CalcEnergyGrad(x.data(), g.data());
    double ec = Shifted(C, r, 12.0), el = Switched(eps, Rmin, r, 10.0, 12.0);
    // The tolerance is relative for energies above 1 and absolute below, so that values near zero
    // at the cutoff do not demand impossible precision.
    EXPECT_NEAR(s.ff.coulomb_energy, ec, 1e-12 * std::max(1.0, std::fabs(ec))) << r;
    EXPECT_NEAR(s.ff.lj_energy, el, 1e-12 * std::max(1.0, std::fabs(el))) << r;
    EXPECT_NEAR(e, ec + el, 1e-11);
    // Force along the pair from the closed forms by a fine central difference.
    const double h = 1e-6;
    double dEdr = (Shifted(C, r + h, 12.0) + Switched(eps, Rmin, r + h, 10.0, 12.0) -
                   Shifted(C, r - h, 12.0) - Switched(eps, Rmin, r - h, 10.0, 12.0)) / (2 * h);
    if (r > 12.0 - 1e-5) {
      // The closed forms end at rc: the force has all but vanished.
      EXPECT_LT(std::fabs(g[1].x) + std::fabs(g[1].y), 1e-5);
      continue;
    }
    // g holds the gradient, not the force: for atom 1 it is dE/dr times the unit vector from atom
    // 0 to atom 1, and atom 0 gets the opposite.
    EXPECT_NEAR(g[1].x, dEdr * 0.6, 1e-7 * std::max(1.0, std::fabs(dEdr))) << r;
    EXPECT_NEAR(g[1].y, dEdr * 0.8, 1e-7 * std::max(1.0, std::fabs(dEdr))) << r;
    EXPECT_NEAR(g[0].y, -g[1].y, 1e-12);
  }
  // Just inside the cutoff energy and force have nearly vanished; beyond it nothing is left.
  std::vector<Vec3D> x = {Vec3D(), Vec3D(12.0 - 1e-6, 0.0, 0.0)};
  std::vector<Vec3D> g(2);
  EXPECT_LT(std::fabs(s.ff.CalcEnergyGrad(x.data(), g.data())), 1e-10);
  EXPECT_LT(std::fabs(g[0].x), 1e-5);
  x[1].x = 12.5;
  EXPECT_EQ(s.ff.CalcEnergyGrad(x.data(), g.data()), 0.0);
  // g still held the small values of the previous call, so an exact zero also shows that the
  // gradient is overwritten and not added to.
  EXPECT_EQ(g[0].x, 0.0);
}

TEST(CutoffScheme, SwitchOnTheCutoffIsPlainTruncation) {
  System s;
  // Zero charges leave Lennard-Jones as the only term.
  s.top.atoms = {MakeAtom("A", 0.0), MakeAtom("B", 0.0)};
  s.args.rcutoff = 9.0;
  s.args.rswitch = 9.0;
  s.Build();
  const double eps = std::sqrt(0.2 * 0.1), Rmin = 3.4;
  for (double r : {4.0, 8.999, 9.0, 9.001}) {
    std::vector<Vec3D> x = {Vec3D(), Vec3D(0.0, 0.0, r)};
    double e = s.Energy(x);
    // The pair at exactly 9.0 counts as outside, so the comparison must stay strict.
    double expect = r < 9.0 ? eps * (std::pow(Rmin / r, 12) - 2 * std::pow(Rmin / r, 6)) : 0.0;
    // With rswitch equal to rcutoff the switching formula would divide zero by zero at r = 9,
    // which would show up here as NaN.
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_NEAR(e, expect, 1e-14) << r;
  }
}

TEST(CutoffScheme, ExcludedPairsContributeNothingAnd14PairsTheirOwnTerms) {
  System s;
  // A chain B-A-A-B: 1-2 and 1-3 pairs are excluded; the ends are a 1-4 pair.
  s.top.atoms = {MakeAtom("B", 0.3), MakeAtom("A", -0.2), MakeAtom("A", 0.25), MakeAtom("B", -0.35)};
  s.top.bonds = {{0, 1}, {1, 2}, {2, 3}};
  s.top.angles = {{0, 1, 2}, {1, 2, 3}};
  s.top.dihedrals = {{0, 1, 2, 3}};
  s.args.rcutoff = 12.0;
  s.args.rswitch = 3.5;
  s.args.scaling14 = 0.5;
  s.Build();
  ASSERT_EQ(s.ff.pairs14.size(), 1u);
  // The larger atom index comes first in a stored pair.
  EXPECT_EQ(s.ff.pairs14[0], (CHARMMPotential::Pair{3, 0}));
  // Three bonded pairs, two angle pairs and the 1-4 pair make six. The 1-4 pair is therefore taken
  // out of the general sum too, and comes back with its own terms.
  EXPECT_EQ(s.ff.excluded_pairs.size(), 6u);
  std::vector<Vec3D> x = {Vec3D(0, 1.2, 0.3), Vec3D(0, 0, 0), Vec3D(1.5, 0, 0), Vec3D(1.9, 1.3, 0.8)};
  s.Energy(x);
  double dx = 1.9, dy = 0.1, dz = 0.5, r = std::sqrt(dx * dx + dy * dy + dz * dz);
  // 1-4: Coulomb scaled by scaling14, Lennard-Jones from the 1-4 columns of B (same as its own).
  double ec = Shifted(332.063711 * 0.5 * 0.3 * -0.35, r, 12.0);
  // The ends are both B: depth 0.1 and Rmin 1.6 + 1.6 = 3.2. At r of about 1.97 the pair is below
  // rswitch, so no switching factor applies.
  double el = Switched(0.1, 3.2, r, 3.5, 12.0);
  // The excluded pairs are added with the all-pairs sum and subtracted again (large
  // Lennard-Jones values at bond lengths): agreement to the rounding of those.
  EXPECT_NEAR(s.ff.coulomb_energy, ec, 1e-9);
  EXPECT_NEAR(s.ff.lj_energy, el, 1e-9);
  EXPECT_LT(charmm_test::FiniteDifferenceError(s.ff, x), 1e-6);
}

TEST(CutoffScheme, RingPairsAreExcludedOnly) {
  System s;
  // A four-membered ring A4: the dihedral ends are bonded; a three-membered ring closes on itself.
  s.top.atoms = {MakeAtom("A", 0.2), MakeAtom("A", -0.2), MakeAtom("A", 0.2), MakeAtom("A", -0.2),
                 MakeAtom("A", 0.1), MakeAtom("A", -0.1), MakeAtom("A", 0.0)};
  s.top.bonds = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 4}};
  s.top.angles = {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {3, 0, 1}, {4, 5, 6}, {5, 6, 4}, {6, 4, 5}};
  // Neither dihedral may produce a 1-4 pair: atoms 0 and 3 share a bond, and the second one starts
  // and ends at atom 4, which would pair an atom with itself.
  s.top.dihedrals = {{0, 1, 2, 3}, {4, 5, 6, 4}};
  s.args.rcutoff = 15.0;
  // An rswitch above rcutoff turns the cutoff off altogether: the rings are about 40 apart, far
  // beyond 15, and still the full Coulomb and Lennard-Jones sums are expected.
  s.args.rswitch = 16.0;
  s.Build();
  EXPECT_TRUE(s.ff.pairs14.empty());
  std::vector<Vec3D> x = {Vec3D(0, 0, 0),    Vec3D(1.5, 0, 0.1),    Vec3D(1.5, 1.5, 0),
                          Vec3D(0, 1.5, 0.1), Vec3D(40, 0, 0),      Vec3D(41.5, 0, 0),
                          Vec3D(40.75, 1.3, 0)};
  s.Energy(x);
  // Only the pairs between the two rings remain, and they are plain Coulomb and LJ.
  double ec = 0.0, el = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 4; j < 7; ++j) {
      double dx = x[i].x - x[j].x, dy = x[i].y - x[j].y, dz = x[i].z - x[j].z;
      double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      ec += 332.063711 * s.top.atoms[i].charge * s.top.atoms[j].charge / r;
      el += 0.2 * (std::pow(3.6 / r, 12) - 2 * std::pow(3.6 / r, 6));
    }
  EXPECT_NEAR(s.ff.coulomb_energy, ec, 1e-12);
  EXPECT_NEAR(s.ff.lj_energy, el, 1e-11);
}

// Calls the angle and improper routines directly, so that their energies can be compared with hand
// values at geometries where the usual formulas become singular or wrap around.
TEST(CutoffScheme, BondedEdgeCases) {
  System s;
  s.top.atoms = {MakeAtom("A", 0.0), MakeAtom("A", 0.0), MakeAtom("A", 0.0), MakeAtom("A", 0.0)};
  s.top.angles = {{0, 1, 2}};
  s.args.rcutoff = 50.0;
  s.args.rswitch = 60.0;
  s.Build();
  // A straight angle: the clamp gives ktheta (pi - theta0)^2 and no angle force.
  std::vector<Vec3D> x = {Vec3D(-1.5, 0, 0), Vec3D(0, 0, 0), Vec3D(1.5, 0, 0), Vec3D(30, 0, 0)};
  std::vector<Vec3D> g(4);
  s.ff.CalcAngleEnergyGrad(x.data(), g.data());
  double t0 = 109.5 * M_PI / 180.0;
  // The angle is 180 degrees against a rest value of 109.5, a deviation of 70.5 degrees or 1.2305
  // rad, which gives about 75.7.
  EXPECT_NEAR(s.ff.angle_energy, 50.0 * (M_PI - t0) * (M_PI - t0), 1e-12);
  // The derivative of the angle contains 1/sin(theta), unbounded at 180 degrees; an exact zero
  // shows that this case is caught.
  EXPECT_EQ(g[1].x, 0.0);
  // Impropers: psi0 = 180 with psi just below -180 by 2 degrees measures a 2-degree deviation.
  System t;
  t.top.atoms = {MakeAtom("A", 0.0), MakeAtom("A", 0.0), MakeAtom("A", 0.0), MakeAtom("A", 0.0)};
  t.top.impropers = {{0, 1, 2, 3}};
  t.args.rcutoff = 50.0;
  t.args.rswitch = 60.0;
  t.Build();
  for (double deg : {178.0, -178.0, 180.0, 90.0}) {
    double phi = deg * M_PI / 180.0;
    // Atoms 1 and 2 form the axis along z, and atoms 0 and 3 stand off it at an angle phi to each
    // other, so phi sets the size of the improper angle directly.
    std::vector<Vec3D> y = {Vec3D(1, 0, 0), Vec3D(0, 0, 0), Vec3D(0, 0, 1.5),
                            Vec3D(std::cos(phi), std::sin(phi), 1.5)};
    std::vector<Vec3D> gy(4);
    t.ff.CalcImproperEnergyGrad(y.data(), gy.data());
    // Deviations are measured the short way round the circle. Both 178 and -178 are 2 degrees from
    // 180 and cost about 0.0366; without wrapping, -178 would count as 358 degrees away.
    double dev = (180.0 - std::fabs(deg)) * M_PI / 180.0;
    EXPECT_NEAR(t.ff.improper_energy, 30.0 * dev * dev, 1e-10) << deg;
    if (deg != 180.0) {
      EXPECT_LT(charmm_test::FiniteDifferenceError(t.ff, y), 1e-6) << deg;
    }
  }
}

TEST(CutoffScheme, PeriodicBondsAndPairsAcrossTheFace) {
  System s;
  s.top.atoms = {MakeAtom("A", 0.4), MakeAtom("B", -0.4), MakeAtom("A", -0.3), MakeAtom("B", 0.3),
                 MakeAtom("B", 0.1)};
  s.top.bonds = {{0, 1}, {2, 3}};
  // Only this angle ties atom 4 to atom 0; with no 0-4 bond, the bond energy below has just two
  // terms.
  s.top.angles = {{1, 0, 4}};
  // The cutoff stays below half the box edge of 20, so at most one image of a pair can lie within
  // it.
  s.args.rcutoff = 9.0;
  s.args.rswitch = 7.0;
  s.args.use_pbc = true;
  s.args.lbox[0] = s.args.lbox[1] = s.args.lbox[2] = 20.0;
  s.Build();
  // Atom 1 lies across the x face from atom 0; atom 3 across the y face from 2; atom 4 across
  // x and z from 0. Pairs between the groups fall in the switching window.
  std::vector<Vec3D> x = {Vec3D(19.6, 5.0, 5.0),  Vec3D(0.7, 5.2, 5.1),  Vec3D(8.0, 19.4, 11.0),
                          Vec3D(8.3, 0.5, 11.2), Vec3D(0.2, 6.0, 19.7)};
  std::vector<Vec3D> g(5);
  s.ff.CalcEnergyGrad(x.data(), g.data());
  // Nearest-image differences: in x, 0.7 - 19.6 = -18.9 becomes 1.1 after adding the edge of 20.
  // The 2-3 bond wraps the same way in y, from -18.9 to 1.1.
  double r01 = std::sqrt(1.1 * 1.1 + 0.2 * 0.2 + 0.1 * 0.1);
  EXPECT_NEAR(s.ff.bond_energy, 100.0 * (r01 - 1.5) * (r01 - 1.5) +
                                    100.0 * std::pow(std::sqrt(0.09 + 1.21 + 0.04) - 1.5, 2),
              1e-12);
  EXPECT_LT(charmm_test::FiniteDifferenceError(s.ff, x), 1e-6);
}

TEST(CutoffScheme, NMAGradientsWithPairsInTheSwitchingWindow) {
  CHARMMParameterFiles files;
  files.AddFile(charmm_test::DataPath("nma.prm"));
  MolecularMechanicsTopology top;
  top.LoadFromPSF(charmm_test::DataPath("nma.psf"));
  CHARMMPotential ff;
  CHARMMPotential::CHARMMArgs a;
  // The window from 2.8 to 3.6 is short enough for distances within a molecule to fall into it;
  // the default window from 10 to 15 would leave the switching branch to far longer ones.
  a.rcutoff = 3.6;
  a.rswitch = 2.8;
  ff.Initialize(files, top, a);
  auto x = charmm_test::ReadXYZ(charmm_test::DataPath("nma.xyz"));
  EXPECT_LT(charmm_test::FiniteDifferenceError(ff, x), 1e-6);
}

TEST(CutoffScheme, ZeroChargesAndBondedAtoms) {
  System s;
  s.top.atoms = {MakeAtom("A", 0.4, 1), MakeAtom("B", -0.4, 1), MakeAtom("A", 0.3, 2),
                 MakeAtom("B", -0.3, 3)};
  // The bond between 0 and 1 is listed in both directions on purpose: the neighbour lists checked
  // below must name each atom once.
  s.top.bonds = {{0, 1}, {1, 0}, {1, 2}};
  // Both numbers count from 1. Residue 2 holds the atom with index 2, and atom 4 is the one with
  // index 3, so the two lines select different atoms.
  s.args.Set({"zero_charge_resid 2", "zero_charge_atoms 4"});
  ::testing::internal::CaptureStdout();
  s.Build();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::HasSubstr("# of zero-charged residues: 1\n Indices: 2 Atom indices: 3 \n"));
  EXPECT_THAT(out, ::testing::HasSubstr("# of zero-charged atoms: 1\n Indices: 4 \n"));
  EXPECT_EQ(s.ff.GetCharges(), (std::vector<double>{0.4, -0.4, 0.0, 0.0}));
  // Type A has a depth of 0.2, so zero here means that a zeroed atom loses its Lennard-Jones
  // interaction along with its charge.
  EXPECT_EQ(s.ff.lj_params[2].epsilon, 0.0);
  EXPECT_DOUBLE_EQ(s.ff.atoms[2].charge, 0.3);  // the topology copy keeps its charge
  std::vector<int> bonded;
  s.ff.GetBondedAtoms(1, bonded);
  EXPECT_EQ(bonded, (std::vector<int>{0, 2}));
  // The vector still holds the neighbours of atom 1; getting just {1} back shows that the call
  // replaces its contents.
  s.ff.GetBondedAtoms(0, bonded);
  EXPECT_EQ(bonded, (std::vector<int>{1}));
  // The argument counts from 0 but the message from 1: index 4 is the first one past the end and
  // is reported as 5.
  EXPECT_FATAL(s.ff.GetBondedAtoms(4, bonded), "Invalid atom index \"5\". It should be in [1, 4].");
  EXPECT_EQ(s.ff.GetPBC(), nullptr);
}

TEST(CutoffScheme, PositiveWellDepthIsRefused) {
  // Parameter files give well depths as negative numbers, as in the -0.2 of type A, so the 0.1 of
  // type P must stop the set-up.
  EXPECT_FATAL(
      {
        System s;
        s.files.Parse("NONBONDED\nP 0.0 0.1 1.0\n");
        s.top.atoms = {MakeAtom("P", 0.0)};
        s.Build();
      },
      "The Lennard-Jones well depth of P should not be positive");
}

// A small topology plus block lines, with the message that setting it up must end in. Lists left
// empty add nothing to the system.
struct SetupCase {
  std::vector<MolecularMechanicsTopology::Atom> atoms;
  std::vector<MolecularMechanicsTopology::Pair> bonds;
  std::vector<MolecularMechanicsTopology::Triple> angles;
  std::vector<MolecularMechanicsTopology::Quad> dihedrals, impropers;
  std::vector<std::string> block;
  const char* message;
};

class SetupMessages : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupMessages, AreFatal) {
  const SetupCase& c = GetParam();
  EXPECT_FATAL(
      {
        System s;
        s.top.atoms = c.atoms;
        s.top.bonds = c.bonds;
        s.top.angles = c.angles;
        s.top.dihedrals = c.dihedrals;
        s.top.impropers = c.impropers;
        s.args.Set(c.block);
        s.Build();
      },
      c.message);
}

// Each case lacks one thing. The first also fixes an order: Q has no Lennard-Jones row either, yet
// the bond is expected to be reported, so bonds must be looked up first. The last two name a
// residue and an atom that the one-atom system does not have.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupMessages,
    ::testing::Values(
        SetupCase{{MakeAtom("A", 0), MakeAtom("Q", 0)}, {{0, 1}}, {}, {}, {}, {},
                  "Cannot find bond parameters for A-Q."},
        SetupCase{{MakeAtom("B", 0), MakeAtom("B", 0), MakeAtom("B", 0)}, {}, {{0, 1, 2}}, {}, {}, {},
                  "Cannot find angle parameters for B-B-B."},
        SetupCase{{MakeAtom("B", 0), MakeAtom("B", 0), MakeAtom("B", 0), MakeAtom("B", 0)}, {}, {},
                  {{0, 1, 2, 3}}, {}, {}, "Cannot find dihedral parameters for B-B-B-B."},
        SetupCase{{MakeAtom("B", 0), MakeAtom("A", 0), MakeAtom("A", 0), MakeAtom("B", 0)}, {}, {}, {},
                  {{0, 1, 2, 3}}, {}, "Cannot find improper parameters for B-A-A-B."},
        SetupCase{{MakeAtom("A", 0), MakeAtom("Z", 0)}, {}, {}, {}, {}, {},
                  "Cannot find Lennard-Jones parameters for Z."},
        SetupCase{{MakeAtom("A", 0, 1)}, {}, {}, {}, {}, {"zero_charge_resid 3"},
                  "Invalid zero-charged residue id."},
        SetupCase{{MakeAtom("A", 0, 1)}, {}, {}, {}, {}, {"zero_charge_atoms 2"},
                  "Invalid zero-charged atom indices: they should be between 1 and 1."}),
    [](const ::testing::TestParamInfo<SetupCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.message);
    });

TEST(CutoffScheme, CellFormTakesTheNewBox) {
  // Builds the same three atoms in a cubic box of edge L, so two systems differ in nothing but the
  // box.
  auto make = [](double L, System& s) {
    s.top.atoms = {MakeAtom("A", 0.4), MakeAtom("B", -0.4), MakeAtom("A", -0.3)};
    s.top.bonds = {{0, 1}};
    s.args.rcutoff = 9.0;
    s.args.rswitch = 7.0;
    s.args.use_pbc = true;
    s.args.lbox[0] = s.args.lbox[1] = s.args.lbox[2] = L;
    s.Build();
  };
  System a, b;
  make(20.0, a);
  make(21.0, b);
  Cell cell = a.ff.GetCell();
  EXPECT_TRUE(cell.isPeriodic);
  EXPECT_DOUBLE_EQ(cell.a, 20.0);
  EXPECT_NEAR(cell.gamma, M_PI / 2, 1e-15);
  // Atoms 0 and 1 are bonded across the x face. Their x separation is 1.1 in the box of 20 but 2.1
  // in the box of 21, so energies can agree only if the new box is really used.
  std::vector<Vec3D> x = {Vec3D(19.6, 5.0, 5.0), Vec3D(0.7, 5.2, 5.1), Vec3D(6.0, 12.0, 1.0)};
  std::vector<Vec3D> ga(3), gb(3);
  // This changes a local copy; the force field learns of the new box only when the cell is passed
  // to CalcEnergyGrad.
  cell.Set(21.0, 21.0, 21.0, M_PI / 2, M_PI / 2, M_PI / 2);
  double ea = a.ff.CalcEnergyGrad(cell, x.data(), ga.data());
  double eb = b.ff.CalcEnergyGrad(x.data(), gb.data());
  EXPECT_NEAR(ea, eb, 1e-12);
  EXPECT_NEAR(ga[1].x, gb[1].x, 1e-12);
  // The box handed over with the cell stays in force after the call and replaces the one from
  // Build.
  EXPECT_DOUBLE_EQ(a.ff.GetPBC()[2], 21.0);
  // Without use_pbc the cell must report itself as not periodic.
  System open;
  open.top.atoms = {MakeAtom("A", 0.0)};
  open.Build();
  EXPECT_FALSE(open.ff.GetCell().isPeriodic);
}
