// Energy terms of a fragment: the PM6 planar-nitrogen correction with its neighbour rule and
// collinear neighbours, the dispersion term, and the one-atom fragment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "XPolTestSupport.h"

namespace {

using xpol_test::Site;

// A set-up fragment (no SCF) over the given atoms.
struct Fragment {
  std::vector<XPolAtom> atoms;
  XPolFrag frag;
  Fragment(const std::vector<Site>& s, int code) : atoms(xpol_test::Atoms(s, code)) {
    frag.print_essentials = false;
    frag.Setup(atoms.data(), static_cast<int>(atoms.size()), 0, static_cast<int>(atoms.size()) - 1);
  }
};

TEST(XPolNitrogenPM6, PlanarPyramidalAndHydrogenOnly) {
  // N with three carbons at 120 degrees in a plane: the full term.
  const double r = 1.45;
  Fragment planar({{"N", 0, 0, 0}, {"C", r, 0, 0}, {"C", -r / 2, r * std::sqrt(3.0) / 2, 0},
                   {"C", -r / 2, -r * std::sqrt(3.0) / 2, 0}},
                  XPOL_PM6);
  EXPECT_NEAR(planar.frag.NitrogenPM6(), -0.02168209709243078, 1e-12);
  // Pyramidal: the angle sum falls below 2 pi and the term decays exponentially.
  Fragment pyramid({{"N", 0, 0, 0.5}, {"C", r, 0, 0}, {"C", -r / 2, r * std::sqrt(3.0) / 2, 0},
                    {"C", -r / 2, -r * std::sqrt(3.0) / 2, 0}},
                   XPOL_PM6);
  const double e = pyramid.frag.NitrogenPM6();
  EXPECT_LT(std::fabs(e), 0.02168209709243078 * 0.1);
  EXPECT_LT(e, 0.0);
  // Three hydrogens: no term; two neighbours only (the third at exactly 2.5 Angstrom): none.
  Fragment nh3({{"N", 0, 0, 0}, {"H", 1.0, 0, 0}, {"H", -0.5, 0.866, 0}, {"H", -0.5, -0.866, 0}},
               XPOL_PM6);
  EXPECT_EQ(nh3.frag.NitrogenPM6(), 0.0);
  Fragment two({{"N", 0, 0, 0}, {"C", r, 0, 0}, {"C", -r / 2, r * std::sqrt(3.0) / 2, 0},
                {"C", 0.0, -2.5, 0}},
               XPOL_PM6);
  EXPECT_EQ(two.frag.NitrogenPM6(), 0.0);
}

// Two collinear neighbours (an angle of exactly pi): the cosine is clamped and the angle's
// derivative, undefined there, is left out, so the gradient stays finite.
TEST(XPolNitrogenPM6, CollinearNeighboursGiveAFiniteGradient) {
  Fragment f({{"N", 0, 0, 0}, {"C", 1.40, 0, 0}, {"C", -1.40, 0, 0}, {"O", 0, 1.30, 0}}, XPOL_PM6);
  for (int i = 0; i < 4; ++i) f.frag.grad_core[i][0] = f.frag.grad_core[i][1] = f.frag.grad_core[i][2] = 0;
  const double e = f.frag.NitrogenPM6();
  EXPECT_NEAR(e, -0.02168209709243078, 1e-12);  // pi + pi/2 + pi/2 = 2 pi
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(f.frag.grad_core[i][c]));
}

TEST(XPolEnergyTerms, DispersionOnlyForTheFourHamiltonians) {
  const std::vector<Site> w = {{"O", 0, 0, 0}, {"H", 0, 0.76, 0.59}, {"H", 0, -0.76, 0.59}};
  for (int code = 0; code < 9; ++code) {
    Fragment f(w, code);
    const double e = f.frag.DispEnergy();
    const bool has = code == XPOL_AM1D || code == XPOL_PM3D || code == XPOL_PMO || code == XPOL_PMOW;
    if (has)
      EXPECT_LT(e, 0.0) << code;
    else
      EXPECT_EQ(e, 0.0) << code;
  }
  // One O-H pair by hand: C6 = 2 0.7 0.16/(0.86), R0 = 2.60.
  Fragment oh({{"O", 0, 0, 0}, {"H", 0, 0, 1.0}}, XPOL_AM1D);
  const double c6 = 2 * 0.70 * 0.16 / (0.70 + 0.16), r0 = 1.49 + 1.11;
  const double f = 1.0 / (1.0 + std::exp(-23.0 * (1.0 / r0 - 1.0)));
  EXPECT_NEAR(oh.frag.DispEnergy(), -14.5099696 * c6 * f, 1e-12);
}

TEST(XPolEnergyTerms, OneAtomFragment) {
  Fragment c({{"C", 0.3, 0.1, -0.2}}, XPOL_PM6);
  EXPECT_EQ(c.frag.num_pairs, 0);
  EXPECT_EQ(c.frag.NuclEnergy(), 0.0);
  EXPECT_EQ(c.frag.DispEnergy(), 0.0);
  EXPECT_DOUBLE_EQ(c.frag.IsolEnergy(), c.atoms[0].eisol);
  EXPECT_DOUBLE_EQ(c.frag.AtomEnergy(), 170.89);
}

}  // namespace
