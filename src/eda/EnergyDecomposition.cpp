// The eda step: the "eda" block, the checks of the partition against the atoms and electrons of
// the complex, the complex rebuilt fragment by fragment, and the dispatch to the chosen scheme.
#include "eda/EnergyDecomposition.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "eda/EnergyDecomposition_Run.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/BlockKeywords.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

using Argument = BlockKeywords::Argument;

// Largest magnitude of a fragment's charge and 2S+1, the bound of the atom numbers: far beyond
// any fragment a basis set describes, and small enough that a fragment's electron count (its
// atoms' electrons less its charge) and its spin counts stay within int.
constexpr int kMaxChargeOrSpin = Parser::MaxRangeNumber;

// The atoms of one "frag" line: charge, 2S+1 and the expanded ranges.
void ReadFragment(const std::vector<std::string>& w,
                  std::vector<std::tuple<int, int, std::vector<int>>>& fragments) {
  // The keyword as written in the input, kept for the messages below. A full line is the keyword,
  // the charge, the signed 2S+1 and at least one atom range, hence the minimum of four words.
  const char* key = w[0].c_str();
  if (w.size() < 4)
    RunStatus::ErrorTerminate(
        "There should be at least 3 arguments for \"%s\". (in %s at line %d, %s)", key,
        VEXALO_WHERE);
  int charge = 0, spin = 0;
  if (!Parser::ParseInteger(w[1], charge))
    RunStatus::ErrorTerminate(
        "The first argument for \"%s\" should be an integer but not \"%s\". (in %s at line %d, %s)",
        key, w[1].c_str(), VEXALO_WHERE);
  // The magnitude is 2S+1 and the sign says which spin is in the majority, so zero has no meaning.
  // ReadBlockAndCheckPartition uses the sign when it hands out the alpha and beta counts.
  if (!Parser::ParseInteger(w[2], spin) || spin == 0)
    RunStatus::ErrorTerminate(
        "The second argument for \"%s\" should be a non-zero integer but not \"%s\". (in %s at "
        "line %d, %s)",
        key, w[2].c_str(), VEXALO_WHERE);
  // Bounded before the electron counts are formed from them, which must stay within int.
  if (charge < -kMaxChargeOrSpin || charge > kMaxChargeOrSpin)
    RunStatus::ErrorTerminate(
        "The first argument for \"%s\" should be an integer between -%d and %d but not \"%s\". (in "
        "%s at line %d, %s)",
        key, kMaxChargeOrSpin, kMaxChargeOrSpin, w[1].c_str(), VEXALO_WHERE);
  if (spin < -kMaxChargeOrSpin || spin > kMaxChargeOrSpin)
    RunStatus::ErrorTerminate(
        "The second argument for \"%s\" should be a non-zero integer between -%d and %d but not "
        "\"%s\". (in %s at line %d, %s)",
        key, kMaxChargeOrSpin, kMaxChargeOrSpin, w[2].c_str(), VEXALO_WHERE);
  // Atom numbers collected over all ranges of the line, zero-based from here on.
  std::vector<int> atoms;
  for (std::size_t i = 3; i < w.size(); ++i) {
    std::pair<int, int> range;
    if (!Parser::ParseNumberRange(w[i], range))
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be \"1-6\" or \"8\". (in %s at line %d, "
          "%s)",
          w[i].c_str(), key, VEXALO_WHERE);
    // A reversed range such as "6-1" would pass through the loop below without adding an atom, so
    // it is refused here. This also ensures that a fragment that gets through has at least one
    // atom.
    if (range.first > range.second)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". The first number should not be greater than the "
          "second one. (in %s at line %d, %s)",
          w[i].c_str(), key, VEXALO_WHERE);
    // The list is bounded before the molecule is known to check the numbers against.
    if (range.first < -Parser::MaxRangeNumber || range.second > Parser::MaxRangeNumber)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\" in block \"eda\". Its numbers should be between "
          "-%d and %d. (in %s at line %d, %s)",
          w[i].c_str(), key, Parser::MaxRangeNumber, Parser::MaxRangeNumber, VEXALO_WHERE);
    // User numbers start at 1 and indices at 0: "1-3" adds 0, 1, 2. Zero or negative numbers get
    // through here and are caught by the check on the smallest index once the molecule is known.
    for (int a = range.first; a <= range.second; ++a) atoms.push_back(a - 1);
  }
  // Overlapping ranges within one fragment are merged: "1-3 2-5" becomes 0, 1, 2, 3, 4. The sorted
  // order is needed by unique here and by the set intersection between fragments later, and it
  // also fixes the order of the atoms inside the fragment when the complex is rebuilt.
  std::sort(atoms.begin(), atoms.end());
  atoms.erase(std::unique(atoms.begin(), atoms.end()), atoms.end());
  fragments.emplace_back(charge, spin, atoms);
}

// Shared by the two checks of the level: the lower bound when the keyword is read, the upper one
// in CalcEDA, where the fragments have been counted and the scheme is known.
[[noreturn]] void RefuseLevel() {
  RunStatus::ErrorTerminate(
      "The value of argument \"mb_level\" in \"eda\" should be an integer that cannot be smaller "
      "than 2 or greater than the number of fragments. (in %s at line %d, %s)",
      VEXALO_WHERE);
}

}  // namespace

EnergyDecomposition::EnergyDecomposition() = default;
EnergyDecomposition::~EnergyDecomposition() = default;

// Fills the members that describe the partition and returns the index in lines of the "type" line,
// which CalcEDA splits again to pick the scheme. Each check relies on the ones before it, so their
// order matters: atoms must form a valid partition before their charges are looked up, and
// electrons must be counted before spins are compared.
int EnergyDecomposition::ReadBlockAndCheckPartition(const ComputationalData& data,
                                                    const SCFArgs& args,
                                                    const std::vector<std::string>& lines) {
  // Defaults are set again on each call, so nothing from an earlier block survives when a keyword
  // is left out.
  bsse = true;
  tso_for_guess = false;
  // Holds until CalcEDA replaces it with 0 for the gks schemes or 1 for the tso schemes.
  eda_type = 2;
  mb_level = 2;
  dispersion = data.dispersion_applied;
  method = args.MethodName;
  // Starts from fresh defaults and takes over only the print, convergence and screening settings.
  // The charge, multiplicity and SCF type of the complex are kept in members of their own, since
  // the fragments have different ones.
  scf_args = SCFArgs();
  scf_args.PrintLevel = args.PrintLevel;
  scf_args.MaxIterations = args.MaxIterations;
  scf_args.EnergyCov = args.EnergyCov;
  scf_args.DensityCov = args.DensityCov;
  scf_args.UseDIIS = args.UseDIIS;
  scf_args.SchwarzTolerance = args.SchwarzTolerance;
  // ReadFragment appends, so the list must be empty before the block is read.
  fragments.clear();

  // First pass: everything but the scheme, which is chosen after the re-ordering.
  bool no_bsse = false;
  // The handler of "type" does nothing: it lets the line through here, and the line is looked up
  // at the end of this method.
  BlockKeywords(
      "eda",
      {{"frag", Argument::Line([&](const std::vector<std::string>& w) { ReadFragment(w, fragments); })},
       {"nobsse", Argument::Flag(no_bsse).WithCountMessage("There should be no arguments for \"%s\".")},
       {"tso_for_guess",
        Argument::Flag(tso_for_guess).WithCountMessage("There should be no arguments for \"%s\".")},
       {"mb_level", Argument::Line([&](const std::vector<std::string>& w) {
          if (w.size() != 2)
            RunStatus::ErrorTerminate("There should be one arguments for \"%s\". (in %s at line %d, %s)",
                                      w[0].c_str(), VEXALO_WHERE);
          // Only the lower bound can be tested now, because "frag" lines may still follow.
          if (!Parser::ParseInteger(w[1], mb_level) || mb_level < 2) RefuseLevel();
        })},
       {"type", Argument::Line([](const std::vector<std::string>&) {})}})
      .Read(lines, VEXALO_WHERE);
  // The keyword switches the correction off, while the member says whether it is on.
  bsse = !no_bsse;

  // Ghost atoms of the user's "basinfo" block are numbered in the input molecule: they would
  // name other atoms in the re-ordered complex and in every fragment, and the counterpoise runs
  // place their own ghost atoms.
  if (!data.ghost_atoms.empty())
    RunStatus::ErrorTerminate(
        "Ghost atoms of \"basinfo\" cannot be used in energy decomposition analysis, which sets "
        "the ghost atoms of its counterpoise runs itself. (in %s at line %d, %s)",
        VEXALO_WHERE);

  num_fragments = static_cast<int>(fragments.size());
  charge = args.Charge;
  spin2p1 = args.Spin2p1;
  unrestricted = args.SCFType == 1 ? 1 : 0;
  if (num_fragments < 2)
    RunStatus::ErrorTerminate(
        "At least 2 fragment is needed for energy decomposition analysis. (in %s at line %d, %s)",
        VEXALO_WHERE);
  // Each pair of fragments is compared once. As each list is already free of repeats, passing this
  // test means that no atom occurs twice in the joined list below.
  for (int i = 0; i < num_fragments; ++i)
    for (int j = i + 1; j < num_fragments; ++j) {
      const auto& a = std::get<2>(fragments[i]);
      const auto& b = std::get<2>(fragments[j]);
      std::vector<int> common;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
      if (!common.empty())
        RunStatus::ErrorTerminate(
            "Some atoms, like %d, belong to different fragments, which is not allowed. (in %s at "
            "line %d, %s)",
            common.front() + 1, VEXALO_WHERE);
    }
  std::vector<int> all;
  for (const auto& f : fragments) all.insert(all.end(), std::get<2>(f).begin(), std::get<2>(f).end());
  std::sort(all.begin(), all.end());
  const int natoms = data.mol_qm.GetNumAtoms();
  if (static_cast<int>(all.size()) != natoms)
    RunStatus::ErrorTerminate(
        "The sum of fragment atoms (%d) is not consistent with the number of atoms of the whole "
        "molecule (%d). (in %s at line %d, %s)",
        static_cast<int>(all.size()), natoms, VEXALO_WHERE);
  // With no repeats and exactly natoms entries, a smallest index of 0 and a largest of natoms - 1
  // prove that each atom is used once. For three atoms, the fragments "1-2" and "4" have the right
  // count but end at index 3 instead of 2.
  if (all.front() != 0 || all.back() != natoms - 1)
    RunStatus::ErrorTerminate("Invalid fragment indices: %d, %d.\n (in %s at line %d, %s)",
                              all.front() + 1, all.back() + 1, VEXALO_WHERE);

  // Electrons: each atom brings its active electrons (nuclear charge less the electrons a
  // pseudopotential replaces).
  auto active = [&](int atom) {
    // The charge is stored with a negative sign, hence the minus. Rounding, not truncation, keeps
    // a value just below an integer from losing an electron.
    return static_cast<int>(std::lround(-std::get<0>(data.nuclear_charges[atom])));
  };
  fragment_num_electrons.clear();
  fragment_num_alpha.clear();
  fragment_num_beta.clear();
  // Sums over many fragments of charges up to the bound may leave the int range.
  long long total = 0, total_alpha = 0, total_beta = 0;
  for (int i = 0; i < num_fragments; ++i) {
    const auto& [q, s, atoms] = fragments[i];
    int neutral = 0;
    for (int a : atoms) neutral += active(a);
    // A positive charge removes electrons: a fragment with 10 electrons when neutral and charge +1
    // has 9.
    const int n = neutral - q;
    const int m = std::abs(s);
    if (n < 0)
      RunStatus::ErrorTerminate(
          "The charge (%d) exceeds the number of electrons of neutral fragment %d (%d). (in %s at "
          "line %d, %s)",
          q, i + 1, neutral, VEXALO_WHERE);
    // An even number of electrons needs an odd 2S+1 and the reverse, so equal parity is
    // impossible: 10 electrons cannot be a doublet, 9 can. The check also makes the division by
    // two below exact.
    if (n % 2 == m % 2)
      RunStatus::ErrorTerminate(
          "The number of electrons (%d) cannot lead to the given spin multiplicity (%d) for "
          "fragment %d. (in %s at line %d, %s)",
          n, m, i + 1, VEXALO_WHERE);
    // A restricted run has no separate alpha and beta orbitals for an open-shell fragment, even if
    // the complex as a whole is a singlet.
    if (m > 1 && unrestricted != 1)
      RunStatus::ErrorTerminate(
          "Cannot perform a restricted SCF calculation for the given spin multiplicity (%d). (in "
          "%s at line %d, %s)",
          m, VEXALO_WHERE);
    // The majority spin has m - 1 electrons more than the minority: 9 electrons with 2S+1 = 2 give
    // high = (9 - 1 + 2) / 2 = 5 and low = 4.
    const int high = (n - 1 + m) / 2;
    const int low = n - high;
    // One electron with 2S+1 = 4 gives high = 2 and low = -1: more unpaired electrons are asked
    // for than there are.
    if (low < 0)
      RunStatus::ErrorTerminate(
          "The spin multiplicity (%d) is too large for fragment %d. (in %s at line %d, %s)", m,
          i + 1, VEXALO_WHERE);
    fragment_num_electrons.push_back(n);
    // A negative 2S+1 puts the majority into beta: with 9 electrons, 2 gives 5 alpha and 4 beta,
    // and -2 gives 4 alpha and 5 beta. This lets two radicals couple to a singlet.
    fragment_num_alpha.push_back(s > 0 ? high : low);
    fragment_num_beta.push_back(s > 0 ? low : high);
    total += n;
    total_alpha += fragment_num_alpha.back();
    total_beta += fragment_num_beta.back();
  }
  // Both sides count the same atoms, so the totals differ only when the fragment charges do not
  // add up to the charge of the complex.
  long long electrons = -static_cast<long long>(charge);
  for (int a = 0; a < natoms; ++a) electrons += active(a);
  // The same formula as for a fragment. Two 9-electron fragments with 2 and -2 sum to 9 alpha,
  // which matches a singlet, (1 + 18 - 1) / 2 = 9; with 2 and 2 they sum to 10 alpha, which needs
  // a triplet.
  const long long alpha = (spin2p1 + electrons - 1) / 2;
  if (electrons != total)
    RunStatus::ErrorTerminate(
        "The sum of fragments' eletrons (%lld) is not consistent with the number of electrons of "
        "the whole molecule (%lld)\n (in %s at line %d, %s)",
        total, electrons, VEXALO_WHERE);
  if (alpha != total_alpha || electrons - alpha != total_beta)
    RunStatus::ErrorTerminate(
        "Please check the states of complex molecule and each fragments (in %s at line %d, %s)",
        VEXALO_WHERE);

  // The first "type" line wins, in upper or lower case. Its value is not examined here.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> w;
    Parser::SplitSentence(lines[i], w);
    if (!w.empty() && Parser::ToLowerCase(w[0]) == "type") return static_cast<int>(i);
  }
  RunStatus::ErrorTerminate(
      "Please define an EDA method by the keyword \"type\" in \"eda\". (in %s at line %d, %s)",
      VEXALO_WHERE);
}

// Writes the atoms fragment after fragment as lines of a "mol" block, and records the size and
// position of each fragment in the new numbering. It needs the fragments already read and checked,
// since it indexes the molecule with them. Coordinates pass through text in Angstrom with eight
// decimals, so the rebuilt complex carries them rounded to that.
std::vector<std::string> EnergyDecomposition::ReorderedMolecule(const ComputationalData& data) {
  const auto& symbols = data.mol_qm.GetSymbols();
  const auto& coords = data.mol_qm.GetCRTcoordsAngstrom();
  std::vector<std::string> mol;
  fragment_num_atoms.clear();
  fragment_ranges.clear();
  for (const auto& f : fragments) {
    const auto& atoms = std::get<2>(f);
    // One-based number of the fragment's first atom in the new order. If the fragments hold input
    // atoms {1, 3} and {2}, their ranges become "1-2" and "3-3".
    const int first = static_cast<int>(mol.size()) + 1;
    for (int a : atoms)
      mol.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[a].c_str(), coords[a].x,
                           coords[a].y, coords[a].z));
    fragment_num_atoms.push_back(static_cast<int>(atoms.size()));
    fragment_ranges.push_back(Format("%d-%d", first, static_cast<int>(mol.size())));
  }
  return mol;
}

void EnergyDecomposition::CalcEDA(const ComputationalData& data, const SCFArgs& args) {
  std::vector<std::string> lines;
  if (!data.input->GetOption("eda", lines))
    RunStatus::ErrorTerminate(
        "There must be an \"eda\" block for energy decomposition calculation. (in %s at line %d, "
        "%s)",
        VEXALO_WHERE);
  const int type_line = ReadBlockAndCheckPartition(data, args, lines);

  mprintf("Rearrage atoms of complex molecule according to the fragments' partition.\n");
  const std::vector<std::string> mol = ReorderedMolecule(data);
  for (const std::string& line : mol) mprintf("%s", line.c_str());
  // The input and the model are copied, so the new geometry and settings stay out of the caller's
  // data.
  InputFile input = *data.input;
  input.SetOption("mol", mol);
  ComputationalData::Model model = *data.model;
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = method;
  auto complex = std::make_unique<ComputationalData>(model, input, false);
  // From here on the member molecule has the re-ordered atoms, which is the numbering that
  // fragment_ranges refers to.
  molecule = complex->mol_qm;
  molecule.Print(1000);
  mprintf("\n");

  std::vector<std::string> w;
  Parser::SplitSentence(lines[type_line], w);
  if (w.size() != 2)
    RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                              w[0].c_str(), VEXALO_WHERE);
  const std::string scheme = Parser::ToLowerCase(w[1]);
  const bool many_body = scheme == "mb_gks" || scheme == "mb_tso";
  // The upper bound applies to the many-body schemes only, so for plain gks or tso the level is
  // not compared with the number of fragments.
  if (many_body && mb_level >= num_fragments) RefuseLevel();
  timeval start, end;
  RunStatus::GetTime(start);
  // These totals are shared and not tied to this object, so they are cleared for the closing time
  // line to cover this analysis alone.
  EDARun::scf_seconds = EDARun::evaluation_seconds = 0.0;
  if (scheme == "gks" || scheme == "mb_gks") {
    eda_type = 0;
    mprintf(many_body ? "Many Body Interaction Generalized Kohn-Sham Energy Decomposition Analysis.\n"
                      : "Generalized Kohn-Sham Energy Decomposition Analysis.\n");
    mprintf("References:\n");
    mprintf(" [1]: P. Su, Z. Jiang, Z. Chen, W. Wu, Energy decomposition scheme based on the "
            "generalized Kohn-Sham scheme, J. Phys. Chem. A 2014, 118, 2531.\n");
    mprintf(" [2]: P. Su, H. Li, Energy decomposition analysis of covalent bonds and "
            "intermolecular interactions, J. Chem. Phys. 2009, 131, 014102.\n");
    mprintf("\n");
    // The schemes receive the rebuilt complex and not the caller's data, whose atoms may be in
    // another order than the fragment ranges.
    if (many_body)
      CalcManyBodyGKSEDA(*complex, mb_level);
    else
      CalcGKSEDA(*complex);
  } else if (scheme == "tso" || scheme == "mb_tso") {
    eda_type = 1;
    mprintf(many_body
                ? "Many Body Interaction Target State Optimized Wavefunction Energy Decomposition "
                  "Analysis.\n"
                : "Target State Optimized Wavefunction Energy Decomposition Analysis.\n");
    mprintf("References:\n");
    mprintf(" [1] Y. Mo, J. Gao, S. D. Peyerimhoff, Energy decomposition analysis of "
            "intermolecular interactions using a block-localized wave function approach, J. Chem. "
            "Phys. 2000, 112, 5530.\n");
    mprintf(" [2] Y. Mo, P. Bao, J. Gao, Energy decomposition analysis based on a block-localized "
            "wavefunction and multistate density functional theory, Phys. Chem. Chem. Phys. "
            "2011, 13, 6760.\n");
    mprintf("\n");
    if (many_body)
      CalcManyBodyTSOEDA(*complex, mb_level);
    else
      CalcTSOEDA(*complex);
  } else {
    // An unknown scheme is noticed only here, after the partition has been checked and the complex
    // rebuilt.
    RunStatus::ErrorTerminate("Invalid eda scheme: \"%s\". (in %s at line %d, %s)", w[1].c_str(),
                              VEXALO_WHERE);
  }
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start, seconds);
  mprintf("@EDA: Time of the whole analysis: %.2f seconds (SCF runs %.2f, determinant "
          "evaluations %.2f)\n\n",
          seconds, EDARun::scf_seconds, EDARun::evaluation_seconds);
  complex->eri_matrix->Forget();
}

}  // namespace vexalo
