// DFT-D3 calculator: reference energies and gradient of water, finite-difference gradients
// with and without the three-body term, the numerical-gradient switch, dummy atoms, and the
// fatal cases of the parameter look-up.
#include "dft/DFTD3.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "system/Constants.h"

namespace vexalo {
namespace {

// Feeds fixed molecules to the DFT-D3 dispersion calculator and checks the energies and gradients
// that come back. Geometries are written in Angstrom, converted to bohr by FromAngstrom and kept
// as flat arrays, which Energy and Gradient hand to dftd3_dispersion. Calculator prepares the
// object they need, first dftd3_init with the switches and then dftd3_set_functional with the
// parameter choice. Results are held against stored numbers, against finite differences built from
// repeated Energy calls, or against physical rules such as a vanishing net force. The death tests
// expect bad requests to end the process with exit code 1.
struct Atoms {
  std::vector<int> z;
  // Atom i owns the entries 3 * i to 3 * i + 2, so the length must be three times that of z.
  std::vector<double> xyz;  // bohr
};

Atoms FromAngstrom(const std::vector<int>& z, const std::vector<double>& angstrom) {
  Atoms a;
  a.z = z;
  for (double v : angstrom) a.xyz.push_back(v * Constants::AngstromToBohr);
  return a;
}

Atoms Water() {
  // The molecule lies in the yz plane with the hydrogens mirrored in y, so the x gradients vanish
  // and the two y gradients are opposite.
  return FromAngstrom({8, 1, 1}, {0.0, 0.0, 0.0, 0.0, 0.757, 0.587, 0.0, -0.757, 0.587});
}

// The adenine-thymine Watson-Crick pair (S22 set), Angstrom.
Atoms AdenineThymine() {
  return FromAngstrom(
      {7, 6, 6, 6, 7, 6, 7, 6, 7, 7, 1, 1, 1, 1, 1, 7, 6, 6, 6, 7, 6, 6, 8, 8, 1, 1, 1, 1, 1, 1},
      {0.9350155, -0.0279801, -0.3788916,
       1.6739638, -0.0357766, 0.7424316,
       3.0747955, -0.0094480, 0.5994562,
       3.5646109, 0.0195446, -0.7059872,
       2.8531510, 0.0258031, -1.8409596,
       1.5490760, 0.0012569, -1.5808009,
       4.0885824, -0.0054429, 1.5289786,
       5.1829921, 0.0253971, 0.7872176,
       4.9294871, 0.0412404, -0.5567274,
       1.0716177, -0.0765366, 1.9391390,
       0.8794435, 0.0050260, -2.4315709,
       6.1882591, 0.0375542, 1.1738824,
       5.6035368, 0.0648755, -1.3036811,
       0.0586915, -0.0423765, 2.0039181,
       1.6443796, -0.0347395, 2.7619159,
       -3.9211729, -0.0009646, -1.5163659,
       -4.6136833, 0.0169051, -0.3336520,
       -3.9917387, 0.0219348, 0.8663338,
       -2.5361367, 0.0074651, 0.8766724,
       -1.9256484, -0.0110593, -0.3638948,
       -2.5395897, -0.0149474, -1.5962357,
       -4.7106131, 0.0413373, 2.1738637,
       -1.8674730, 0.0112093, 1.9120833,
       -1.9416783, -0.0291878, -2.6573783,
       -4.4017172, -0.0036078, -2.4004924,
       -0.8838255, -0.0216168, -0.3784269,
       -5.6909220, 0.0269347, -0.4227183,
       -4.4439282, -0.8302573, 2.7695655,
       -4.4267056, 0.9186178, 2.7530256,
       -5.7883971, 0.0505530, 2.0247280});
}

// Version 3 is zero damping and version 4 Becke-Johnson damping. The three-body and
// numerical-gradient switches enter through dftd3_init, while tz picks the triple-zeta parameter
// set in dftd3_set_functional and exists for version 3 only.
dftd3_calc Calculator(const std::string& name, int version, bool threebody = false,
                      bool numgrad = false, bool tz = false) {
  dftd3_input input;
  input.threebody = threebody;
  input.numgrad = numgrad;
  dftd3_calc calc;
  dftd3_init(calc, input);
  dftd3_set_functional(calc, name, version, tz);
  return calc;
}

double Energy(const dftd3_calc& calc, const Atoms& a) {
  double e = 0.0;
  dftd3_dispersion(calc, static_cast<int>(a.z.size()), a.xyz.data(), a.z.data(), e);
  return e;
}

// The gradient starts at 7.0 instead of zero, so a calculator that added to the array or skipped
// an entry would fail the comparisons.
std::vector<double> Gradient(const dftd3_calc& calc, const Atoms& a, double& e) {
  std::vector<double> g(a.xyz.size(), 7.0);
  dftd3_dispersion(calc, static_cast<int>(a.z.size()), a.xyz.data(), a.z.data(), e, g.data());
  return g;
}

// Central differences of the energy with a step of 1e-4 bohr and a 4-point stencil.
std::vector<double> FiniteDifference(const dftd3_calc& calc, Atoms a) {
  std::vector<double> g(a.xyz.size());
  const double h = 1e-4;
  for (size_t k = 0; k < a.xyz.size(); ++k) {
    // The coordinate is put back from this copy after the four energies, so no rounding from the
    // steps carries over to the next coordinate.
    double x0 = a.xyz[k];
    double e[4];
    const double steps[4] = {-2.0, -1.0, 1.0, 2.0};
    for (int s = 0; s < 4; ++s) {
      a.xyz[k] = x0 + steps[s] * h;
      e[s] = Energy(calc, a);
    }
    a.xyz[k] = x0;
    // The weights 1, -8, 8, -1 cancel the error term in h squared and leave one of order h^4. For
    // an energy equal to x the bracket is -2h + 8h + 8h - 2h = 12h, which gives the slope 1.
    g[k] = (e[0] - 8.0 * e[1] + 8.0 * e[2] - e[3]) / (12.0 * h);
  }
  return g;
}

TEST(DFTD3, WaterTwoBodyEnergiesMatchReferenceValues) {
  struct Case { const char* name; int version; double energy; };
  const Case cases[] = {{"pbe", 3, -3.628459728038e-6},    {"pbe", 4, -3.594707248040e-4},
                        {"b3-lyp", 3, -7.870023443404e-6}, {"b3-lyp", 4, -5.738787552494e-4},
                        {"hf", 3, -8.612101323824e-6},     {"hf", 4, -4.508915687083e-3}};
  for (const Case& c : cases) {
    // For the pbe zero-damping value of 3.6e-6 this absolute bound is only about 3e-5 in relative
    // terms, which is why a relative check follows.
    EXPECT_NEAR(Energy(Calculator(c.name, c.version), Water()), c.energy, 1e-10)
        << c.name << " " << c.version;
    // Zero-damping energies are some 1e-6 Eh: hold them to the same relative accuracy.
    EXPECT_NEAR(Energy(Calculator(c.name, c.version), Water()), c.energy,
                1e-9 * std::fabs(c.energy))
        << c.name << " " << c.version;
  }
}

TEST(DFTD3, WaterBJGradientMatchesReferenceValues) {
  double e = 0.0;
  std::vector<double> g = Gradient(Calculator("b3-lyp", 4), Water(), e);
  // Three components per atom in the order O, H, H. Each axis sums to zero: in z,
  // 2.345510708590e-6 is twice 1.172755354295e-6.
  const double ref[9] = {0.0, 0.0, 2.345510708590e-6, 0.0, 1.255593970299e-6,
                         -1.172755354295e-6, 0.0, -1.255593970299e-6, -1.172755354295e-6};
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(g[k], ref[k], 1e-12) << k;
  EXPECT_NEAR(e, -5.738787552494e-4, 1e-10);
}


// A bent, slightly twisted water dimer (Angstrom): no symmetry, every pair term differs.
Atoms WaterDimer() {
  return FromAngstrom({8, 1, 1, 8, 1, 1},
                      {-1.551007, -0.114520, 0.000000, -1.934259, 0.762503, 0.000000,
                       -0.599677, 0.040712, 0.000000, 1.350625, 0.111469, 0.000000,
                       1.680398, -0.373741, -0.758561, 1.680398, -0.373741, 0.758561});
}

struct GradientCase {
  const char* name;
  int version;
  bool threebody;
};

TEST(DFTD3, AnalyticGradientsEqualFiniteDifferences) {
  // Both dampings run without the three-body term (b3-lyp) and with it (the other functionals).
  const GradientCase cases[] = {{"b3-lyp", 3, false}, {"b3-lyp", 4, false}, {"pbe", 3, true},
                                {"pbe", 4, true},     {"hf", 4, true},      {"m06", 3, true}};
  // The dimer has 18 coordinates and the base pair 90, so with four energies per coordinate a case
  // costs 72 and 360 energy evaluations for the differences alone.
  for (const Atoms& atoms : {WaterDimer(), AdenineThymine()}) {
    for (const GradientCase& c : cases) {
      dftd3_calc calc = Calculator(c.name, c.version, c.threebody);
      double e = 0.0;
      std::vector<double> g = Gradient(calc, atoms, e);
      // Asking for the gradient must not move the energy by more than the few last-place units
      // this macro allows.
      EXPECT_DOUBLE_EQ(e, Energy(calc, atoms));
      std::vector<double> fd = FiniteDifference(calc, atoms);
      double sum[3] = {0.0, 0.0, 0.0};
      for (size_t k = 0; k < g.size(); ++k) {
        EXPECT_NEAR(g[k], fd[k], 1e-9) << c.name << " " << c.version << " " << k;
        sum[k % 3] += g[k];
      }
      // Shifting the whole molecule leaves the energy unchanged, so the gradient summed over the
      // atoms has to vanish along each axis.
      for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-14);
    }
  }
}

TEST(DFTD3, NumericalGradientSwitchGivesTheSameGradient) {
  for (bool threebody : {false, true}) {
    double ea = 0.0, en = 0.0;
    Atoms atoms = AdenineThymine();
    std::vector<double> ga = Gradient(Calculator("b3-lyp", 4, threebody), atoms, ea);
    std::vector<double> gn = Gradient(Calculator("b3-lyp", 4, threebody, true), atoms, en);
    // The switch may change only how the gradient is obtained, so the energies have to be
    // identical to the last bit.
    EXPECT_EQ(ea, en);
    for (size_t k = 0; k < ga.size(); ++k) EXPECT_NEAR(ga[k], gn[k], 1e-9) << k;
  }
}

TEST(DFTD3, ThreeBodyTermIsASmallCorrection) {
  // For the planar 30-atom base pair the Axilrod-Teller-Muto term is some tenths of a percent
  // to a few percent of the two-body energy.
  Atoms atoms = AdenineThymine();
  for (int version : {3, 4}) {
    double e2 = Energy(Calculator("pbe0", version), atoms);
    // Subtracting the two-body energy of the same functional and damping isolates the three-body
    // part.
    double e3 = Energy(Calculator("pbe0", version, true), atoms) - e2;
    EXPECT_LT(e2, 0.0);
    EXPECT_GT(std::fabs(e3 / e2), 1e-3) << version;
    EXPECT_LT(std::fabs(e3 / e2), 5e-2) << version;
  }
  // Three atoms in a line: the angular factor is 3 cos(0) cos(0) cos(180) + 1 = -2, so the term
  // is attractive there, and for an equilateral triangle (factor 11/8) repulsive.
  Atoms line = FromAngstrom({10, 10, 10}, {0, 0, 0, 3.0, 0, 0, 6.0, 0, 0});
  // All sides are 3.0 Angstrom, as 2.598 is 3 sqrt(3) / 2. With 60 degree angles the factor is 3 *
  // (1/2)^3 + 1 = 11/8.
  Atoms triangle = FromAngstrom({10, 10, 10}, {0, 0, 0, 3.0, 0, 0, 1.5, 2.598076211353316, 0});
  EXPECT_LT(Energy(Calculator("pbe", 4, true), line) - Energy(Calculator("pbe", 4), line), 0.0);
  EXPECT_GT(Energy(Calculator("pbe", 4, true), triangle) - Energy(Calculator("pbe", 4), triangle),
            0.0);
}

TEST(DFTD3, PairsBeyondTheCutoffAndDummyAtomsDoNotCount) {
  Atoms w = Water();
  double alone = Energy(Calculator("b3-lyp", 4), w);
  // A second water 100 bohr away lies beyond the pair cutoff of sqrt(9000) bohr.
  Atoms two = w;
  for (int i = 0; i < 3; ++i) {
    two.z.push_back(w.z[i]);
    // Every atom of the first water has x = 0, so each distance between the molecules is at least
    // 100 bohr, above the cutoff of about 94.9.
    two.xyz.push_back(w.xyz[3 * i] + 100.0);
    two.xyz.push_back(w.xyz[3 * i + 1]);
    two.xyz.push_back(w.xyz[3 * i + 2]);
  }
  EXPECT_NEAR(Energy(Calculator("b3-lyp", 4), two), 2.0 * alone, 1e-16);
  // A dummy atom (atomic number 0) close to the molecule changes nothing.
  Atoms dummy = w;
  dummy.z.push_back(0);
  dummy.xyz.insert(dummy.xyz.end(), {0.5, 0.5, 0.5});
  double e = 0.0;
  std::vector<double> g = Gradient(Calculator("b3-lyp", 4), dummy, e);
  EXPECT_EQ(e, alone);
  // Entries 9 to 11 belong to the dummy atom. Gradient filled them with 7.0, so the calculator
  // must write the zeros itself.
  EXPECT_EQ(g[9], 0.0);
  EXPECT_EQ(g[10], 0.0);
  EXPECT_EQ(g[11], 0.0);
}

TEST(DFTD3, TripleZetaParametersChangeTheZeroDampingEnergy) {
  double e = Energy(Calculator("b3-lyp", 3), Water());
  double etz = Energy(Calculator("b3-lyp", 3, false, false, true), Water());
  EXPECT_LT(etz, 0.0);
  // The bound is about 0.1 percent of the 7.9e-6 energy, far above rounding noise.
  EXPECT_GT(std::fabs(etz - e), 1e-8);
}

// Fatal errors print their banner on standard output; the death tests read standard error.
void ToStderr() { dup2(2, 1); }

TEST(DFTD3Death, ParametersThatDoNotExistStopTheRun) {
  dftd3_calc calc;
  dftd3_init(calc, dftd3_input());
  // The statement runs in a child process, so neither the redirected output nor the exit reaches
  // this one, and calc can serve the next cases.
  EXPECT_EXIT((ToStderr(), dftd3_set_functional(calc, "m06", 4, false)),
              ::testing::ExitedWithCode(1), "No DFT-D3 parameters of \"m06\" for damping version 4\\.");
  // The plain zero-damping parameters of hf exist and are used above; only its triple-zeta set is
  // absent.
  EXPECT_EXIT((ToStderr(), dftd3_set_functional(calc, "hf", 3, true)),
              ::testing::ExitedWithCode(1),
              "No DFT-D3 parameters of \"hf\" for damping version 3 with the triple-zeta set\\.");
  EXPECT_EXIT((ToStderr(), dftd3_set_functional(calc, "pbe", 4, true)),
              ::testing::ExitedWithCode(1), "triple-zeta DFT-D3 parameters exist for zero damping only");
  EXPECT_EXIT((ToStderr(), dftd3_set_functional(calc, "pbe", 5, false)),
              ::testing::ExitedWithCode(1), "DFT-D3 damping version 5 is not available");
}

TEST(DFTD3Death, AtomicNumbersBeyondTheTablesStopTheRun) {
  Atoms a = FromAngstrom({1, 95}, {0, 0, 0, 0, 0, 2.0});
  dftd3_calc calc = Calculator("pbe", 4);
  // Setting up the calculator succeeds, and the atomic number is checked only when an energy is
  // requested. The message counts atoms from 1, so index 1 is reported as atom 2.
  EXPECT_EXIT((ToStderr(), Energy(calc, a)), ::testing::ExitedWithCode(1),
              "DFT-D3 has no parameters for atomic number 95 \\(atom 2\\)");
}

}  // namespace
}  // namespace vexalo
