// Integral units: the multipole integrals and their rotation, the overlaps, and the
// derivatives of the core Hamiltonian and the Fock matrices against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "XPolTestSupport.h"
#include "xpol/XPolFock.h"
#include "xpol/XPolHCore.h"
#include "xpol/XPolOverlap.h"
#include "xpol/XPolTwoElectron.h"
#include "xpol/XPolUtil.h"

namespace {

using xpol_test::Site;

XPolAtom Atom(const char* s, int code) {
  XPolAtom a;
  a.SetSym(s);
  a.SetParams(code);
  return a;
}

void Sep(const double* v, double* sep) {
  sep[0] = v[0], sep[1] = v[1], sep[2] = v[2];
  sep[3] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST(XPolTwoElectron, TwoSOnlyAtoms) {
  const XPolAtom a = Atom("H", XPOL_AM1), b = Atom("H", XPOL_MNDO);
  double L[22], dL[22], out[1];
  XPolMultipoleLocalFrame(&a, &b, 1.0, L, dL);
  const double ref = 27.2114 / std::sqrt(1.8897261328856432 * 1.8897261328856432 +
                                         (a.rho0 + b.rho0) * (a.rho0 + b.rho0));
  EXPECT_NEAR(L[0], ref, 1e-12);
  const double sep[4] = {0.0, 0.6, 0.8, 1.0};
  XPolRotateInts(1, 1, sep, L, out);
  EXPECT_NEAR(out[0], ref, 1e-12);
}

// Local values against central differences over R for every filled position, including the
// PMO hydrogen pair whose linear quadrupoles collapse.
TEST(XPolTwoElectron, DistanceDerivatives) {
  const std::vector<std::pair<XPolAtom, XPolAtom>> pairs = {
      {Atom("O", XPOL_AM1), Atom("C", XPOL_AM1)}, {Atom("N", XPOL_PM3), Atom("H", XPOL_PM3)},
      {Atom("H", XPOL_MNDO), Atom("F", XPOL_MNDO)}, {Atom("H", XPOL_PMO), Atom("H", XPOL_PMO)},
      {Atom("O", XPOL_PMOW), Atom("H", XPOL_PMOW)}};
  for (const auto& [a, b] : pairs) {
    double L[22] = {}, dL[22] = {}, Lp[22] = {}, Lm[22] = {};
    const double r = 1.3, h = 1e-5;
    XPolMultipoleLocalFrame(&a, &b, r, L, dL);
    XPolMultipoleLocalFrame(&a, &b, r + h, Lp, nullptr);
    XPolMultipoleLocalFrame(&a, &b, r - h, Lm, nullptr);
    for (int k = 0; k < 22; ++k)
      EXPECT_NEAR(dL[k], (Lp[k] - Lm[k]) / (2 * h), 1e-6) << a.sym << b.sym << " position " << k;
  }
  const XPolAtom h1 = Atom("H", XPOL_PMO), h2 = Atom("H", XPOL_PMO);
  double L[22] = {};
  XPolMultipoleLocalFrame(&h1, &h2, 0.9, L, nullptr);
  EXPECT_DOUBLE_EQ(L[2], L[0]);
  EXPECT_DOUBLE_EQ(L[3], L[0]);
  EXPECT_NE(L[9], 0.0);
  EXPECT_NE(L[19], 0.0);
}

// (px px|ss) + (py py|ss) + (pz pz|ss) = position 2 + 2 position 3 in every orientation;
// along +-z the p_z-s dipole changes sign and px px, py py carry position 3.
TEST(XPolTwoElectron, RotationInvariantsAndAxis) {
  const XPolAtom a = Atom("O", XPOL_AM1), b = Atom("C", XPOL_AM1);
  for (const auto& v : std::vector<std::vector<double>>{
           {0.3, -0.7, 1.1}, {0.0, 0.8, 0.9}, {0.0, 0.0, 1.2}, {0.0, 0.0, -1.2}, {1.2, 0.0, 0.0}}) {
    double sep[4];
    Sep(v.data(), sep);
    double L[22], out[100];
    XPolMultipoleLocalFrame(&a, &b, sep[3], L, nullptr);
    XPolRotateInts(4, 4, sep, L, out);
    // products (px px) 2, (py py) 5, (pz pz) 9 of A with (s s) of B
    EXPECT_NEAR(out[20] + out[50] + out[90], L[2] + 2 * L[3], 1e-10);
    EXPECT_NEAR(out[0], L[0], 1e-12);
  }
  double L[22], up[100], down[100];
  const double pz[4] = {0.0, 0.0, 1.2, 1.2}, mz[4] = {0.0, 0.0, -1.2, 1.2};
  XPolMultipoleLocalFrame(&a, &b, 1.2, L, nullptr);
  XPolRotateInts(4, 4, pz, L, up);
  XPolRotateInts(4, 4, mz, L, down);
  EXPECT_NEAR(up[60], L[1], 1e-12);
  EXPECT_NEAR(down[60], -L[1], 1e-12);
  EXPECT_NEAR(up[20], L[3], 1e-12);
  EXPECT_NEAR(up[50], L[3], 1e-12);
}

// Derivative of the molecular block with respect to r_A: rotated distance derivatives plus the
// frame term, against central differences of the block, for a general pair, a pair in the yz
// plane, a pair exactly on the z axis and one just off it; for two s,p atoms and for an s,p
// atom with a hydrogen on either side (a column or a row of ten products).
TEST(XPolTwoElectron, BlockDerivativesIncludingTheZAxis) {
  for (const auto& [a, b] :
       std::vector<std::pair<XPolAtom, XPolAtom>>{{Atom("N", XPOL_AM1), Atom("O", XPOL_AM1)},
                                                  {Atom("N", XPOL_AM1), Atom("H", XPOL_AM1)},
                                                  {Atom("H", XPOL_PM6), Atom("C", XPOL_PM6)}}) {
    for (const auto& v : std::vector<std::vector<double>>{{0.4, -0.6, 1.0},
                                                          {0.0, 0.7, 0.9},
                                                          {0.0, 0.0, 1.25},
                                                          {0.0, 0.0, -1.25},
                                                          {1e-5, -2e-5, 1.25}}) {
      double sep[4];
      Sep(v.data(), sep);
      double L[22], dL[22];
      XPolMultipoleLocalFrame(&a, &b, sep[3], L, dL);
      // The block and its three derivatives in one call, as the core Hamiltonian builds them.
      double block[100], d3[3][100];
      double* const d3rows[3] = {d3[0], d3[1], d3[2]};
      XPolRotatePairBlocks(a.num_orbs, b.num_orbs, sep, L, dL, block, d3rows);
      for (int c = 0; c < 3; ++c) {
        double dl[22], d[100], frame[100];
        for (int k = 0; k < 22; ++k) dl[k] = dL[k] * sep[c] / sep[3];
        XPolRotateInts(a.num_orbs, b.num_orbs, sep, dl, d);
        XPolRotateDerivs(a.num_orbs, b.num_orbs, sep, L, frame, c);
        double vp[3] = {v[0], v[1], v[2]}, vm[3] = {v[0], v[1], v[2]};
        const double h = 1e-6;
        vp[c] += h, vm[c] -= h;
        double sp[4], sm[4], Lp[22], Lm[22], op[100], om[100];
        Sep(vp, sp), Sep(vm, sm);
        XPolMultipoleLocalFrame(&a, &b, sp[3], Lp, nullptr);
        XPolMultipoleLocalFrame(&a, &b, sm[3], Lm, nullptr);
        XPolRotateInts(a.num_orbs, b.num_orbs, sp, Lp, op);
        XPolRotateInts(a.num_orbs, b.num_orbs, sm, Lm, om);
        double o[100];
        XPolRotateInts(a.num_orbs, b.num_orbs, sep, L, o);
        const int nblk = (a.num_orbs > 1 ? 10 : 1) * (b.num_orbs > 1 ? 10 : 1);
        for (int k = 0; k < nblk; ++k) {
          const double fd = (op[k] - om[k]) / (2 * h);
          EXPECT_NEAR(d[k] + (k ? frame[k] : 0.0), fd, 2e-5)
              << a.sym << b.sym << " sep " << v[0] << " " << v[1] << " " << v[2] << " c " << c
              << " entry " << k;
          EXPECT_NEAR(d3[c][k], fd, 2e-5) << a.sym << b.sym << " sep " << v[0] << " " << v[1] << " "
                                          << v[2] << " c " << c << " entry " << k;
          if (c == 0) EXPECT_NEAR(block[k], o[k], 1e-12) << a.sym << b.sym << " entry " << k;
        }
      }
    }
  }
}

// Two s functions of equal exponent z at distance R (bohr): S = e^{-zR}(1 + zR + (zR)^2/3);
// the six-Gaussian expansion reproduces it to about 1e-5.
TEST(XPolOverlap, HydrogenPairAgainstSlaterOverlap) {
  std::vector<Site> mol = {{"H", 0, 0, 0}, {"H", 0, 0, 0.8}};
  auto atoms = xpol_test::Atoms(mol, XPOL_MNDO);
  double**** t[12];
  for (auto& x : t) x = XPolAllocBlock4D(1, 1, 6, 6);
  const int z[1] = {1};
  const double se[1] = {atoms[0].s_orb_exp}, pe[1] = {0.0};
  XPolCalcOverlapParams(z, 1, se, pe, t, XPOL_MNDO, nullptr);
  int index[128];
  index[1] = 0;
  for (double R : {0.5, 0.8, 1.5, 3.0}) {
    double sep[4] = {0.0, 0.0, R, R}, block[4][4] = {};
    XPolOverlapInts(&atoms[0], &atoms[1], 0, 0, sep, block, t, 2.0, 0, 0, 0);
    const double zr = atoms[0].s_orb_exp * R * 1.8897261328856432;
    const double exact = std::exp(-zr) * (1 + zr + zr * zr / 3);
    EXPECT_NEAR(block[0][0], exact, R < 2 ? 2e-5 : 2e-3 * exact) << R;
  }
  for (auto& x : t) XPolFreeBlock4D(x, 1, 1, 6, 6);
}

struct Mol {
  const char* name;
  int code;
  std::vector<Site> sites;
};

std::vector<Mol> DerivMols() {
  const std::vector<Site> water = {{"O", 0.02, -0.01, 0.11}, {"H", 0.03, 0.77, -0.46},
                                   {"H", -0.05, -0.74, -0.49}};
  const std::vector<Site> nh2oh = {{"N", 0.0, 0.0, 0.0}, {"O", 1.44, 0.05, 0.03},
                                   {"H", -0.35, 0.95, 0.1}, {"H", 1.70, -0.86, -0.05}};
  const std::vector<Site> ch2o = {{"C", 0.0, 0.0, 0.0}, {"O", 0.01, 0.02, 1.21},
                                  {"H", 0.02, 0.94, -0.59}, {"H", -0.03, -0.93, -0.6}};
  return {{"MNDO", XPOL_MNDO, ch2o}, {"AM1", XPOL_AM1, ch2o}, {"PM6", XPOL_PM6, ch2o},
          {"PMO", XPOL_PMO, water},  {"PMOw", XPOL_PMOW, nh2oh}};
}

class MatrixDerivatives : public ::testing::TestWithParam<Mol> {};

// dH/dX and dG(P, Ps)/dX (densities fixed) against central differences of H and of F - H
// built at displaced geometries; the derivatives of all atoms sum to zero for each direction.
TEST_P(MatrixDerivatives, CoreAndFockAgainstDifferences) {
  const Mol& m = GetParam();
  auto build = [&](const std::vector<Site>& s) {
    auto atoms = xpol_test::Atoms(s, m.code);
    auto* f = new XPolFrag();
    f->max_iter = 0;
    f->print_essentials = false;
    f->Setup(atoms.data(), static_cast<int>(atoms.size()), 0, static_cast<int>(atoms.size()) - 1);
    return std::make_pair(f, std::move(atoms));
  };
  auto [f0, atoms0] = build(m.sites);
  const int nt = f0->num_tri;
  std::vector<double> P(f0->density, f0->density + nt), Pa(f0->density_alpha, f0->density_alpha + nt);
  std::vector<double> sum_h(nt), sum_g(nt);
  for (int c = 0; c < 3; ++c) {
    std::fill(sum_h.begin(), sum_h.end(), 0.0);
    std::fill(sum_g.begin(), sum_g.end(), 0.0);
    for (size_t i = 0; i < m.sites.size(); ++i) {
      std::vector<double> dh(nt), dg(nt);
      XPolCreateHCoreDeriv(f0->atoms, f0->num_atoms, f0->dist, f0->num_orbs, f0->atom_first_orb,
                           dh.data(), f0->two_elec_deriv, f0->elem_index, f0->ovl_params,
                           static_cast<int>(i), c);
      XPolCreateFockDerivSpin(f0->atoms, f0->num_atoms, f0->num_orbs, f0->atom_orbs,
                              f0->atom_first_orb, dg.data(), P.data(), Pa.data(),
                              f0->two_elec_deriv, static_cast<int>(i), c);
      const double h = 1e-5;
      std::vector<double> Hp, Hm, Gp, Gm;
      for (double d : {h, -h}) {
        std::vector<Site> s = m.sites;
        (c == 0 ? s[i].x : c == 1 ? s[i].y : s[i].z) += d;
        auto [f, at] = build(s);
        std::vector<double> F(nt), H(f->hcore, f->hcore + nt);
        XPolCreateFockSpin(f->atoms, f->num_atoms, f->num_orbs, f->atom_orbs, f->atom_first_orb,
                           F.data(), f->hcore, P.data(), Pa.data(), f->two_elec);
        for (int k = 0; k < nt; ++k) F[k] -= H[k];
        (d > 0 ? Hp : Hm) = H;
        (d > 0 ? Gp : Gm) = F;
        delete f;
      }
      for (int k = 0; k < nt; ++k) {
        EXPECT_NEAR(dh[k], (Hp[k] - Hm[k]) / (2 * h), 2e-5) << "atom " << i << " dir " << c << " element " << k;
        EXPECT_NEAR(dg[k], (Gp[k] - Gm[k]) / (2 * h), 2e-5) << "atom " << i << " dir " << c << " element " << k;
        sum_h[k] += dh[k];
        sum_g[k] += dg[k];
      }
    }
    for (int k = 0; k < nt; ++k) {
      EXPECT_NEAR(sum_h[k], 0.0, 1e-9);
      EXPECT_NEAR(sum_g[k], 0.0, 1e-9);
    }
  }
  delete f0;
}

INSTANTIATE_TEST_SUITE_P(Hamiltonians, MatrixDerivatives, ::testing::ValuesIn(DerivMols()),
                         [](const ::testing::TestParamInfo<Mol>& info) {
                           return std::string(info.param.name);
                         });

// Two MNDO hydrogens: H(0,0) = u_ss - (ss,ss), H(1,0) = beta_s S(R).
TEST(XPolHCore, TwoHydrogens) {
  auto atoms = xpol_test::Atoms({{"H", 0, 0, 0}, {"H", 0.3, 0.4, 0.0}}, XPOL_MNDO);
  XPolFrag f;
  f.print_essentials = false;
  f.Setup(atoms.data(), 2, 0, 1);
  const double R = 0.5 * 1.8897261328856432, z = atoms[0].s_orb_exp * R;
  const double S = std::exp(-z) * (1 + z + z * z / 3);
  EXPECT_NEAR(f.hcore[0], atoms[0].u_ss - f.two_elec[0][0], 1e-12);
  EXPECT_NEAR(f.hcore[1], atoms[0].beta_s * S, 2e-4);
}

}  // namespace
