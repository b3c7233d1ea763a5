// GKS-EDA and TSO-EDA of the water dimer (S22 geometry, 6-31G*, spherical functions) against
// the same decomposition made with another program (Psi4 1.3.2: exact integrals, convergence
// 1e-10; fragment SCFs in their own basis and with the partner's functions as ghosts, the
// combined determinant's Hartree-Fock energy and exchange from the summed fragment densities,
// the re-orthonormalised determinant from D = C (C^T S C)^-1 C^T, the block-localised
// determinant minimised over coefficients kept on each fragment's own functions). Its totals are
// that program's counterpoise-free and counterpoise-corrected interaction energies, and the HF
// electrostatic term with the correction is its first-order SAPT electrostatics (Elst10,r).
// The totals must also equal the interaction energies of this program's own separate SCF runs,
// and every printed table must add up to its last digit.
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

// The values of the table that follows `heading`: one number per line.
std::vector<double> PrintedTable(const std::string& log, const std::string& heading) {
  std::vector<double> values;
  for (const std::vector<double>& row : PrintedRows(log, heading)) values.push_back(row.back());
  return values;
}

struct SchemeCase {
  const char* name;
  const char* method;
  const char* scheme;
  const char* scf_type;  // "type" line of the "scf" block, or empty
  const char* options;   // further lines of the "eda" block
  std::vector<double> plain, corrected;  // reference terms, kcal/mol, total last
  double tolerance;                      // kcal/mol
};

class WaterDimerEDA : public tarnu_test::InScratchDirectory<::testing::TestWithParam<SchemeCase>> {
 protected:
  WaterDimerEDA() : InScratchDirectory("eda-terms-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

TEST_P(WaterDimerEDA, TermsTotalsAndPrintedSums) {
  const SchemeCase& c = GetParam();
  const std::string mol = std::string(kWaterA) + kWaterB;
  EnergyDecomposition eda;
  std::string log;
  RunEDA(eda,
         Input(c.method, mol, "6-31g*",
               std::string(kConvergence) + c.scf_type + "\nend\neda\n frag 0 1 1-3\n frag 0 1 4-6\n type " +
                   c.scheme + "\n" + c.options + "end\n"),
         c.method, 1, c.scf_type[0] ? 1 : 0, log);

  const bool gks = std::string(c.scheme) == "gks";
  for (int corrected = 0; corrected < 2; ++corrected) {
    SCOPED_TRACE(corrected ? "with BSSE correction" : "without BSSE correction");
    const std::vector<double> terms = gks ? eda.GKSTerms(corrected) : eda.TSOTerms(corrected);
    const std::vector<double>& reference = corrected ? c.corrected : c.plain;
    ASSERT_EQ(terms.size(), reference.size());
    double sum = 0.0;
    for (size_t t = 0; t < terms.size(); ++t) {
      EXPECT_NEAR(terms[t] * EnergyDecomposition::HartreeToKcal, reference[t], c.tolerance)
          << "term " << t;
      if (t + 1 < terms.size()) sum += terms[t];
    }
    EXPECT_NEAR(sum, terms.back(), 1e-10);

    const std::vector<double> printed =
        PrintedTable(log, corrected ? "WITH BSSE correction:\n" : "WITHOUT BSSE correction:\n");
    ASSERT_EQ(printed.size(), terms.size()) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    long long units = 0;
    for (size_t t = 0; t + 1 < printed.size(); ++t) units += std::llround(printed[t] * 100);
    EXPECT_EQ(units, std::llround(printed.back() * 100)) << "the printed terms do not add up";
  }

  // The totals are the interaction energies of separate runs: the monomers in their own basis
  // and in the basis of the dimer.
  if (!gks) return;
  const double dimer = SeparateEnergy(c.method, mol, "6-31g*", "", 1, 0);
  const double a = SeparateEnergy(c.method, kWaterA, "6-31g*", "", 1, 0);
  const double b = SeparateEnergy(c.method, kWaterB, "6-31g*", "", 1, 0);
  const double a_ghost = SeparateEnergy(c.method, mol, "6-31g*", "4-6", 1, 0);
  const double b_ghost = SeparateEnergy(c.method, mol, "6-31g*", "1-3", 1, 0);
  EXPECT_NEAR(eda.GKSTerms(false).back(), dimer - a - b, 1e-7);
  EXPECT_NEAR(eda.GKSTerms(true).back(), dimer - a_ghost - b_ghost, 1e-7);
}

// Reference terms in kcal/mol (627.5095 per Hartree). GKS: electrostatic, exchange, repulsion,
// polarisation, correlation, dispersion, total; TSO: electrostatic, exchange, polarisation,
// charge transfer, dispersion, total. The totals are the other program's interaction energies
// without and with counterpoise correction: HF -0.0092516599 and -0.0075302566 Eh, B3LYP
// -0.0120290388 and -0.0090810393 Eh. Its B3LYP grid (75, 302) is not this program's SG-1, hence
// the wider tolerance.
INSTANTIATE_TEST_SUITE_P(
    Psi4, WaterDimerEDA,
    ::testing::Values(
        SchemeCase{"GksHartreeFock", "hf", "gks", "", "",
                   {-8.7054, -6.2044, 11.8245, -2.7202, 0.0, 0.0, -5.8055},
                   {-9.9748, -9.4924, 16.7868, -2.0450, 0.0, 0.0, -4.7253}, 0.01},
        // The fragment SCFs start from their blocks of the block-localised orbitals instead of
        // atomic densities and reach the same states.
        SchemeCase{"GksHartreeFockFromBlockLocalisedGuess", "hf", "gks", "", " tso_for_guess\n",
                   {-8.7054, -6.2044, 11.8245, -2.7202, 0.0, 0.0, -5.8055},
                   {-9.9748, -9.4924, 16.7868, -2.0450, 0.0, 0.0, -4.7253}, 0.01},
        SchemeCase{"GksB3lyp", "b3lyp", "gks", "", "",
                   {-8.1348, -7.0805, 13.1068, -2.9152, -2.5247, 0.0, -7.5483},
                   {-10.3154, -12.0967, 20.5627, -2.3631, -1.4860, 0.0, -5.6984}, 0.05},
        SchemeCase{"TsoHartreeFock", "hf", "tso", " type u", "",
                   {-8.7054, 5.6201, -0.8814, -1.8388, 0.0, -5.8055},
                   {-8.7054, 5.6201, -0.8814, -0.7586, 0.0, -4.7253}, 0.01}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
