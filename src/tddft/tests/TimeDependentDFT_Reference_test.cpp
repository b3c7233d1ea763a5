// Excitation energies and oscillator strengths of water and its cation against other programs.
// Psi4 1.3.2: scf_type pk, e/d_convergence 1e-10, ints_tolerance 1e-14, symmetry c1, no_reorient,
// no_com, puream false, tdscf_excitations(e_tol=1e-9, r_tol=1e-7), DFT on a 99x590 grid.
// NWChem 7.0: grid xfine, convergence energy 1e-10, tddft thresh 1e-7, maxvecs 2000,
// Cartesian basis. Energies of the program are on the SG-1 grid, hence the DFT tolerances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TDDFTRun.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

using tddft_test::JobSetup;

struct Case {
  const char* name;
  JobSetup setup;
  std::vector<double> roots;     // Hartree
  double tolerance;
  std::vector<double> strengths; // dipole-length oscillator strengths (empty: not compared)
  double f_tolerance;
};

const JobSetup kHF{"hf", "sto-3g", "spherical", "", "", "  num_states 5\n"};
JobSetup With(JobSetup s, const std::string& scf, const std::string& guess, const std::string& td) {
  s.scf += scf;
  s.guess += guess;
  s.tddft += td;
  return s;
}
JobSetup DFT(const std::string& method, const std::string& td, const std::string& scf = "",
          const std::string& guess = "") {
  return JobSetup{method, "6-31g*", "cartesian", scf, guess, "  num_states 6\n" + td};
}
const std::string kCation = "  charge 1\n";
// The atomic-density guess of the cation settles on an excited determinant; the core guess
// reaches the ground state of the other programs.
const std::string kCore = "  type hcore\n";

const Case kCases[] = {
    // Psi4 = NWChem CIS / TDHF.
    {"HF_RTDA_singlets", With(kHF, "", "", "  type tda\n"),
     {0.48458414, 0.55627838, 0.61642088, 0.70484403, 0.81055756}, 1e-7,
     {0.0035373, 0.0, 0.0773303, 0.0597052, 1.1662080}, 2e-6},
    {"HF_RRPA_singlets", With(kHF, "", "", "  type tddft\n"),
     {0.48304565, 0.55574532, 0.61236877, 0.70207276, 0.80677029}, 1e-7,
     {0.0032557, 0.0, 0.0665654, 0.0554679, 1.0513402}, 2e-6},
    {"HF_RTDA_triplets", With(kHF, "", "", "  type tda\n  spin_flip up\n"),
     {0.40741704, 0.49214194, 0.50758449, 0.55947129, 0.66435398}, 1e-7, {0, 0, 0, 0, 0}, 0.0},
    {"HF_RRPA_triplets", With(kHF, "", "", "  spin_flip up\n"),
     {0.40558594, 0.47361436, 0.50700023, 0.53944784, 0.65969301}, 1e-7, {0, 0, 0, 0, 0}, 0.0},
    {"HF_UTDA_cation", With(kHF, kCation, kCore, "  type tda\n  num_states 8\n"),
     {0.08650564, 0.29879791, 0.59982370, 0.64645896, 0.68022031}, 1e-7, {}, 0.0},
    // NWChem dipole-length oscillator strengths.
    {"HF_URPA_cation", With(kHF, kCation, kCore, "  num_states 8\n"),
     {0.08649404, 0.29837016, 0.58774933, 0.63417930, 0.67842683}, 1e-7,
     {0.0020184, 0.0, 0.0009671, 0.0061529, 0.0055898}, 2e-6},
    // Psi4, closed-shell singlets.
    {"B3LYP_RTDA_singlets", DFT("b3lyp", "  type tda\n"),
     {0.29596809, 0.37042863, 0.39027724, 0.47139379, 0.54350359}, 2e-5, {}, 0.0},
    {"B3LYP_RRPA_singlets", DFT("b3lyp", ""),
     {0.29479599, 0.37020196, 0.38742375, 0.46879596, 0.54125090}, 2e-5, {}, 0.0},
    {"PBE_RTDA_singlets", DFT("pbe", "  type tda\n"),
     {0.28641960, 0.36273289, 0.37909080, 0.46324468, 0.53936635}, 2e-5, {}, 0.0},
    {"PBE_RRPA_singlets", DFT("pbe", ""),
     {0.28525850, 0.36252547, 0.37600256, 0.46038157, 0.53674975}, 2e-5, {}, 0.0},
    {"LDA_RTDA_singlets", DFT("lda", "  type tda\n"),
     {0.27289674, 0.35095428, 0.36232251, 0.44821780, 0.52412398}, 2e-5, {}, 0.0},
    {"LDA_RRPA_singlets", DFT("lda", ""),
     {0.27154429, 0.35064205, 0.35912699, 0.44522622, 0.52123372}, 2e-5, {}, 0.0},
    // NWChem (Slater exchange only; Psi4 1.3.2 gives other closed-shell DFT triplets, which the
    // open-shell path of this program and NWChem agree against).
    {"LDA_RTDA_triplets", DFT("lda", "  type tda\n  spin_flip up\n"),
     {0.244163090, 0.315786966, 0.330800543, 0.397130696, 0.468413828}, 2e-5, {}, 0.0},
    {"B3LYP_RTDA_triplets", DFT("b3lyp", "  type tda\n  spin_flip up\n"),
     {0.267912224, 0.346431043, 0.350780893, 0.421856214, 0.490243948}, 2e-5, {}, 0.0},
    // NWChem, the cation unrestricted.
    {"PBE_UTDA_cation", DFT("pbe", "  type tda\n  num_states 8\n", kCation, kCore),
     {0.09845144, 0.24608348, 0.47684419, 0.51374383, 0.52261314}, 1e-4,
     {0.0016579, 0.0, 0.0029871, 0.0143900, 0.0848909}, 2e-5},
    {"PBE_URPA_cation", DFT("pbe", "  num_states 8\n", kCation, kCore),
     {0.09524232, 0.24443941, 0.47502335, 0.51280796, 0.52026828}, 1e-4, {}, 0.0},
    {"B3LYP_UTDA_cation", DFT("b3lyp", "  type tda\n  num_states 8\n", kCation, kCore),
     {0.09260428, 0.24266223, 0.48857147, 0.52293336, 0.53597175}, 1e-4, {}, 0.0},
};

class Reference : public tddft_test::ScratchDirectory,
                  public ::testing::WithParamInterface<Case> {};

TEST_P(Reference, RootsAndOscillatorStrengths) {
  const Case& c = GetParam();
  auto run = tddft_test::RunAll(c.setup);
  const TimeDependentDFT& td = *run->td;
  ASSERT_GE(td.exci_energies.size(), static_cast<long>(c.roots.size()));
  for (size_t i = 0; i < c.roots.size(); ++i)
    EXPECT_NEAR(td.exci_energies(i), c.roots[i], c.tolerance) << "root " << i + 1;
  for (size_t i = 0; i < c.strengths.size(); ++i) {
    EXPECT_NEAR(td.osc_strengths(i), c.strengths[i], c.f_tolerance) << "state " << i + 1;
    // The printed dipoles are the transition moments whose strength is f = 2/3 w |mu|^2.
    EXPECT_NEAR(2.0 / 3.0 * td.exci_energies(i) * td.trans_dipoles.col(i).squaredNorm(),
                td.osc_strengths(i), 1e-12);
  }
}

INSTANTIATE_TEST_SUITE_P(WaterAndCation, Reference, ::testing::ValuesIn(kCases), tarnu_test::NameField<Case>);

}  // namespace
}  // namespace vexalo
