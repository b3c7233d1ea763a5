// The block-localised (TSO) SCF on water, HF/STO-3G: one block over every function and electron
// is the ordinary UHF; two waters far apart as two fragments give twice the monomer; at contact
// the constraint can only raise the energy. Every message of the block set-up (basis and orbital
// forms, and the checks around them) is reached by a named case; the fragment form's messages
// are in the fragment-guess test.
//
// Reference energy: Psi4 1.3.2, HF/STO-3G, reference uhf (equal to rhf here), scf_type pk,
// e_convergence 1e-11, d_convergence 1e-9, no_com, no_reorient, c1, at the geometry below in
// Angstrom.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestGeometry.h"
#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "scf/SelfConsistentField.h"
#include "SCFModelFromText.h"
#include "support/CaptureStdout.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"
#include "support/ScratchDirectory.h"
#include "system/RunStatus.h"
#include "wfn/MWFN.h"

namespace vexalo {
namespace {

using tarnu_test::DataDir;

constexpr double kPsi4Water = -74.9630631298;

const char kWater[] =
    " O 0.000000 0.000000 0.000000\n H 0.000000 0.757000 0.587000\n"
    " H 0.000000 -0.757000 0.587000\n";

// Water, a second water `shift` Angstrom away along x when shift > 0.
std::string Input(const std::string& scf_lines, const std::string& guess_lines, double shift = 0.0,
                  const std::string& extra = "") {
  std::string mol = kWater;
  if (shift > 0.0) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  " O %.6f 0.000000 0.000000\n H %.6f 0.757000 0.587000\n"
                  " H %.6f -0.757000 0.587000\n",
                  shift, shift, shift);
    mol += buf;
  }
  return "mol\n" + mol + "end\nbasis\n " + DataDir() +
         "basis/sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-14\n" +
         scf_lines + "end\nscfguess\n" + guess_lines + "end\n" + extra;
}

const char kTSOLines[] = " type u\n no_scf tso\n";

struct Model : SCFModelFromText {
  explicit Model(const std::string& text) : SCFModelFromText(text, 0) {}
  double Energy() {
    SelfConsistentField scf;
    scf.CalcEnergy(args, guess, *data);
    return scf.SCFEnergy;
  }
};

// The SCFs write their wave-function files into the working directory.
class TSO : public tarnu_test::InScratchDirectory<> {
 protected:
  TSO() : InScratchDirectory("scf-tso-") {}
  void SetUp() override {
    omp_set_num_threads(2);
    InScratchDirectory::SetUp();
  }
};

TEST_F(TSO, OneBlockOverEverythingIsTheUnrestrictedSCF) {
  Model m(Input(" type u\n no_scf tso\n", " type bas\n bas 10 1 1-7\n"));
  m.args.PrintLevel = 1;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_NEAR(scf.SCFEnergy, kPsi4Water, 1e-8);
  EXPECT_TRUE(scf.Converged);
  const std::string dashes(93, '-');
  EXPECT_NE(out.find(dashes + "\n Under targeted state orbitals (TSO) constraint\n" + dashes +
                     "\n  #it"),
            std::string::npos)
      << out;
  // From the unit-vector start the first row measures against a zero guess energy.
  EXPECT_NE(out.find("guess"), std::string::npos);
  EXPECT_NE(out.find(" diis "), std::string::npos);
  EXPECT_NE(out.find(" Great (^ _ ^) SCF has converged in "), std::string::npos) << out;
  // Five alpha and five beta electrons in the one block, occupations 1 or 0.
  EXPECT_DOUBLE_EQ(scf.OccupanciesAlpha.sum(), 5.0);
  EXPECT_DOUBLE_EQ(scf.OccupanciesBeta.sum(), 5.0);
  EXPECT_EQ(scf.FermiLevel, 0.0);
}

TEST_F(TSO, WithoutDIISEveryRowAfterTheFirstIsADiagonalisation) {
  Model m(Input(" type u\n no_scf tso\n no_diis\n", " type bas\n bas 10 1 1-7\n"));
  m.args.PrintLevel = 1;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_NEAR(scf.SCFEnergy, kPsi4Water, 1e-8);
  EXPECT_EQ(out.find(" diis "), std::string::npos) << out;
  EXPECT_NE(out.find(" diag "), std::string::npos) << out;
}

TEST_F(TSO, TwoWatersFarApartAreTwiceOneWater) {
  Model m(Input(" type u\n no_scf tso\n", " type fragden\n frag 0 1 1-3\n frag 0 1 4-6\n", 100.0));
  EXPECT_NEAR(m.Energy(), 2.0 * kPsi4Water, 1e-6);
}

TEST_F(TSO, BasisBlocksScatteredOverTheBasisStayApart) {
  // Two waters 100 Angstrom apart listed O O H H H H: each molecule's functions (O 5, H 1 each
  // in STO-3G) are two separate ranges, so the blocks' MO columns are not their functions'
  // positions. With DIIS from the first iteration on, the run must still reach twice the
  // monomer energy.
  const std::string text =
      "mol\n O 0 0 0\n O 100 0 0\n H 0 0.757 0.587\n H 0 -0.757 0.587\n"
      " H 100 0.757 0.587\n H 100 -0.757 0.587\nend\nbasis\n " +
      DataDir() +
      "basis/sto-3g\nend\nscf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-14\n"
      " type u\n no_scf tso\nend\nscfguess\n type bas\n bas 10 1 1-5 11-12\n"
      " bas 10 1 6-10 13-14\nend\n";
  Model m(text);
  SelfConsistentField scf;
  scf.CalcEnergy(m.args, m.guess, *m.data);
  EXPECT_NEAR(scf.SCFEnergy, 2.0 * kPsi4Water, 1e-6);
  // Block 1's orbitals have no weight on block 2's functions.
  for (int j = 0; j < 7; ++j)
    for (int i : {5, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(scf.MOCoefficientsAlpha(i, j), 0.0);
}

TEST_F(TSO, AtContactTheConstraintRaisesTheEnergy) {
  // Two waters 2.5 Angstrom apart along x: the block-localised state is variational within the
  // unrestricted determinants, so it lies above (or at) the unconstrained one, and the two
  // differ by the delocalisation between the molecules.
  Model tso(Input(" type u\n no_scf tso\n", " type fragden\n frag 0 1 1-3\n frag 0 1 4-6\n", 2.5));
  Model uhf(Input(" type u\n", " type atmden\n", 2.5));
  const double e_tso = tso.Energy(), e_uhf = uhf.Energy();
  EXPECT_GT(e_tso, e_uhf);
  EXPECT_LT(e_tso - e_uhf, 0.05);
}

TEST_F(TSO, PrintsTheBasisConfiguration) {
  Model m(Input(" type u\n no_scf tso\n", " type bas\n bas 9 -2 1-5\n bas 2 1 6-7\n"));
  m.args.PrintLevel = 0;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] {
    scf.SetPrintLevel(m.args);
    scf.SetArguments(m.args, m.guess, *m.data);
  });
  // A negative 2S+1 puts the unpaired electron in beta: 4 alpha and 5 beta.
  // The electron-sum warning stands between the header and the table.
  EXPECT_NE(out.find(" # of blocks: 2\n"
                     " Block 1: \n"
                     "  Basis function indices: 1 2 3 4 5 \n"
                     "  # electrons:       9\n"
                     "  # alpha electrons: 4\n"
                     "  # beta electrons:  5\n"
                     "  # basis functions: 5\n"
                     " Block 2: \n"
                     "  Basis function indices: 6 7 \n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("SCF block-localization configuration:\n"
                     " Block localization is based on basis function decomposition:\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("The sum of block eletrons (11) is not consistent with the number of "
                     "electrons of the whole molecule (10)"),
            std::string::npos)
      << out;
  EXPECT_EQ(scf.BlockOrbitalOffsets, (std::vector<int>{0, 5}));
  EXPECT_EQ(scf.BlockNumAlphaElectronsTotal, 5);
  EXPECT_EQ(scf.BlockNumBetaElectronsTotal, 6);
}

TEST_F(TSO, PrintsTheOrbitalConfiguration) {
  Model m(Input(" type u\n no_scf tso\n", " type tso\n orb 8 1 1-4 7 : 1-4 6\n orb 2 1 5-6 : 5 7\n"));
  m.args.PrintLevel = 0;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] {
    scf.SetPrintLevel(m.args);
    scf.SetArguments(m.args, m.guess, *m.data);
  });
  EXPECT_NE(out.find("TSO-SCF configuration:\n"
                     " Subspace partition is based on orbital decomposition from preset "
                     "block-localization configuration.\n"
                     " # of subspaces: 2\n"
                     " Subspace 1: \n"
                     "  Alpha orbital indices: 1 2 3 4 7 \n"
                     "  Beta orbital indices: 1 2 3 4 6 \n"
                     "  # electrons:       8\n"
                     "  # alpha electrons: 4\n"
                     "  # beta electrons:  4\n"
                     "  # basis functions: 5\n"
                     " Subspace 2: \n"
                     "  Alpha orbital indices: 5 6 \n"
                     "  Beta orbital indices: 5 7 \n"),
            std::string::npos)
      << out;
}

// The UHF wave function of water, written to `file` as the reference of an orbital guess.
void WriteUHFReference(const std::string& file) {
  Model uhf(Input(" type u\n", " type atmden\n"));
  uhf.Energy();
  MWFN::Write(file, "reference", uhf.data->wavefunction);
}

double NumberAfter(const std::string& out, const std::string& key) {
  const size_t at = out.find(key);
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 0.0 : std::strtod(out.c_str() + at + key.size(), nullptr);
}

TEST_F(TSO, OccupiedAndVirtualBlocksOfTheUHFReproduceIt) {
  WriteUHFReference("ref.mwfn");
  Model m(Input(kTSOLines, " type mwfn\n file ref.mwfn\n orb 10 1 1-5 : 1-5\n orb 0 1 6-7 : 6-7\n"));
  m.args.PrintLevel = 1;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_NEAR(scf.SCFEnergy, kPsi4Water, 1e-8);
  EXPECT_NEAR(NumberAfter(out, "Reference energy:"), kPsi4Water, 1e-7);
  EXPECT_NEAR(NumberAfter(out, "E(Current)-E(Ref):"), 0.0, 1e-5);
}

TEST_F(TSO, TheTransitionUsesTheReferenceReadAtTheGuess) {
  // The reference in the job's own wave-function file, which the SCF rewrites every iteration.
  // The excited block (HOMO -> LUMO in both spins) lies well above the reference, and the
  // transition section still compares with the reference as read.
  WriteUHFReference(RunStatus::GetJobName() + ".mwfn");
  Model m(Input(kTSOLines, " type mwfn\n orb 10 1 1-4 6 : 1-4 6\n orb 0 1 5 7 : 5 7\n"));
  m.args.PrintLevel = 1;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_GT(scf.SCFEnergy, kPsi4Water + 0.1);
  EXPECT_NEAR(NumberAfter(out, "Reference energy:"), kPsi4Water, 1e-7);
  EXPECT_NEAR(NumberAfter(out, "E(Current)-E(Ref):"),
              (scf.SCFEnergy - kPsi4Water) * 27.21138602063, 1e-5);
}

// Block-localised excitation from the UHF reference, one block over every orbital: alpha HOMO
// (5) -> LUMO (6) is the maximum-overlap determinant of Psi4 1.3.2 (reference uhf, scf_type pk,
// e_convergence 1e-11, d_convergence 1e-9, mom_start 1, mom_occ [6], mom_vir [5]).
constexpr double kPsi4WaterAlphaHomoLumo = -74.5501504502;

TEST_F(TSO, ExcitationFollowsTheChosenConfiguration) {
  WriteUHFReference("ref.mwfn");
  Model m(Input(" type u\n no_scf ble\n",
                " type mwfn\n file ref.mwfn\n orb 10 1 1-7 : 1-7\n ble 1 1-4 6 : 1-5\n"));
  m.args.PrintLevel = 0;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_NEAR(scf.SCFEnergy, kPsi4WaterAlphaHomoLumo, 1e-6);
  EXPECT_NEAR(NumberAfter(out, "Reference energy:"), kPsi4Water, 1e-7);
  // (-74.5501504502 + 74.9630631298) x 27.21138602063 eV.
  EXPECT_NEAR(NumberAfter(out, "E(Current)-E(Ref):"), 11.2359, 5e-4);
  EXPECT_NE(out.find("BLE-SCF configuration:\n"
                     " Subspace partition is based on orbital decomposition from file: ref.mwfn\n"
                     " # of subspaces: 1\n"
                     " Subspace 1: \n"
                     "  Alpha orbital indices: 1 2 3 4 5 6 7 \n"
                     "  Beta orbital indices: 1 2 3 4 5 6 7 \n"
                     "  Block-localized Alpha occupied orbital indices: 1 2 3 4 6 \n"
                     "  Block-localized Beta occupied orbital indices: 1 2 3 4 5 \n"
                     "  # electrons:       10\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" Under Block-Localized Excitation (BLE) constraint\n"), std::string::npos);
  EXPECT_DOUBLE_EQ(scf.OccupanciesAlpha.sum(), 5.0);
  EXPECT_DOUBLE_EQ(scf.OccupanciesBeta.sum(), 5.0);
}

TEST_F(TSO, ExcitationFromAPreparedTSOReference) {
  // The "tso" guess makes the reference itself: a TSO run on the one fragment (the UHF state),
  // written to the default reference file.
  Model m(Input(" type u\n no_scf ble\n",
                " type tso\n frag 0 1 1-3\n orb 10 1 1-7 : 1-7\n ble 1 1-4 6 : 1-5\n"));
  m.args.PrintLevel = 0;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_NEAR(scf.SCFEnergy, kPsi4WaterAlphaHomoLumo, 1e-6);
  const std::string file = RunStatus::GetJobName() + "-ref.mwfn";
  EXPECT_NE(out.find("Write reference wave function to \"" + file + "\".\n"), std::string::npos)
      << out;
  EXPECT_EQ(access(file.c_str(), R_OK), 0);
  EXPECT_NEAR(NumberAfter(out, "Reference energy:"), kPsi4Water, 1e-7);
  EXPECT_NEAR(NumberAfter(out, "E(Current)-E(Ref):"), 11.2359, 5e-4);
}

TEST_F(TSO, ExcitationWithoutEntriesIsTheTSOState) {
  WriteUHFReference("ref.mwfn");
  Model m(Input(" type u\n no_scf ble\n",
                " type mwfn\n file ref.mwfn\n orb 10 1 1-5 : 1-5\n orb 0 1 6-7 : 6-7\n"));
  m.args.PrintLevel = 1;
  SelfConsistentField scf;
  const std::string out = tarnu_test::CaptureStdout([&] { scf.CalcEnergy(m.args, m.guess, *m.data); });
  EXPECT_NEAR(scf.SCFEnergy, kPsi4Water, 1e-8);
  EXPECT_EQ(out.find("Block-localized"), std::string::npos);
}

// Linearly dependent block orbitals or expansion vectors cannot come out of the fragment and
// basis forms (their blocks take disjoint sets of functions); they are made here by hand on a
// set-up model, and each factorisation that meets them stops the run.
class TSOFactorisation : public TSO {
 protected:
  void Prepare(SelfConsistentField& scf, Model& m) {
    scf.SetPrintLevel(m.args);
    scf.SetArguments(m.args, m.guess, *m.data);
    scf.AllocateSpaces(*m.data);
    scf.TransformOneElectronMatrixToKSpace(*m.data);
    scf.SetInitialGuess(m.args, m.guess, *m.data);
    scf.CalcBlockOverlapMatrices();
  }
};

TEST_F(TSOFactorisation, DependentOccupiedOrbitalsStop) {
  Model m(Input(" type u\n no_scf tso\n", " type bas\n bas 10 1 1-7\n"));
  SelfConsistentField scf;
  Prepare(scf, m);
  scf.MOCoefficientsBeta.col(1) = scf.MOCoefficientsBeta.col(0);
  EXPECT_FATAL_ERROR(scf.CalcBlockDensityMatrices(),
                     "The overlap matrix of the occupied beta block orbitals is singular");
}

TEST_F(TSOFactorisation, DependentExpansionVectorsStop) {
  Model m(Input(" type u\n no_scf tso\n", " type bas\n bas 6 1 1-5\n bas 4 1 6-7\n"));
  SelfConsistentField scf;
  Prepare(scf, m);
  scf.CalcBlockDensityMatrices();
  scf.CalcFockMatrix(*m.data);
  scf.BlockSpaceAlpha[1].col(1) = scf.BlockSpaceAlpha[1].col(0);
  scf.CalcBlockOverlapMatrices();
  EXPECT_FATAL_ERROR(scf.DiagonalizeBlockLocalizedFockMatrices(),
                     "The overlap matrix of the alpha expansion vectors of block 2 is not positive "
                     "definite");
}

struct SetupCase {
  std::string name;
  std::string scf_lines;
  std::string guess_lines;
  std::string message;
  int stage = 0;  // 0 set-up, 1 set-up and guess, 2 the whole energy
  std::string extra = "";
  bool pho = false;
};

class BlockSetupFailure : public TSO, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(BlockSetupFailure, StopsWithItsMessage) {
  const SetupCase& c = GetParam();
  Model m(Input(c.scf_lines, c.guess_lines, 0.0, c.extra));
  if (c.pho) m.data->pho_atoms = {0};
  SelfConsistentField scf;
  scf.SetPrintLevel(m.args);
  if (c.stage == 0) {
    EXPECT_FATAL_ERROR(scf.SetArguments(m.args, m.guess, *m.data), c.message);
  } else if (c.stage == 1) {
    EXPECT_FATAL_ERROR(
        {
          scf.SetArguments(m.args, m.guess, *m.data);
          scf.AllocateSpaces(*m.data);
          scf.TransformOneElectronMatrixToKSpace(*m.data);
          scf.SetInitialGuess(m.args, m.guess, *m.data);
        },
        c.message);
  } else {
    EXPECT_FATAL_ERROR(scf.CalcEnergy(m.args, m.guess, *m.data), c.message);
  }
}

const char kTSO[] = " type u\n no_scf tso\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSetupFailure,
    ::testing::Values(
        SetupCase{"bas without TSO", "", " type bas\n bas 10 1 1-7\n",
                  "\"Bas\" option can only be used for TSO calculations."},
        SetupCase{"tso guess without TSO", "", " type tso\n orb 10 1 1-7 : 1-7\n",
                  "TSO guess can only be used for TSO calculations."},
        SetupCase{"BLE without orbital blocks", " type u\n no_scf ble\n", " type atmden\n",
                  "BLE calculation must use \"mwfn\" or \"tso\" as initial guess."},
        SetupCase{"restricted BLE mwfn", " type r\n no_scf ble\n", " type mwfn\n orb 10 1 1-7 : 1-7\n",
                  "BLE calculations with MWFN guess must use unrestricted SCF type."},
        SetupCase{"restricted BLE tso", " type r\n no_scf ble\n", " type tso\n orb 10 1 1-7 : 1-7\n",
                  "TSO calculations with TSO guess must use unrestricted SCF type."},
        SetupCase{"BLE without orbital space", " type u\n no_scf ble\n", " type mwfn\n",
                  "At least 1 orbital space is needed for \"MWFN\" guess in BLE calculations."},
        SetupCase{"ble entry naming no block", " type u\n no_scf ble\n",
                  " type mwfn\n orb 10 1 1-7 : 1-7\n ble 2 1-5 : 1-5\n",
                  "The block number (2) of \"ble\" entry 1 is not between 1 and the number of "
                  "blocks (1)."},
        SetupCase{"ble entry with block 0", " type u\n no_scf ble\n",
                  " type mwfn\n orb 10 1 1-7 : 1-7\n ble 0 1-5 : 1-5\n",
                  "The block number (0) of \"ble\" entry 1 is not between 1 and the number of "
                  "blocks (1)."},
        SetupCase{"two ble entries for one block", " type u\n no_scf ble\n",
                  " type mwfn\n orb 10 1 1-7 : 1-7\n ble 1 1-5 : 1-5\n ble 1 1-4 6 : 1-5\n",
                  "Block 1 is named by more than one \"ble\" entry."},
        SetupCase{"ble position outside the block", " type u\n no_scf ble\n",
                  " type mwfn\n orb 10 1 1-5 : 1-5\n orb 0 1 6-7 : 6-7\n ble 1 1-4 6 : 1-5\n",
                  "The alpha position 6 of \"ble\" entry 1 lies outside block 1, which has 5 "
                  "orbitals."},
        SetupCase{"ble positions fewer than electrons", " type u\n no_scf ble\n",
                  " type mwfn\n orb 10 1 1-7 : 1-7\n ble 1 1-5 : 1-4\n",
                  "The \"ble\" entry 1 lists 4 beta positions, fewer than the 5 beta electrons of "
                  "block 1."},
        SetupCase{"ble position twice", " type u\n no_scf ble\n",
                  " type mwfn\n orb 10 1 1-7 : 1-7\n ble 1 1-4 4 : 1-5\n",
                  "The alpha position 4 is listed more than once in \"ble\" entry 1."},
        SetupCase{"PHO boundary atoms", kTSO, " type bas\n bas 7 2 1-7\n",
                  "Currently, TSO cannot work together with PHO.", 0, "", true},
        SetupCase{"ghost atoms", kTSO, " type bas\n bas 9 2 1-7\n",
                  "Currently, TSO cannot work with ghost atoms.", 0, "basinfo\n ghost 3\nend\n"},
        SetupCase{"restricted fragden", " type r\n no_scf tso\n", " type fragden\n frag 0 1 1-3\n",
                  "TSO calculations with FragDen guess must use unrestricted SCF type."},
        SetupCase{"restricted mwfn", " type r\n no_scf tso\n", " type mwfn\n orb 10 1 1-7 : 1-7\n",
                  "TSO calculations with MWFN guess must use unrestricted SCF type."},
        SetupCase{"restricted tso guess", " type r\n no_scf tso\n",
                  " type tso\n orb 10 1 1-7 : 1-7\n",
                  "TSO calculations with TSO guess must use unrestricted SCF type."},
        SetupCase{"no basis space", kTSO, " type bas\n",
                  "At least 1 basis space is needed for \"bas\" guess."},
        SetupCase{"basis spaces overlap", kTSO, " type bas\n bas 6 1 1-4\n bas 4 1 4-7\n",
                  "Some basis functions, like 4, belong to different basis spaces, which is not "
                  "allowed."},
        SetupCase{"basis functions missing", kTSO, " type bas\n bas 10 1 1-6\n",
                  "The sum of basis functions (6) is not consistent with the number of basis "
                  "functions of the whole molecule (7)."},
        SetupCase{"basis function beyond the basis", kTSO, " type bas\n bas 6 1 2-5\n bas 4 1 6-8\n",
                  "Invalid basis function indices: 2, 8."},
        SetupCase{"block parity", kTSO, " type bas\n bas 10 2 1-7\n",
                  "The number of electrons (10) cannot lead to the given spin multiplicity (2) for "
                  "block 1."},
        SetupCase{"block triplet in a restricted SCF", " no_scf tso\n", " type bas\n bas 8 3 1-7\n",
                  "Cannot perform a restricted SCF calculation for the given spin multiplicity (3)."},
        SetupCase{"block multiplicity too large", kTSO, " type bas\n bas 1 4 1-7\n",
                  "The spin multiplicity (4) is too large for fragment 1."},
        SetupCase{"too few functions in a block", kTSO, " type bas\n bas 3 4 1-2\n bas 7 2 3-7\n",
                  "The number of basis functions (2) is too small to describe the fragment 1."},
        SetupCase{"no orbital space", kTSO, " type mwfn\n",
                  "At least 1 orbital space is needed for \"MWFN\" guess in TSO calculations."},
        SetupCase{"alpha orbitals overlap", kTSO,
                  " type tso\n orb 6 1 1-4 : 1-3\n orb 4 1 4-7 : 4-7\n",
                  "Some alpha orbitals, like 4, belong to different basis spaces, which is not "
                  "allowed."},
        SetupCase{"beta orbitals overlap", kTSO,
                  " type tso\n orb 6 1 1-3 : 1-4\n orb 4 1 4-7 : 4-7\n",
                  "Some beta orbitals, like 4, belong to different basis spaces, which is not "
                  "allowed."},
        SetupCase{"alpha orbitals missing", kTSO, " type tso\n orb 10 1 1-6 : 1-7\n",
                  "The sum of alpha orbitals (6) is not consistent with the number of basis "
                  "functions of the whole molecule (7)."},
        SetupCase{"alpha orbital beyond the basis", kTSO, " type tso\n orb 10 1 2-8 : 1-7\n",
                  "Invalid alpha orbial indices: 2, 8."},
        SetupCase{"beta orbitals missing", kTSO, " type tso\n orb 10 1 1-7 : 1-6\n",
                  "The sum of beta orbitals (6) is not consistent with the number of basis "
                  "functions of the whole molecule (7)."},
        SetupCase{"beta orbital beyond the basis", kTSO, " type tso\n orb 10 1 1-7 : 2-8\n",
                  "Invalid beta orbial indices: 2, 8."},
        SetupCase{"unequal alpha and beta lists", kTSO,
                  " type tso\n orb 6 1 1-3 : 1-4\n orb 4 1 4-7 : 5-7\n",
                  "The number of alpha (3) and beta (4) orbitals in block 1 is different. They "
                  "must be identical."},
        SetupCase{"orbital block parity", kTSO, " type mwfn\n orb 10 2 1-7 : 1-7\n",
                  "The number of electrons (10) cannot lead to the given spin multiplicity (2) for "
                  "block 1."},
        // One orbital twice and another left out passes the count and the index tests.
        SetupCase{"orbital listed twice", kTSO,
                  " type tso\n orb 6 1 1-3 3 : 1-4\n orb 4 1 5-7 : 5-7\n",
                  "The alpha orbital 3 is listed more than once in block 1, which is not allowed."},
        SetupCase{"TSO with a core guess", kTSO, " type hcore\n",
                  "TSO calculation must use \"fragden\", \"bas\", \"mwfn\", or \"tso\" as initial "
                  "guess.",
                  1},
        SetupCase{"restricted bas TSO", " no_scf tso\n", " type bas\n bas 10 1 1-7\n",
                  "TSO cannot be performed in restricted SCF calculations.", 2}),
    [](const ::testing::TestParamInfo<SetupCase>& info) {
      return tarnu_test::CaseName(info.index, info.param.name);
    });

}  // namespace
}  // namespace vexalo
