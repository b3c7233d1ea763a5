// The Hessian of the discretised action of the closed instanton path against second
// differences of that action, and the reactant's partition function on the discretised path
// against the exact ring product prod_k (4 sin^2(pi k/P) + (Delta omega)^2) =
// 4 sinh^2(P asinh(Delta omega / 2)), with its sources and notices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "InstantonSupport.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_linalg_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Fresh;
using rivevu_test::ResetInstantonRecords;

constexpr double kPi = 3.14159265358979323846;

// A two-dimensional anharmonic energy and its Hessian (column by column).
double Energy(const double* p) {
  const double x = p[0], y = p[1];
  return 0.01 * (x * x - 1.0) * (x * x - 1.0) + 0.005 * y * y + 0.003 * x * y + 0.002 * y * y * y / 3.0;
}

void EnergyHessian(const double* p, double* h) {
  const double x = p[0], y = p[1];
  h[0] = 0.04 * (3.0 * x * x - 1.0);
  h[1] = h[2] = 0.003;
  h[3] = 0.01 + 0.004 * y;
}

// The discretised action of the ring of 2N images (two variables each) with the intervals
// dtau: sum_k |x(k+1) - x(k)|^2 / (2 tau_k) + w_k E(x_k), the ring closing from 2N to 1.
double RingAction(const std::vector<double>& x, const std::vector<double>& dtau) {
  const int n = static_cast<int>(dtau.size()) - 1, p = 2 * n;
  std::vector<double> tau(p);
  for (int k = 1; k <= p; ++k) tau[k - 1] = k <= n ? dtau[k] : dtau[2 * n - k];
  double s = 0.0;
  for (int k = 0; k < p; ++k) {
    const int next = (k + 1) % p;
    const double dx = x[2 * next] - x[2 * k], dy = x[2 * next + 1] - x[2 * k + 1];
    s += (dx * dx + dy * dy) / (2.0 * tau[k]);
    s += 0.5 * (tau[(k + p - 1) % p] + tau[k]) * Energy(&x[2 * k]);
  }
  return s;
}

TEST(ClosedPathActionHessian, AgreesWithSecondDifferencesOfTheAction) {
  const std::vector<double> half = {-0.8, 0.1, -0.2, 0.3, 0.5, -0.1};
  const std::vector<double> dtau = {3.0, 5.0, 4.0, 2.0};
  const int32_t nimage = 3, v = 2, m = 2 * nimage * v;
  std::vector<double> ring(m);
  for (int i = 0; i < nimage; ++i)
    for (int a = 0; a < v; ++a) ring[v * i + a] = ring[v * (2 * nimage - 1 - i) + a] = half[v * i + a];
  // The image Hessians on the diagonal blocks of every image and its mirror.
  std::vector<double> h(static_cast<size_t>(m) * m, 0.0);
  for (int k = 0; k < 2 * nimage; ++k) {
    double b[4];
    EnergyHessian(&ring[v * k], b);
    for (int c = 0; c < v; ++c)
      for (int r = 0; r < v; ++r) h[(v * k + r) + static_cast<size_t>(v * k + c) * m] = b[r + 2 * c];
  }
  std::vector<double> assembled = h, weighted = h, twice = h, untouched = h;
  const int32_t one = 1, two = 2, three = 3, other = 4;
  qts_hessian_etos(one, nimage, v, dtau.data(), assembled.data());
  qts_hessian_etos(two, nimage, v, dtau.data(), weighted.data());
  qts_hessian_etos(one, nimage, v, dtau.data(), twice.data());
  qts_hessian_etos(three, nimage, v, dtau.data(), twice.data());
  qts_hessian_etos(other, nimage, v, dtau.data(), untouched.data());
  EXPECT_EQ(untouched, h);
  const double e = 1e-4;
  std::vector<double> w(m);
  for (int k = 0; k < 2 * nimage; ++k) {
    const int i = k < nimage ? k + 1 : 2 * nimage - k;  // the half-path image it mirrors
    for (int a = 0; a < v; ++a) w[v * k + a] = 0.5 * (dtau[i - 1] + dtau[i]);
  }
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) {
      std::vector<double> x = ring;
      const auto at = [&](double dr, double dc) {
        x = ring;
        x[r] += dr;
        x[c] += dc;
        return RingAction(x, dtau);
      };
      const double fd = (at(e, e) - at(e, -e) - at(-e, e) + at(-e, -e)) / (4.0 * e * e);
      const size_t rc = r + static_cast<size_t>(c) * m;
      EXPECT_NEAR(assembled[rc], fd, 1e-6) << r << " " << c;
      EXPECT_NEAR(weighted[rc], fd / std::sqrt(w[r] * w[c]), 1e-6) << r << " " << c;
      EXPECT_DOUBLE_EQ(twice[rc], weighted[rc]);
    }
}

class ReactantPartition : public tarnu_test::InScratchDirectory<> {
 protected:
  ReactantPartition() : InScratchDirectory("reactant_partition") {}
};

// A half path of nimage images of two variables (one atom with x and y free, unit mass) at
// the given intervals.
void LayOutIntervals(const std::vector<double>& dtau) {
  const int32_t n = static_cast<int32_t>(dtau.size()) - 1;
  glob.nat = 1;
  glob.nzero = 0;
  glob.icoord = 190;
  glob.iopt = 12;
  Fresh(glob.mass, 1);
  glob.mass(1) = 1.0;
  neb.nimage = n;
  neb.varperimage = 2;
  Fresh(qts.dtau, n + 1);
  beta_hbar = 0.0;
  for (int32_t i = 1; i <= n + 1; ++i) {
    qts.dtau(i) = dtau[i - 1];
    beta_hbar += (i == 1 || i == n + 1 ? 1.0 : 2.0) * dtau[i - 1];
  }
  pi = kPi;
}

// The reactant data file of the atom of the records (its mass in amu, as the file holds it).
void WriteData(int32_t nvar, double energy, const double* eigvals) {
  const double x[3] = {0.0, 0.0, 0.0}, mass = glob.mass(1);
  glob.mass(1) = mass / 1822.888484264545;
  write_qts_reactant(1, nvar, energy, x, eigvals, "");
  glob.mass(1) = mass;
}

// ln of the exact ring product for the frequencies omega at P images over beta hbar, less
// the P n ln Delta that the library keeps in its partition function.
double ExactRing(const std::vector<double>& omega, int32_t p, double bh) {
  const double delta = bh / p;
  double s = 0.0;
  for (double w : omega) s -= std::log(2.0 * std::sinh(p * std::asinh(delta * w / 2.0)));
  return s + p * static_cast<double>(omega.size()) * std::log(delta);
}

struct PartitionCase {
  const char* name;
  bool unequal;       // intervals perturbed by 1e-9: the general form
  bool hessian_file;  // the reactant from "qts_hessian_rs.txt" instead of its data file
  const char* line;   // at print level 0
  bool has_line;
};

class ReactantPartitionForms : public ReactantPartition,
                               public ::testing::WithParamInterface<PartitionCase> {};

TEST_P(ReactantPartitionForms, AgreeWithTheExactRingProduct) {
  ResetInstantonRecords reset;
  const PartitionCase& c = GetParam();
  const int32_t n = 6;
  std::vector<double> dtau(n + 1, 40.0);
  if (c.unequal) dtau[2] *= 1.0 + 1e-9, dtau[4] *= 1.0 - 1e-9;
  LayOutIntervals(dtau);
  // The Hessian [[a, b], [b, d]] and its eigenvalues in closed form.
  const double a = 2.0e-4, b = 5.0e-5, d = 6.0e-5;
  const double mean = 0.5 * (a + d), r = std::sqrt(0.25 * (a - d) * (a - d) + b * b);
  const std::vector<double> omega = {std::sqrt(mean - r), std::sqrt(mean + r)};
  const double x[3] = {0.0, 0.0, 0.0}, energy = -0.25;
  if (c.hessian_file) {
    const double h[4] = {a, b, b, d}, dist[2] = {0.0, 0.0};
    write_qts_hessian(1, 1, 2, 0.0, &energy, x, h, 0.0, dist, "rs");
  } else {
    const double eig[2] = {mean - r, mean + r};
    WriteData(2, energy, eig);
  }
  double lnq = 0.0, e_rs = 0.0, lnqrot = 1.0;
  bool bimol = true, ok = false;
  printl = 0;
  const std::string out = tarnu_test::CaptureStdout([&] { qts_reactant(lnq, e_rs, lnqrot, bimol, ok); });
  ASSERT_TRUE(ok);
  EXPECT_FALSE(bimol);
  EXPECT_EQ(lnqrot, 0.0);
  EXPECT_EQ(e_rs, energy);
  EXPECT_NEAR(lnq, ExactRing(omega, 2 * n, beta_hbar), 1e-7);
  EXPECT_EQ(out.find(c.line) != std::string::npos, c.has_line) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReactantPartitionForms,
    ::testing::Values(PartitionCase{"equal_intervals_closed_form", false, false, " The latter is used\n", true},
                      PartitionCase{"unequal_intervals_kinetic_ring", true, false, " The latter is used\n", false},
                      PartitionCase{"from_the_hessian_file", false, true, " The latter is used\n", true}),
    [](const ::testing::TestParamInfo<PartitionCase>& info) { return std::string(info.param.name); });

// A reactant with fewer variables than the path: each missing variable adds its free motion,
// L = ln dtau(1) + 2 sum ln dtau(i) + ln dtau(N+1), and an incoming particle of mass m its
// translation (m / (2 pi beta hbar))^(3/2).
struct FewerCase {
  const char* name;
  double mass_incoming;  // amu; 0: none given
  bool bimol;
  const char* line;  // at print level 4
};

class ReactantWithFewerVariables : public ReactantPartition,
                                   public ::testing::WithParamInterface<FewerCase> {};

TEST_P(ReactantWithFewerVariables, GainsFreeMotionAndTranslation) {
  ResetInstantonRecords reset;
  const FewerCase& c = GetParam();
  const std::vector<double> dtau = {30.0, 50.0, 40.0, 20.0};
  LayOutIntervals(dtau);
  const double eig[1] = {1.0e-4};
  WriteData(1, 0.0, eig);
  if (c.mass_incoming > 0.0) {
    // The energy line carries the incoming particle's mass after the energy.
    std::string text = tarnu_test::FileText("qts_reactant.txt");
    const size_t at = text.find('\n', text.find('\n') + 1);
    text.insert(text.find('\n', at + 1), " " + std::to_string(c.mass_incoming));
    std::ofstream("qts_reactant.txt") << text;
  }
  double lnq = 0.0, e_rs = 0.0, lnqrot = 0.0;
  bool bimol = false, ok = false;
  printl = 4;
  const std::string out = tarnu_test::CaptureStdout([&] { qts_reactant(lnq, e_rs, lnqrot, bimol, ok); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(bimol, c.bimol);
  EXPECT_NE(out.find(" Calculating a bimolecular rate.\n"), std::string::npos) << out;
  EXPECT_NE(out.find(c.line), std::string::npos) << out;
  // The one vibration on the unequal ring, its lowest (free-motion) eigenvalue 0.
  const int32_t n = 3, p = 6;
  std::vector<double> ring(p * p, 0.0), vectors(ring.size()), mu(p);
  const int32_t one = 1, two = 2;
  qts_hessian_etos(two, n, one, dtau.data(), ring.data());
  rv_matrix_diagonalise(p, ring.data(), mu.data(), vectors.data());
  double expected = 0.0;
  for (double m : mu) expected -= 0.5 * std::log(eig[0] + m);
  expected += std::log(30.0) + 2.0 * (std::log(50.0) + std::log(40.0)) + std::log(20.0);
  if (c.bimol) expected += 1.5 * std::log(c.mass_incoming * 1822.888484264545 / (2.0 * kPi * beta_hbar));
  EXPECT_NEAR(lnq, expected, 1e-9 * std::fabs(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReactantWithFewerVariables,
    ::testing::Values(FewerCase{"incoming_atom", 1.5, true, " ln(translational partition function of incoming atom)"},
                      FewerCase{"no_mass_given", 0.0, false,
                                " Less DOF in the reactant than in the TS indicates a bimolecular reaction.\n"
                                " However, no mass for the incoming particle is given, thus the translational "
                                "partition function is ignored.\n"}),
    [](const ::testing::TestParamInfo<FewerCase>& info) { return std::string(info.param.name); });

TEST_F(ReactantPartition, WithoutSourceFailsQuietly) {
  ResetInstantonRecords reset;
  LayOutIntervals({40.0, 40.0, 40.0});
  double lnq = 7.0, e_rs = 0.0, lnqrot = 3.0;
  bool bimol = true, ok = true;
  printl = 0;
  const std::string out = tarnu_test::CaptureStdout([&] { qts_reactant(lnq, e_rs, lnqrot, bimol, ok); });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(bimol);
  EXPECT_EQ(lnqrot, 0.0);
  EXPECT_EQ(lnq, 7.0);
  EXPECT_EQ(out, "");
}

}  // namespace

namespace {

// A reactant of an atom and a diatomic, each from its own Hessian file, for a path of the
// three atoms (nine variables per image): the atom's three zero modes count as the system's,
// the diatomic's five are dropped, and the reactant gains the free motion of the five
// variables it lacks and the translation of the reduced mass.
TEST_F(ReactantPartition, TwoMoleculesFromTheirHessianFiles) {
  ResetInstantonRecords reset;
  const int32_t n = 4;
  LayOutIntervals(std::vector<double>(n + 1, 40.0));
  const double amu = 1822.888484264545, m1 = 15.0 * amu, m2 = 1.0 * amu, m3 = 2.0 * amu;
  glob.nat = 3;
  glob.nzero = 3;
  neb.varperimage = 9;
  Fresh(glob.mass, 3);
  const double dist[2] = {0.0, 0.0}, e1 = -0.5, e2 = -1.25, lambda = 3.0e-4, bond = 1.4;
  {
    glob.mass(1) = m1;
    const std::vector<double> h(9, 0.0), x = {0.0, 0.0, 0.0};
    write_qts_hessian(1, 1, 3, 0.0, &e1, x.data(), h.data(), 0.0, dist, "rs");
  }
  {
    glob.mass(1) = m2;
    glob.mass(2) = m3;
    std::vector<double> h(36, 0.0);
    h[35] = lambda;
    const std::vector<double> x = {0.0, 0.0, 0.0, 0.0, 0.0, bond};
    write_qts_hessian(2, 1, 6, 0.0, &e2, x.data(), h.data(), 0.0, dist, "rs2");
  }
  glob.mass(1) = m1;
  glob.mass(2) = m2;
  glob.mass(3) = m3;
  double lnq = 0.0, e_rs = 0.0, lnqrot = 0.0;
  bool bimol = false, ok = false;
  printl = 4;
  const std::string out = tarnu_test::CaptureStdout([&] { qts_reactant(lnq, e_rs, lnqrot, bimol, ok); });
  ASSERT_TRUE(ok) << out;
  EXPECT_TRUE(bimol);
  EXPECT_EQ(e_rs, e1 + e2);
  EXPECT_NE(out.find(" Bimolecular case with more than one atom in each molecule.\n"), std::string::npos) << out;
  const double mu = m1 * (m2 + m3) / (m1 + m2 + m3) / amu;
  char line[128];
  std::snprintf(line, sizeof line, " Using a reduced mass of %20.10f amu calculated from the two fragments\n", mu);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_NE(out.find("Number of vibrational modes from reactants     1\n"), std::string::npos) << out;
  // The diatomic's moment of inertia times 2 / beta hbar; the atom has no rotational factor.
  const double moment = m2 * m3 / (m2 + m3) * bond * bond;
  EXPECT_NEAR(lnqrot, std::log(moment * 2.0 / beta_hbar), 1e-12);
  // Equal intervals Delta: the vibration's ring, the zero modes' terms, and for each of the
  // five missing variables 2N ln Delta, with the translation (mu / (2 pi beta hbar))^(3/2).
  const int32_t p = 2 * n;
  const double delta = beta_hbar / p, ld = std::log(delta);
  const double expected = ExactRing({std::sqrt(lambda)}, p, beta_hbar) - 0.5 * p * ld - 3.0 * std::log(p) +
                          1.5 * (p - 1) * ld + 0.5 * (4 * p - 3) * ld + 5.0 * p * ld +
                          1.5 * std::log(mu * amu / (2.0 * kPi * beta_hbar));
  EXPECT_NEAR(lnq, expected, 1e-9 * std::fabs(expected));
}

}  // namespace

namespace {

TEST_F(ReactantPartition, DataFileWithoutEigenvaluesRoundTrips) {
  ResetInstantonRecords reset;
  LayOutIntervals({40.0, 40.0, 40.0});
  WriteData(0, -0.75, nullptr);
  double energy = 0.0, incoming = 0.0, mass = 0.0, xr[3] = {}, eig[2] = {};
  int32_t count = -1;
  bool ok = false;
  printl = 0;
  read_qts_reactant(1, 2, energy, count, xr, eig, incoming, "", &mass, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(energy, -0.75);
  EXPECT_NEAR(mass, 1.0 / 1822.888484264545, 1e-15);
}

TEST_F(ReactantPartition, TwoMoleculesWithTooManyVariablesAreRefused) {
  ResetInstantonRecords reset;
  LayOutIntervals({40.0, 40.0, 40.0});  // two variables per image
  const double dist[2] = {0.0, 0.0}, e = 0.0;
  const std::vector<double> h(36, 0.0), x(6, 0.0);
  glob.nat = 2;
  Fresh(glob.mass, 2);
  glob.mass(1) = glob.mass(2) = 1.0;
  write_qts_hessian(2, 1, 6, 0.0, &e, x.data(), h.data(), 0.0, dist, "rs");
  write_qts_hessian(2, 1, 6, 0.0, &e, x.data(), h.data(), 0.0, dist, "rs2");
  glob.nat = 1;
  double lnq = 0.0, e_rs = 0.0, lnqrot = 0.0;
  bool bimol = false, ok = true;
  printl = 4;
  const std::string out = tarnu_test::CaptureStdout([&] { qts_reactant(lnq, e_rs, lnqrot, bimol, ok); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find(" Variables per image in bimolecular rates not consistent\n"), std::string::npos) << out;
}

}  // namespace
