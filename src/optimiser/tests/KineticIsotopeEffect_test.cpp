// The kinetic isotope effect of a harmonic rate run against the rate table "rate_H" of the
// light isotopologue: H against D on a model of one stretch at the reactant and the
// imaginary mode at the transition state, every column against its closed form; the
// reference file's faults and notices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "RateTableSupport.h"
#include "TestHost.h"
#include "UnitTestSupport.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_qts_d.h"
#include "optimiser/rv_util_d.h"
#include "support/CaptureStdout.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

using namespace rivevu;
using rivevu_test::FailureOf;
using rivevu_test::Rows;
using ResetRecords = rivevu_test::ResetRateRecords;

constexpr double kMassH = 1.00782503223, kMassD = 2.01410177812;

// One atom moving along a stretch: the mass-weighted eigenvalues of the reactant's stretch
// and of the transition state's imaginary mode scale with the inverse mass of the atom.
void WriteModel(double mass) {
  pi = 3.141592653589793;
  glob.nat = 1;
  glob.nzero = 0;
  glob.mass.Release();
  glob.mass.Acquire(1, 1, 1);
  glob.mass(1) = mass;
  const double x[3] = {0.0, 0.0, 0.0}, rs[1] = {4.0e-4 * kMassH / mass}, ts[1] = {-1.0e-4 * kMassH / mass};
  write_qts_reactant(1, 1, -1.0, x, rs, "");
  write_qts_reactant(1, 1, -0.98, x, ts, "ts");
  std::ofstream("class.in") << "rates\n0 0 ! zero modes\n200 100 3 ! T\n";
}

std::string RunRates() {
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_htst_rate(); }); });
  EXPECT_EQ(message, "(no failure)") << out;
  return out;
}

class KineticIsotopeEffect : public tarnu_test::InScratchDirectory<> {
 protected:
  KineticIsotopeEffect() : InScratchDirectory("kinetic_isotope_effect") {}
};

TEST_F(KineticIsotopeEffect, HydrogenAgainstDeuterium) {
  ResetRecords reset;
  printl = 4;
  WriteModel(kMassH);
  RunRates();
  std::rename("arrhenius", "rate_H");
  WriteModel(kMassD);
  const std::string out = RunRates();
  EXPECT_NE(out.find(" File rate_H found, calculating KIE and writing to file kie.\n"), std::string::npos) << out;
  const std::string text = tarnu_test::FileText("kie");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "#       T[K]              KIE  classical   KIE w. quant. vib   KIE simpl. Wigner   KIE Eckart\n");
  const auto rows = Rows("kie");
  ASSERT_EQ(rows.size(), 3u);
  // The temperatures of class.in: 1000/T evenly spaced from 200 K to 100 K.
  const double temps[3] = {200.0, 1000.0 / 7.5, 100.0};
  const double w_h = std::sqrt(4.0e-4), w_d = w_h * std::sqrt(kMassH / kMassD);
  const double b_h = std::sqrt(1.0e-4), b_d = b_h * std::sqrt(kMassH / kMassD);
  double kb = 0.0;
  rv_constants_get("KBOLTZ_AU", kb);
  for (size_t i = 0; i < 3; ++i) {
    const double beta = 1.0 / (kb * temps[i]);
    const std::vector<double>& r = rows[i];
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0], temps[i], 1e-9);
    // Classical: the ratio of the reactant frequencies, sqrt(m_D / m_H).
    EXPECT_NEAR(r[1], std::sqrt(kMassD / kMassH), 1e-9);
    // Quantised vibrations: the ratio of 2 sinh(beta omega / 2) of the reactants.
    const double q = std::sinh(beta * w_h / 2.0) / std::sinh(beta * w_d / 2.0);
    EXPECT_NEAR(r[2] / q, 1.0, 1e-9);
    const double wigner = (1.0 + beta * beta * b_h * b_h / 24.0) / (1.0 + beta * beta * b_d * b_d / 24.0);
    EXPECT_NEAR(r[3] / (q * wigner), 1.0, 1e-9);
    // With the Eckart factor too hydrogen reacts faster.
    EXPECT_GT(r[4], 1.0);
  }
  EXPECT_GT(rows[2][2], rows[0][2]);  // and more so at lower temperature
}

TEST_F(KineticIsotopeEffect, AgainstItsOwnTableIsOne) {
  ResetRecords reset;
  printl = -1;
  WriteModel(kMassD);
  RunRates();
  std::rename("arrhenius", "rate_H");
  RunRates();
  for (const auto& r : Rows("kie"))
    for (size_t k = 1; k < r.size(); ++k) EXPECT_NEAR(r[k], 1.0, 1e-10);
}

struct ReferenceCase {
  const char* name;
  const char* reference;  // the text of rate_H; empty: no file
  const char* message;    // the run's failure, or "(no failure)"
  const char* line;       // printed at print level 4
  const char* kie;        // in the kie file; empty: no kie file
};

class KieReference : public KineticIsotopeEffect, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(KieReference, FaultsAndNotices) {
  ResetRecords reset;
  const ReferenceCase& c = GetParam();
  printl = 4;
  WriteModel(kMassD);
  if (*c.reference != '\0') std::ofstream("rate_H") << c.reference;
  std::string message;
  const std::string out = tarnu_test::CaptureStdout([&] { message = FailureOf([] { rv_htst_rate(); }); });
  EXPECT_EQ(message, c.message);
  EXPECT_NE(out.find(c.line), std::string::npos) << out;
  const std::string kie = tarnu_test::FileText("kie");
  if (*c.kie == '\0')
    EXPECT_FALSE(std::ifstream("kie").good());
  else
    EXPECT_NE(kie.find(c.kie), std::string::npos) << kie;
}

INSTANTIATE_TEST_SUITE_P(
    References, KieReference,
    ::testing::Values(
        ReferenceCase{"no_reference", "", "(no failure)", "", ""},
        ReferenceCase{"comments_only", "# 1000/T\n  # no data\n", "(no failure)",
                      " File rate_H found, but not readable, no KIE calculated.\n", ""},
        ReferenceCase{"other_temperatures",
                      "#      1000/T\n      4.000000000000     -1.000000000000     -1.000000000000     -1.000000000000     -1.000000000000\n",
                      "(no failure)", "", " #Error: temperatures don't match. Here:    200.00000000000000     , rate_H:   250.00000000000000     \n"},
        ReferenceCase{"ends_before_the_grid",
                      "      5.000000000000     -1.000000000000     -1.000000000000     -1.000000000000     -1.000000000000\n",
                      "Error reading rate_H: the file ends before the temperatures of class.in", "", "KIE Eckart\n"},
        ReferenceCase{"not_five_numbers", "      5.000000000000     -1.000000000000\n",
                      "Error reading rate_H: a line needs five numbers of 20 columns each, as in arrhenius", "",
                      "KIE Eckart\n"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

}  // namespace
