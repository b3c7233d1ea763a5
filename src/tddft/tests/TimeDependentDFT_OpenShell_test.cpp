// Spin-adapted and spin-flip Tamm-Dancoff roots of open-shell references against configuration
// interaction built from determinants. The reference numbers come from the script
// data/open-shell-ci-reference.py run inside Psi4 1.3.2 (ROHF or UHF/STO-3G, scf_type pk,
// e_convergence 1e-12, d_convergence 1e-10, ints_tolerance 1e-14, guess core, symmetry c1,
// no_reorient, no_com; the geometry of TDDFTRun.h): the Hamiltonian over determinants from Slater's rules with the MO integrals of
// MintsHelper::mo_eri, minus the reference energy.
// - Spin-adapted singles ("SA-CIS"): all determinants of the spatial configurations singly
//   excited from the reference, projected on 2S+1 of the reference by diagonalising S^2.
//   With one open shell this space is exactly the one of the spin-adapted method (for the
//   doublet cation 22 states = 22 pairs), so all its Hartree-Fock roots must agree, and so
//   must the oscillator strengths from the transition dipoles between the determinants.
// - Spin flip: the determinants of one alpha-to-beta (down) or beta-to-alpha (up) excitation
//   of the reference, which Hartree-Fock spin-flip Tamm-Dancoff spans exactly.
// With two open shells the spin-adapted method is not that configuration interaction; there its
// matrix is assembled element by element in the same script as a check of the assembly, and so
// are the matrices of the full (non-Tamm-Dancoff) response of the cation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "TDDFTRun.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

using tddft_test::JobSetup;

struct Case {
  const char* name;
  JobSetup setup;
  std::vector<std::pair<int, double>> roots;  // (0-based root, Hartree)
  std::vector<double> strengths;  // oscillator strengths of the first states (empty: none)
};

JobSetup HF(const std::string& scf, const std::string& td) {
  return JobSetup{"hf", "sto-3g", "spherical", scf, "  type hcore\n", td};
}
const std::string kCationRO = "  charge 1\n  type ro\n", kCationU = "  charge 1\n  type u\n";
const std::string kTripletRO = "  spin2p1 3\n  type ro\n", kTripletU = "  spin2p1 3\n  type u\n";

std::vector<std::pair<int, double>> First(const std::vector<double>& v) {
  std::vector<std::pair<int, double>> out;
  for (size_t i = 0; i < v.size(); ++i) out.emplace_back(static_cast<int>(i), v[i]);
  return out;
}

const Case kCases[] = {
    // All 22 spin-adapted roots of the doublet cation.
    {"XTDA_cation_all_roots", HF(kCationRO, "  type tda\n  num_states 22\n"),
     First({0.0828941051, 0.2904182755, 0.6673328459, 0.6699423687, 0.7043746741, 0.7067442866,
            0.7495359966, 0.7638883442, 0.8123135180, 0.8408950207, 0.8621898444, 0.9343800269,
            1.0896222290, 1.4534100551, 1.4746587043, 1.6587032679, 1.7210467994, 19.6844618539,
            20.4466731576, 20.4577341671, 20.4756678726, 20.4915864328}),
     // f = 2/3 w |<0|mu|n>|^2 with the dipole integrals of MintsHelper::ao_dipole.
     {0.00188266, 0.0, 0.00289721, 0.01021072, 0.03988296, 0.01545458, 0.0, 0.03384390,
      0.00000169, 0.00263455, 1.00099767, 0.23500445, 0.61095441}},
    // The full response of the cation: the spin-adapted A with the B matrix of the
    // unrestricted response in the same orbitals, assembled in the script.
    {"XTDDFT_cation_matrix_from_integrals", HF(kCationRO, "  num_states 12\n"),
     First({0.0828792293, 0.2899278388, 0.6591402397, 0.6652095414, 0.6961333688, 0.6997653752,
            0.7490506945, 0.7598773889, 0.8103328493, 0.8309152468, 0.8596333236, 0.9324075392})},
    // The triplet's states made of open-to-virtual and closed-to-open pairs only, which are
    // single determinants of the right spin (the states with closed-to-virtual pairs differ:
    // the coupling of the method is exact for one open shell).
    {"XTDA_triplet_open_shell_states", HF(kTripletRO, "  type tda\n  num_states 18\n"),
     {{1, 0.0863536667}, {2, 0.2589920533}, {3, 0.5491053448}, {9, 0.9030504208},
      {14, 19.5455635931}}},
    // With two open shells the same matrix assembled element by element in the script from the
    // MO integrals: the U-CIS matrix of the ROHF orbitals with the Fock matrices in full plus the
    // closed-to-virtual corrections (constants c1, c2 and -1/(4S) for S = 1).
    {"XTDA_triplet_matrix_from_integrals", HF(kTripletRO, "  type tda\n  num_states 18\n"),
     First({-0.1179798303, 0.0863536667, 0.2589920533, 0.5491053448, 0.6278587282, 0.7255739914,
            0.7255992642, 0.8146602908, 0.8617755534, 0.9030504208, 0.9333176412, 1.4442350631,
            1.4504574734, 1.5156105919, 19.5455635931, 20.1612486488, 20.3252259285, 20.3372877890})},
    {"SFTDA_RO_triplet_down", HF(kTripletRO, "  type tda\n  spin_flip down\n  num_states 10\n"),
     First({-0.4849842776, -0.0834765730, -0.0031089806, 0.0359641252, 0.1493572832,
            0.4176570268, 0.6767023371, 0.6859865969, 0.7687787515, 0.7960294085})},
    {"SFTDA_RO_triplet_up", HF(kTripletRO, "  type tda\n  spin_flip up\n  num_states 4\n"),
     First({0.4203493076, 0.5045115609, 1.0958793888, 20.0616441444})},
    {"SFTDA_RO_cation_down", HF(kCationRO, "  type tda\n  spin_flip down\n  num_states 10\n"),
     First({-0.0031422338, 0.0828941051, 0.2904182755, 0.6391336734, 0.6673328459, 0.6820285737,
            0.7495359966, 0.7688506027, 0.8112214733, 0.9343800269})},
    {"SFTDA_RO_cation_up", HF(kCationRO, "  type tda\n  spin_flip up\n  num_states 8\n"),
     First({0.5616132116, 0.6144170347, 0.6939183510, 0.7489163357, 1.2855278572, 1.3826407632,
            20.3673892552, 20.4210932300})},
    {"SFTDA_U_triplet_down", HF(kTripletU, "  type tda\n  spin_flip down\n  num_states 10\n"),
     First({-0.4782122610, -0.0758398726, 0.0030004159, 0.0431831643, 0.1517433241,
            0.4210796350, 0.6854266348, 0.6887477890, 0.7686809888, 0.8055848709})},
    {"SFTDA_U_triplet_up", HF(kTripletU, "  type tda\n  spin_flip up\n  num_states 4\n"),
     First({0.4236130455, 0.5038833950, 1.0938590976, 20.0463018343})},
    {"SFTDA_U_cation_down", HF(kCationU, "  type tda\n  spin_flip down\n  num_states 10\n"),
     First({0.0044066272, 0.0871706421, 0.2899449649, 0.6367280456, 0.6617244170, 0.6817412285,
            0.7463869527, 0.7641890936, 0.8071753759, 0.9424865465})},
    {"SFTDA_U_cation_up", HF(kCationU, "  type tda\n  spin_flip up\n  num_states 8\n"),
     First({0.5666934464, 0.6170077853, 0.7004648605, 0.7540800575, 1.2905061374, 1.3836922526,
            20.3847451025, 20.4364801968})},
};

class OpenShell : public tddft_test::ScratchDirectory,
                  public ::testing::WithParamInterface<Case> {};

TEST_P(OpenShell, RootsOfConfigurationInteraction) {
  const Case& c = GetParam();
  auto run = tddft_test::RunAll(c.setup);
  const TimeDependentDFT& td = *run->td;
  for (const auto& [i, value] : c.roots) {
    ASSERT_LT(i, td.exci_energies.size());
    EXPECT_NEAR(td.exci_energies(i), value, 1e-7) << "root " << i + 1;
  }
  for (size_t i = 0; i < c.strengths.size(); ++i)
    EXPECT_NEAR(td.osc_strengths(i), c.strengths[i], 2e-8) << "state " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(WaterCationAndTriplet, OpenShell, ::testing::ValuesIn(kCases), tarnu_test::NameField<Case>);

// Coupled form of the printed vectors: orbitals 0 closed, 1 open, 2 virtual; alpha pairs
// 0->2 (CV), 1->2 (OV); beta pairs 0->1 (CO), 0->2 (CV). Equal alpha and beta coefficients c of
// the closed-to-virtual pair give 0 for the triplet-coupled and sqrt(2) c for the
// singlet-coupled configuration; the other pairs stay.
TEST(CoupledVectors, ClosedToVirtualPairsRecoupled) {
  TimeDependentDFT td;
  td.td_method = 7;
  td.transxtdvec = true;
  td.num_states = 1;
  td.num_mo = 3;
  td.num_occ_alpha = 2;
  td.num_vir_alpha = 1;
  td.num_occ_beta = 1;
  td.num_vir_beta = 2;
  td.num_exci = 4;
  td.idx_occ_beta = Eigen::Vector<int, 1>(0);
  td.idx_vir_beta = Eigen::Vector2i(1, 2);
  td.exci_table.resize(4, 4);
  td.exci_table << 0, 1, 0, 0,  //
      2, 2, 1, 2,               //
      0, 0, 1, 1,               //
      0, 1, 2, 0;
  const double c = 0.6, d = 0.3, e = -0.2;
  td.exci_vect.resize(1, 4);
  td.exci_vect << c, d, e, c;
  td.ExciVectPostWork();
  EXPECT_NEAR(td.exci_vect(0, 0), 0.0, 1e-15);
  EXPECT_NEAR(td.exci_vect(0, 3), std::sqrt(2.0) * c, 1e-15);
  EXPECT_EQ(td.exci_vect(0, 1), d);
  EXPECT_EQ(td.exci_vect(0, 2), e);
  EXPECT_NEAR(td.exci_weights(0, 3), 2.0 * c * c, 1e-15);
}

// The list then labels the pairs by their coupling.
TEST_F(OpenShell, CoupledLabelsInTheList) {
  auto run = tddft_test::RunAll(HF(kCationRO, "  type tda\n  num_states 8\n  transxtdvec\n"));
  for (const char* label : {"   CV(1) ", "   CV(0) ", "   OV(0) ", "   CO(0) "})
    EXPECT_NE(run->log.find(label), std::string::npos) << label;
  EXPECT_EQ(run->log.find("(aa)"), std::string::npos);
}

}  // namespace
}  // namespace vexalo
