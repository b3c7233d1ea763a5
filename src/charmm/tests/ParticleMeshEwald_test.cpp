// Particle-mesh Ewald: beta, spreading edge cases, agreement with an independent program and
// with a plain Ewald sum, and gradients.
#include <cmath>
#include <complex>
#include <set>

#include <omp.h>

#include "CharmmTestSupport.h"

using namespace vexalo;
using charmm_test::DataPath;

namespace {

struct Water {
  CHARMMParameterFiles files;
  MolecularMechanicsTopology top;
  CHARMMPotential ff;
  std::vector<Vec3D> x;
  Water(const std::string& name, double L, double rc, double rs, int K, int scheme = 1) {
    files.AddFile(DataPath("water.prm"));
    top.LoadFromPSF(DataPath(name + ".psf"));
    CHARMMPotential::CHARMMArgs a;
    a.rcutoff = rc;
    a.rswitch = rs;
    a.use_pbc = true;
    a.lbox[0] = a.lbox[1] = a.lbox[2] = L;
    a.electrostatic = scheme;
    a.pmek[0] = a.pmek[1] = a.pmek[2] = K;
    ff.Initialize(files, top, a);
    x = charmm_test::ReadXYZ(DataPath(name + ".xyz"));
  }
};

}  // namespace

TEST(ParticleMeshEwald, BetaFromTheCutoff) {
  ParticleMeshEwald p;
  p.CalcBeta(8.0);
  EXPECT_NEAR(std::erfc(8.0 * p.GetBeta()) / 8.0, 1e-5, 1e-10);
  p.CalcBeta(9.0);
  EXPECT_NEAR(std::erfc(9.0 * p.GetBeta()) / 9.0, 1e-5, 1e-10);
  EXPECT_FATAL(p.CalcBeta(7.9), "The cutoff radius of PME is 7.900, but it should be greater than 8.000.");
}

TEST(ParticleMeshEwald, BSplineWeights) {
  double d = 0.0;
  // Order-4 cardinal B-spline at the knots and its derivative at the centre.
  EXPECT_DOUBLE_EQ(ParticleMeshEwald::M4(1.0, d), 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(ParticleMeshEwald::M4(2.0, d), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(d, 0.0);
  EXPECT_DOUBLE_EQ(ParticleMeshEwald::M4(4.0, d), 0.0);
  EXPECT_DOUBLE_EQ(ParticleMeshEwald::M(4, 1.5), ParticleMeshEwald::M4(1.5, d));
  EXPECT_DOUBLE_EQ(ParticleMeshEwald::M(1, 0.5), -1.0);
  // Partition of unity at any offset.
  for (double u : {0.0, 0.25, 0.7}) {
    double s = 0.0;
    for (int j = 0; j < 4; ++j) s += ParticleMeshEwald::M4(u + j + (u == 0.0 ? 1.0 : 0.0), d);
    EXPECT_NEAR(s, 1.0, 1e-15);
  }
}

TEST(ParticleMeshEwald, ImagesOutsideTheBoxGiveTheSameEnergy) {
  const double box[3] = {20.0, 20.0, 20.0};
  const int K[3] = {20, 20, 20};
  std::vector<double> q = {18.0, -18.0};
  ParticleMeshEwald a, b;
  a.Initialize(9.0, K, box, q);
  b.Initialize(9.0, K, box, q);
  // The second atom sits on a grid point (u integral) in the first set.
  std::vector<Vec3D> in = {Vec3D(3.3, 4.1, 5.7), Vec3D(6.0, 5.0, 2.0)};
  std::vector<Vec3D> out = {Vec3D(3.3 - 20.0, 4.1 + 40.0, 5.7), Vec3D(6.0, 5.0 - 20.0, 22.0)};
  std::vector<Vec3D> ga(2), gb(2);
  double ea = a.CalcEwaldLongEnergyGrad(in.data(), ga.data());
  double eb = b.CalcEwaldLongEnergyGrad(out.data(), gb.data());
  EXPECT_NEAR(ea, eb, 1e-9 * std::fabs(ea));
  EXPECT_NEAR(ga[0].x, gb[0].x, 1e-9);
  EXPECT_NEAR(ga[1].z, gb[1].z, 1e-9);
  // The self energy, the same for a neutral and a charged set.
  EXPECT_NEAR(a.self_energy, -a.GetBeta() / std::sqrt(M_PI) * 2 * 18.0 * 18.0, 1e-12);
}

// A call made from inside an outer parallel region runs on a team of one thread: the grids the
// other threads spread charges on in an earlier call must not leak into it.
TEST(ParticleMeshEwald, CallOnASmallerTeamForgetsEarlierSpreads) {
  omp_set_num_threads(4);
  const double box[3] = {20.0, 20.0, 20.0};
  const int K[3] = {20, 20, 20};
  std::vector<double> q = {18.0, -18.0, 9.0, -9.0};
  ParticleMeshEwald a, b;
  a.Initialize(9.0, K, box, q);
  b.Initialize(9.0, K, box, q);
  std::vector<Vec3D> first = {Vec3D(3.3, 4.1, 5.7), Vec3D(6.0, 5.0, 2.0), Vec3D(12.5, 1.0, 8.0),
                              Vec3D(15.0, 17.5, 11.0)};
  std::vector<Vec3D> moved = {Vec3D(9.3, 2.1, 15.7), Vec3D(1.0, 13.0, 7.0), Vec3D(4.5, 11.0, 18.0),
                              Vec3D(10.0, 7.5, 1.0)};
  std::vector<Vec3D> ga(4), gb(4);
  a.CalcEwaldLongEnergyGrad(first.data(), ga.data());
  ga.assign(4, Vec3D());
  double ea = 0.0;
#pragma omp parallel num_threads(2)
  {
#pragma omp single
    ea = a.CalcEwaldLongEnergyGrad(moved.data(), ga.data());
  }
  const double eb = b.CalcEwaldLongEnergyGrad(moved.data(), gb.data());
  EXPECT_NEAR(ea, eb, 1e-10 * std::fabs(eb));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(ga[i].x, gb[i].x, 1e-9);
}

// Reference: GROMACS 2022.5 in double precision (gmx_d grompp + mdrun -rerun, one step) on the
// same 216 waters (water216.xyz as .g96), flexible TIP3P with kb and ktheta doubled and in kJ,
// combination rule 2; PME order 4 on a 32^3 grid, rcoulomb = rvdw = rlist = 0.9 nm,
// ewald-rtol 9e-5 (erfc(beta rc) = 1e-5 rc with rc in Angstrom), coulomb- and vdw-modifier None,
// no dispersion correction. Energies (kJ/mol): Bond 239.814197132282, Angle 148.964465497447,
// LJ (SR) 115.284698043044, Coulomb (SR) -478.394155413523, Coul. recip. 747.945563197268.
// With rswitch equal to rcutoff Lennard-Jones is plainly truncated, as there.
TEST(ParticleMeshEwald, WaterBoxAgreesWithGromacs) {
  Water w("water216", 18.6, 9.0, 9.0, 32);
  std::vector<Vec3D> g(w.x.size());
  w.ff.CalcEnergyGrad(w.x.data(), g.data());
  double b, a, d, i, c, lj;
  w.ff.GetEnergyComponents(b, a, d, i, c, lj);
  const double kJ = 4.184;
  EXPECT_NEAR(b, 239.814197132282 / kJ, 1e-8);
  EXPECT_NEAR(a, 148.964465497447 / kJ, 1e-8);
  const double coulomb = (-478.394155413523 + 747.945563197268) / kJ;
  const double ljref = 115.284698043044 / kJ;
  EXPECT_NEAR(c, coulomb, 1e-4 * std::fabs(coulomb));
  EXPECT_NEAR(lj, ljref, 1e-4 * std::fabs(ljref));
  std::printf("coulomb %.10f ref %.10f  lj %.10f ref %.10f\n", c, coulomb, lj, ljref);
}

namespace {

// Coulomb energy of the periodic charges by a plain Ewald sum with the same beta, cutoff and
// exclusions: erfc real space over minimum-image pairs within rc, minus erf/r of the excluded
// pairs, the exact reciprocal sum over all wave vectors that matter, and the self energy.
double PlainEwaldCoulomb(const CHARMMPotential& ff, const std::vector<Vec3D>& x, double L,
                         double& reciprocal) {
  const double beta = ff.ewald_beta, rc = ff.rcutoff;
  const int n = ff.num_atoms;
  std::vector<double> q(n);
  for (int i = 0; i < n; ++i) q[i] = ff.charges[i] * 18.22261537211385;
  auto image = [L](double d) { return d - L * std::round(d / L); };
  std::set<std::pair<int, int>> excluded;
  for (const auto& p : ff.excluded_pairs) excluded.insert({p[0], p[1]});
  double real = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      double dx = image(x[i].x - x[j].x), dy = image(x[i].y - x[j].y), dz = image(x[i].z - x[j].z);
      double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (excluded.count({i, j}))
        real -= q[i] * q[j] * std::erf(beta * r) / r;
      else if (r <= rc)
        real += q[i] * q[j] * std::erfc(beta * r) / r;
    }
  double recip = 0.0;
  const int kmax = static_cast<int>(std::ceil(L * 6.2 * beta / M_PI)) + 1;
  const double V = L * L * L;
  for (int a = -kmax; a <= kmax; ++a)
    for (int b = -kmax; b <= kmax; ++b)
      for (int c = -kmax; c <= kmax; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        const double m2 = (a * a + b * b + c * c) / (L * L);
        const double w = std::exp(-M_PI * M_PI * m2 / (beta * beta)) / m2;
        if (w < 1e-18) continue;
        double sr = 0.0, si = 0.0;
        for (int i = 0; i < n; ++i) {
          double arg = 2.0 * M_PI * (a * x[i].x + b * x[i].y + c * x[i].z) / L;
          sr += q[i] * std::cos(arg);
          si += q[i] * std::sin(arg);
        }
        recip += w * (sr * sr + si * si);
      }
  recip /= 2.0 * M_PI * V;
  reciprocal = recip;
  double self = 0.0;
  for (int i = 0; i < n; ++i) self -= beta / std::sqrt(M_PI) * q[i] * q[i];
  return real + recip + self;
}

}  // namespace

TEST(ParticleMeshEwald, ConvergesToThePlainEwaldSum) {
  double previous = 1e300;
  for (int K : {16, 32, 64}) {
    Water w("water64", 16.0, 8.0, 7.0, K);
    std::vector<Vec3D> g(w.x.size());
    w.ff.CalcEnergyGrad(w.x.data(), g.data());
    double recip = 0.0;
    double ewald = PlainEwaldCoulomb(w.ff, w.x, 16.0, recip);
    double err = std::fabs(w.ff.coulomb_energy - ewald);
    // Order-4 PME: the error falls with the grid spacing, to below 1e-5 of the reciprocal
    // energy at 0.25 Angstrom.
    EXPECT_LT(err, 2e-3 * std::fabs(recip)) << "grid " << K;
    if (K == 64) {
      EXPECT_LT(err, 1e-5 * std::fabs(recip));
    }
    std::printf("grid %d: error %.3e of reciprocal energy %.6f\n", K, err, recip);
    EXPECT_LT(err, previous);
    previous = err;
  }
}

TEST(ParticleMeshEwald, GradientMatchesFiniteDifferences) {
  Water w("water64", 16.0, 8.0, 6.5, 20);
  // Some of the first atoms have partners in the switching window and across the box faces.
  EXPECT_LT(charmm_test::FiniteDifferenceError(w.ff, w.x, 1e-5, 12), 1e-6);
}

TEST(ParticleMeshEwald, ThreadCountChangesOnlyTheLastBits) {
  double e[2], scale = 0.0;
  std::vector<Vec3D> g[2];
  int threads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    omp_set_num_threads(threads[k]);
    Water w("water64", 16.0, 8.0, 6.5, 20);
    g[k].resize(w.x.size());
    e[k] = w.ff.CalcEnergyGrad(w.x.data(), g[k].data());
    scale = std::fabs(w.ff.pme.self_energy) + std::fabs(w.ff.lj_energy) + std::fabs(w.ff.bond_energy);
  }
  omp_set_num_threads(4);
  // Sums in another order: differences at the level of rounding of the largest terms.
  EXPECT_NEAR(e[0], e[1], 1e-13 * scale) << e[0];
  for (size_t i = 0; i < g[0].size(); ++i) {
    EXPECT_NEAR(g[0][i].x, g[1][i].x, 1e-9);
    EXPECT_NEAR(g[0][i].y, g[1][i].y, 1e-9);
    EXPECT_NEAR(g[0][i].z, g[1][i].z, 1e-9);
  }
}

TEST(ParticleMeshEwald, OversizedGridIsRefused) {
  const double box[3] = {20.0, 20.0, 20.0};
  const int K[3] = {2048, 2048, 2048};
  EXPECT_FATAL(
      {
        ParticleMeshEwald p;
        p.Initialize(9.0, K, box, {1.0, -1.0});
      },
      "The PME grid of 2048 x 2048 x 2048 points is too large.");
}

TEST(ParticleMeshEwald, OneFourPairsKeepTheirFullScaledCoulomb) {
  // N-methylacetamide in a periodic box: under Ewald every 1-4 pair ends with exactly
  // scaling14 * 332.063711 qi qj / r, on top of the Ewald sum that excludes it.
  CHARMMParameterFiles files;
  files.AddFile(DataPath("nma.prm"));
  MolecularMechanicsTopology top;
  top.LoadFromPSF(DataPath("nma.psf"));
  CHARMMPotential ff;
  CHARMMPotential::CHARMMArgs a;
  a.Set({"rcutoff 9", "rswitch 8", "use_pbc", "lbox 20 20 20", "electrostatic pme", "pmek 48 48 48",
         "scaling14 0.5"});
  ff.Initialize(files, top, a);
  auto x = charmm_test::ReadXYZ(DataPath("nma.xyz"));
  for (auto& p : x) {
    p.x += 10.0;
    p.y += 10.0;
    p.z += 10.0;
  }
  std::vector<Vec3D> g(x.size());
  ff.CalcEnergyGrad(x.data(), g.data());
  double recip = 0.0;
  double expected = PlainEwaldCoulomb(ff, x, 20.0, recip);
  ASSERT_FALSE(ff.pairs14.empty());
  for (const auto& p : ff.pairs14) {
    const Vec3D& u = x[p[0]];
    const Vec3D& v = x[p[1]];
    double r = std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z));
    expected += 0.5 * 332.063711 * ff.charges[p[0]] * ff.charges[p[1]] / r;
  }
  EXPECT_NEAR(ff.coulomb_energy, expected, 2e-5 * std::fabs(recip) + 1e-6) << recip;
  EXPECT_LT(charmm_test::FiniteDifferenceError(ff, x), 1e-6);
}

// Excluded water pairs (O-H at 1 Angstrom) must not pass through the real-space sum and come off
// again: the rounding left by that would swamp central differences with a step this small.
TEST(ParticleMeshEwald, GradientHoldsAtASmallStep) {
  Water w("water64", 16.0, 8.0, 6.5, 20);
  EXPECT_LT(charmm_test::FiniteDifferenceError(w.ff, w.x, 1e-6, 12), 2e-7);
}
