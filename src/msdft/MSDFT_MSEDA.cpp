// The multistate energy decomposition of a dimer AB: from the diabatic dimer wave function (the
// orbitals of A, then those of B) and the wave functions of A and B, the fragment triplets, the
// local excitations of each fragment and the charge-transfer states, each by constrained SCF
// within its fragment's orbitals; their coupling by state interaction, the local-excitation
// block alone, TDDFT reference energies of the dimer, and the energy terms.
#include <Eigen/Dense>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "nosi/NOSI.h"
#include "system/InputFile.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/SelfConsistentField2.h"
#include "tddft/TimeDependentDFT.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

using Block = std::tuple<int, int, std::vector<int>, std::vector<int>>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The report's conversion, eV per Hartree.
constexpr double kEV = 27.21;

// Both ends are included; the result is empty when last is below first.
std::vector<int> Range(int first, int last) {
  std::vector<int> l;
  for (int i = first; i <= last; ++i) l.push_back(i);
  return l;
}

// Columns in blocks of five labels; a block for every five columns begun, and one more.
void PrintCoefficients(const Eigen::MatrixXd& c) {
  const int rows = static_cast<int>(c.rows()), cols = static_cast<int>(c.cols());
  // With 7 columns the second block is headed State 5 to State 9, but the bound on `cols` below
  // stops its rows after State 6.
  for (int b = 0; b <= cols / 5; ++b) {
    mprintf("%15s", "");
    for (int k = 5 * b; k < 5 * b + 5; ++k) mprintf(" %15s", ("State " + std::to_string(k)).c_str());
    mprintf("\n");
    for (int i = 0; i < rows; ++i) {
      mprintf("%15s", ("Config. " + std::to_string(i)).c_str());
      for (int k = 5 * b; k < 5 * b + 5 && k < cols; ++k) mprintf(" %15.8f", c(i, k));
      mprintf("\n");
    }
  }
}

void PrintEnergies(const char* label, const Eigen::VectorXd& e) {
  mprintf("%8s %15s %15s\n", "State", label, "Excited Energy");
  mprintf("%8s %15s %15s\n", "", "(Hartree)", "(eV)");
  for (int k = 0; k < e.size(); ++k)
    mprintf("%8d %15.8f %15.8f\n", k, e[k], (e[k] - e[0]) * kEV);
  mprintf("\n");
}

// The TDDFT reference states of the dimer: ten excited states of the step's method, whatever
// block "tddft" asks for; the energies stay in data.state_energies.
void CalcTDDFT(const MSDFT::MSDFTArgs& args, ComputationalData& data) {
  SelfConsistentField2 scf;
  SelfConsistentField2::SCFArgs scf_args;
  SelfConsistentField2::SCFGuess scf_guess;
  TimeDependentDFT tddft;
  TimeDependentDFT::TDDFTArgs tddft_args;
  std::vector<std::string> lines;
  if (data.input->GetOption("scf", lines)) scf_args.Set(lines);
  // Set after the "scf" block has been read, so that the method of this step wins over one named
  // there.
  scf_args.method = args.scf_args.MethodName;
  if (data.input->GetOption("scfguess", lines)) scf_guess.Set(lines);
  if (data.input->GetOption("tddft", lines)) tddft_args.Set(lines);
  // The excited states are built on this SCF, which works on the same `data`, so it has to come
  // before the TDDFT call.
  scf.CalcEnergy(scf_args, scf_guess, data);
  tddft_args.method = scf_args.method;
  // The method and the number of states are fixed after the "tddft" block is parsed, and Check
  // comes last so that it sees the values really used.
  tddft_args.num_states = 10;
  tddft_args.Check(data);
  tddft.CalcExcitStates(tddft_args, data);
}

}  // namespace

// The run goes from the three input files to fragment triplets, local excitations and
// charge-transfer states, and each configuration is stored in a file of the job. The files are
// then coupled together, and the report compares that result with the local block and with TDDFT.
// Later steps start from files written by earlier ones, so the order of the sections matters.
void MSDFT::RunMSEDA(const MSDFTArgs& args, ComputationalData& data) const {
  if (args.files.size() < 3)
    RunStatus::ErrorTerminate(
        "The multistate energy decomposition needs the wave functions of the dimer and of its "
        "two fragments: give them on a \"file\" line of block \"msdft\". (in %s at line %d, %s)",
        VEXALO_WHERE);
  const std::string& ab_file = args.files[0];
  const std::string& a_file = args.files[1];
  const std::string& b_file = args.files[2];
  mprintf("Read AB, A, and B moleculars ground state wavefunctions: %s, %s, %s.\n",
          ab_file.c_str(), a_file.c_str(), b_file.c_str());
  Wavefunction ab, a, b;
  MWFN::Read(ab_file, ab, data.angular_type);
  MWFN::Read(a_file, a, data.angular_type);
  MWFN::Read(b_file, b, data.angular_type);
  // The dimer file holds the molecule; fragment A its first atoms and B the others, in the
  // order of the dimer's orbitals.
  const Molecule& mol = data.mol_qm;
  const int atomsA = a.Structure.GetNumAtoms(), atoms = mol.GetNumAtoms();
  // The atom count is compared as well, because HoldsAtoms looks at the file's own atoms and would
  // accept a file holding just the beginning of the molecule.
  if (ab.Structure.GetNumAtoms() != atoms || !HoldsAtoms(ab.Structure, mol, 0))
    RunStatus::ErrorTerminate(
        "The atoms in %s are not those of the molecule, as the dimer's wave function needs. (in "
        "%s at line %d, %s)",
        ab_file.c_str(), VEXALO_WHERE);
  // A must be smaller than the molecule, which leaves at least one atom for B.
  if (atomsA >= atoms || !HoldsAtoms(a.Structure, mol, 0))
    RunStatus::ErrorTerminate(
        "The atoms in %s are not the first atoms of the molecule, as fragment A needs. (in %s at "
        "line %d, %s)",
        a_file.c_str(), VEXALO_WHERE);
  // For 12 atoms with 5 in A, B's file must hold 7 atoms, matched from atom index 5 on.
  if (b.Structure.GetNumAtoms() != atoms - atomsA || !HoldsAtoms(b.Structure, mol, atomsA))
    RunStatus::ErrorTerminate(
        "The atoms in %s are not atoms %d to %d of the molecule, as fragment B needs. (in %s at "
        "line %d, %s)",
        b_file.c_str(), atomsA + 1, atoms, VEXALO_WHERE);
  const int nA = static_cast<int>(a.AlphaCoefficients.cols());
  const int nB = static_cast<int>(b.AlphaCoefficients.cols());
  // The sizes must add up because the dimer's columns are addressed by fragment from here on: 0 to
  // nA - 1 for A, nA to nA + nB - 1 for B.
  if (nA + nB != data.num_basis || ab.AlphaCoefficients.cols() != data.num_basis)
    RunStatus::ErrorTerminate(
        "The orbitals of %s (%d) and %s (%d) should add up to those of the dimer in %s (%d), the "
        "number of basis functions of the molecule (%d). (in %s at line %d, %s)",
        a_file.c_str(), nA, b_file.c_str(), nB, ab_file.c_str(),
        static_cast<int>(ab.AlphaCoefficients.cols()), data.num_basis, VEXALO_WHERE);
  const int naA = a.NumAlphaElectrons, nbA = a.NumBetaElectrons;
  const int naB = b.NumAlphaElectrons, nbB = b.NumBetaElectrons;
  const int NA = naA + nbA, NB = naB + nbB;
  // The alpha electron count separates occupied from virtual orbitals. With naA = 5 and nA = 20,
  // an excitation in A goes from 0 to 4 into 5 to 19.
  CheckOrbitalRange(args.a_single_ex_from, "a_single_ex", 0, naA - 1, "an occupied orbital of A");
  CheckOrbitalRange(args.a_single_ex_to, "a_single_ex", naA, nA - 1, "a virtual orbital of A");
  CheckOrbitalRange(args.b_single_ex_from, "b_single_ex", 0, naB - 1, "an occupied orbital of B");
  CheckOrbitalRange(args.b_single_ex_to, "b_single_ex", naB, nB - 1, "a virtual orbital of B");
  // Donor and acceptor are each numbered within their own fragment; the offset nA for B's orbitals
  // is added when the blocks are built.
  CheckOrbitalRange(args.atob_from, "atob", 0, naA - 1, "an occupied orbital of A");
  CheckOrbitalRange(args.atob_to, "atob", naB, nB - 1, "a virtual orbital of B (numbered in B)");
  CheckOrbitalRange(args.btoa_from, "btoa", 0, naB - 1, "an occupied orbital of B (numbered in B)");
  CheckOrbitalRange(args.btoa_to, "btoa", naA, nA - 1, "a virtual orbital of A");
  const double eAB = ab.TotalEnergy, eA = a.TotalEnergy, eB = b.TotalEnergy;
  mprintf("Energy of monomer A:         %15.8f Hartree\n", eA);
  mprintf("Energy of monomer B:         %15.8f Hartree\n", eB);
  mprintf("Energy of diabatic dimer AB: %15.8f Hartree\n", eAB);
  mprintf("\n");

  // Copies, because `state` changes them for each configuration while the caller's options are
  // const.
  SCFArgs options = args.scf_args;
  SCFGuess guess = args.scf_guess;
  options.SCFType = 1;
  options.UseTSO = true;
  guess.GuessType = SCFGuess::MWFN;
  const std::vector<int> LA = Range(0, nA - 1), LB = Range(nA, nA + nB - 1);
  // Runs one configuration. A block gives an electron count, a spin multiplicity and the alpha and
  // beta orbitals those electrons may use; `spin2p1` is the multiplicity of the whole dimer.
  // `options` and `guess` are shared by the calls, so the fields that vary are all set again here.
  // A stored file that still fits is reused by CalcEnergyAndWavefunction instead of repeating the
  // SCF.
  auto state = [&](int spin2p1, const std::vector<Block>& blocks, const std::string& guess_file,
                   const std::string& file, const std::string& title) {
    options.Spin2p1 = spin2p1;
    guess.OrbitalSpaces = blocks;
    guess.FileName = guess_file;
    // Clears the mark that an earlier configuration's SCF may have left on the shared wave
    // function.
    data.wavefunction.IsSCFResult = false;
    const double e = CalcEnergyAndWavefunction(options, guess, data, file, title);
    mprintf("Write wave function information to %s.\n", file.c_str());
    mprintf("The configuration energy for %s is: %15.8f Hartree\n", title.c_str(), e);
  };
  const std::string job = RunStatus::GetJobName();
  const std::string a_t1 = job + "-A-ts.mwfn", b_t1 = job + "-B-ts.mwfn";
  mprintf("Fragment A T1 state calculating ...\n");
  // The two unpaired electrons stay on A, while B remains a closed singlet block in its own
  // orbitals. This file later serves as the triplet partner of A's HOMO-to-LUMO excitation and as
  // the guess for A's other triplets.
  state(3, {Block(NA, 3, LA, LA), Block(NB, 1, LB, LB)}, ab_file, a_t1, "fragment A T1 State");
  mprintf("Fragment A T1 state calculation done.\n");
  mprintf("\n");
  mprintf("Fragment B T1 state calculating ...\n");
  state(3, {Block(NA, 1, LA, LA), Block(NB, 3, LB, LB)}, ab_file, b_t1, "fragment B T1 State");
  mprintf("Fragment B T1 state calculation done.\n");
  mprintf("\n");
  // The permuted dimer orbitals go to a file of the job: the user's file is left as it is.
  const std::string reference = ReorderMO(ab_file, job + "-AB-reordered.mwfn",
                                          args.mo_reorder_alpha, args.mo_reorder_beta,
                                          data.angular_type);
  mprintf("Calculate excited states.\n");
  mprintf("\n");

  // Each pair holds a configuration and its triplet partner; a configuration paired with itself
  // has none.
  Pairs a_pairs, b_pairs, atob_pairs, btoa_pairs;
  std::vector<int> ma1, ma2, ta1, ta2, mb1, mb2, tb1, tb2;
  // Local excitations of one fragment: `own` and `other` electron counts, the other fragment's
  // orbitals, the shift into dimer numbering and the fragment's letter and T1 file.
  auto local = [&](const std::vector<int>& from, const std::vector<int>& to, int na, int n,
                   int own, int other, const std::vector<int>& other_orbitals, int shift,
                   const char* letter, const std::string& t1, Pairs& pairs) {
    // The lists are combined as a product, not entry by entry: from {4} to {5, 6} gives two
    // configurations.
    for (size_t i = 0; i < from.size(); ++i)
      for (size_t j = 0; j < to.size(); ++j) {
        const std::string f = std::to_string(from[i] + 1), t = std::to_string(to[j] + 1);
        const std::string stem = job + "-" + f + "-to-" + t;
        mprintf("Single excitation from alpha orbital %s to %s calculating ...\n", f.c_str(),
                t.c_str());
        // The block lists are built in the fragment's own numbering and then moved by `shift`.
        // With na = 5, n = 10, f = 4 and t = 6, ma1 is 0 to 3 and 6 to 9, and ma2 is 4 and 5; for
        // a B fragment behind nA = 10 orbitals, ma2 becomes 14 and 15.
        SingleExcitationIndices(na, n, static_cast<int>(i), static_cast<int>(j), ma1, ma2, ta1,
                                ta2, mb1, mb2, tb1, tb2, from, to);
        ExcitationIndicesShift(shift, ma1, ma2, ta1, ta2, mb1, mb2, tb1, tb2);
        // Orbital numbers are local to the fragment, so the letter is what keeps the file of
        // 5-to-6 in A apart from that of 5-to-6 in B.
        const std::string mixed = stem + "-" + letter + "-se.mwfn";
        // The third block has no electrons. It holds the orbital left behind and the virtual ones
        // below the target, so that the SCF cannot fall back to the ground state by filling them.
        state(1,
              {Block(own, 1, ma1, mb1), Block(other, 1, other_orbitals, other_orbitals),
               Block(0, 1, ma2, mb2)},
              reference, mixed, f + "-to-" + t + letter + " fragment Excited State");
        mprintf("Single excitation from alpha orbital %s to %s calculation done.\n", f.c_str(),
                t.c_str());
        mprintf("\n");
        // ta2 is empty just for HOMO to LUMO, whose triplet is the T1 state already stored. With
        // na = 5 and n = 10, 4 to 5 leaves it empty; 3 to 5 puts orbital 9 there to match the size
        // of the beta block, and gets a triplet SCF of its own.
        if (ta2.empty()) {
          mprintf("For this single excitation, the corresponding triplet excited states is T1.\n");
          mprintf("\n");
          pairs.emplace_back(mixed, t1);
          continue;
        }
        mprintf(
            "For this single excitation, the corresponding triplet excited states need to be "
            "calculated.\n");
        const std::string triplet = stem + "-" + letter + "-t.mwfn";
        // The guess is the fragment's T1 file, not the ground-state reference, because the triplet
        // lists are laid out over the high-spin orbitals.
        state(3,
              {Block(own, 3, ta1, tb1), Block(other, 1, other_orbitals, other_orbitals),
               Block(0, 1, ta2, tb2)},
              t1, triplet, f + "-to-" + t + "_t " + letter + " fragment Excited State");
        pairs.emplace_back(mixed, triplet);
        mprintf("The corresponding triplet excited states calculation done.\n");
        mprintf("\n");
      }
  };
  mprintf("Do fragment A local excitation calculations.\n");
  mprintf("\n");
  local(args.a_single_ex_from, args.a_single_ex_to, naA, nA, NA, NB, LB, 0, "A", a_t1, a_pairs);
  mprintf("Do fragment B local excitation calculation.\n");
  mprintf("\n");
  // The same steps with the roles swapped: B's electron count comes first, A's orbitals form the
  // spectator block, and nA moves B's lists into dimer numbering.
  local(args.b_single_ex_from, args.b_single_ex_to, naB, nB, NB, NA, LA, nA, "B", b_t1, b_pairs);

  const std::string atob_hl = job + "-AtoB-HtoL.mwfn", atob_hl_t = job + "-AtoB-HtoL-ts.mwfn";
  const std::string btoa_hl = job + "-BtoA-HtoL.mwfn", btoa_hl_t = job + "-BtoA-HtoL-ts.mwfn";
  mprintf("Calculate fragment A HOMO to B LUMO charge transfer singletstate.\n");
  mprintf("\n");
  // One electron moves from A to B, and with the fragments' full orbital ranges the lowest
  // orbitals fill, which gives HOMO to LUMO. The multiplicity -2 puts A's unpaired electron in
  // beta against B's alpha one, so the total is 1; the triplet below uses 2 and 2. These states
  // are computed whatever the lists ask for, as they are also the guesses for the other transfers.
  state(1, {Block(NA - 1, -2, LA, LA), Block(NB + 1, 2, LB, LB)}, reference, atob_hl,
        "fragment A HOMO to B LUMO charge transfer state");
  mprintf("Fragment A HOMO to B LUMO charge transfer singlet state calculation done.\n");
  mprintf("\n");
  mprintf("Calculate fragment A HOMO to B LUMO charge transfer triplet state.\n");
  mprintf("\n");
  state(3, {Block(NA - 1, 2, LA, LA), Block(NB + 1, 2, LB, LB)}, reference, atob_hl_t,
        "fragment A HOMO to B LUMO charge transfer state triplet");
  mprintf("Fragment A HOMO to B LUMO charge transfer triplet state calculation done.\n");
  mprintf("\n");
  mprintf("Calculate fragment B HOMO to A LUMO charge transfer singlet state.\n");
  mprintf("\n");
  // The mirror image: A gains the electron and B, now the block with -2, loses it.
  state(1, {Block(NA + 1, 2, LA, LA), Block(NB - 1, -2, LB, LB)}, reference, btoa_hl,
        "fragment B HOMO to A LUMO charge transfer state");
  mprintf("Fragment B HOMO to A LUMO charge transfer singlet state calculation done.\n");
  mprintf("Calculate fragment B HOMO to A LUMO charge transfer triplet state.\n");
  mprintf("\n");
  state(3, {Block(NA + 1, 2, LA, LA), Block(NB - 1, 2, LB, LB)}, reference, btoa_hl_t,
        "fragment B HOMO to A LUMO charge transfer state");
  mprintf("Fragment B HOMO to A LUMO charge transfer triplet state calculation done.\n");

  // c0 and c1 are A's alpha and beta orbitals, c2 and c3 are B's, and c4 and c5 are the alpha and
  // beta orbitals kept empty. They are cleared for each configuration because the code below
  // appends to them.
  std::vector<int> c0, c1, c2, c3, c4, c5;
  auto append = [](std::vector<int>& l, int first, int last) {
    for (int k = first; k <= last; ++k) l.push_back(k);
  };
  for (int i : args.atob_from)
    for (int acc : args.atob_to) {
      // The transfer from HOMO to LUMO was computed above, so its file is entered without another
      // SCF.
      if (i == naA - 1 && acc == naB) {
        atob_pairs.emplace_back(atob_hl, atob_hl);
        continue;
      }
      for (std::vector<int>* l : {&c0, &c1, &c2, &c3, &c4, &c5}) l->clear();
      append(c0, 0, i - 1);
      // A HOMO donor stays in c0: the block is one alpha electron short, so filling from the
      // bottom already leaves it empty. A deeper donor has to be moved to the empty block, and the
      // electrons then fill up to the HOMO.
      if (i == naA - 1) c0.push_back(i);
      append(c0, i + 1, nA - 1);
      if (i != naA - 1) {
        c4.push_back(i);
        // Beta has no hole to keep open, so its empty block takes A's highest orbital to stay as
        // long as the alpha one.
        c5.push_back(nA - 1);
      }
      // Sizes are matched between the spins. With nA = 10, naA = 5, nB = 8, naB = 4, donor 3 and
      // acceptor 5: c0 is 0 to 2 and 4 to 9, c1 is 0 to 8, c2 is 10 to 13 and 15 to 17, c3 is 10
      // to 16, c4 is {3, 14} and c5 is {9, 17}. B's fifth alpha electron thus lands in orbital 15,
      // the acceptor.
      append(c1, 0, static_cast<int>(c0.size()) - 1);
      append(c2, nA, nA + naB - 1);
      append(c2, nA + acc, nA + nB - 1);
      append(c4, nA + naB, nA + acc - 1);
      append(c3, nA, nA + static_cast<int>(c2.size()) - 1);
      append(c5, nA + static_cast<int>(c2.size()), nA + nB - 1);
      const std::string stem =
          job + "-" + std::to_string(i + 1) + "-to-" + std::to_string(acc + 1);
      mprintf("Calculate fragment A to B charge transfer singlet excited state.\n");
      mprintf("\n");
      state(1, {Block(NA - 1, -2, c0, c1), Block(NB + 1, 2, c2, c3), Block(0, 1, c4, c5)},
            atob_hl, stem + "-AtoB-se.mwfn", "fragment A  to B  charge transfer excited state");
      mprintf("Fragment A to B charge transfer singlet excited state calculation done.\n");
      mprintf("\n");
      mprintf("Calculate fragment A to B charge transfer triplet excited state.\n");
      mprintf("\n");
      state(3, {Block(NA - 1, 2, c0, c1), Block(NB + 1, 2, c2, c3), Block(0, 1, c4, c5)},
            atob_hl_t, stem + "-AtoB-t.mwfn",
            "fragment A HOMO to B LUMO charge transfer excited triplet state");
      mprintf("Fragment A to B charge transfer triplet excited state calculation done.\n");
      mprintf("\n");
      // Paired with itself, so the coupling gets this state and its spin-flipped copy but no
      // triplet partner.
      atob_pairs.emplace_back(stem + "-AtoB-se.mwfn", stem + "-AtoB-se.mwfn");
    }
  for (int j : args.btoa_from)
    for (int acc : args.btoa_to) {
      if (j == naB - 1 && acc == naA) {
        btoa_pairs.emplace_back(btoa_hl, btoa_hl);
        continue;
      }
      for (std::vector<int>* l : {&c0, &c1, &c2, &c3, &c4, &c5}) l->clear();
      // Now B is the donor, so its alpha list c2 loses orbital j unless that is the HOMO, and the
      // offset nA applies to the donor.
      append(c2, nA, nA + j - 1);
      if (j == naB - 1) c2.push_back(nA + j);
      append(c2, nA + j + 1, nA + nB - 1);
      if (j != naB - 1) {
        c4.push_back(nA + j);
        c5.push_back(nA + nB - 1);
      }
      append(c3, nA, nA + static_cast<int>(c2.size()) - 1);
      // A's occupied orbitals are followed directly by the acceptor, so the extra alpha electron
      // goes there; the virtual orbitals skipped in between join c4 as empty.
      append(c0, 0, naA - 1);
      append(c0, acc, nA - 1);
      append(c4, naA, acc - 1);
      append(c1, 0, static_cast<int>(c0.size()) - 1);
      append(c5, static_cast<int>(c0.size()), nA - 1);
      const std::string stem =
          job + "-" + std::to_string(j + 1) + "-to-" + std::to_string(acc + 1);
      mprintf("Calculate fragment B to A charge transfer singlet excited state.\n");
      mprintf("\n");
      state(1, {Block(NA + 1, 2, c0, c1), Block(NB - 1, -2, c2, c3), Block(0, 1, c4, c5)},
            btoa_hl, stem + "-BtoA-se.mwfn", "fragment B to A charge transfer excited state");
      mprintf("Fragment B to A charge transfer singlet excited state calculation done.\n");
      mprintf("\n");
      mprintf("Calculate fragment B to A charge transfer triplet excited state.\n");
      mprintf("\n");
      state(3, {Block(NA + 1, 2, c0, c1), Block(NB - 1, 2, c2, c3), Block(0, 1, c4, c5)},
            btoa_hl_t, stem + "-BtoA-t.mwfn",
            "fragment B to A charge transfer triplet excited state");
      mprintf("Fragment B to A charge transfer triplet excited state calculation done.\n");
      mprintf("\n");
      btoa_pairs.emplace_back(stem + "-BtoA-se.mwfn", stem + "-BtoA-se.mwfn");
    }

  // The coupling: the dimer reference, the local excitations with their spin-flipped copies
  // under their triplet partners, then the charge-transfer states.
  NOSI::NOSIArgs nosi_args;
  nosi_args.dets_type = 0;
  // The dimer reference is entered first and alone, without a spin-flipped copy.
  nosi_args.files.push_back(ab_file);
  // A spin group is added just for a pair with a distinct partner, which holds for the local
  // excitations and not for the charge-transfer states.
  auto enter = [&nosi_args](const Pairs& pairs) {
    for (const auto& [conf, partner] : pairs) {
      nosi_args.files.push_back(conf);
      nosi_args.spin_flip_files.push_back(conf);
      if (partner != conf) nosi_args.spin_groups.push_back({partner, conf, "jvd_sf_" + conf});
    }
  };
  enter(a_pairs);
  enter(b_pairs);
  // Counted before the charge-transfer states are entered: the reference plus two determinants per
  // local excitation, so three excitations give 1 + 2 * 3 = 7. The local block cut out below needs
  // these determinants to come first in the coupled matrices.
  const int nLE = static_cast<int>(nosi_args.files.size() + nosi_args.spin_flip_files.size());
  enter(atob_pairs);
  enter(btoa_pairs);
  NOSI nosi;
  nosi.DoNOSI(nosi_args, data);
  // Run after the coupling, since it performs a new SCF on the same `data`. The coupled energies
  // are kept in `nosi`, apart from the TDDFT energies left in data.state_energies.
  CalcTDDFT(args, data);

  mprintf("MS-EDA Results\n");
  mprintf("==============\n");
  mprintf("\n");
  // The configurations are not orthogonal, so the local block is solved together with its overlap
  // matrix. Eigen returns the eigenvalues in increasing order, which makes eLE[0] the lowest
  // state; the solver needs a positive definite overlap.
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> le(
      nosi.hamiltonian.topLeftCorner(nLE, nLE), nosi.overlap.topLeftCorner(nLE, nLE));
  const Eigen::VectorXd eLE = le.eigenvalues();
  const Eigen::VectorXd& eSE = nosi.state_energies;
  const std::vector<double>& eTD = data.state_energies;
  mprintf("Local excitation Coefficients Matrix\n");
  mprintf("------------------------------------\n");
  PrintCoefficients(le.eigenvectors());
  mprintf("\n");
  mprintf("Local Excitation Results\n");
  mprintf("------------------------\n");
  PrintEnergies("Lex Energy", eLE);
  mprintf("Super-exchange Coefficients Matrix\n");
  mprintf("----------------------------------\n");
  PrintCoefficients(nosi.state_coefficients);
  mprintf("\n");
  mprintf("Super-exchange Results\n");
  mprintf("----------------------\n");
  PrintEnergies("SE Energy", eSE);
  const char* caution = "The following assignment may be NOT right, please CHECK yourself.\n";
  mprintf("%s", caution);
  mprintf("\n");
  mprintf("Energy Terms for the Ground State\n");
  mprintf("---------------------------------\n");
  // Each term starts from the energy where the previous one ended: separate monomers, diabatic
  // dimer, local states, all states, TDDFT. The four therefore add up to eTD[0] - (eA + eB). If
  // eAB lies 0.01 Hartree below eA + eB, the first term is -0.2721 eV.
  mprintf("  delE(Lint) = %15.8f eV\n", (eAB - (eA + eB)) * kEV);
  mprintf("  delE(Ex)   = %15.8f eV\n", (eLE[0] - eAB) * kEV);
  mprintf("  delE(SE)   = %15.8f eV\n", (eSE[0] - eLE[0]) * kEV);
  mprintf("  delE(OCD)  = Ground state energy from TDDFT - (%.8f) (Hartree)\n", eSE[0]);
  mprintf("  Ground state energy from TDDFT = %15.8f Hartree\n", eTD[0]);
  mprintf("  delE(OCD)  = %15.8f eV\n", (eTD[0] - eSE[0]) * kEV);
  mprintf("%s", caution);
  mprintf("\n");
  // The excited-state terms exist only where both couplings give the state.
  const char* names[] = {"First", "Second"};
  for (int k = 1; k <= 2; ++k) {
    // Entry 0 is the ground state, so state k needs k + 1 entries in all three lists. Without
    // local excitations eLE has one entry and the loop ends at k = 1; a missing first state means
    // there is no second one either.
    if (k >= eLE.size() || k >= eSE.size() || k >= static_cast<int>(eTD.size())) {
      mprintf("There is no %s excited state among the local-excitation states; its energy terms "
              "are not given.\n",
              k == 1 ? "first" : "second");
      mprintf("\n");
      break;
    }
    const std::string title = std::string("Energy Terms for the ") + names[k - 1] + " Excited State";
    mprintf("%s\n%s\n", title.c_str(), std::string(title.size(), '-').c_str());
    // Printed as a total energy in Hartree: the monomer's excitation energy is not computed in
    // this run, so the subtraction is left to the reader.
    mprintf("  delE(Ex)   =  %16.8f (Hartree)-first excitation energy of monomer (Hartree)\n",
            eLE[k]);
    // The lists are matched by index, so the difference is meaningful when state k has the same
    // character in both; the printed caution refers to this assignment.
    mprintf("  delE(SE)   = %16.8f eV\n", (eSE[k] - eLE[k]) * kEV);
    mprintf("  delE(OCD)   = %s excited state energy from TDDFT (Hartree) - (%.8f) (Hartree)\n",
            names[k - 1], eSE[k]);
    mprintf("  %s excited state energy from TDDFT = %15.8f Hartree\n", names[k - 1], eTD[k]);
    mprintf("  delE(OCD)  = %15.8f eV\n", (eTD[k] - eSE[k]) * kEV);
    if (k == 1) mprintf("%s", caution);
    mprintf("\n");
  }
}

}  // namespace vexalo
