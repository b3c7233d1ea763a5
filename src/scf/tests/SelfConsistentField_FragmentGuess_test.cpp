// The fragment-density guess on the water dimer (HF/6-31G, atoms listed O O H H H H so that
// each fragment's basis functions are scattered over the molecule's basis): the guess density is
// block-diagonal, each fragment block holds its electrons, the guess energy is the sum of the
// fragment energies, and the SCF from it converges where the atomic-density guess does. Every
// message of the fragment set-up is reached by a named case.
//
// Reference energies: Psi4 1.3.2, HF/6-31G (its file, spherical = Cartesian without d), scf_type
// pk, e_convergence 1e-11, d_convergence 1e-9, ints_tolerance 1e-14, no_com, no_reorient, c1,
// at the geometry below in Angstrom.
#include <dirent.h>
#include <gtest/gtest.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "SCFModelFromText.h"
#include "TestGeometry.h"
#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/InputFromText.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

constexpr double kPsi4Dimer = -151.9797610271;        // RHF, whole dimer
constexpr double kPsi4Donor = -75.9838434610;         // RHF, atoms 1, 3, 4 alone
constexpr double kPsi4Acceptor = -75.9839863457;      // RHF, atoms 2, 5, 6 alone
constexpr double kPsi4DonorCation = -75.5807630167;   // UHF doublet, atoms 1, 3, 4 with charge +1

std::string DimerInput(const std::string& scf_lines, const std::string& guess_lines) {
  return "mol\n"
         " O  -1.551007  -0.114520   0.000000\n"
         " O   1.350625   0.111469   0.000000\n"
         " H  -1.934259   0.762503   0.000000\n"
         " H  -0.599677   0.040712   0.000000\n"
         " H   1.680398  -0.373741  -0.758561\n"
         " H   1.680398  -0.373741   0.758561\n"
         "end\nbasis\n " +
         DataDir() + "basis/6-31g\nend\nscf\n energy_cov 1e-11\n density_cov 1e-9\n schwarz 1e-14\n" +
         scf_lines + "end\nscfguess\n" + guess_lines + "end\n";
}

struct Model : SCFModelFromText {
  explicit Model(const std::string& text) : SCFModelFromText(text, 0) {}
  // Set-up and guess only, as CalcEnergy runs them.
  void Guess(SelfConsistentField& scf) {
    scf.SetPrintLevel(args);
    scf.SetArguments(args, guess, *data);
    scf.AllocateSpaces(*data);
    scf.TransformOneElectronMatrixToKSpace(*data);
    scf.SetInitialGuess(args, guess, *data);
  }
};

// The SCFs write their wave-function files into the working directory.
class FragmentGuess : public tarnu_test::InScratchDirectory<> {
 protected:
  FragmentGuess() : InScratchDirectory("scf-fragden-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

const char kTwoWaters[] = " type fragden\n frag 0 1 1 3 4\n frag 0 1 2 5-6\n";

// Basis functions of each fragment in the 6-31G dimer: O has 9, H 2, listed O O H H H H.
std::vector<int> FragmentFunctions(int fragment) {
  std::vector<int> f;
  auto add = [&](int first, int count) {
    for (int i = 0; i < count; ++i) f.push_back(first + i);
  };
  if (fragment == 0) {
    add(0, 9);   // O1
    add(18, 2);  // H3
    add(20, 2);  // H4
  } else {
    add(9, 9);   // O2
    add(22, 2);  // H5
    add(24, 2);  // H6
  }
  return f;
}

TEST_F(FragmentGuess, DensityIsBlockDiagonalAndEnergyIsTheSumOfTheFragments) {
  Model m(DimerInput("", kTwoWaters));
  SelfConsistentField scf;
  m.Guess(scf);
  ASSERT_EQ(scf.NumBasisFunctions, 26);
  EXPECT_NEAR(scf.LastSCFEnergy, kPsi4Donor + kPsi4Acceptor, 1e-6);
  const std::vector<int> a = FragmentFunctions(0), b = FragmentFunctions(1);
  for (int i : a)
    for (int j : b) {
      EXPECT_EQ(scf.BuildDensityAlpha(i, j), 0.0);
      EXPECT_EQ(scf.BuildDensityAlpha(j, i), 0.0);
    }
  // Each block holds its ten electrons: tr(P_f S_f) over the fragment's functions.
  for (const std::vector<int>& f : {a, b}) {
    double electrons = 0.0;
    for (int i : f)
      for (int j : f) electrons += scf.BuildDensityAlpha(i, j) * scf.OverlapMatrix(j, i);
    EXPECT_NEAR(electrons, 10.0, 1e-8);
  }
  // The fragment orbitals, placed in the fragments' MO columns, are orthonormal in the
  // molecule's metric within each fragment.
  for (int k = 0; k < 2; ++k) {
    const Eigen::MatrixXd c = scf.MOCoefficientsAlpha.middleCols(scf.BlockOrbitalOffsets[k], 13);
    EXPECT_LT((c.transpose() * scf.OverlapMatrix * c - Eigen::MatrixXd::Identity(13, 13))
                  .cwiseAbs()
                  .maxCoeff(),
              1e-8);
  }
  EXPECT_EQ(scf.BlockOrbitalOffsets[1], 13);
  // The fragment SCFs leave the job's wave-function file to the SCF they serve: after the
  // guess alone no file has been written.
  DIR* dir = opendir(".");
  ASSERT_NE(dir, nullptr);
  for (dirent* e = readdir(dir); e; e = readdir(dir)) {
    const std::string name = e->d_name;
    EXPECT_FALSE(name.size() >= 5 && name.compare(name.size() - 5, 5, ".mwfn") == 0) << name;
  }
  closedir(dir);
}

TEST_F(FragmentGuess, ConvergesToTheEnergyOfTheAtomicDensityGuess) {
  Model fragments(DimerInput("", kTwoWaters));
  SelfConsistentField from_fragments;
  from_fragments.CalcEnergy(fragments.args, fragments.guess, *fragments.data);
  Model atoms(DimerInput("", " type atmden\n"));
  SelfConsistentField from_atoms;
  from_atoms.CalcEnergy(atoms.args, atoms.guess, *atoms.data);
  EXPECT_NEAR(from_fragments.SCFEnergy, from_atoms.SCFEnergy, 1e-8);
  EXPECT_NEAR(from_fragments.SCFEnergy, kPsi4Dimer, 1e-8);
}

TEST_F(FragmentGuess, UnrestrictedFragmentsKeepTheirSpinDensities) {
  // The dimer cation with the charge and the unpaired electron on the donor: 5 alpha and 4 beta
  // electrons there, 5 and 5 on the acceptor.
  Model m(DimerInput(" charge 1\n spin2p1 2\n", " type fragden\n frag 1 2 1 3 4\n frag 0 1 2 5-6\n"));
  SelfConsistentField scf;
  m.Guess(scf);
  EXPECT_NEAR(scf.LastSCFEnergy, kPsi4DonorCation + kPsi4Acceptor, 1e-6);
  const std::vector<int> a = FragmentFunctions(0), b = FragmentFunctions(1);
  auto count = [&](const Eigen::MatrixXd& p, const std::vector<int>& f) {
    double n = 0.0;
    for (int i : f)
      for (int j : f) n += p(i, j) * scf.OverlapMatrix(j, i);
    return n;
  };
  EXPECT_NEAR(count(scf.BuildDensityAlpha, a), 5.0, 1e-8);
  EXPECT_NEAR(count(scf.BuildDensityBeta, a), 4.0, 1e-8);
  EXPECT_NEAR(count(scf.BuildDensityAlpha, b), 5.0, 1e-8);
  EXPECT_NEAR(count(scf.BuildDensityBeta, b), 5.0, 1e-8);
  for (int i : a)
    for (int j : b) EXPECT_EQ(scf.BuildDensityBeta(i, j), 0.0);
}

TEST_F(FragmentGuess, PrintsTheFragmentConfiguration) {
  Model m(DimerInput("", " type fragden\n frag 0 -1 1 3 4\n frag 0 1 2 5-6\n"));
  m.args.PrintLevel = 0;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] {
    scf.SetPrintLevel(m.args);
    scf.SetArguments(m.args, m.guess, *m.data);
  });
  EXPECT_NE(out.find("SCF block-localization configuration:\n"
                     " Block localization is based on molecule fragmentation:\n"
                     " # of blocks: 2\n"
                     " Block 1: \n"
                     "  Charge: 0; 2S+1: -1; # of atoms: 3\n"
                     "  Atom indices: 1 3 4 \n"
                     "  # electrons:       10\n"
                     "  # alpha electrons: 5\n"
                     "  # beta electrons:  5\n"
                     "  # basis functions: 13\n"
                     " Block 2: \n"),
            std::string::npos)
      << out;
}

TEST_F(FragmentGuess, ChargesThatDoNotAddUpWarnAndGoOn) {
  // 9 + 10 electrons in the fragments of a neutral 20-electron dimer.
  Model m(DimerInput(" type u\n", " type fragden\n frag 1 2 1 3 4\n frag 0 1 2 5-6\n"));
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] {
    scf.SetPrintLevel(m.args);
    scf.SetArguments(m.args, m.guess, *m.data);
  });
  EXPECT_NE(out.find("The sum of block eletrons (19) is not consistent with the number of "
                     "electrons of the whole molecule (20)"),
            std::string::npos)
      << out;
  EXPECT_EQ(scf.BlockNumAlphaElectrons, (std::vector<int>{5, 5}));
  EXPECT_EQ(scf.BlockNumBetaElectrons, (std::vector<int>{4, 5}));
}

struct SetupCase {
  std::string name;
  std::string scf_lines;
  std::string guess_lines;
  std::string message;
};

class FragmentSetupFailure : public ::testing::TestWithParam<SetupCase> {};

TEST_P(FragmentSetupFailure, StopsWithItsMessage) {
  const SetupCase& c = GetParam();
  Model m(DimerInput(c.scf_lines, " type fragden\n" + c.guess_lines));
  SelfConsistentField scf;
  scf.SetPrintLevel(m.args);
  EXPECT_FATAL_ERROR(scf.SetArguments(m.args, m.guess, *m.data), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FragmentSetupFailure,
    ::testing::Values(
        SetupCase{"no fragment", "", "", "At least 1 fragment is needed for \"fragden\" guess."},
        SetupCase{"overlapping fragments", "", " frag 0 1 1-3\n frag 0 1 3-6\n",
                  "Some atoms, like 3, belong to different fragments, which is not allowed."},
        SetupCase{"atoms missing", "", " frag 0 1 1-2\n frag 0 1 3-4\n",
                  "The sum of fragment atoms (4) is not consistent with the number of atoms of "
                  "the whole molecule (6)."},
        SetupCase{"atom beyond the molecule", "", " frag 0 1 2-4\n frag 0 1 5-7\n",
                  "Invalid fragment indices: 2, 7."},
        SetupCase{"charge beyond the electrons", "", " frag 11 1 1 3 4\n frag 0 1 2 5 6\n",
                  "The charge (11) exceeds the number of electrons of neutral fragment 1 (10)."},
        SetupCase{"parity", "", " frag 0 2 1 3 4\n frag 0 1 2 5 6\n",
                  "The number of electrons (10) cannot lead to the given spin multiplicity (2) "
                  "for fragment 1."},
        SetupCase{"triplet in a restricted SCF", "", " frag 0 1 1 3 4\n frag 0 3 2 5 6\n",
                  "Cannot perform a restricted SCF calculation for the given spin multiplicity "
                  "(3)."},
        SetupCase{"multiplicity too large", " type u\n", " frag 8 5 1 3 4\n frag 0 1 2 5 6\n",
                  "The spin multiplicity (5) is too large for fragment 1."},
        SetupCase{"too few basis functions", " type u\n", " frag -5 1 3\n frag 0 2 1-2 4-6\n",
                  "The number of basis functions (2) is too small to describe the fragment 1."}),
    [](const ::testing::TestParamInfo<SetupCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace
}  // namespace vexalo
