// Coupling of a QM fragment with fixed point charges: the embedding matrix and core energy of
// one pair, the rotation invariant, the PMO hydrogen damping, the cutoff, the gradients on
// both sides against central differences, and the dipole limit of a distant charge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "XPolTestSupport.h"
#include "xpol/XPolQMMM.h"

namespace {

using xpol_test::Site;

// The tests couple one QM fragment to one fragment of point charges and compare the outcome with
// closed formulas or numerical derivatives. The low-level ones go through Coupled, which stops
// after embedding a single fragment pair, so that the packed Fock contribution and the core energy
// can be read without an SCF. The others run complete calculations through xpol_test::Run with two
// fragments. In both, the QM atoms come first in one atom array and the charges follow.
const std::vector<Site> kWater = {{"O", 0.02, -0.01, 0.11}, {"H", 0.03, 0.77, -0.46},
                                  {"H", -0.05, -0.74, -0.49}};

// Fragments of a QM set and a point-charge set with the coupling record set up.
struct Coupled {
  std::vector<XPolAtom> atoms;
  // InitFragment fills these pointers; the destructor deletes what they point to.
  XPolFrag* frags[2] = {nullptr, nullptr};
  XPolQMMM qmmm;
  Coupled(const std::vector<Site>& qm, const std::vector<Site>& mm, const std::vector<double>& q,
          int code, double cut = 100000.0) {
    atoms = xpol_test::Atoms(qm, code, mm, q);
    // x is gone once the constructor returns, while the fragments and qmmm stay in use.
    XPol x;
    x.print_details = x.print_essentials = false;
    x.cut_off = cut;
    x.InitFragment(atoms.data(), frags, static_cast<int>(atoms.size()), 2);
    for (size_t j = 0; j < mm.size(); ++j) frags[1]->charges[j] = q[j];
    x.InitQMMM(frags, &qmmm, 2);
    // Starting from zero makes the matrix that the tests read the result of the one QMMM_Modify
    // call below.
    for (int k = 0; k < frags[0]->num_tri; ++k) frags[0]->qmmm_fock[k] = 0.0;
    qmmm.QMMM_Modify(frags[0], frags[1], 0, 1);
  }
  ~Coupled() {
    delete frags[0];
    delete frags[1];
  }
};

TEST(XPolQMMM, SOnlyAtomAndOneCharge) {
  const double r = 2.3, q = -0.7;
  Coupled c({{"H", 0, 0, 0}}, {{"O", 0.0, 0.0, r}}, {q}, XPOL_AM1);
  const double a = c.atoms[0].rho0;
  // The distance 2.3 Angstrom is 4.346 Bohr, so 18.89 stands under the root before a * a is added.
  // An electron sees -q * v, positive for q = -0.7, and the hydrogen core of charge 1 sees q * v.
  const double v = 27.2114 / std::sqrt(std::pow(r / 0.52917720859, 2) + a * a);
  EXPECT_NEAR(c.frags[0]->qmmm_fock[0], -q * v, 1e-12);
  EXPECT_NEAR(c.qmmm.QMMM_NuclEnergy(c.frags[0], c.frags[1], 0, 1), 1.0 * q * v, 1e-12);
}

TEST(XPolQMMM, TraceOfThePBlockIsInvariant) {
  for (const auto& p : std::vector<Site>{{"O", 0.7, -1.2, 2.1}, {"O", 0, 0, 2.0}, {"O", 0, 1.5, 0}}) {
    Coupled c({{"O", 0, 0, 0}}, {p}, {1.0}, XPOL_AM1);
    const double* f = c.frags[0]->qmmm_fock;
    double L[4];
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    XPolQMMMMultipoleLocalFrame(&c.atoms[0], &c.atoms[1], r, L, nullptr);
    // Elements 2, 5 and 9 are the p diagonal of the packed lower triangle, i(i+1)/2 + i for i = 1,
    // 2, 3. A rotation keeps their sum, so it equals one L[2] and two L[3] whatever the direction;
    // the minus sign is that of an electron at a charge of +1.
    EXPECT_NEAR(f[2] + f[5] + f[9], -(L[2] + 2 * L[3]), 1e-10);
  }
}

TEST(XPolQMMM, PMOHydrogenDamping) {
  const double r = 1.8;
  Coupled hh({{"H", 0, 0, 0}}, {{"H", 0, 0, r}}, {1.0}, XPOL_PMO);
  double L[4];
  XPolQMMMMultipoleLocalFrame(&hh.atoms[0], &hh.atoms[1], r, L, nullptr);
  const double rb = r / 0.52917720859;
  const double damp = 1.0 - hh.atoms[0].fn3[0] * std::exp(-hh.atoms[0].fn3[1] * rb * rb);
  EXPECT_NEAR(L[2], damp * L[0], 1e-12);
  EXPECT_NEAR(L[3], damp * L[0], 1e-12);
  Coupled ho({{"H", 0, 0, 0}}, {{"O", 0, 0, r}}, {1.0}, XPOL_PMO);
  XPolQMMMMultipoleLocalFrame(&ho.atoms[0], &ho.atoms[1], r, L, nullptr);
  // With an oxygen as partner the hydrogen-hydrogen relation must not hold, so a clear deviation
  // is required here.
  EXPECT_GT(std::fabs(L[2] - damp * L[0]), 1e-3);
}

TEST(XPolQMMM, PairsBeyondTheCutoffAreInactive) {
  // The closest atom is the oxygen, 11.89 Angstrom from the charge, so every pair lies beyond the
  // cutoff of 10 and the results can be compared with exact zeros.
  Coupled c(kWater, {{"O", 0, 0, 12.0}}, {1.0}, XPOL_AM1, 10.0);
  for (int k = 0; k < c.frags[0]->num_tri; ++k) EXPECT_EQ(c.frags[0]->qmmm_fock[k], 0.0);
  EXPECT_EQ(c.qmmm.QMMM_NuclEnergy(c.frags[0], c.frags[1], 0, 1), 0.0);
}

TEST(XPolQMMM, ZeroChargeChangesNothing) {
  const auto bare = xpol_test::Run(xpol_test::Atoms(kWater, XPOL_AM1), true);
  const auto zero = xpol_test::Run(
      xpol_test::Atoms(kWater, XPOL_AM1, {{"O", 0.5, 0.3, 2.2}}, {0.0}), true, 0, 0, 1e-10, 2);
  EXPECT_NEAR(zero.energy, bare.energy, 1e-9);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(zero.grad[k], bare.grad[k], 1e-8);
  // Components 9 to 11 belong to the point charge, behind the nine of the three water atoms.
  for (int k = 9; k < 12; ++k) EXPECT_EQ(zero.grad[k], 0.0);
}

struct Env {
  const char* name;
  int code;
  std::vector<Site> qm, mm;
  std::vector<double> q;
};

// Water with three charges, one of them exactly above the oxygen on the z axis (a pair inside
// the z-axis cone), under an s-only-hydrogen Hamiltonian and under PMO.
std::vector<Env> Envs() {
  const std::vector<Site> qm = {{"O", 0.0, 0.0, 0.0}, {"H", 0.03, 0.77, -0.56},
                                {"H", -0.05, -0.74, -0.59}};
  const std::vector<Site> mm = {{"O", 0.0, 0.0, 2.8}, {"H", 1.9, -0.6, 1.1}, {"H", -2.2, 1.4, -0.4}};
  const std::vector<double> q = {-0.834, 0.417, 0.3};
  return {{"AM1", XPOL_AM1, qm, mm, q}, {"PM6", XPOL_PM6, qm, mm, q}, {"PMO", XPOL_PMO, qm, mm, q}};
}

class EnvGradient : public ::testing::TestWithParam<Env> {};

TEST_P(EnvGradient, EveryQMAndMMComponentAgainstDifferences) {
  const Env& e = GetParam();
  // The tight density threshold matters because the differences below divide by 2e-4: an energy
  // error of 1e-9 already becomes 5e-6 in the gradient.
  const auto res =
      xpol_test::Run(xpol_test::Atoms(e.qm, e.code, e.mm, e.q), true, 0, 0, 1e-11, 2);
  ASSERT_TRUE(res.converged);
  const size_t n = e.qm.size() + e.mm.size();
  double total[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      total[k] += res.grad[3 * i + k];
      auto moved = [&](double d) {
        std::vector<Site> qm = e.qm, mm = e.mm;
        // Index i runs over the QM atoms and then the charges, in the order of res.grad; with
        // three QM atoms, i = 3 moves mm[0].
        Site& s = i < qm.size() ? qm[i] : mm[i - qm.size()];
        (k == 0 ? s.x : k == 1 ? s.y : s.z) += d;
        return xpol_test::Run(xpol_test::Atoms(qm, e.code, mm, e.q), false, 0, 0, 1e-11, 2).energy;
      };
      const double h = 1e-4;
      EXPECT_NEAR(res.grad[3 * i + k], (moved(h) - moved(-h)) / (2 * h), 1e-4)
          << "atom " << i << " component " << k;
    }
  // Shifting the molecule and the charges together leaves the energy unchanged, so the gradients
  // of both sides must cancel in each direction.
  for (double t : total) EXPECT_NEAR(t, 0.0, 1e-8);
}

INSTANTIATE_TEST_SUITE_P(Hamiltonians, EnvGradient, ::testing::ValuesIn(Envs()),
                         [](const ::testing::TestParamInfo<Env>& info) {
                           return std::string(info.param.name);
                         });

// A charge q at 100 Angstrom changes the heat of formation of a neutral water by the
// charge-dipole energy q mu.(r_q - r_c)/R^3 (atomic units), within 2 %.
TEST(XPolQMMM, DistantChargeGivesTheDipoleTerm) {
  const auto bare = xpol_test::Run(xpol_test::Atoms(kWater, XPOL_AM1), false);
  const double q = 1.0;
  // This is a unit vector (0.09 + 0.25 + 0.66 = 1), so R is the true distance from the origin.
  const double dir[3] = {0.3, -0.5, 0.812404};
  const double R = 100.0;
  std::vector<Site> mm = {{"O", R * dir[0], R * dir[1], R * dir[2]}};
  const auto env = xpol_test::Run(xpol_test::Atoms(kWater, XPOL_AM1, mm, {q}), false, 0, 0, 1e-10, 2);
  double mu_dot = 0.0;
  for (int k = 0; k < 3; ++k) mu_dot += bare.dipole[k] / 2.5417470890144 * dir[k];
  const double rb = R / 0.52917720859;
  // Since dir already has unit length, R^3 reduces to the square of rb = 188.97. One atomic unit
  // of dipole along dir then gives 627.5095 / 35711 = 0.0176 kcal/mol.
  const double expected = q * mu_dot / (rb * rb) * 627.5095;
  EXPECT_NEAR(env.energy - bare.energy, expected, 0.02 * std::fabs(expected));
}

}  // namespace
