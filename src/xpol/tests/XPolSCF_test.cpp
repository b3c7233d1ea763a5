// Fragment set-up and SCF paths: electron counts and spin, the refused counts, the iteration
// limit, non-finite thresholds and changes, and the SCF report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "XPolTestSupport.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "xpol/XPolDensity.h"
#include "xpol/XPolUtil.h"

namespace {

using xpol_test::Site;

// These tests follow a fragment from its electron counts through the SCF to the density and
// eigenvector routines beneath it. BuildCounts calls the fragment set-up alone, whereas the SCF
// tests call XPol::main2 directly, because they need settings and fragment fields that
// xpol_test::Run does not expose. There main2 fills the fragment pointer and the test deletes it
// after reading its results. The density and eigensolver tests work on small packed lower
// triangles, with element (i, j) at i(i+1)/2 + j for i >= j.
const std::vector<Site> kWater = {{"O", 0, 0, 0.120112}, {"H", 0, 0.755079, -0.474803},
                                  {"H", 0, -0.755079, -0.474803}};
const std::vector<Site> kMethyl = {{"C", 0, 0, 0}, {"H", 0, 1.086307, 0},
                                   {"H", 0.940711, -0.543223, 0}, {"H", -0.940711, -0.543223, 0}};

struct Counts {
  int mult, alpha, beta;
};

// Passing mult = 0 asks Setup to derive the multiplicity, which is why the value is read back from
// the fragment. The last two arguments of Setup are the first and last atom, both inclusive.
Counts BuildCounts(const std::vector<Site>& s, int charge, int mult) {
  auto atoms = xpol_test::Atoms(s, XPOL_AM1);
  XPolFrag f;
  f.charge = charge;
  f.mult = mult;
  f.Setup(atoms.data(), static_cast<int>(atoms.size()), 0, static_cast<int>(atoms.size()) - 1);
  return {f.mult, f.num_alpha, f.num_beta};
}

TEST(XPolFragSetup, ElectronCountsAndDerivedMultiplicity) {
  // Only valence electrons count: 6 + 1 + 1 = 8 for water, split 4 and 4. Methyl has 4 + 3 = 7,
  // which leaves one unpaired and gives a doublet.
  const Counts w = BuildCounts(kWater, 0, 0);
  EXPECT_EQ(w.mult, 1);
  EXPECT_EQ(w.alpha, 4);
  EXPECT_EQ(w.beta, 4);
  const Counts m = BuildCounts(kMethyl, 0, 0);
  EXPECT_EQ(m.mult, 2);
  EXPECT_EQ(m.alpha, 4);
  EXPECT_EQ(m.beta, 3);
  // A triplet has two unpaired electrons, so the eight split into (8 + 2) / 2 = 5 alpha and 3
  // beta.
  const Counts t = BuildCounts(kWater, 0, 3);
  EXPECT_EQ(t.alpha, 5);
  EXPECT_EQ(t.beta, 3);
}

struct Refused {
  const char* name;
  std::vector<Site> mol;
  int charge, mult;
  const char* message;
};

class RefusedCounts : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedCounts, StopTheRun) {
  const Refused& r = GetParam();
  EXPECT_FATAL_ERROR(BuildCounts(r.mol, r.charge, r.mult), r.message);
}

// Each case is meant to reach a different check. Fluoride, for example, has 8 electrons, so its
// parity suits a triplet, but the 5 alpha electrons exceed the 4 orbitals. H2 with multiplicity 5
// has the right parity too, yet needs 4 unpaired electrons out of 2.
INSTANTIATE_TEST_SUITE_P(
    Setup, RefusedCounts,
    ::testing::Values(
        Refused{"Parity", kMethyl, 0, 1,
                "The number of electrons (7) cannot lead to the given spin multiplicity (1)."},
        Refused{"NegativeMultiplicity", kMethyl, 0, -1,
                "The spin multiplicity (-1) should be a positive integer."},
        Refused{"NegativeElectrons", {{"H", 0, 0, 0}}, 2, 0,
                "The number of electrons (-1) cannot be negative."},
        Refused{"TooManyUnpaired", {{"H", 0, 0, 0}, {"H", 0, 0, 0.74}}, 0, 5,
                "The spin multiplicity (5) needs more unpaired electrons than the 2 electrons."},
        Refused{"AlphaBeyondOrbitals", {{"F", 0, 0, 0}}, -1, 3,
                "The 5 alpha electrons do not fit into the 4 orbitals."}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

TEST(XPolSCF, ReportAndConvergence) {
  bool converged = false;
  std::string out = tarnu_test::CaptureStdout([&] {
    auto atoms = xpol_test::Atoms(kWater, XPOL_AM1);
    XPol x;
    x.print_details = false;
    x.use_hcore = false;
    XPolFrag* f[1];
    x.main2(atoms.data(), f, 3, 1);
    converged = x.converged;
    delete f[0];
  });
  EXPECT_TRUE(converged);
  EXPECT_NE(out.find("  #it     SCF energy(Kcal/mol)    |deltaP|  Time/second \n"), std::string::npos);
  EXPECT_NE(out.find("Great (^ _ ^) SCF has converged in "), std::string::npos);
  EXPECT_EQ(out.find("Oop"), std::string::npos);
}

TEST(XPolSCF, NoIterationsIsNotConverged) {
  // It starts as true, so the test passes only if main2 really reports the failure.
  bool converged = true;
  double change = 0.0;
  std::string out = tarnu_test::CaptureStdout([&] {
    auto atoms = xpol_test::Atoms(kWater, XPOL_AM1);
    XPol x;
    x.print_details = false;
    x.print_essentials = false;
    x.max_it = 0;
    XPolFrag* f[1];
    x.main2(atoms.data(), f, 3, 1);
    converged = x.converged;
    change = f[0]->density_change;
    delete f[0];
  });
  EXPECT_FALSE(converged);
  // Without an iteration no change is ever measured, and the infinite value also appears in the
  // message below, which is printed even with both print switches off.
  EXPECT_TRUE(std::isinf(change));
  EXPECT_NE(out.find("Oop (@ o @) SCF does NOT converge in 0 iterations with tolerance of        inf.\n "),
            std::string::npos);
}

// A threshold that is not a number skips nothing and converges nothing: the change is never
// within it. Coincident atoms make the change NaN, which ends the SCF as not converged.
TEST(XPolSCF, NonFiniteThresholdsAndChangesNeverConverge) {
  bool nan_threshold = true, coincident = true;
  double change = 0.0;
  tarnu_test::CaptureStdout([&] {
    auto atoms = xpol_test::Atoms(kWater, XPOL_AM1);
    XPol x;
    x.print_details = false;
    x.print_essentials = false;
    // Every ordered comparison with NaN is false, so no density change can count as small enough.
    x.density_cov = std::numeric_limits<double>::quiet_NaN();
    XPolFrag* f[1];
    x.main2(atoms.data(), f, 3, 1);
    nan_threshold = x.converged;
    delete f[0];
  });
  tarnu_test::CaptureStdout([&] {
    auto atoms = xpol_test::Atoms({{"O", 0, 0, 0}, {"H", 0, 0, 0}}, XPOL_AM1);
    XPol x;
    x.print_details = false;
    x.print_essentials = false;
    XPolFrag* f[1];
    // The charge makes 6 + 1 + 1 = 8 electrons, an even count that allows a closed shell.
    x.charge = -1;
    x.main2(atoms.data(), f, 2, 1);
    coincident = x.converged;
    change = f[0]->density_change;
    delete f[0];
  });
  EXPECT_FALSE(nan_threshold);
  EXPECT_FALSE(coincident) << change;
}

TEST(XPolDensity, GuessAndUpdates) {
  auto atoms = xpol_test::Atoms({{"O", 0, 0, 0}, {"H", 0, 0, 1}}, XPOL_AM1);
  const int first[2] = {0, 4};
  std::vector<double> pa(15), pb(15);
  XPolGuessDensityUHF(atoms.data(), 2, 5, first, pa.data(), pb.data(), 0, 0);
  // Oxygen holds orbitals 0 to 3 and hydrogen orbital 4. Each spin gets half the electrons: 1 in
  // the s orbital, (6 - 2) / 6 in each p orbital, and 0.5 on hydrogen at element 14.
  EXPECT_DOUBLE_EQ(pa[0], 1.0);
  EXPECT_DOUBLE_EQ(pa[2], 4.0 / 6.0);
  EXPECT_DOUBLE_EQ(pb[14], 0.5);
  EXPECT_DOUBLE_EQ(pa[1], 5e-7);
  auto pmo = xpol_test::Atoms({{"H", 0, 0, 0}}, XPOL_PMO);
  std::vector<double> qa(10), qb(10);
  XPolGuessDensityUHF(pmo.data(), 1, 4, first, qa.data(), qb.data(), 0, 0);
  // Hydrogen carries p orbitals under PMO, and the same p formula gives (1 - 2) / 6, a negative
  // starting population.
  EXPECT_DOUBLE_EQ(qa[2], -1.0 / 6.0);
  EXPECT_EQ(XPolDensityEpsilon(pa.data(), pa.data(), 5), 0.0);
  // The largest change over no elements is minus infinity, not zero.
  EXPECT_EQ(XPolDensityEpsilon(pa.data(), pa.data(), 0), -std::numeric_limits<double>::infinity());
  std::vector<double> p = pa;
  XPolDampDensity(p.data(), pb.data(), 5, 0.0);
  EXPECT_EQ(p, pa);
  XPolDampDensity(p.data(), pb.data(), 5, 0.5);
  EXPECT_DOUBLE_EQ(p[14], 0.5 * (pa[14] + pb[14]));
}

// The eigensolver that turns back only the lowest k vectors, then the rest: every column must
// satisfy A v = lambda v with orthonormal columns (checked in exact arithmetic terms, not
// against the solver's own output), the first k already before completion; a matrix with a
// NaN element gives NaN throughout.
TEST(XPolEigen, LowestVectorsFirstThenTheRest) {
  const int n = 7, k = 3;
  std::vector<double> packed(n * (n + 1) / 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      packed[i * (i + 1) / 2 + j] = i == j ? -3.0 + i : 0.3 / (1.0 + i + 2 * j) * (j % 2 ? -1 : 1);
  auto a = [&](int i, int j) { return packed[i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i]; };
  std::vector<double> w(n), v(n * n, 0.0);
  // The work object carries the state from the first call to XPolCompleteVectors, which receives
  // no matrix, so both calls must share it.
  XPolEigenWork work;
  // Vectors are stored by column, with element i of vector c at v[i + c * n]. Only the first cols
  // columns are examined, so the check can run before completion.
  auto check = [&](int cols) {
    for (int c = 0; c < cols; ++c) {
      if (c > 0) EXPECT_LE(w[c - 1], w[c]);
      for (int i = 0; i < n; ++i) {
        double av = 0.0;
        for (int j = 0; j < n; ++j) av += a(i, j) * v[j + c * n];
        EXPECT_NEAR(av, w[c] * v[i + c * n], 1e-13) << "column " << c << " row " << i;
      }
      for (int d = 0; d <= c; ++d) {
        double dot = 0.0;
        for (int i = 0; i < n; ++i) dot += v[i + c * n] * v[i + d * n];
        EXPECT_NEAR(dot, c == d ? 1.0 : 0.0, 1e-13) << "columns " << c << " " << d;
      }
    }
  };
  XPolDiagonalizePackedLowest(packed.data(), n, k, w.data(), v.data(), &work);
  check(k);
  XPolCompleteVectors(&work, v.data());
  check(n);
  double trace = 0.0, sum = 0.0;
  for (int i = 0; i < n; ++i) trace += a(i, i), sum += w[i];
  EXPECT_NEAR(sum, trace, 1e-13);
  // Element 4 is (2, 1), an off-diagonal one, so the NaN has to spread from there to the lowest
  // eigenvalue and the last vector.
  packed[4] = std::numeric_limits<double>::quiet_NaN();
  XPolDiagonalizePackedLowest(packed.data(), n, k, w.data(), v.data(), &work);
  XPolCompleteVectors(&work, v.data());
  EXPECT_TRUE(std::isnan(w[0]) && std::isnan(v[n * n - 1]));
}

}  // namespace
