// Transition properties: the reference is converged UHF water (STO-3G) written to a file, the
// current state the same determinant with alpha HOMO -> LUMO, so the transition dipole and
// quadrupole are +-<HOMO|r|LUMO> and +-<HOMO|rr|LUMO> (Slater-Condon) from the multipole
// matrices, and the strengths follow from their closed forms.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

// Checks CalcTransition through the text it prints. The fixture converges water before each test
// and leaves the result in data. The first test saves that result as the reference, turns data
// into an excited state in memory, captures the output and picks numbers from it with Number; the
// other two expect the run to stop on an unfit or absent reference. SourceDir cuts the
// compile-time test data path back to the source root.
std::string SourceDir() {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/scf/tests/data"));
}

// gtest builds a new fixture for each test, so the swapped orbitals and shifted energy of one test
// do not reach another. SetUp must fill input and model before it builds data from them.
class Transition : public tarnu_test::InScratchDirectory<> {
 protected:
  Transition() : InScratchDirectory("scf-transition-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
    input = tarnu_test::InputFromText(
        "mol\n O 0 0 0\n H 0 0.757 0.587\n H 0 -0.757 0.587\nend\nbasis\n " + SourceDir() +
        "/data/basis/sto-3g\nend\n");
    model.kind = 0;
    model.derivative = 0;
    model.scf_method = "hf";
    data = std::make_unique<ComputationalData>(model, input, false);
    args.SCFType = 1;
    args.EnergyCov = 1e-10;
    args.DensityCov = 1e-8;
    args.PrintLevel = 2;
    scf.CalcEnergy(args, SCFGuess(), *data);
  }
  InputFile input = tarnu_test::InputFromText("");
  ComputationalData::Model model;
  std::unique_ptr<ComputationalData> data;
  SCFArgs args;
  SelfConsistentField scf;
};

// Returns number `index` (0 to 2) after the first occurrence of label. Colons and semicolons
// become blanks, so "Qxy: a; Qxz: b; Qyz: c" leaves "a Qxz b Qyz c", and the Q format skips the
// words between to give a, b, c. A number that does not parse stays 0.
double Number(const std::string& out, const std::string& label, int index) {
  const size_t at = out.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  // EXPECT_NE records the failure but does not return. Without this line the offset below would
  // wrap round to the head of the text; NaN makes the caller's comparison fail as well.
  if (at == std::string::npos) return NAN;
  std::string rest = out.substr(at + label.size());
  for (char& c : rest)
    if (c == ';' || c == ':') c = ' ';
  double v[6] = {0, 0, 0, 0, 0, 0};
  const std::string fmt = label.rfind("Q", 0) == 0 ? "%lf %*s %lf %*s %lf" : "%lf %lf %lf";
  std::sscanf(rest.c_str(), fmt.c_str(), &v[0], &v[1], &v[2]);
  return v[index];
}

TEST_F(Transition, SingleExcitationGivesTheOrbitalTransitionMoments) {
  // The reference must be written before the columns are swapped, or both states would be the same
  // determinant.
  MWFN::Write("reference.mwfn", "reference", data->wavefunction);
  const Eigen::MatrixXd c = data->wavefunction.AlphaCoefficients;
  // Water has five alpha electrons, so column 4 is the HOMO and column 5 the LUMO. These are
  // copies, which the swap below does not overwrite.
  const Eigen::VectorXd homo = c.col(4), lumo = c.col(5);
  data->wavefunction.AlphaCoefficients.col(4) = lumo;
  data->wavefunction.AlphaCoefficients.col(5) = homo;
  const double e_ref = data->scf_results.scf_energy;
  // The swap does not recompute the energy, so a gap of exactly 0.5 Hartree is set by hand; the
  // expected strengths below use it.
  data->scf_results.scf_energy = e_ref + 0.5;
  SCFGuess guess;
  guess.FileName = "reference.mwfn";
  scf.ProgressPrint = true;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcTransition(args, guess, *data); });
  ASSERT_NE(out.find("TSO Transition\n==============\nReference wave function read from: "
                     "reference.mwfn\n"),
            std::string::npos)
      << out;
  // The file keeps E_tot to 9 significant digits.
  EXPECT_NEAR(Number(out, "E(Current)-E(Ref):", 0), 0.5 * 27.21138602063, 1e-5);
  // Order of the matrices as used here: 1 to 3 are x, y, z; 4 is xx, 5 xy, 6 xz and 8 yz.
  const auto& m = data->multipole_matrices;
  double mu2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double mu = homo.dot(m[1 + k] * lumo);
    mu2 += mu * mu;
    // Absolute values, because the overall sign of a transition moment is arbitrary.
    EXPECT_NEAR(std::fabs(Number(out, "Transition dipole moment (Debye):", k)),
                std::fabs(mu) * 2.541746231, 2e-5) << k;
  }
  ASSERT_GT(mu2, 1e-3);  // an allowed transition, so the test sees the numbers
  EXPECT_NEAR(Number(out, "Oscillator strength:", 0), 2.0 / 3.0 * 0.5 * mu2, 1e-5);
  const double qyz = homo.dot(m[8] * lumo), qxx = homo.dot(m[4] * lumo);
  EXPECT_NEAR(std::fabs(Number(out, "Qxy", 2)), std::fabs(qyz) * 1.3450341807515653, 2e-5);
  EXPECT_NEAR(std::fabs(Number(out, "Qxx", 0)), std::fabs(qxx) * 1.3450341807515653, 2e-5);
  const double qxy = homo.dot(m[5] * lumo), qxz = homo.dot(m[6] * lumo);
  // The molecule lies in the yz plane and its HOMO is odd in x, so xz is the component that must
  // not vanish here.
  ASSERT_GT(std::fabs(qxz), 1e-3);
  EXPECT_NEAR(std::fabs(Number(out, "Qxy", 1)), std::fabs(qxz) * 1.3450341807515653, 2e-5);
  // The factor 0.125 is the gap cubed, 0.5 * 0.5 * 0.5, and 137.035999084 is the speed of light in
  // atomic units.
  const double fq = (qxy * qxy + qxz * qxz + qyz * qyz) * 0.125 / (6.0 * 137.035999084 * 137.035999084);
  EXPECT_NEAR(Number(out, "Quadrupole correction to oscillator strength:", 0), fq,
              1e-4 * fq + 1e-12);
  EXPECT_NE(out.find("Magnetic dipole correction to oscillator strength: 0.00000E+00\n\n"),
            std::string::npos);
}

TEST_F(Transition, ReferenceOfAnotherBasisStops) {
  SCFGuess guess;
  guess.FileName = SourceDir() + "/src/wfn/tests/data/water_631gs_rhf.mwfn";
  EXPECT_FATAL_ERROR(scf.CalcTransition(args, guess, *data),
                     "The reference wave function in \"" + guess.FileName +
                         "\" has 18 basis functions, but the current calculation has 7.");
}

TEST_F(Transition, MissingReferenceStops) {
  SCFGuess guess;
  guess.FileName = "absent.mwfn";
  EXPECT_FATAL_ERROR(scf.CalcTransition(args, guess, *data),
                     "Cannot open MWFN file \"absent.mwfn\".");
}

}  // namespace
}  // namespace vexalo
