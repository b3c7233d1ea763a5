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
#include <sstream>
#include <string>
#include <vector>

#include "eda/EnergyDecomposition.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

std::string Library(const std::string& name) {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/eda/tests/data")) + "/data/basis/" + name;
}

const char* const kMonomerA =
    "O -1.551007 -0.114520 0.0\nH -1.934259 0.762503 0.0\nH -0.599677 0.040712 0.0\n";
const char* const kMonomerB =
    "O 1.350625 0.111469 0.0\nH 1.680398 -0.373741 -0.758561\nH 1.680398 -0.373741 0.758561\n";
const char* const kConvergence = "scf\n energy_cov 1e-10\n density_cov 1e-8\n";

std::string Input(const std::string& method, const std::string& mol, const std::string& more) {
  return "task\n eda " + method + "\nend\nmol\n" + mol + "end\nbasis\n " + Library("6-31g*") +
         "\nend\n" + more;
}

// One SCF energy of this program, atomic-density guess, with `ghost` (1-based range) as ghost
// atoms when not empty.
double SeparateEnergy(const std::string& method, const std::string& mol, const std::string& ghost) {
  InputFile input = tarnu_test::InputFromText(
      Input(method, mol, std::string(kConvergence) + "end\n" +
                             (ghost.empty() ? "" : "basinfo\n ghost " + ghost + "\nend\n")));
  ComputationalData::Model model;
  model.scf_method = method;
  ComputationalData data(model, input, false);
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.MethodName = method;
  args.Spin2p1 = 1;
  args.SCFType = 0;
  args.PrintLevel = 2;
  SCFGuess guess;
  double energy = 0.0;
  tarnu_test::CaptureStdout([&] {
    SelfConsistentField scf;
    scf.CalcEnergy(args, guess, data);
    data.eri_matrix->Forget();
    energy = data.scf_results.scf_energy;
  });
  return energy;
}

// The printed values of the table that follows `heading` in `log`, in order.
std::vector<double> PrintedTable(const std::string& log, const std::string& heading) {
  std::vector<double> values;
  size_t at = log.find(heading);
  if (at == std::string::npos) return values;
  std::istringstream in(log.substr(at + heading.size()));
  std::string line;
  while (std::getline(in, line) && !line.empty()) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    values.push_back(std::stod(line.substr(colon + 1)));
  }
  return values;
}

struct SchemeCase {
  const char* name;
  const char* method;
  const char* scheme;
  const char* scf_type;  // "type" line of the "scf" block, or empty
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
  const std::string mol = std::string(kMonomerA) + kMonomerB;
  InputFile input = tarnu_test::InputFromText(
      Input(c.method, mol,
            std::string(kConvergence) + c.scf_type + "\nend\neda\n frag 0 1 1-3\n frag 0 1 4-6\n type " +
                c.scheme + "\nend\n"));
  ComputationalData::Model model;
  model.scf_method = c.method;
  ComputationalData data(model, input, false);
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.MethodName = c.method;
  args.Spin2p1 = 1;
  if (args.SCFType == 2) args.SCFType = 0;
  EnergyDecomposition eda;
  const std::string log = tarnu_test::CaptureStdout([&] { eda.CalcEDA(data, args); });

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
  const double dimer = SeparateEnergy(c.method, mol, "");
  const double a = SeparateEnergy(c.method, kMonomerA, "");
  const double b = SeparateEnergy(c.method, kMonomerB, "");
  const double a_ghost = SeparateEnergy(c.method, mol, "4-6");
  const double b_ghost = SeparateEnergy(c.method, mol, "1-3");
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
        SchemeCase{"GksHartreeFock", "hf", "gks", "",
                   {-8.7054, -6.2044, 11.8245, -2.7202, 0.0, 0.0, -5.8055},
                   {-9.9748, -9.4924, 16.7868, -2.0450, 0.0, 0.0, -4.7253}, 0.01},
        SchemeCase{"GksB3lyp", "b3lyp", "gks", "",
                   {-8.1348, -7.0805, 13.1068, -2.9152, -2.5247, 0.0, -7.5483},
                   {-10.3154, -12.0967, 20.5627, -2.3631, -1.4860, 0.0, -5.6984}, 0.05},
        SchemeCase{"TsoHartreeFock", "hf", "tso", " type u",
                   {-8.7054, 5.6201, -0.8814, -1.8388, 0.0, -5.8055},
                   {-8.7054, 5.6201, -0.8814, -0.7586, 0.0, -4.7253}, 0.01}),
    [](const ::testing::TestParamInfo<SchemeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
