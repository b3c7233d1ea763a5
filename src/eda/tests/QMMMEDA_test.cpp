// The solute-solvent decomposition of a Hartree-Fock water (6-31G*) among two flexible TIP3P
// waters: the identities of its terms in every printed line; the van der Waals term against the
// Lennard-Jones sum over the solute-solvent atom pairs; the electrostatic term against another
// program (Psi4 1.3.2, exact integrals, the six TIP3P charges as external charges), also for a
// solute with a stretched bond; an open-shell solute; and the messages of the "qmmmeda" block.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "EDATestSupport.h"
#include "eda/QMMMEDA.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"

namespace vexalo {
namespace {

std::string SourceDir() {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/eda/tests/data"));
}

// Water 1 of examples/water3.xyz (or of the atom lines `mol`) is the solute, waters 2 and 3 the
// solvent.
std::string WaterInWater(const std::string& more, const std::string& mol = "") {
  const std::string root = SourceDir();
  return "task\n eda hf/charmm\nend\nmol\n" + (mol.empty() ? " " + root + "/examples/water3.xyz\n" : mol) +
         "end\nqmmm\n qm_region 1-3\nend\n" +
         "charmm\n topology " + root + "/examples/water3.psf\n parameters " + root +
         "/data/charmm/water_tip3p.prm\n rcutoff 15\n rswitch 16\nend\nbasis\n " +
         eda_test::Library("6-31g*") + "\nend\n" + more;
}

const double kAtoms[9][3] = {{1.971428, 2.035863, 2.254526}, {2.326472, 2.901167, 2.170376},
                             {1.031094, 2.121618, 2.093403}, {2.175786, 1.756474, 5.882041},
                             {2.597786, 1.591340, 6.695184}, {2.826997, 2.133376, 5.246521},
                             {2.092354, 2.069338, 9.794496}, {1.204993, 2.369370, 9.865623},
                             {2.520988, 2.888171, 9.610479}};

double Distance(int a, int b) {
  const double dx = kAtoms[a][0] - kAtoms[b][0], dy = kAtoms[a][1] - kAtoms[b][1],
               dz = kAtoms[a][2] - kAtoms[b][2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class QMMMEDATest : public tarnu_test::InScratchDirectory<> {
 protected:
  QMMMEDATest() : InScratchDirectory("eda-qmmm-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
  void Run(QMMMEDA& eda, const std::string& more, std::string& log, const std::string& mol = "") {
    InputFile input = tarnu_test::InputFromText(WaterInWater(more, mol));
    ComputationalData::Model model;
    model.kind = 2;
    model.scf_method = "hf";
    ComputationalData data(model, input, false);
    log = tarnu_test::CaptureStdout([&] { eda.CalcQMMMEDA(data); });
  }
};

// Every printed line keeps tot = vdw + ele, ele = ver + pol and pol = dist + gain exactly.
void ExpectPrintedIdentities(const std::string& log, const std::string& heading, int rows) {
  const std::vector<std::vector<double>> printed = eda_test::PrintedRows(log, heading);
  ASSERT_EQ(static_cast<int>(printed.size()), rows) << heading;
  for (const std::vector<double>& r : printed) {
    ASSERT_EQ(r.size(), 8u);
    std::vector<long long> u;
    for (int c = 1; c < 8; ++c) u.push_back(std::llround(r[c] * 100));
    EXPECT_EQ(u[0], u[1] + u[2]) << heading << " job " << r[0];
    EXPECT_EQ(u[2], u[3] + u[4]) << heading << " job " << r[0];
    EXPECT_EQ(u[4], u[5] + u[6]) << heading << " job " << r[0];
  }
}

TEST_F(QMMMEDATest, WaterAmongWatersTermsAndIdentities) {
  QMMMEDA eda;
  std::string log;
  Run(eda,
      std::string(eda_test::kConvergence) +
          "end\nqmmmeda\n zero_charge_resid 2\n zero_charge_atoms 7-9\nend\n",
      log);
  ASSERT_EQ(eda.num_jobs, 3);
  for (int j = 0; j < 3; ++j) {
    const std::vector<double> t = eda.Terms(j);
    EXPECT_NEAR(t[0], t[1] + t[2], 1e-9);
    EXPECT_NEAR(t[2], t[3] + t[4], 1e-9);
    EXPECT_NEAR(t[4], t[5] + t[6], 1e-9);
  }
  ExpectPrintedIdentities(log, " Job  delE_tot  delE_vdw  delE_ele  delE_ver  delE_pol delE_dist delE_gain\n---", 3);
  const size_t difference = log.find("Energy difference. (Job 0 minus Job N, kcal/mol)");
  ASSERT_NE(difference, std::string::npos);
  ExpectPrintedIdentities(log.substr(difference), "delE_gain\n---", 3);
  EXPECT_EQ(eda_test::PrintedRows(log.substr(difference), "delE_gain\n---").front(),
            std::vector<double>(8, 0.0));
  EXPECT_TRUE(eda.gas_beta.size() == 0) << "a closed-shell solute carries alpha orbitals only";

  // Van der Waals: the Lennard-Jones energy of the solute atoms with the switched-on solvent
  // atoms, from the TIP3P parameters (no cutoff: rcutoff < rswitch).
  const double eps[2] = {0.1521, 0.046}, half[2] = {1.7682, 0.2245};
  auto lj = [&](int first_mm, int last_mm) {
    double e = 0.0;
    for (int a = 0; a < 3; ++a)
      for (int b = first_mm; b <= last_mm; ++b) {
        const int ta = a % 3 == 0 ? 0 : 1, tb = b % 3 == 0 ? 0 : 1;
        const double x = std::pow((half[ta] + half[tb]) / Distance(a, b), 6);
        e += std::sqrt(eps[ta] * eps[tb]) * (x * x - 2.0 * x);
      }
    return e;
  };
  EXPECT_NEAR(eda.Terms(0)[1], lj(3, 8), 1e-9);
  EXPECT_NEAR(eda.Terms(1)[1], lj(6, 8), 1e-9);
  EXPECT_NEAR(eda.Terms(2)[1], lj(3, 5), 1e-9);

  // Electrostatics: the other program's energy of the solute in the six charges (nuclei-charge
  // energy included) less its gas-phase energy, -76.0089929067 - (-76.0091434949) Eh. The
  // solute's own bond and angle strain is no part of it.
  const double psi4 = (-76.0089929067 - (-76.0091434949)) * QMMMEDA::HartreeToKcal;
  EXPECT_NEAR(eda.Terms(0)[2], psi4, 1e-3);
  EXPECT_NEAR(eda.gas_energy, -76.0091434949, 1e-7);
}

// A strained solute: the first O-H bond stretched to 1.10 Angstrom along its direction puts
// about 9 kcal/mol of bond strain into the solute's force-field energy, none of which belongs to
// its interaction with the solvent. The electrostatic term is the other program's (Psi4 1.3.2,
// same set-up) solvated less gas-phase energy at this geometry,
// -75.9908831353 - (-75.9910133400) Eh.
TEST_F(QMMMEDATest, StrainedSoluteLeavesTheInteractionTerms) {
  const double h1[3] = {2.387308, 3.049435, 2.155957};
  std::string mol;
  for (int a = 0; a < 9; ++a) {
    const double* x = a == 1 ? h1 : kAtoms[a];
    mol += std::string(a % 3 == 0 ? " O " : " H ") + std::to_string(x[0]) + " " +
           std::to_string(x[1]) + " " + std::to_string(x[2]) + "\n";
  }
  QMMMEDA eda;
  std::string log;
  Run(eda, std::string(eda_test::kConvergence) + "end\n", log, mol);
  ASSERT_EQ(eda.num_jobs, 1);
  const std::vector<double> t = eda.Terms(0);
  EXPECT_NEAR(eda.gas_energy, -75.9910133400, 1e-7);
  EXPECT_NEAR(t[2], (-75.9908831353 - (-75.9910133400)) * QMMMEDA::HartreeToKcal, 1e-3);
  EXPECT_NEAR(t[0], t[1] + t[2], 1e-9);
  EXPECT_NEAR(t[2], t[3] + t[4], 1e-9);
  EXPECT_NEAR(t[4], t[5] + t[6], 1e-9);
}

// An open-shell solute with the automatic SCF type: its beta orbitals go from run to run.
TEST_F(QMMMEDATest, OpenShellSoluteCarriesItsBetaOrbitals) {
  // The child process re-runs the binary: the parent's OpenMP threads do not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tarnu_test::RouteStdoutToStderr();
        QMMMEDA eda;
        std::string log;
        Run(eda, std::string(eda_test::kConvergence) + " charge 1\nend\n", log);
        const std::vector<double> t = eda.Terms(0);
        const bool ok = eda.gas_beta.cols() == eda.num_basis &&
                        std::fabs(t[0] - t[1] - t[2]) < 1e-9 &&
                        std::fabs(t[4] - t[5] - t[6]) < 1e-9;
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

struct BlockCase {
  const char* name;
  const char* line;
  const char* message;
};

class QMMMEDABlock : public tarnu_test::InScratchDirectory<::testing::TestWithParam<BlockCase>> {
 protected:
  QMMMEDABlock() : InScratchDirectory("eda-qmmm-block-") {}
};

TEST_P(QMMMEDABlock, RefusesWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const BlockCase& c = GetParam();
  EXPECT_FATAL_ERROR(
      {
        InputFile input =
            tarnu_test::InputFromText(WaterInWater(std::string("qmmmeda\n") + c.line + "\nend\n"));
        ComputationalData::Model model;
        model.kind = 2;
        model.scf_method = "hf";
        ComputationalData data(model, input, false);
        QMMMEDA().SetQMMMEDArgument(data);
      },
      c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, QMMMEDABlock,
    ::testing::Values(
        BlockCase{"AtomsWithoutArgument", "zero_charge_atoms",
                  "There should be at least one argument for \"zero_charge_atoms\". (in src/eda/"},
        BlockCase{"ReversedRange", "zero_charge_atoms 5-3",
                  "Invalid argument \"5-3\" for \"zero_charge_atoms\". The first number should not "
                  "be greater than the second one."},
        BlockCase{"MalformedRange", "Zero_Charge_Resid 2:3",
                  "Invalid argument \"2:3\" for \"Zero_Charge_Resid\". It should be \"1-6\" or \"8\"."},
        BlockCase{"AtomZero", "zero_charge_atoms 0",
                  "Invalid zero-charged atom indices: they should be between 1 and 9."},
        BlockCase{"AtomBeyondTheSystem", "zero_charge_atoms 4 8-10",
                  "Invalid zero-charged atom indices: they should be between 1 and 9."},
        BlockCase{"ResidueNotInTheTopology", "zero_charge_resid 2 4",
                  "Invalid zero-charged residue id."},
        // The solute (atoms 1-3, residue 1) cannot be switched off against itself.
        BlockCase{"AtomOfTheQMRegion", "zero_charge_atoms 4-6 2",
                  "Invalid zero-charged atom indices: atom 2 belongs to the QM region, and only MM "
                  "atoms can be switched off."},
        BlockCase{"ResidueOfTheQMRegion", "zero_charge_resid 2 1",
                  "Invalid zero-charged residue id: residue 1 holds atom 1 of the QM region, and "
                  "only MM atoms can be switched off."},
        BlockCase{"UnknownKeyword", "zero_charges 2", "Unknown keyword in \"qmmmeda\": \"zero_charges\"."}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexalo
