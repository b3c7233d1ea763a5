// The energy of a prescribed wave function: the determinants of the Multiwfn 3.7 files of the
// CH3 radical (UHF and ROHF, STO-3G, written from Gaussian fchk files), rebuilt at the files'
// geometry, give the files' own E_tot; occupied orbitals mixed by a non-orthogonal matrix give
// the same determinant and so the same energy once orthonormalised first.
#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"
#include "wfn/MWFN.h"
#include "wfn/Wavefunction.h"

namespace vexalo {
namespace {

std::string SourceDir() {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/scf/tests/data"));
}

struct FileCase {
  std::string name;
  std::string file;
  double e_tot;  // the file's E_tot record (9 significant digits)
};

class SpecificWavefunction
    : public tarnu_test::InScratchDirectory<::testing::TestWithParam<FileCase>> {
 protected:
  SpecificWavefunction() : InScratchDirectory("scf-specific-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

// The model at the file's geometry with this program's STO-3G, which is the file's basis.
std::string InputFor(const Wavefunction& wfn) {
  std::ostringstream t;
  t.precision(14);
  t << "mol\n";
  const auto& symbols = wfn.Structure.GetSymbols();
  const auto& xyz = wfn.Structure.GetCRTcoordsAngstrom();
  for (size_t i = 0; i < symbols.size(); ++i)
    t << " " << symbols[i] << " " << xyz[i].x << " " << xyz[i].y << " " << xyz[i].z << "\n";
  t << "end\nbasis\n " << SourceDir() << "/data/basis/sto-3g\nend\nscf\n schwarz -1\nend\n";
  return t.str();
}

double DeterminantEnergy(const Wavefunction& wfn, const Eigen::MatrixXd& alpha,
                         const Eigen::MatrixXd& beta, bool orthogonalise_first) {
  InputFile input = tarnu_test::InputFromText(InputFor(wfn));
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  data.scf_results.mo_coefficients_alpha = alpha;
  data.scf_results.mo_coefficients_beta = beta;
  SCFArgs args;
  std::vector<std::string> lines;
  input.GetOption("scf", lines);
  args.Set(lines);
  args.SCFType = 1;
  args.Spin2p1 = 2;
  args.PrintLevel = 2;
  SCFGuess guess;
  guess.GuessType = SCFGuess::InternalData;
  SelfConsistentField scf;
  scf.CalcEnergySpecificWavefunction(args, data, guess, orthogonalise_first);
  EXPECT_EQ(scf.NumAlphaElectrons, 5);
  EXPECT_EQ(scf.NumBetaElectrons, 4);
  return data.scf_results.scf_energy;
}

TEST_P(SpecificWavefunction, DeterminantOfTheFileGivesItsEnergy) {
  Wavefunction wfn;
  MWFN::Read(SourceDir() + "/src/wfn/tests/data/" + GetParam().file, wfn, 1);
  const Eigen::MatrixXd& alpha = wfn.AlphaCoefficients;
  const Eigen::MatrixXd& beta = wfn.IsUnrestricted ? wfn.BetaCoefficients : wfn.AlphaCoefficients;
  EXPECT_NEAR(DeterminantEnergy(wfn, alpha, beta, false), GetParam().e_tot, 1e-6);
}

TEST_P(SpecificWavefunction, OrthonormalisingFirstRestoresMixedOrbitals) {
  Wavefunction wfn;
  MWFN::Read(SourceDir() + "/src/wfn/tests/data/" + GetParam().file, wfn, 1);
  Eigen::MatrixXd alpha = wfn.AlphaCoefficients;
  Eigen::MatrixXd beta = wfn.IsUnrestricted ? wfn.BetaCoefficients : wfn.AlphaCoefficients;
  // An invertible, non-orthogonal mixing of the occupied orbitals leaves the determinant (and
  // its energy) unchanged but its orbitals are no longer orthonormal.
  auto mix = [](Eigen::MatrixXd& c, int occupied) {
    Eigen::MatrixXd a = Eigen::MatrixXd::Identity(occupied, occupied);
    for (int i = 0; i < occupied; ++i)
      for (int j = 0; j < occupied; ++j)
        if (i != j) a(i, j) = 0.1 * (i + 1) - 0.07 * j;
    c.leftCols(occupied) = Eigen::MatrixXd(c.leftCols(occupied) * a);
  };
  mix(alpha, 5);
  mix(beta, 4);
  EXPECT_NEAR(DeterminantEnergy(wfn, alpha, beta, true), GetParam().e_tot, 1e-6);
  // Without the orthonormalisation the mixed orbitals give another (wrong) number.
  EXPECT_GT(std::fabs(DeterminantEnergy(wfn, alpha, beta, false) - GetParam().e_tot), 1e-3);
}

TEST(InternalDataGuess, WithoutStoredOrbitalsStops) {
  // A model whose results hold no orbitals (no SCF has run on it).
  InputFile input = tarnu_test::InputFromText(
      "mol\n H 0 0 0\n H 0 0 0.74\nend\nbasis\n " + SourceDir() + "/data/basis/sto-3g\nend\n");
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = "hf";
  ComputationalData data(model, input, false);
  SCFArgs args;
  args.PrintLevel = 2;
  SCFGuess guess;
  guess.GuessType = SCFGuess::InternalData;
  SelfConsistentField scf;
  EXPECT_FATAL_ERROR(scf.CalcEnergySpecificWavefunction(args, data, guess, false),
                     "The guess from internal data needs MO coefficients over the 2 basis "
                     "functions of the model, but none of that size are stored.");
}

INSTANTIATE_TEST_SUITE_P(
    MultiwfnFiles, SpecificWavefunction,
    ::testing::Values(FileCase{"CH3 UHF", "ch3_hf_sto3g_fchk_multiwfn3.7.mwfn", -3.90770088E+01},
                      FileCase{"CH3 ROHF", "ch3_rohf_sto3g_g03_fchk_multiwfn3.7.mwfn",
                               -3.90732095E+01}),
    [](const ::testing::TestParamInfo<FileCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace
}  // namespace vexalo
