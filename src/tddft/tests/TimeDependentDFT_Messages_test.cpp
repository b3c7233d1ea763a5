// Messages of the "tddft" block and of the "scf" and "scfguess" dialects of the response code's
// ground-state engine, its set-up checks and guesses, the method switches of the TDDFT set-up,
// and the stops and guards of the solvers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "TDDFTRun.h"
#include "support/CaseName.h"
#include "support/FatalTest.h"

namespace vexalo {
namespace {

using tddft_test::JobSetup;

// One row gives a single keyword line to the parser of one block, with the text of the fatal
// message that must result.
struct ParserCase {
  // A value other than "tddft" or "scf" sends the line to the guess parser, because the test tries
  // those two names first.
  const char* block;  // "tddft", "scf" or "scfguess"
  // Given as a user would type it. The messages quote the keyword in the same capitals, so
  // "Num_States 0" is reported as "Num_States".
  const char* line;
  const char* message;
};

// The two incomplete fragment rows reach different checks. "1-2 0" has two words, not a multiple
// of three, and is refused for its count; "1-2 0 x" has three, passes that check and fails because
// x is no integer, so the whole list is quoted.
const ParserCase kParserCases[] = {
    {"tddft", "type cis", "Invalid argument \"cis\" for \"type\". It should be \"tddft\", \"tda\", \"xtddft\", \"utddft\", \"xtda\", \"utda\", \"ldaalda0\", or \"ldaalda\"."},
    {"tddft", "type", "There should be one argument for \"type\"."},
    {"tddft", "Num_States 0", "Invalid argument \"0\" for \"Num_States\". It should be a positive integer."},
    {"tddft", "dim_trials x", "Invalid argument \"x\" for \"dim_trials\". It should be a positive integer."},
    {"tddft", "max_it -3", "Invalid argument \"-3\" for \"max_it\". It should be a positive integer."},
    {"tddft", "energy_cov -1", "Invalid argument \"-1\" for \"energy_cov\". It should be a positive real number."},
    {"tddft", "vec_cov a", "Invalid argument \"a\" for \"vec_cov\". It should be a positive real number."},
    {"tddft", "precondition_threshold -1e-8", "Invalid argument \"-1e-8\" for \"precondition_threshold\". It should be a positive real number."},
    {"tddft", "schwarz tight", "Invalid argument \"tight\" for \"schwarz\". It should be a real number."},
    {"tddft", "print_coeff_threshold some", "Invalid argument \"some\" for \"print_coeff_threshold\". It should be a real number."},
    {"tddft", "spin_flip sideways", "Invalid argument \"sideways\" for \"spin_flip\". It should be \"up\", \"down\", or \"none\"."},
    {"tddft", "nstates 5", "Unknown keyword in \"tddft\": \"nstates\"."},
    {"scf", "charge one", "Invalid argument \"one\" for \"charge\". It should be an integer."},
    {"scf", "spin2p1 0", "Invalid argument \"0\" for \"spin2p1\". It should be a positive integer."},
    {"scf", "spin2p1 -1", "Invalid argument \"-1\" for \"spin2p1\". It should be a positive integer."},
    {"scf", "type rohf", "Invalid argument \"rohf\" for \"type\". It should be \"R\" or \"U\"."},
    {"scf", "temp -1", "Invalid argument \"-1\" for \"temp\". It should be a non-negative real number."},
    {"scf", "max_it -1", "Invalid argument \"-1\" for \"max_it\". It should be a non-negative integer."},
    {"scf", "energy_cov x", "Invalid argument \"x\" for \"energy_cov\". It should be a real number."},
    {"scf", "density_cov x", "Invalid argument \"x\" for \"density_cov\". It should be a real number."},
    {"scf", "schwarz x", "Invalid argument \"x\" for \"schwarz\". It should be a real number."},
    {"scf", "charge", "There should be one argument for \"charge\"."},
    {"scf", "nodiis now", "There should be no arguments for \"nodiis\"."},
    {"scf", "print_mo all", "There should be no arguments for \"print_mo\"."},
    {"scf", "no_diis", "Unknown keyword in \"scf\": \"no_diis\"."},
    {"scfguess", "type mwfn", "Invalid argument \"mwfn\" for \"type\". It should be \"HCore\", \"AtmDen\", \"MWFN\", or \"FragDen\"."},
    {"scfguess", "file", "There should be one argument for \"file\"."},
    {"scfguess", "fragments", "There should be fragment definitions and states for \"fragments\"."},
    {"scfguess", "fragments 1-2 0", "There should be triples of integers for \"fragments\"."},
    {"scfguess", "fragments 1-2 0 x", "Invalid argument \"1-2 0 x\" for \"fragments\". It should be \"1-6 0 1\" or \"8 0 -2\"."},
    {"scfguess", "bas 1", "Unknown keyword in \"scfguess\": \"bas\"."},
};

// GoogleTest takes only letters, digits and underscores in a parameter name and refuses
// duplicates, so a raw line such as "max_it -3" cannot serve as it stands. The row index and the
// block name go to CaseName along with it.
std::string ParserName(const ::testing::TestParamInfo<ParserCase>& info) {
  return tarnu_test::CaseName(info.index, std::string(info.param.block) + " " + info.param.line);
}

// Set works on the lines alone, so this fixture needs neither a molecule nor a scratch directory,
// unlike the ones further down.
class ParserMessages : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ParserMessages, StopTheRun) {
  const ParserCase& c = GetParam();
  // Set takes the lines of a whole block; here the block consists of the one line under test.
  const std::vector<std::string> lines{c.line};
  const std::string block = c.block;
  if (block == "tddft") {
    TimeDependentDFT::TDDFTArgs a;
    EXPECT_FATAL_ERROR(a.Set(lines), c.message);
  } else if (block == "scf") {
    SelfConsistentField2::SCFArgs a;
    EXPECT_FATAL_ERROR(a.Set(lines), c.message);
  } else {
    SelfConsistentField2::SCFGuess g;
    EXPECT_FATAL_ERROR(g.Set(lines), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ParserMessages, ::testing::ValuesIn(kParserCases), ParserName);

// Accepted values that change a setting.
TEST(ParserSettings, ValuesAndOverrides) {
  TimeDependentDFT::TDDFTArgs a;
  // These are the codes as parsed, before Check settles them against a reference. Upper and lower
  // case are both accepted in the values, "ldaalda" also turns on alda0, the words after
  // "transxtdvec" are ignored, and a zero energy_cov is taken.
  a.Set({"type LDAALDA", "transxtdvec extra words", "energy_cov 0", "spin_flip Down"});
  EXPECT_EQ(a.type, 8);
  EXPECT_TRUE(a.alda0);
  EXPECT_TRUE(a.transxtdvec);
  EXPECT_EQ(a.energy_cov, 0.0);
  EXPECT_EQ(a.spin_flip, 2);
  SelfConsistentField2::SCFArgs s;
  // Zero iterations are legal in "scf", where the limit has to be non-negative; the "tddft" parser
  // asks for a positive one.
  s.Set({"type RO", "nodiis", "max_it 0"});
  EXPECT_EQ(s.type, 2);
  EXPECT_FALSE(s.use_diis);
  EXPECT_EQ(s.max_it, 0);
  SelfConsistentField2::SCFGuess g;
  // The second "fragments" line replaces the first instead of adding to it: there are two ranges,
  // not four, and the first is (1, 1), not (1, 2). A lone index such as "1" becomes a range from 1
  // to 1, and the last two numbers of a triple form the state, so "2-3 0 1" gives (0, 1).
  g.Set({"file anything.mwfn", "fragments 1-2 0 1 3 1 -2", "fragments 1 0 2 2-3 0 1"});
  EXPECT_EQ(g.type, 1);
  // An assertion, because the lines below index into the vectors.
  ASSERT_EQ(g.fragment_ranges.size(), 2u);
  EXPECT_EQ(g.fragment_ranges[0], std::make_pair(1, 1));
  EXPECT_EQ(g.fragment_states[1], std::make_pair(0, 1));
}

// Runs on water (or the molecule given) that stop in the set-up, the guesses, the method
// settling or the solvers.
struct RunCase {
  const char* name;
  JobSetup setup;
  const char* molecule;  // empty: water
  const char* message;
};

// The arguments are not in the field order of JobSetup: the basis comes last so that it can
// default, and the angular type is fixed. The scf, guess and td texts are pasted right before an
// "end", so each non-empty one has to finish with a newline.
JobSetup S(const std::string& method, const std::string& scf, const std::string& guess,
        const std::string& td, const std::string& basis = "sto-3g") {
  return JobSetup{method, basis, "spherical", scf, guess, td};
}

// Each row has to pass the checks that come before the one it names. With charge -2, H2 has 4
// electrons; multiplicity 5 means 4 unpaired ones, which the electron count allows but two basis
// functions cannot hold. With multiplicity 5 and no charge, its 2 electrons are already too few.
// In "fragment_parity" the oxygen alone has 8 electrons, an even number that cannot form a
// doublet. The restricted open-shell singlet is a valid ground state and is refused only for the
// response calculation.
const RunCase kRunCases[] = {
    {"charge_exceeds_electrons", S("hf", "  charge 11\n", "", ""), "",
     "The charge (11) exceeds the number of electrons of the neutral molecule (10)."},
    {"parity_of_multiplicity", S("hf", "  spin2p1 2\n", "", ""), "",
     "The number of electrons (10) cannot lead to the given spin multiplicity (2)."},
    {"restricted_triplet", S("hf", "  spin2p1 3\n  type r\n", "", ""), "",
     "Cannot perform a restricted SCF calculation for the given spin multiplicity (3)."},
    {"spin_too_large", S("hf", "  spin2p1 5\n", "  type hcore\n", ""), "  H 0 0 0\n  H 0 0 0.74\n",
     "The spin multiplicity (5) is too large."},
    {"basis_too_small", S("hf", "  charge -2\n  spin2p1 5\n", "  type hcore\n", ""),
     "  H 0 0 0\n  H 0 0 0.74\n",
     "The number of basis functions (2) is too small to describe the molecule."},
    {"meta_gga", S("tpss", "", "", ""), "", "Meta GGA is not supported at the moment."},
    {"first_fragment", S("hf", "", "  type fragden\n  fragments 2-3 0 1\n", ""), "",
     "The first fragment must start with 1."},
    {"fragment_order", S("hf", "", "  type fragden\n  fragments 1-0 0 1 1-3 0 1\n", ""), "",
     "The fragment cannot be defined with the second index being smaller than the first one: \"1-0\"."},
    {"fragment_gap", S("hf", "", "  type fragden\n  fragments 1 0 1 3 0 2\n", ""), "",
     "The fragments must be defined continuously so \"1 3\" is invalid."},
    {"last_fragment", S("hf", "", "  type fragden\n  fragments 1-2 0 2\n", ""), "",
     "The last fragment must end with 3."},
    {"fragment_parity", S("hf", "", "  type fragden\n  fragments 1 0 2 2-3 0 2\n", ""), "",
     "The number of electrons (8) cannot lead to the given spin multiplicity (2)."},
    {"restricted_open_singlet", S("hf", "  type ro\n", "", ""), "",
     "TDDFT cannot start from a restricted open-shell reference with 2S+1 = 1"},
    {"no_excitation", S("hf", "", "", ""), "  He 0 0 0\n",
     "There is no excitation between occupied and virtual orbitals in this system."},
    {"davidson_not_converged", S("hf", "", "", "  max_it 1\n  num_states 4\n"), "",
     "The Davidson iteration of the TDDFT calculation does not converge."},
};

class RunMessages : public tddft_test::ScratchDirectory,
                    public ::testing::WithParamInterface<RunCase> {};

// Builds a run whose input has other atoms than water. An empty molecule leaves the text as
// InputText wrote it.
std::unique_ptr<tddft_test::Run> MakeRun(const JobSetup& s, const std::string& molecule) {
  std::string text = tddft_test::InputText(s);
  if (!molecule.empty()) {
    // Moves past the four characters of "mol\n", to the first atom line.
    const size_t a = text.find("mol\n") + 4;
    // The search starts at the atoms because the "task" block before them has an "end" of its own.
    const size_t b = text.find("end\n", a);
    text = text.substr(0, a) + molecule + text.substr(b);
  }
  // The constructor parses the water input, which the next line overwrites. That works because the
  // model and data are not built until Ground, so the input must be replaced before Ground is
  // called.
  auto run = std::make_unique<tddft_test::Run>(s);
  run->input = tarnu_test::InputFromText(text);
  return run;
}

TEST_P(RunMessages, StopTheRun) {
  const RunCase& c = GetParam();
  auto run = MakeRun(c.setup, c.molecule);
  run->quiet = false;
  // Both stages stand inside the checked statement because the rows stop in different ones: the
  // set-up, guess and settling errors arise in Ground, the Davidson one in Excite. Ground has to
  // come first, since Excite uses the data it creates.
  EXPECT_FATAL_ERROR(
      {
        run->Ground(c.setup);
        run->Excite();
      },
      c.message);
}

INSTANTIATE_TEST_SUITE_P(Water, RunMessages, ::testing::ValuesIn(kRunCases), tarnu_test::NameField<RunCase>);

// Method settling: the switch lines and the final codes.
struct CheckCase {
  const char* name;
  JobSetup setup;
  // Value of args.type after Check, which depends on the reference as well as on the input: "type
  // xtda" ends as 4 on a closed shell but as 7 on a restricted open-shell one.
  int code;
  int spin_flip;
  const char* line;  // printed by the settling (empty: none expected)
};

// The cation has 9 electrons, so without "type ro" it runs unrestricted. A spin flip is not simply
// kept or dropped: "down" (2) becomes "up" (1) on a closed shell, stays 2 on the unrestricted
// cation while the method moves to 6, and "up" is reset to 0 for "utda" and "xtda" there.
const CheckCase kCheckCases[] = {
    {"closed_tda_spin_flip_down", S("hf", "", "", "  type tda\n  spin_flip down\n"), 4, 1,
     " TDDFT/TDA cant do SpinFlipDown with Closed Shell SCF, switch to SpinFlipUp\n"},
    {"xtddft_on_unrestricted", S("hf", "  charge 1\n", "  type hcore\n", "  type xtddft\n"), 1, 0,
     " X-TDDFT/X-TDA can only do with ROSCF: Switch to U-TDDFT/U-TDA !! "},
    {"utda_with_spin_flip", S("hf", "  charge 1\n", "  type hcore\n", "  type utda\n  spin_flip up\n"),
     5, 0, " XTDDFT/XTDA/UTDDFT/UTDA: Switch to NoSpinFlip. \n"},
    {"open_shell_spin_flip_tddft", S("hf", "  charge 1\n", "  type hcore\n", "  spin_flip down\n"), 6,
     2, " Warning: NOW only STDA can do OpenShell SpinFlip Excitation!\n  Switch STDDFT to STDA!! \n"},
    {"xtda_on_closed_shell", S("hf", "", "", "  type xtda\n"), 4, 0, ""},
    {"tddft_on_restricted_open", S("hf", "  charge 1\n  type ro\n", "  type hcore\n", ""), 3, 0, ""},
    {"tda_on_restricted_open", S("hf", "  charge 1\n  type ro\n", "  type hcore\n", "  type tda\n"),
     7, 0, ""},
    {"utda_on_restricted_open",
     S("hf", "  charge 1\n  type ro\n", "  type hcore\n", "  type utda\n"), 5, 0, ""},
    {"xtda_spin_flip_on_restricted_open",
     S("hf", "  charge 1\n  type ro\n", "  type hcore\n", "  type xtda\n  spin_flip up\n"), 7, 0,
     " XTDDFT/XTDA/UTDDFT/UTDA: Switch to NoSpinFlip. \n"},
};

// The TEST_F cases below share this fixture for its scratch directory. They must not call
// GetParam, which has a value only inside a TEST_P.
class MethodSettling : public tddft_test::ScratchDirectory,
                       public ::testing::WithParamInterface<CheckCase> {};

TEST_P(MethodSettling, GivesTheFinalCode) {
  const CheckCase& c = GetParam();
  tddft_test::Run run(c.setup);
  // Ground settles the method by default, so the codes can be read without solving for excited
  // states.
  run.Ground(c.setup);
  EXPECT_EQ(run.args.type, c.code);
  EXPECT_EQ(run.args.spin_flip, c.spin_flip);
  // An empty text would be found in any log, so such rows check the two codes and leave the output
  // alone.
  if (c.line[0]) EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Water, MethodSettling, ::testing::ValuesIn(kCheckCases), tarnu_test::NameField<CheckCase>);

TEST_F(MethodSettling, ThresholdsAndOpenShellSpinFlip) {
  // InputText has already written vec_cov and energy_cov lines into the "tddft" block; these come
  // after them and win.
  JobSetup s = S("hf", "  charge 1\n", "  type hcore\n",
              "  energy_cov 6\n  vec_cov 0.5\n  print_coeff_threshold 0.9\n  type tda\n  spin_flip up\n");
  tddft_test::Run run(s);
  run.Ground(s);
  // A value of 6 is read as an exponent and becomes 1e-6, while the 0.5 given for vec_cov stays a
  // plain threshold.
  EXPECT_NEAR(run.args.energy_cov, 1e-6, 1e-20);
  EXPECT_EQ(run.args.vec_cov, 0.5);
  // The 0.9 in the input is cut to 0.5.
  EXPECT_EQ(run.args.print_coeff_threshold, 0.5);
  EXPECT_EQ(run.args.type, 6);
  // Set by the settling of the open-shell spin flip, as the input does not ask for it.
  EXPECT_TRUE(run.args.alda0);
}

// The product code stops for a method it has no branch for.
TEST_F(MethodSettling, UnsupportedCodesStopInTheProducts) {
  JobSetup s = S("hf", "", "", "");
  tddft_test::Run run(s);
  run.Ground(s);
  TimeDependentDFT td;
  // Initialize has to run before V is built, because it provides num_exci, and before td_method is
  // overridden by hand.
  run.log += tarnu_test::CaptureStdout([&] { td.Initialize(run.args, *run.data); });
  // A single trial vector, stored as a row: the first unit vector of the excitation space.
  Eigen::MatrixXd V = Eigen::MatrixXd::Identity(1, td.num_exci), AV;
  td.td_method = 2;
  EXPECT_FATAL_ERROR(td.CalcAVMatrix(AV, V, 1, *run.data), "Un-supported TDDFT/TDA method Yet!! ");
  td.td_method = 0;
  // The counts passed below match these lists: no Coulomb matrix and one exchange matrix, which is
  // zero because the call should stop on the method code. Code 0 is valid for the A - B and A + B
  // products but not for this contraction.
  std::vector<Eigen::MatrixXd> J, K(1, Eigen::MatrixXd::Zero(td.num_mo, td.num_mo));
  EXPECT_FATAL_ERROR(td.TDAJKxcMatrixContraction(J, 0, K, 1, AV), "Un-supported TDDFT method!! ");
}

// More states than excitations: the count is cut with a warning (H2 has one excitation).
TEST_F(MethodSettling, StatesCappedAtTheExcitations) {
  // No num_states is given, so the default of 5 applies. H2 in this basis has two orbitals, one
  // occupied and one virtual, hence 1 x 1 = 1 excitation.
  JobSetup s = S("hf", "", "", "");
  auto run = MakeRun(s, "  H 0 0 0\n  H 0 0 0.74\n");
  run->Ground(s);
  run->Excite();
  EXPECT_EQ(run->td->num_states, 1);
  EXPECT_NE(run->log.find("Only 1 excitations exist: the number of excited states is reduced from 5 to 1."),
            std::string::npos);
  // One more entry than there are excited states.
  EXPECT_EQ(run->data->state_energies.size(), 2u);
}

// A state of zero excitation energy keeps its (zero) vectors instead of dividing by zero.
TEST(Normalization, ZeroEnergyStateStaysFinite) {
  // The fields are filled by hand, so no ground state or Initialize is needed. Rows are states and
  // columns are excitations.
  TimeDependentDFT td;
  td.num_states = 2;
  // State 0 has zero energy and zero vectors, so dividing by its energy or its norm would give
  // infinities or NaN, which allFinite catches.
  td.exci_energies = Eigen::Vector2d(0.0, 0.5);
  td.exci_vect = Eigen::MatrixXd::Zero(2, 3);
  td.exci_vect_xmy = Eigen::MatrixXd::Zero(2, 3);
  td.exci_vect(1, 0) = 2.0;
  td.exci_vect_xmy(1, 0) = 0.5;
  td.TDDFTXYNormalize();
  EXPECT_TRUE(td.exci_vect.allFinite());
  EXPECT_TRUE(td.exci_vect_xmy.allFinite());
  // The norm is the product of the two vector sets, not the square of one. Row 1 starts with 2.0 *
  // 0.5 = 1 and has to keep that value.
  EXPECT_NEAR(td.exci_vect_xmy.row(1).dot(td.exci_vect.row(1)), 1.0, 1e-14);
}

// Every orbital occupied (He in STO-3G): the ground state prints no gap line.
TEST_F(MethodSettling, NoGapLineWithoutVirtualOrbital) {
  JobSetup s = S("hf", "", "", "");
  auto run = MakeRun(s, "  He 0 0 0\n");
  // Ground is not used here because it raises the print level and settles the response method;
  // this run keeps the default SCF settings and does not read the "scf" block.
  std::string log = tarnu_test::CaptureStdout([&] {
    run->model.kind = 0;
    run->data = std::make_unique<ComputationalData>(run->model, run->input, false);
    SelfConsistentField2 scf;
    SelfConsistentField2::SCFArgs a;
    SelfConsistentField2::SCFGuess g;
    scf.CalcEnergy(a, g, *run->data);
  });
  // Shows that the orbital table was printed, so that the missing gap line below cannot be due to
  // a silent run.
  EXPECT_NE(log.find("Molecular Orbitals"), std::string::npos);
  EXPECT_EQ(log.find("gap"), std::string::npos);
  // Psi4 1.3.2, RHF/STO-3G helium.
  EXPECT_NEAR(run->data->scf_results.scf_energy, -2.807783957539, 1e-8);
}

// Ghost atoms add basis functions but no electrons.
TEST_F(MethodSettling, GhostAtomsCarryNoElectrons) {
  // MakeRun does not fit here because the input changes in two blocks: a fourth atom in "mol" and
  // a line in "basinfo" that marks it as a ghost.
  JobSetup s = S("hf", "", "", "");
  std::string text = tddft_test::InputText(s);
  // Replacing zero characters inserts the text before the marker. If InputText lost the marker,
  // find would return npos and replace would throw std::out_of_range.
  text.replace(text.find("  angular_type"), 0, "  ghost 4\n");
  // "end\nbasis" matches the end of "mol" and not that of "basis", which is followed by "basinfo".
  // The new atom therefore comes after the three of water and is number 4.
  text.replace(text.find("end\nbasis"), 0, "  H 0.0 0.0 3.0\n");
  auto run = std::make_unique<tddft_test::Run>(s);
  run->input = tarnu_test::InputFromText(text);
  run->Ground(s);
  // Oxygen brings 8 electrons and the two real hydrogens 2, so 5 of each spin. Counting the ghost
  // would give 11, which cannot be split evenly.
  EXPECT_EQ(run->data->scf_results.num_alpha_electrons, 5);
  EXPECT_EQ(run->data->scf_results.num_beta_electrons, 5);
}

// The spectrum file cannot be written (a directory stands in its place): the run stops after
// the list.
TEST_F(MethodSettling, SpectrumFileCannotBeOpened) {
  JobSetup s = S("hf", "", "", "");
  tddft_test::Run run(s);
  // Done quietly and outside the checked statement, so that a failure in the ground state is not
  // mistaken for the expected stop.
  run.Ground(s);
  const std::string blocker = work + "/-spectrum.txt";
  // Opening a directory for writing fails whatever the user's permissions, which a read-only file
  // would not ensure for root.
  mkdir(blocker.c_str(), 0755);
  run.quiet = false;
  EXPECT_FATAL_ERROR(run.Excite(), "Cannot open file \"-spectrum.txt\" to export spectrum data.");
  rmdir(blocker.c_str());
}

}  // namespace
}  // namespace vexalo
