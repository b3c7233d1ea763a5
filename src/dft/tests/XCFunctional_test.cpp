// Named functionals: the name table, the ingredient flags and exact-exchange shares, the
// references, Slater exchange against its closed form, spin consistency of every functional,
// and the unknown-name message.
#include "dft/XCFunctional.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "system/Constants.h"

namespace vexalo {
namespace {

// Builds each named exchange-correlation functional and checks what it reports about itself and
// what it evaluates. This list drives the tests of the name table, the references and the spin
// consistency, while the ingredient test carries its own table of expected values. Numbers flow
// through CalcEXCVXC, which takes arrays of density, gradient and kinetic-energy data over a set
// of points and fills the energy and its derivatives. Unpolarized arrays hold one value per point;
// polarized ones interleave two spin values for density and kinetic energy and three for the
// gradient products.
const char* const kNames[] = {"lda", "pbe",    "blyp",  "bp86", "olyp", "pw91",
                              "pbe0", "b3lyp", "o3lyp", "b3pw91", "x3lyp", "tpss",
                              "m06l", "tpssh", "m06",   "m062x", "m06hf"};

TEST(XCFunctional, NameTableIsExactAndComplete) {
  // Together with the 17 distinct names checked next, the size leaves no room for an entry absent
  // from kNames.
  EXPECT_EQ(XCFunctional::AvailableFunctionals.size(), 17u);
  for (const char* name : kNames) EXPECT_TRUE(XCFunctional::IsAvailable(name)) << name;
  // The look-up is exact: upper case, a trailing space and the empty string are all refused.
  for (const char* name : {"hf", "B3LYP", "b3lyp ", "svwn", ""})
    EXPECT_FALSE(XCFunctional::IsAvailable(name)) << name;
}

TEST(XCFunctional, IngredientsAndExactExchangeShares) {
  struct Case {
    const char* name;
    bool x, c, xc, gradients, tau, hybrid;
    double exx;  // published exact-exchange fractions of the hybrids
  };
  // A functional has either separate exchange and correlation parts or one combined part. The M06
  // hybrids show that a hybrid need not be of the combined kind, and lda carries exchange alone,
  // which the closed-form test below depends on.
  const Case cases[] = {
      {"lda", true, false, false, false, false, false, 0.0},
      {"pbe", true, true, false, true, false, false, 0.0},
      {"blyp", true, true, false, true, false, false, 0.0},
      {"bp86", true, true, false, true, false, false, 0.0},
      {"olyp", true, true, false, true, false, false, 0.0},
      {"pw91", true, true, false, true, false, false, 0.0},
      {"tpss", true, true, false, true, true, false, 0.0},
      {"m06l", true, true, false, true, true, false, 0.0},
      {"pbe0", false, false, true, true, false, true, 0.25},
      {"b3lyp", false, false, true, true, false, true, 0.20},
      {"o3lyp", false, false, true, true, false, true, 0.1161},
      {"b3pw91", false, false, true, true, false, true, 0.20},
      {"x3lyp", false, false, true, true, false, true, 0.218},
      {"tpssh", false, false, true, true, true, true, 0.10},
      {"m06", true, true, false, true, true, true, 0.27},
      {"m062x", true, true, false, true, true, true, 0.54},
      {"m06hf", true, true, false, true, true, true, 1.00}};
  for (const Case& c : cases) {
    // The flags and the exchange share belong to the functional, so both spin forms must report
    // the same.
    for (XCFunctional::SpinForm spin : {XCFunctional::Unpolarized, XCFunctional::Polarized}) {
      XCFunctional f(c.name, spin);
      EXPECT_EQ(f.HasX, c.x) << c.name;
      EXPECT_EQ(f.HasC, c.c) << c.name;
      EXPECT_EQ(f.HasXC, c.xc) << c.name;
      EXPECT_EQ(f.NeedDensityGradients(), c.gradients) << c.name;
      EXPECT_EQ(f.NeedKineticsDensity(), c.tau) << c.name;
      EXPECT_EQ(f.NeedHartreeExchange(), c.hybrid) << c.name;
      EXPECT_NEAR(f.GetExxCoeff(), c.exx, 1e-12) << c.name;
      EXPECT_EQ(f.GetSpinForm(), spin);
    }
  }
}

TEST(XCFunctional, ReferencesAreSortedWithoutRepeats) {
  for (const char* name : kNames) {
    XCFunctional f(name, XCFunctional::Unpolarized);
    const std::vector<std::string>& refs = f.GetReferences();
    EXPECT_FALSE(refs.empty()) << name;
    EXPECT_TRUE(std::is_sorted(refs.begin(), refs.end())) << name;
    // In a sorted list equal strings are neighbours, so finding no equal pair side by side rules
    // out every repeat.
    EXPECT_EQ(std::adjacent_find(refs.begin(), refs.end()), refs.end()) << name;
  }
  // BLYP and OLYP share the LYP correlation reference; B88 and OPTX exchange differ.
  XCFunctional blyp("blyp", XCFunctional::Unpolarized);
  XCFunctional olyp("olyp", XCFunctional::Unpolarized);
  std::vector<std::string> common;
  // The algorithm needs both ranges sorted, which the loop above has checked for these two
  // functionals.
  std::set_intersection(blyp.References.begin(), blyp.References.end(), olyp.References.begin(),
                        olyp.References.end(), std::back_inserter(common));
  EXPECT_FALSE(common.empty());
  EXPECT_NE(blyp.References, olyp.References);
}

TEST(XCFunctional, SlaterExchangeMatchesItsClosedForm) {
  const std::vector<double> rho = {1e-3, 0.1, 1.0, 7.5};
  const int np = static_cast<int>(rho.size());
  // The constant is about 0.7386, so at density 1 the energy per particle is -0.7386 and the
  // potential -0.9847.
  const double cx = 0.75 * std::cbrt(3.0 / Constants::PI);
  XCFunctional u("lda", XCFunctional::Unpolarized);
  // The potential has room for two spins and starts at 5.0, so the zeros expected in its second
  // half must come from the call.
  std::vector<double> exc(np), vrho(2 * np, 5.0);
  // Slater exchange depends on the density alone, so the other inputs and their derivative outputs
  // can be null.
  u.CalcEXCVXC(np, rho.data(), nullptr, nullptr, nullptr, exc.data(), vrho.data(), nullptr,
               nullptr, nullptr);
  for (int i = 0; i < np; ++i) {
    EXPECT_NEAR(exc[i], -cx * std::cbrt(rho[i]), 1e-13 * std::cbrt(rho[i]));
    // The potential is the derivative of density times energy per particle, which goes as
    // rho^(4/3); hence the factor 4/3.
    EXPECT_NEAR(vrho[i], -4.0 / 3.0 * cx * std::cbrt(rho[i]), 1e-13 * std::cbrt(rho[i]));
    EXPECT_EQ(vrho[np + i], 0.0);  // the unpolarized layout fills the first np entries only
  }
  // Polarized: e_x = -(3/4)(6/pi)^(1/3) (ra^(4/3) + rb^(4/3)) / (ra + rb).
  XCFunctional p("lda", XCFunctional::Polarized);
  // Pairs of spin densities: the first point is partly polarized with 0.3 and 0.1, the second
  // fully with 1.0 and 0.0. At the second the formula reduces to -c6, about -0.9305.
  std::vector<double> pr = {0.3, 0.1, 1.0, 0.0};
  std::vector<double> pe(2), pv(4);
  p.CalcEXCVXC(2, pr.data(), nullptr, nullptr, nullptr, pe.data(), pv.data(), nullptr, nullptr,
               nullptr);
  const double c6 = 0.75 * std::cbrt(6.0 / Constants::PI);
  for (int i = 0; i < 2; ++i) {
    double ra = pr[2 * i], rb = pr[2 * i + 1];
    EXPECT_NEAR(pe[i], -c6 * (std::pow(ra, 4.0 / 3.0) + std::pow(rb, 4.0 / 3.0)) / (ra + rb),
                1e-13);
    EXPECT_NEAR(pv[2 * i], -4.0 / 3.0 * c6 * std::cbrt(ra), 1e-13);
  }
}

TEST(XCFunctional, PolarizedEqualsUnpolarizedForEqualSpins) {
  // Closed-shell points: rho_a = rho_b = rho/2, every sigma = sigma/4, tau_a = tau_b = tau/2.
  const std::vector<double> rho = {0.02, 0.3, 2.0};
  const std::vector<double> sigma = {0.001, 0.05, 3.0};
  const std::vector<double> tau = {0.01, 0.2, 4.0};
  const int np = 3;
  for (const char* name : kNames) {
    XCFunctional u(name, XCFunctional::Unpolarized);
    XCFunctional p(name, XCFunctional::Polarized);
    std::vector<double> prho(2 * np), psigma(3 * np), ptau(2 * np);
    for (int i = 0; i < np; ++i) {
      // A density of 0.3 becomes 0.15 for each spin, and its sigma of 0.05 becomes 0.0125 three
      // times, for the aa, ab and bb products.
      prho[2 * i] = prho[2 * i + 1] = rho[i] / 2;
      psigma[3 * i] = psigma[3 * i + 1] = psigma[3 * i + 2] = sigma[i] / 4;
      ptau[2 * i] = ptau[2 * i + 1] = tau[i] / 2;
    }
    std::vector<double> ue(np), uvr(2 * np), uvs(3 * np), uvl(2 * np), uvt(2 * np);
    std::vector<double> pe(np), pvr(2 * np), pvs(3 * np), pvl(2 * np), pvt(2 * np);
    u.CalcEXCVXC(np, rho.data(), sigma.data(), nullptr, tau.data(), ue.data(), uvr.data(),
                 uvs.data(), uvl.data(), uvt.data());
    p.CalcEXCVXC(np, prho.data(), psigma.data(), nullptr, ptau.data(), pe.data(), pvr.data(),
                 pvs.data(), pvl.data(), pvt.data());
    for (int i = 0; i < np; ++i) {
      // The tolerances are relative, and the added 1e-12 keeps them above zero where the reference
      // value itself is zero.
      double scale = std::fabs(ue[i]) + 1e-12;
      EXPECT_NEAR(pe[i], ue[i], 1e-10 * scale) << name << " " << i;
      // Raising the total density by d raises each spin density by d/2, so the unpolarized
      // potential is the mean of two equal spin potentials and matches either one. The same holds
      // for tau below.
      EXPECT_NEAR(pvr[2 * i], uvr[i], 1e-9 * (std::fabs(uvr[i]) + 1e-12)) << name;
      // With every polarized sigma equal to sigma / 4, the chain rule gives
      // d/dsigma = (v_aa + v_ab + v_bb) / 4.
      EXPECT_NEAR(pvs[3 * i] + pvs[3 * i + 1] + pvs[3 * i + 2], 4.0 * uvs[i],
                  1e-9 * (std::fabs(uvs[i]) + 1e-12))
          << name;
      EXPECT_NEAR(pvt[2 * i], uvt[i], 1e-9 * (std::fabs(uvt[i]) + 1e-12)) << name;
    }
  }
}

TEST(XCFunctional, NoPointsLeaveTheOutputsUntouched) {
  XCFunctional f("tpss", XCFunctional::Polarized);
  double rho[2] = {1, 1}, sigma[3] = {1, 1, 1}, tau[2] = {1, 1};
  // The outputs start at 3, so any write made for zero points would show.
  double exc[1] = {3}, vrho[2] = {3, 3}, vsigma[3] = {3, 3, 3}, vl[2] = {3, 3}, vt[2] = {3, 3};
  f.CalcEXCVXC(0, rho, sigma, nullptr, tau, exc, vrho, vsigma, vl, vt);
  EXPECT_EQ(exc[0], 3.0);
  EXPECT_EQ(vrho[1], 3.0);
  EXPECT_EQ(vsigma[2], 3.0);
  EXPECT_EQ(vt[1], 3.0);
}

TEST(XCFunctionalDeath, UnknownNameStopsTheRun) {
  // The name differs from an accepted one in case only, and construction itself ends the process.
  // The redirection stays within the child process of the death test.
  EXPECT_EXIT((dup2(2, 1), XCFunctional("B3LYP", XCFunctional::Unpolarized)),
              ::testing::ExitedWithCode(1),
              "Error occurs: The functional \"B3LYP\" is not available\\. \\(in src/dft/XCFunctional");
}

}  // namespace
}  // namespace vexalo
