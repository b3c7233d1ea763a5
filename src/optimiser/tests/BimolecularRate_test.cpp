// Harmonic transition-state-theory rates of a bimolecular reaction whose reactant is given as
// two fragments, each by its own Hessian file: the rate against the Eyring expression formed
// here (translation per cm^3 from the pair's reduced mass, rotation and vibration of each
// fragment), the reports of the two-fragment reading and its faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RateTableSupport.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Rows;
using ResetRecords = rivevu_test::ResetRateRecords;

// One structure: masses (amu), Cartesian coordinates (bohr), the eigenvalues of its
// mass-weighted Hessian (zero modes first, then the imaginary mode of a transition state,
// then vibrations) and its energy.
struct Structure {
  std::vector<double> mass, x, eig;
  double energy;
  int32_t nzero;  // translations and rotations
  int32_t nat() const { return static_cast<int32_t>(mass.size()); }
};

constexpr double kH = 1.00782503223, kD = 2.01410177812, kC = 12.0, kO = 15.99491461957;

const Structure kHydrogenAtom{{kH}, {0.3, -0.2, 0.1}, {0.0, 1e-10, 2e-10}, -0.50, 3};
const Structure kHd{{kH, kD}, {0.0, 0.0, 0.0, 0.0, 0.0, 1.4}, {0.0, 1e-10, 2e-10, 3e-10, 4e-10, 3.6e-4}, -1.17, 5};
const Structure kCo{{kC, kO}, {0.1, 0.0, 0.0, 0.1, 2.13, 0.0}, {0.0, 1e-10, 2e-10, 3e-10, 4e-10, 2.1e-5}, -112.8, 5};
// A bent triatomic (water-like), not in a principal frame.
const Structure kBent{{kO, kH, kH},
                      {0.0, 0.0, 0.0, 1.43, 1.11, 0.2, -1.43, 1.11, -0.2},
                      {0.0, 1e-10, 2e-10, 3e-10, 4e-10, 5e-10, 7.5e-5, 1.55e-4, 1.62e-4},
                      -76.4, 6};

// A non-linear transition state of n atoms: the masses of both fragments, an imaginary mode,
// six zero modes and 3n - 7 vibrations.
Structure TransitionState(const Structure& a, const Structure& b, double energy) {
  Structure ts{a.mass, {}, {-2.0e-5, 0.0, 1e-10, 2e-10, 3e-10, 4e-10, 5e-10}, energy, 6};
  ts.mass.insert(ts.mass.end(), b.mass.begin(), b.mass.end());
  for (int32_t i = 0; i < ts.nat(); ++i)
    for (int c = 0; c < 3; ++c) ts.x.push_back(1.1 * i * (c == 0) + 0.7 * std::sin(1.3 * i + c) + 0.4 * c * (i == 1));
  for (int32_t i = 7; i < 3 * ts.nat(); ++i) ts.eig.push_back(4.0e-5 * i);
  return ts;
}

// The rotational factor by direct sums: 1 for an atom, m r^2 about the centre of mass for a
// diatomic, and sqrt(det I) = sqrt(I_A I_B I_C) of the inertia tensor otherwise.
double Rotation(const Structure& s) {
  if (s.nzero == 3) return 1.0;
  double com[3] = {}, total = 0.0;
  for (int32_t i = 0; i < s.nat(); ++i) {
    for (int c = 0; c < 3; ++c) com[c] += s.mass[i] * s.x[3 * i + c];
    total += s.mass[i];
  }
  double t[3][3] = {};
  double r2sum = 0.0;
  for (int32_t i = 0; i < s.nat(); ++i) {
    double r[3], r2 = 0.0;
    for (int c = 0; c < 3; ++c) {
      r[c] = s.x[3 * i + c] - com[c] / total;
      r2 += r[c] * r[c];
    }
    r2sum += s.mass[i] * r2;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) t[a][b] += s.mass[i] * ((a == b ? r2 : 0.0) - r[a] * r[b]);
  }
  if (s.nzero == 5) return r2sum;
  const double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                     t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                     t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
  return std::sqrt(det);
}

void SetSystem(const Structure& s) {
  glob.nat = s.nat();
  glob.mass.Release();
  glob.mass.Acquire(s.nat(), 1, 1);
  for (int32_t i = 1; i <= s.nat(); ++i) glob.mass(i) = s.mass[i - 1];
}

// The fragment's Hessian file: its eigenvalues on the diagonal in reverse order, so that the
// reading sorts them; nvar and images other than 3 nat and 1 make a faulty file.
void WriteFragment(const Structure& s, const std::string& label, int32_t nvar = -1, int32_t images = 1) {
  SetSystem(s);
  const int32_t n = nvar < 0 ? 3 * s.nat() : nvar;
  std::vector<double> h(static_cast<size_t>(n) * n * images, 0.0), e(images, s.energy), dist(images + 1, 0.0), x;
  for (int32_t k = 0; k < images; ++k) x.insert(x.end(), s.x.begin(), s.x.end());
  for (int32_t i = 0; i < n && i < static_cast<int32_t>(s.eig.size()); ++i) h[i * n + i] = s.eig[s.eig.size() - 1 - i];
  write_qts_hessian(s.nat(), images, n, -1.0, e.data(), x.data(), h.data(), 0.0, dist.data(), label);
}

// Both fragment files, the transition state's data file and a reactant data file without a
// reduced mass; the system is the transition state.
void WriteReaction(const Structure& a, const Structure& b, const Structure& ts, int32_t nzero_rs) {
  pi = 3.141592653589793;
  WriteFragment(a, "rs");
  WriteFragment(b, "rs2");
  SetSystem(ts);
  glob.nzero = ts.nzero;
  write_qts_reactant(ts.nat(), 3 * ts.nat(), ts.energy, ts.x.data(), ts.eig.data(), "ts");
  write_qts_reactant(ts.nat(), 3 * ts.nat(), a.energy, ts.x.data(), ts.eig.data(), "");
  std::ofstream("class.in") << "rates\n" << nzero_rs << " 6\n400 200 3\nT\n";
}

struct PairCase {
  const char* name;
  const Structure* a;
  const Structure* b;
};

// A table test run in its own scratch directory.
template <class Case>
class InScratch : public tarnu_test::InScratchDirectory<>, public ::testing::WithParamInterface<Case> {
 protected:
  InScratch() : InScratchDirectory("bimolecular_rate") {}
};

class BimolecularRate : public InScratch<PairCase> {};

TEST_P(BimolecularRate, EyringExpression) {
  ResetRecords reset;
  const Structure &a = *GetParam().a, &b = *GetParam().b;
  const Structure ts = TransitionState(a, b, a.energy + b.energy + 0.02);
  WriteReaction(a, b, ts, a.nzero);
  printl = 3;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_htst_rate(); }); });
  ASSERT_EQ(message, "(no failure)");
  const auto constant = [](const char* tag) {
    double value = 0.0;
    rv_constants_get(tag, value);
    return value;
  };
  const double kb = constant("KBOLTZ_AU"), second = constant("SECOND_AU"), amc = constant("AMC"),
               planck = constant("PLANCK"), kboltz = constant("KBOLTZ");
  double ma = 0.0, mb = 0.0;
  for (double m : a.mass) ma += m;
  for (double m : b.mass) mb += m;
  const double mu = ma * mb / (ma + mb);
  char line[96];
  std::snprintf(line, sizeof line, " Using a reduced mass of %20.10f amu calculated from the two fragments\n", mu);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(" Read a reduced mass of "), std::string::npos);
  const double rotation = Rotation(ts) / (Rotation(a) * Rotation(b)), de = ts.energy - a.energy - b.energy;
  const auto arr = Rows("arrhenius");
  ASSERT_GE(arr.size(), 3u);
  for (size_t j = 0; j < 3; ++j) {
    const double t = 1000.0 / arr[j][0], beta = 1.0 / (kb * t);
    // k = (k_B T / h) Q_TS / (Q_A Q_B / V) exp(-dE / k_B T), per molecule and cm^3.
    const double per_volume = std::pow(2.0 * pi * mu * amc * kboltz * t / (planck * planck), 1.5) * 1e-6;
    double q = rotation, cl = rotation;
    for (const Structure* s : {&a, &b})
      for (size_t i = s->nzero; i < s->eig.size(); ++i) {
        q *= 2.0 * std::sinh(beta * std::sqrt(s->eig[i]) / 2.0);
        cl *= std::sqrt(s->eig[i]);
      }
    for (size_t i = 7; i < ts.eig.size(); ++i) {
      q /= 2.0 * std::sinh(beta * std::sqrt(ts.eig[i]) / 2.0);
      cl /= std::sqrt(ts.eig[i]);
    }
    const double kq = second / (2.0 * pi * beta) * q * std::exp(-beta * de) / per_volume;
    const double kcl = second / (2.0 * pi) * cl * std::exp(-beta * de) / per_volume;
    EXPECT_NEAR(std::pow(10.0, arr[j][1]) / kcl, 1.0, 1e-10) << "classical row " << j;
    EXPECT_NEAR(std::pow(10.0, arr[j][2]) / kq, 1.0, 1e-10) << "quantised row " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, BimolecularRate,
    ::testing::Values(PairCase{"atom_and_diatomic", &kHydrogenAtom, &kHd},
                      PairCase{"diatomic_and_atom", &kHd, &kHydrogenAtom},
                      PairCase{"diatomic_and_diatomic", &kHd, &kCo},
                      PairCase{"diatomic_and_bent_triatomic", &kCo, &kBent},
                      PairCase{"bent_triatomic_and_diatomic", &kBent, &kHd}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// The reports of the two-fragment reading, at the print levels that show them.
struct ReportCase {
  const char* name;
  int32_t printl;
  const char* text;
  bool shown;
};

class BimolecularReports : public InScratch<ReportCase> {};

TEST_P(BimolecularReports, AtTheirPrintLevels) {
  ResetRecords reset;
  const ReportCase& c = GetParam();
  WriteReaction(kHd, kCo, TransitionState(kHd, kCo, -113.9), 5);
  printl = c.printl;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_htst_rate(); }); });
  ASSERT_EQ(message, "(no failure)");
  EXPECT_EQ(out.find(c.text) != std::string::npos, c.shown) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BimolecularReports,
    ::testing::Values(
        ReportCase{"bimolecular_case_below_every_level", -1, "Bimolecular case\n", true},
        ReportCase{"fragments_announced", 3,
                   " Bimolecular rate with each molecule larger than one atom\n"
                   " Attempting to read qts_hessian_rs2.txt\n", true},
        ReportCase{"fragments_not_announced_at_two", 2, "Attempting to read qts_hessian_rs2.txt", false},
        ReportCase{"table_of_two_reactants", 3,
                   "                   Reactant1 Reactant2        TS\n"
                   " Number of atoms            2         2         4\n"
                   " Degrees of freedom         7                  12\n", true},
        ReportCase{"no_table_of_one_reactant", 3, "                    Reactant        TS\n", false},
        ReportCase{"reduced_mass_not_at_one", 1, " Using a reduced mass of ", false}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// The faults of the fragment files, each with its message and the line printed before it.
struct FragmentFault {
  const char* name;
  void (*spoil)();
  const char* message;
  const char* printed;
  int32_t nzero_rs = 5;  // of class.in
};

class BimolecularFaults : public InScratch<FragmentFault> {};

TEST_P(BimolecularFaults, StopWithTheirMessage) {
  ResetRecords reset;
  const FragmentFault& c = GetParam();
  const Structure ts = TransitionState(kHd, kCo, -113.9);
  WriteReaction(kHd, kCo, ts, 5);
  c.spoil();
  SetSystem(ts);
  if (c.nzero_rs != 5) std::ofstream("class.in") << "rates\n" << c.nzero_rs << " 6\n400 200 3\nT\n";
  printl = 1;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_htst_rate(); }); });
  EXPECT_EQ(message, c.message);
  EXPECT_NE(out.find(c.printed), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BimolecularFaults,
    ::testing::Values(
        FragmentFault{"first_fragment_missing", [] { std::remove("qts_hessian_rs.txt"); },
                      "Error reading qts_hessian_rs.txt",
                      " File qts_hessian_rs.txt required for bimolecular rates with each molecule larger "
                      "than one atom\n"},
        FragmentFault{"second_fragment_missing", [] { std::remove("qts_hessian_rs2.txt"); },
                      "Error reading qts_hessian_rs2.txt",
                      " File qts_hessian_rs2.txt required for bimolecular rates with each molecule larger "
                      "than one atom\n"},
        FragmentFault{"first_fragment_with_frozen_atom", [] { WriteFragment(kHd, "rs", 3); },
                      "Frozen atoms are not possible with bimolecular rates", "Bimolecular case\n"},
        FragmentFault{"second_fragment_with_frozen_atom", [] { WriteFragment(kCo, "rs2", 3); },
                      "Frozen atoms are not possible with bimolecular rates", "Bimolecular case\n"},
        FragmentFault{"first_fragment_of_two_images", [] { WriteFragment(kHd, "rs", -1, 2); },
                      "Wrong number of images for RS.", "Bimolecular case\n"},
        FragmentFault{"second_fragment_of_two_images", [] { WriteFragment(kCo, "rs2", -1, 2); },
                      "Wrong number of images for RS2.", "Bimolecular case\n"},
        FragmentFault{"second_fragment_without_masses",
                      [] {
                        // The file cut after its Hessian: no tunnelling energy and no masses.
                        std::ifstream in("qts_hessian_rs2.txt");
                        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                        in.close();
                        std::ofstream("qts_hessian_rs2.txt") << text.substr(0, text.find(" Etunnel"));
                      },
                      "Error reading qts_hessian_rs2.txt: bimolecular rates need the atomic masses in the file",
                      "Bimolecular case\n"},
        FragmentFault{"diatomic_counted_with_three_rotations", [] {},
                      "Error reading class.in: N_zero(RS) must be 3 for a first fragment of one atom and 5 "
                      "for one of two atoms in qts_hessian_rs.txt",
                      "Bimolecular case\n", 6},
        FragmentFault{"atom_counted_with_rotations", [] { WriteFragment(kHydrogenAtom, "rs"); },
                      "Error reading class.in: N_zero(RS) must be 3 for a first fragment of one atom and 5 "
                      "for one of two atoms in qts_hessian_rs.txt",
                      "Bimolecular case\n"}),
    [](const ::testing::TestParamInfo<FragmentFault>& info) { return std::string(info.param.name); });

}  // namespace
