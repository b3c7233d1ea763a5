// Alchemical (lambda-scaled) force field: empty blocks reproduce the plain force field, soft-core
// gradients agree with central differences, the energy-only driver agrees with the block energy
// of the gradient driver, the bonded weights follow the blocks of their atoms, and the two
// reciprocal-space interpolations reach the end states built with uncharged atoms.
#include <cmath>
#include <fstream>
#include <sstream>

#include "CharmmTestSupport.h"
#include "support/CaseName.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

// A force field over one of the fixtures: "nma" in the gas phase without cutoff, or a water box
// ("water64", 16 Angstrom) with a cutoff or particle-mesh Ewald.
struct System {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  CHARMMPotential ff;
  std::vector<Vec3D> x;
  System(const std::string& name, const std::vector<std::string>& settings,
         const std::string& psf = "") {
    files.AddFile(DataPath(name == "nma" ? "nma.prm" : "water.prm"));
    top.LoadFromPSF(psf.empty() ? DataPath(name + ".psf") : psf);
    CHARMMPotential::CHARMMArgs a;
    a.Set(settings);
    ff.Initialize(files, top, a);
    x = charmm_test::ReadXYZ(DataPath(name + ".xyz"));
  }
};

const std::vector<std::string> kNoCutoff = {"rcutoff 15", "rswitch 16"};
const std::vector<std::string> kBoxCutoff = {"rcutoff 8", "rswitch 6.5", "use_pbc",
                                             "lbox 16 16 16"};
const std::vector<std::string> kBoxPME = {"rcutoff 8", "rswitch 6.5", "use_pbc", "lbox 16 16 16",
                                          "electrostatic pme", "pmek 20 20 20"};

struct Scheme {
  const char* name;
  const char* fixture;
  std::vector<std::string> settings;
  const char* fep_scheme;
};

std::vector<Scheme> Schemes() {
  return {{"NMANoCutoff", "nma", kNoCutoff, "pi"},
          {"WaterBoxCutoff", "water64", kBoxCutoff, "pi"},
          {"WaterBoxPMEParameters", "water64", kBoxPME, "pi"},
          {"WaterBoxPMEEnergies", "water64", kBoxPME, "ei"}};
}

std::string SchemeName(const ::testing::TestParamInfo<Scheme>& info) { return info.param.name; }

// Block 1 and block 2: the two methyl groups of NMA, or the first two waters of the box.
FepDualtop Blocks(const Scheme& s) {
  FepDualtop fep;
  fep.fep_scheme = s.fep_scheme;
  if (std::string(s.fixture) == "nma") {
    fep.block1 = {1, 2, 3, 4};
    fep.block2 = {9, 10, 11, 12};
  } else {
    fep.block1 = {1, 2, 3};
    fep.block2 = {4, 5, 6};
  }
  return fep;
}

double MaxDifference(const std::vector<Vec3D>& a, const std::vector<Vec3D>& b) {
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    d = std::max({d, std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y),
                  std::fabs(a[i].z - b[i].z)});
  return d;
}

class AlchemicalScheme : public ::testing::TestWithParam<Scheme> {};

// Without blocks every atom is environment: energy and gradient are those of the plain force
// field; the block-coupled energy is nothing under cutoffs and the whole reciprocal-space
// energy (with the self energy) under particle-mesh Ewald.
TEST_P(AlchemicalScheme, EmptyBlocksGiveThePlainForceField) {
  const Scheme& c = GetParam();
  System s(c.fixture, c.settings);
  const int n = static_cast<int>(s.x.size());
  std::vector<Vec3D> g0(n), g1(n);
  const double E0 = s.ff.CalcEnergyGrad(s.x.data(), g0.data());
  FepDualtop fep;
  fep.fep_scheme = c.fep_scheme;
  double block = 0.0;
  const double E1 = s.ff.CalcEnergyGrad_Lambda(s.x.data(), g1.data(), {0.3, 0.3, 0.3, 0.3, 0.3},
                                               fep, block);
  EXPECT_NEAR(E1, E0, 1e-9 * std::fabs(E0));
  EXPECT_LT(MaxDifference(g0, g1), 1e-8);
  double recip = 0.0;
  if (s.ff.electrostatics == 1) {
    std::vector<Vec3D> g(n);
    recip = s.ff.pme.CalcEwaldLongEnergyGrad(s.x.data(), g.data());
    EXPECT_NE(recip, 0.0);
  }
  EXPECT_NEAR(block, recip, 1e-9 * std::fabs(recip));
  EXPECT_NEAR(s.ff.CalcEnergy_Lambda(s.x.data(), {0.7, 0.7, 0.7, 0.7, 0.7}, fep), recip,
              1e-9 * std::fabs(recip));
}

// Soft cores on both parts, every lambda at 0.3 and the bonded terms annihilated: the gradient
// is the derivative of the energy (the soft-core shift does not depend on the coordinates).
TEST_P(AlchemicalScheme, SoftCoreGradientMatchesCentralDifferences) {
  const Scheme& c = GetParam();
  System s(c.fixture, c.settings);
  FepDualtop fep = Blocks(c);
  fep.alpha_soft = 0.5;
  fep.beta_soft = 1.5;
  fep.annihilation = true;
  const std::vector<double> lambdas = {0.3, 0.3, 0.3, 0.3, 0.3};
  const int n = static_cast<int>(s.x.size());
  std::vector<Vec3D> g(n), scratch(n);
  double block = 0.0;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), lambdas, fep, block);
  const double h = 1e-5;
  double worst = 0.0, scale = 0.0;
  const int moved = std::min(n, 12);  // both blocks and their nearest environment
  for (int i = 0; i < moved; ++i) {
    double* p[3] = {&s.x[i].x, &s.x[i].y, &s.x[i].z};
    const double a[3] = {g[i].x, g[i].y, g[i].z};
    for (int k = 0; k < 3; ++k) {
      const double keep = *p[k];
      *p[k] = keep + h;
      const double ep = s.ff.CalcEnergyGrad_Lambda(s.x.data(), scratch.data(), lambdas, fep, block);
      *p[k] = keep - h;
      const double em = s.ff.CalcEnergyGrad_Lambda(s.x.data(), scratch.data(), lambdas, fep, block);
      *p[k] = keep;
      worst = std::max(worst, std::fabs((ep - em) / (2.0 * h) - a[k]));
      scale = std::max(scale, std::fabs(a[k]));
    }
  }
  EXPECT_LT(worst / scale, 1e-6) << worst << " " << scale;
}

// The energy-only driver, run for a neighbouring window at the same coordinates, gives the
// block-coupled energy that the gradient driver reports for that window.
TEST_P(AlchemicalScheme, EnergyOnlyDriverAgreesWithTheBlockEnergy) {
  const Scheme& c = GetParam();
  System s(c.fixture, c.settings);
  FepDualtop fep = Blocks(c);
  fep.alpha_soft = 0.5;
  fep.beta_soft = 1.0;
  fep.annihilation = true;
  const int n = static_cast<int>(s.x.size());
  std::vector<Vec3D> g(n);
  const std::vector<double> here = {0.25, 0.5, 0.0, 0.25, 0.25};
  const std::vector<double> there = {0.5, 1.0, 0.5, 0.5, 0.5};
  double block_here = 0.0, block_there = 0.0;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), there, fep, block_there);
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), here, fep, block_here);
  EXPECT_NE(block_here, block_there);
  EXPECT_NEAR(s.ff.CalcEnergy_Lambda(s.x.data(), there, fep), block_there,
              1e-10 * std::fabs(block_there) + 1e-10);
  EXPECT_NEAR(s.ff.CalcEnergy_Lambda(s.x.data(), here, fep), block_here,
              1e-10 * std::fabs(block_here) + 1e-10);
}

// Block 1 fully switched off leaves nothing of its pairs, inside the block or with the
// environment; with "nointradecouple" its inner pairs keep their strength at every lambda.
TEST_P(AlchemicalScheme, SwitchedOffBlockContributesNothing) {
  const Scheme& c = GetParam();
  System s(c.fixture, c.settings);
  FepDualtop fep = Blocks(c);
  fep.alpha_soft = 0.5;
  fep.beta_soft = 1.0;
  std::vector<Vec3D> g(s.x.size());
  double block = 0.0;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {1.0, 1.0, 0.5, 1.0, 0.5}, fep, block);
  EXPECT_EQ(s.ff.block_coulomb_energy[0], 0.0);
  EXPECT_EQ(s.ff.block_lj_energy[0], 0.0);
  EXPECT_EQ(s.ff.cross_coulomb_energy[0], 0.0);
  EXPECT_EQ(s.ff.cross_lj_energy[0], 0.0);
  EXPECT_NE(s.ff.cross_lj_energy[1], 0.0);
  fep.nointradecouple = true;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {0.0, 0.0, 0.0, 0.0, 0.0}, fep, block);
  const double inner = s.ff.block_coulomb_energy[0] + s.ff.block_lj_energy[0];
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {1.0, 1.0, 1.0, 1.0, 1.0}, fep, block);
  EXPECT_EQ(s.ff.block_coulomb_energy[0] + s.ff.block_lj_energy[0], inner);
}

INSTANTIATE_TEST_SUITE_P(Schemes, AlchemicalScheme, ::testing::ValuesIn(Schemes()), SchemeName);

// The fixture's PSF with the charges of atoms 1 .. `last` set to zero, as a file of its own.
std::string UnchargedCopy(const std::string& name, int last) {
  std::ifstream in(DataPath(name + ".psf"));
  std::ostringstream out;
  std::string line;
  bool atoms = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() >= 2 && w[1] == "!NATOM") {
      atoms = true;
    } else if (atoms && w.size() >= 8 && std::stoi(w[0]) <= last) {
      w[6] = "0.0";
      line.clear();
      for (const std::string& x : w) line += " " + x;
    } else if (w.empty()) {
      atoms = false;
    }
    out << line << "\n";
  }
  return charmm_test::WriteTemp(name + "-uncharged.psf", out.str());
}

// Without soft cores, with block 2 empty and the Lennard-Jones lambdas at 0, the whole
// alchemical energy at the Coulomb lambda L is the mix (1 - L) E(all) + L E(block 1 uncharged)
// of two plain force fields, gradients likewise; under particle-mesh Ewald this holds for energy
// interpolation, which mixes the reciprocal energies of the same two states.
class LinearMix : public ::testing::TestWithParam<Scheme> {};

TEST_P(LinearMix, BetweenThePlainEndStates) {
  const Scheme& c = GetParam();
  System s(c.fixture, c.settings);
  FepDualtop fep = Blocks(c);
  fep.block2.clear();
  System ref(c.fixture, c.settings, UnchargedCopy(c.fixture, static_cast<int>(fep.block1.size())));
  const int n = static_cast<int>(s.x.size());
  std::vector<Vec3D> g_on(n), g_off(n), g(n);
  const double on = s.ff.CalcEnergyGrad(s.x.data(), g_on.data());
  const double off = ref.ff.CalcEnergyGrad(ref.x.data(), g_off.data());
  EXPECT_GT(std::fabs(on - off), 0.1);
  for (double L : {0.0, 0.35, 1.0}) {
    double block = 0.0;
    const double E = s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {L, L, L, 0.0, 0.0}, fep, block);
    EXPECT_NEAR(E, (1.0 - L) * on + L * off, 1e-9 * std::fabs(on)) << L;
    std::vector<Vec3D> mix(n);
    for (int i = 0; i < n; ++i)
      mix[i] = Vec3D((1.0 - L) * g_on[i].x + L * g_off[i].x, (1.0 - L) * g_on[i].y + L * g_off[i].y,
                     (1.0 - L) * g_on[i].z + L * g_off[i].z);
    EXPECT_LT(MaxDifference(g, mix), 1e-8) << L;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, LinearMix,
                         ::testing::Values(Schemes()[0], Schemes()[1], Schemes()[3]), SchemeName);

// The soft-core kernel in closed form (no cutoff): Coulomb C / sqrt(r2 + beta t_C) with gradient
// factor -C / r_C^3; Lennard-Jones at r_LJ^2 = r2 + alpha t_LJ, finite at r = 0.
TEST(AlchemicalKernel, SoftCoreDistancesInClosedForm) {
  System s("nma", kNoCutoff);
  s.ff.soft_alpha = 0.5;
  s.ff.soft_beta = 2.0;
  const double C = 100.0, A = 3.0e5, B = 600.0;
  double ec, el, gc, gl;
  s.ff.CalcCutoffNonbondedEnergyGradWithCAB_Lambda(C, A, B, 1.44, ec, el, gc, gl, 0.4, 0.25);
  const double rc2 = 1.44 + 0.5, rl2 = 1.44 + 0.2;
  EXPECT_NEAR(ec, C / std::sqrt(rc2), 1e-12);
  EXPECT_NEAR(gc, -C / (rc2 * std::sqrt(rc2)), 1e-12);
  EXPECT_NEAR(el, A / std::pow(rl2, 6) - B / std::pow(rl2, 3), 1e-9);
  EXPECT_NEAR(gl, -12.0 * A / std::pow(rl2, 7) + 6.0 * B / std::pow(rl2, 4), 1e-8);
  s.ff.CalcCutoffNonbondedEnergyGradWithCAB_Lambda(0.0, A, B, 0.0, ec, el, gc, gl, 1.0, 0.0);
  EXPECT_NEAR(el, A / std::pow(0.5, 6) - B / std::pow(0.5, 3), 1e-6);
  EXPECT_TRUE(std::isfinite(gl));
}

// Reciprocal space at the end points: parameter interpolation scales the charges, energy
// interpolation mixes the energies of the two end states; either way the end state equals the
// reciprocal energy of a force field whose other block is uncharged.
struct EndState {
  const char* name;
  const char* scheme;
  double lambda_C1, lambda_C2;
  const char* uncharged;  // the block that carries no charge in the end state
};

class ReciprocalEndState : public ::testing::TestWithParam<EndState> {};

TEST_P(ReciprocalEndState, EqualsTheBoxWithThatBlockUncharged) {
  const EndState& c = GetParam();
  System s("water64", kBoxPME);
  std::vector<std::string> settings = kBoxPME;
  settings.push_back(std::string("zero_charge_atoms ") + c.uncharged);
  System ref("water64", settings);
  std::vector<Vec3D> g(s.x.size());
  const double expected = ref.ff.pme.CalcEwaldLongEnergyGrad(ref.x.data(), g.data());
  FepDualtop fep;
  fep.block1 = {1, 2, 3};
  fep.block2 = {4, 5, 6};
  fep.fep_scheme = c.scheme;
  double block = 0.0;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {0.0, c.lambda_C1, c.lambda_C2, 0.0, 0.0}, fep,
                             block);
  EXPECT_NEAR(s.ff.pme_lambda_energy, expected, 1e-9 * std::fabs(expected));
}

INSTANTIATE_TEST_SUITE_P(
    EndStates, ReciprocalEndState,
    ::testing::Values(EndState{"ParametersAtZero", "pi", 0.0, 0.0, "4-6"},
                      EndState{"ParametersAtOne", "pi", 1.0, 1.0, "1-3"},
                      EndState{"EnergiesAtZero", "ei", 0.0, 0.0, "4-6"},
                      EndState{"EnergiesAtOne", "ei", 1.0, 1.0, "1-3"},
                      EndState{"ParametersBothOff", "pi", 1.0, 0.0, "1-6"},
                      EndState{"EnergiesBothOff", "ei", 1.0, 0.0, "1-6"}),
    [](const ::testing::TestParamInfo<EndState>& info) { return std::string(info.param.name); });

// Energy interpolation with two different Coulomb lambdas: each block's reciprocal terms (its
// pairs inside and with the environment, its self energy) are weighted by its own factor,
// 1 - lambda_C1 or lambda_C2, and the environment's stay whole. The reference is built from three
// plain boxes: block 2 uncharged (A), block 1 uncharged (B), both uncharged (environment).
struct TwoLambdas {
  const char* name;
  double lambda_C1, lambda_C2;
};

class EnergyInterpolation : public ::testing::TestWithParam<TwoLambdas> {};

TEST_P(EnergyInterpolation, WeighsEachBlockAgainstTheWholeEnvironment) {
  const TwoLambdas& c = GetParam();
  System s("water64", kBoxPME);
  const int n = static_cast<int>(s.x.size());
  double E[3];
  std::vector<Vec3D> G[3];
  const char* uncharged[3] = {"4-6", "1-3", "1-6"};
  for (int k = 0; k < 3; ++k) {
    std::vector<std::string> settings = kBoxPME;
    settings.push_back(std::string("zero_charge_atoms ") + uncharged[k]);
    System ref("water64", settings);
    G[k].assign(n, Vec3D());
    E[k] = ref.ff.pme.CalcEwaldLongEnergyGrad(ref.x.data(), G[k].data());
  }
  const double wa = 1.0 - c.lambda_C1, wb = c.lambda_C2;
  const double expected = E[2] + wa * (E[0] - E[2]) + wb * (E[1] - E[2]);
  FepDualtop fep;
  fep.block1 = {1, 2, 3};
  fep.block2 = {4, 5, 6};
  fep.fep_scheme = "ei";
  std::vector<Vec3D> g(n), recip(n);
  double block = 0.0;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {0.0, c.lambda_C1, c.lambda_C2, 0.0, 0.0}, fep,
                             block);
  EXPECT_NEAR(s.ff.pme_lambda_energy, expected, 1e-9 * std::fabs(expected));
  EXPECT_NEAR(s.ff.CalcPME_EnergyInterpolation(s.x.data(), recip.data(), c.lambda_C1, c.lambda_C2),
              expected, 1e-9 * std::fabs(expected));
  std::vector<Vec3D> mix(n);
  for (int i = 0; i < n; ++i) {
    auto part = [&](double Vec3D::*axis) {
      return G[2][i].*axis + wa * (G[0][i].*axis - G[2][i].*axis) +
             wb * (G[1][i].*axis - G[2][i].*axis);
    };
    mix[i] = Vec3D(part(&Vec3D::x), part(&Vec3D::y), part(&Vec3D::z));
  }
  EXPECT_LT(MaxDifference(recip, mix), 1e-8);
}

// The pairs of a five-window ladder switched in two stages (block 1 off in windows 0-2, block 2
// on in 3-4), and independent lists as col_lambda_go and col_lambda_in give them.
INSTANTIATE_TEST_SUITE_P(
    Lambdas, EnergyInterpolation,
    ::testing::Values(TwoLambdas{"TwoStageBlock1HalfOff", 0.5, 0.0},
                      TwoLambdas{"TwoStageBlock1OffBlock2Half", 1.0, 0.5},
                      TwoLambdas{"IndependentLists", 0.3, 0.8},
                      TwoLambdas{"EqualLambdas", 0.6, 0.6}),
    [](const ::testing::TestParamInfo<TwoLambdas>& info) { return std::string(info.param.name); });

// Bonded weights over NMA with block 1 = the C-terminal methyl (atoms 1-4) and block 2 = the
// N-terminal methyl (9-12): every bond energy is computed here from kb (r - b0)^2 and put into
// the slot its atoms call for; the one dihedral that joins the blocks (1-5-7-9) is left out.
class BondedWeights : public ::testing::TestWithParam<double> {};

TEST_P(BondedWeights, FollowTheBlocksOfTheAtoms) {
  const double L = GetParam();
  System s("nma", kNoCutoff);
  FepDualtop fep;
  fep.block1 = {1, 2, 3, 4};
  fep.block2 = {9, 10, 11, 12};
  fep.annihilation = true;
  auto block_of = [](int i) { return i < 4 ? 0 : (i >= 8 ? 1 : 2); };
  double slot[5] = {0, 0, 0, 0, 0};  // block 1, block 2, environment, block 1 + env, block 2 + env
  for (size_t k = 0; k < s.ff.bonds.size(); ++k) {
    const int i = s.ff.bonds[k][0], j = s.ff.bonds[k][1];
    const double dx = s.x[i].x - s.x[j].x, dy = s.x[i].y - s.x[j].y, dz = s.x[i].z - s.x[j].z;
    const double dr = std::sqrt(dx * dx + dy * dy + dz * dz) - s.ff.bond_params[k].b0;
    const double e = s.ff.bond_params[k].kb * dr * dr;
    const int bi = block_of(i), bj = block_of(j);
    if (bi == 0 || bj == 0)
      slot[bi == bj ? 0 : 3] += (1.0 - L) * e;
    else if (bi == 1 || bj == 1)
      slot[bi == bj ? 1 : 4] += L * e;
    else
      slot[2] += e;
  }
  std::vector<Vec3D> g(s.x.size()), g0(s.x.size());
  double block = 0.0;
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {L, 0.0, 1.0, 0.0, 1.0}, fep, block);
  EXPECT_NEAR(s.ff.block_bond_energy[0], slot[0], 1e-12);
  EXPECT_NEAR(s.ff.block_bond_energy[1], slot[1], 1e-12);
  EXPECT_NEAR(s.ff.block_bond_energy[2], slot[2], 1e-12);
  EXPECT_NEAR(s.ff.cross_bond_energy[0], slot[3], 1e-12);
  EXPECT_NEAR(s.ff.cross_bond_energy[1], slot[4], 1e-12);
  // Every term's slots add up to its total.
  auto sum = [](const double* b, const double* c) { return b[0] + b[1] + b[2] + c[0] + c[1]; };
  EXPECT_NEAR(sum(s.ff.block_bond_energy, s.ff.cross_bond_energy), s.ff.bond_energy, 1e-12);
  EXPECT_NEAR(sum(s.ff.block_angle_energy, s.ff.cross_angle_energy), s.ff.angle_energy, 1e-12);
  EXPECT_NEAR(sum(s.ff.block_dihedral_energy, s.ff.cross_dihedral_energy), s.ff.dihedral_energy,
              1e-12);
  EXPECT_NEAR(sum(s.ff.block_improper_energy, s.ff.cross_improper_energy), s.ff.improper_energy,
              1e-12);

  // With annihilation off lambda does not act: bonds, angles and impropers are the plain terms;
  // the dihedrals lack exactly the one around 5-7 that joins the blocks.
  fep.annihilation = false;
  s.ff.CalcEnergyGrad(s.x.data(), g0.data());
  const double plain[4] = {s.ff.bond_energy, s.ff.angle_energy, s.ff.dihedral_energy,
                           s.ff.improper_energy};
  s.ff.CalcEnergyGrad_Lambda(s.x.data(), g.data(), {L, 0.0, 1.0, 0.0, 1.0}, fep, block);
  EXPECT_NEAR(s.ff.bond_energy, plain[0], 1e-12);
  EXPECT_NEAR(s.ff.angle_energy, plain[1], 1e-12);
  EXPECT_NEAR(s.ff.improper_energy, plain[3], 1e-12);
  double joining = 0.0;
  for (size_t k = 0; k < s.ff.dihedrals.size(); ++k) {
    const auto& d = s.ff.dihedrals[k];
    if (!(block_of(d[0]) == 0 && block_of(d[3]) == 1) && !(block_of(d[0]) == 1 && block_of(d[3]) == 0))
      continue;
    // Torsion angle of the four points (IUPAC sign).
    auto sub = [&](int a, int b) {
      return Vec3D(s.x[a].x - s.x[b].x, s.x[a].y - s.x[b].y, s.x[a].z - s.x[b].z);
    };
    auto cross = [](const Vec3D& a, const Vec3D& b) {
      return Vec3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    auto dot = [](const Vec3D& a, const Vec3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const Vec3D b1 = sub(d[1], d[0]), b2 = sub(d[2], d[1]), b3 = sub(d[3], d[2]);
    const Vec3D n1 = cross(b1, b2), n2 = cross(b2, b3);
    const double l2 = std::sqrt(dot(b2, b2));
    const double phi = std::atan2(l2 * dot(b1, n2), dot(n1, n2));
    for (const auto& t : s.ff.dihedral_params[k])
      joining += t.kchi * (1.0 + std::cos(t.n * phi - t.delta * CHARMMPotential::Degree2Radian));
  }
  EXPECT_NE(joining, 0.0);
  EXPECT_NEAR(s.ff.dihedral_energy, plain[2] - joining, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(GlobalLambda, BondedWeights, ::testing::Values(0.0, 0.3, 1.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return tarnu_test::CaseName(info.index,
                                                       "lambda " + std::to_string(info.param));
                         });

}  // namespace
