// Many-body GKS-EDA: the water trimer (the S22 dimer and a third water, 6-31G*) against the
// n-body expansion of another program (Psi4 1.3.2, exact integrals; its counterpoise-corrected
// subsets use the basis of the whole cluster, as here); the printed rows add up; and subsets of
// a radical pair whose unpaired electrons are opposite in the complex get the multiplicity of
// their electrons, checked against separate SCF runs of this program.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "EDATestSupport.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

using namespace eda_test;

class ManyBodyEDA : public tarnu_test::InScratchDirectory<> {
 protected:
  ManyBodyEDA() : InScratchDirectory("eda-many-body-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

// Every printed row of the many-body tables: its six terms add up to its total within the
// printed digits, and each SUM row is the sum of the rows above it.
void ExpectRowsAddUp(const std::string& log, const std::string& heading) {
  const std::vector<std::vector<double>> rows = PrintedRows(log, heading);
  ASSERT_FALSE(rows.empty()) << heading;
  std::vector<double> column_sums(7, 0.0), column_slack(7, 0.0);
  int numbered_rows = 0;
  for (const std::vector<double>& row : rows) {
    // A subset row starts with its row number.
    const bool numbered = row.size() == 8;
    ASSERT_TRUE(row.size() == 7 || numbered) << heading;
    const double* v = row.data() + (numbered ? 1 : 0);
    double sum = 0.0, slack = HalfUnitOfE8(v[6]);
    for (int c = 0; c < 6; ++c) {
      sum += v[c];
      slack += HalfUnitOfE8(v[c]);
    }
    EXPECT_NEAR(sum, v[6], slack + 1e-12) << heading;
    if (numbered) {
      ++numbered_rows;
      for (int c = 0; c < 7; ++c) {
        column_sums[c] += v[c];
        column_slack[c] += HalfUnitOfE8(v[c]);
      }
    } else if (numbered_rows > 0) {
      for (int c = 0; c < 7; ++c)
        EXPECT_NEAR(column_sums[c], v[c], column_slack[c] + HalfUnitOfE8(v[c]) + 1e-12) << heading;
    }
  }
}

TEST_F(ManyBodyEDA, WaterTrimerPairsRemainderAndTotal) {
  EnergyDecomposition eda;
  std::string log;
  RunEDA(eda,
         Input("hf", std::string(kWaterA) + kWaterB + kWaterC, "6-31g*",
               std::string(kConvergence) +
                   "end\neda\n frag 0 1 1-3\n frag 0 1 4-6\n frag 0 1 7-9\n type mb_gks\n "
                   "mb_level 2\nend\n"),
         "hf", 1, 0, log);
  // The other program's totals, kcal/mol: pairs 1.2., 1.3., 2.3., then the whole trimer, without
  // and with counterpoise correction.
  const double pairs[3] = {-5.8055, -2.6242, 3.1516}, pairs_bsse[3] = {-4.6956, -2.1252, 3.7511};
  const double whole = -5.1170, whole_bsse = -3.1223;
  const char* const keys[3] = {"0.1.", "0.2.", "1.2."};
  double sum = 0.0, sum_bsse = 0.0;
  for (int p = 0; p < 3; ++p) {
    const EnergyDecomposition::GKSEDAResults& r = eda.mb_gks_results.at(keys[p]);
    EXPECT_NEAR(r.tot, pairs[p], 0.01) << keys[p];
    EXPECT_NEAR(r.tot_bsse, pairs_bsse[p], 0.01) << keys[p];
    sum += r.tot;
    sum_bsse += r.tot_bsse;
  }
  EXPECT_NEAR(sum, -5.2781, 0.01);
  EXPECT_NEAR(sum_bsse, -3.0697, 0.01);
  EXPECT_NEAR(eda.mb_gks_total.tot, whole, 0.01);
  EXPECT_NEAR(eda.mb_gks_total.tot_bsse, whole_bsse, 0.01);
  EXPECT_NEAR(eda.mb_gks_total.tot - sum, 0.1611, 0.01);
  EXPECT_NEAR(eda.mb_gks_total.tot_bsse - sum_bsse, -0.0526, 0.01);
  // The pair 1.2. in its own basis is the dimer of the two-body scheme.
  const EnergyDecomposition::GKSEDAResults& dimer = eda.mb_gks_results.at("0.1.");
  const double dimer_terms[5] = {-8.7054, -6.2044, 11.8245, -2.7202, 0.0};
  const double got[5] = {dimer.ele, dimer.ex, dimer.rep, dimer.pol, dimer.corr};
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(got[t], dimer_terms[t], 0.01) << "term " << t;

  EXPECT_NE(log.find("2-body energy, indices: 1 3.\n"), std::string::npos);
  for (const char* table : {"Table 1. ", "Table 2. ", "Table 3. ", "Table 4. ", "Table 5. ", "Table 6. "})
    ExpectRowsAddUp(log, table);
  // The summaries: the sums of the orders and the remainder add up to the total.
  for (const char* summary : {"Table 5. ", "Table 6. "}) {
    const std::vector<std::vector<double>> rows = PrintedRows(log, summary);
    ASSERT_EQ(rows.size(), 3u);
    for (int c = 0; c < 7; ++c)
      EXPECT_NEAR(rows[0][c] + rows[1][c], rows[2][c],
                  HalfUnitOfE8(rows[0][c]) + HalfUnitOfE8(rows[1][c]) + HalfUnitOfE8(rows[2][c]) + 1e-12);
  }
}

// Many-body TSO-EDA books the counterpoise correction as a column, so its totals are the
// corrected ones of the other program; the pair 1.2. in its own basis is the TSO-EDA dimer.
TEST_F(ManyBodyEDA, WaterTrimerTargetStateTotalsIncludeTheCorrection) {
  EnergyDecomposition eda;
  std::string log;
  RunEDA(eda,
         Input("hf", std::string(kWaterA) + kWaterB + kWaterC, "6-31g*",
               std::string(kConvergence) +
                   " type u\nend\neda\n frag 0 1 1-3\n frag 0 1 4-6\n frag 0 1 7-9\n type mb_tso\nend\n"),
         "hf", 1, 1, log);
  const char* const keys[3] = {"0.1.", "0.2.", "1.2."};
  const double pairs_bsse[3] = {-4.6956, -2.1252, 3.7511};
  for (int p = 0; p < 3; ++p) EXPECT_NEAR(eda.mb_tso_results.at(keys[p]).tot, pairs_bsse[p], 0.01);
  EXPECT_NEAR(eda.mb_tso_total.tot, -3.1223, 0.01);
  const EnergyDecomposition::TSOEDAResults& dimer = eda.mb_tso_results.at("0.1.");
  EXPECT_NEAR(dimer.el, -8.7054, 0.01);
  EXPECT_NEAR(dimer.ex, 5.6201, 0.01);
  EXPECT_NEAR(dimer.pl, -0.8814, 0.01);
  EXPECT_NEAR(dimer.ct, -1.8388, 0.01);
  EXPECT_NEAR(dimer.bsse, -4.6956 + 5.8055, 0.01);
  for (const char* table : {"Table 1. ", "Table 2. ", "Table 3. "}) ExpectRowsAddUp(log, table);
}

// Two hydrogen atoms whose unpaired electrons are alpha and beta in the singlet complex, and a
// helium atom: the subset of the second hydrogen and helium has one alpha and two beta
// electrons, a doublet computed with its spins exchanged.
TEST_F(ManyBodyEDA, SubsetWithMoreBetaElectronsIsADoublet) {
  const char* const h1 = "H 0.0 0.0 0.0\n";
  const char* const h2 = "H 0.0 0.0 4.0\n";
  const char* const he = "He 0.0 3.0 2.0\n";
  EnergyDecomposition eda;
  std::string log;
  RunEDA(eda,
         Input("hf", std::string(h1) + h2 + he, "6-31g",
               std::string(kConvergence) +
                   " type u\nend\neda\n frag 0 2 1\n frag 0 -2 2\n frag 0 1 3\n type mb_gks\n "
                   "mb_level 2\nend\n"),
         "hf", 1, 1, log);
  EXPECT_NE(log.find("2-body energy, indices: 2 3.\n@EDA: Charge = 0, 2S+1 = 2\n"), std::string::npos);
  const double e_h = SeparateEnergy("hf", h2, "6-31g", "", 2, 1);
  const double e_he = SeparateEnergy("hf", he, "6-31g", "", 1, 1);
  const double e_pair = SeparateEnergy("hf", std::string(h2) + he, "6-31g", "", 2, 1);
  const double kcal = EnergyDecomposition::HartreeToKcal;
  EXPECT_NEAR(eda.mb_gks_results.at("1.2.").tot, (e_pair - e_h - e_he) * kcal, 1e-7 * kcal);
  // With the first hydrogen the pair holds two alpha electrons: a doublet with the usual spins.
  const double e_pair13 = SeparateEnergy("hf", std::string(h1) + he, "6-31g", "", 2, 1);
  const double e_h1 = SeparateEnergy("hf", h1, "6-31g", "", 2, 1);
  EXPECT_NEAR(eda.mb_gks_results.at("0.2.").tot, (e_pair13 - e_h1 - e_he) * kcal, 1e-7 * kcal);
}

}  // namespace
}  // namespace vexalo
