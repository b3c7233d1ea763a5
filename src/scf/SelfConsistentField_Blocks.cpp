// Blocks of the block-localised SCF: molecular fragments (a fragment's orbitals are spanned by
// the basis functions on its atoms), subsets of the basis functions, or subspaces of the
// orbitals of a reference wave function. Every block holds the electrons its count (or charge)
// and multiplicity give. The entries are checked (disjoint, complete) before anything is sized
// from them.
#include <algorithm>
#include <cstdlib>

#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// The first member two lists share, found by an ordered merge of the lists as stored; -1 when
// they share none.
int FirstCommonMember(const std::vector<int>& a, const std::vector<int>& b) {
  // The smaller head is dropped, since in ascending lists it cannot occur later in the other one.
  // For {0, 2, 5} and {1, 2} the merge drops 0, then 1, and returns 2.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) return a[i];
    if (a[i] < b[j]) ++i;
    else ++j;
  }
  return -1;
}

// The coverage test of one kind of member: all lists joined must number `count` and run from the
// first index to the last. The messages take the form's wording.
void CheckCoverage(const std::vector<const std::vector<int>*>& lists, int count,
                   const char* count_message, const char* index_message) {
  // The size and the two ends prove full coverage only when no member is repeated, so the callers
  // test for repeats first. For a count of 4, the lists {0, 3} and {1, 2} join to 0, 1, 2, 3 and
  // pass.
  std::vector<int> all;
  for (const std::vector<int>* l : lists) all.insert(all.end(), l->begin(), l->end());
  std::sort(all.begin(), all.end());
  // The size is compared before the ends are read, so an empty join meant to cover a nonzero count
  // stops here and front() is not called on it. Both messages must take two integers followed by
  // the location.
  if (static_cast<int>(all.size()) != count)
    RunStatus::ErrorTerminate(count_message, static_cast<int>(all.size()), count, VEXALO_WHERE);
  if (all.front() != 0 || all.back() != count - 1)
    RunStatus::ErrorTerminate(index_message, all.front() + 1, all.back() + 1, VEXALO_WHERE);
}

// The disjointness test: the first member two lists share stops the run.
void CheckDisjoint(const std::vector<const std::vector<int>*>& lists, const char* message) {
  // Each pair is compared once, and a list is not compared with itself, so repeats inside one list
  // are left to CheckUnique. The message must take one integer, the member counted from 1,
  // followed by the location.
  for (size_t i = 0; i < lists.size(); ++i)
    for (size_t j = i + 1; j < lists.size(); ++j) {
      const int common = FirstCommonMember(*lists[i], *lists[j]);
      if (common >= 0) RunStatus::ErrorTerminate(message, common + 1, VEXALO_WHERE);
    }
}

// A member listed twice in one list would give the block two identical expansion vectors (a
// singular block overlap), which the count test misses when another member is left out.
void CheckUnique(const std::vector<int>& list, const char* kind, int block) {
  // Only a copy is sorted, because the order of the caller's list decides which column of the
  // block's expansion space each member gets.
  std::vector<int> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] == sorted[i - 1])
      RunStatus::ErrorTerminate(
          "The %s %d is listed more than once in block %d, which is not allowed. (in %s at line "
          "%d, %s)",
          kind, sorted[i] + 1, block, VEXALO_WHERE);
}

}  // namespace

// Turns BlockFragments into blocks in a fixed order: check the atoms, count the electrons, find
// each atom's basis functions, then build the expansion vectors. The size test needs the electron
// counts, and the vectors need the sizes.
void SelfConsistentField::SetBlockLocalizationFromFragments(const ComputationalData& data) {
  if (BlockFragments.empty())
    RunStatus::ErrorTerminate(
        "At least 1 fragment is needed for \"fragden\" guess. (in %s at line %d, %s)", VEXALO_WHERE);
  const int num_fragments = static_cast<int>(BlockFragments.size());
  for (int i = 0; i < num_fragments; ++i)
    for (int j = i + 1; j < num_fragments; ++j) {
      const int common = FirstCommonMember(BlockFragments[i].atoms, BlockFragments[j].atoms);
      if (common >= 0)
        RunStatus::ErrorTerminate(
            "Some atoms, like %d, belong to different fragments, which is not allowed. (in %s at "
            "line %d, %s)",
            common + 1, VEXALO_WHERE);
    }
  // Together with the pairwise test above, this ensures that the fragments cover the molecule. It
  // runs before the atom numbers are used as indices into the nuclear charges and the atom ranges.
  std::vector<int> all;
  for (const BlockFragment& f : BlockFragments) all.insert(all.end(), f.atoms.begin(), f.atoms.end());
  std::sort(all.begin(), all.end());
  const int num_atoms = data.mol_qm.GetNumAtoms();
  if (static_cast<int>(all.size()) != num_atoms)
    RunStatus::ErrorTerminate(
        "The sum of fragment atoms (%d) is not consistent with the number of atoms of the whole "
        "molecule (%d). (in %s at line %d, %s)",
        static_cast<int>(all.size()), num_atoms, VEXALO_WHERE);
  if (all.front() != 0 || all.back() != num_atoms - 1)
    RunStatus::ErrorTerminate("Invalid fragment indices: %d, %d.\n (in %s at line %d, %s)",
                              all.front() + 1, all.back() + 1, VEXALO_WHERE);

  // The electron lists are emptied because AppendBlockElectrons only adds to them; a second setup
  // would otherwise pile its blocks on top of the first.
  NumBlocks = num_fragments;
  BlockNumElectrons.clear();
  BlockNumAlphaElectrons.clear();
  BlockNumBetaElectrons.clear();
  for (int b = 0; b < num_fragments; ++b) {
    const BlockFragment& f = BlockFragments[b];
    // The stored nuclear charges are negative, so the sign is turned and the value rounded to a
    // whole number. An oxygen and two hydrogens give 8 + 1 + 1 = 10, and a fragment charge of 1
    // leaves n = 9.
    int neutral = 0;
    for (int a : f.atoms)
      neutral += static_cast<int>(std::lround(-std::get<0>(data.nuclear_charges[a])));
    const int n = neutral - f.charge;
    // Tested before the electrons are split by spin, so that the message can blame the charge
    // instead of the multiplicity.
    if (n < 0)
      RunStatus::ErrorTerminate(
          "The charge (%d) exceeds the number of electrons of neutral fragment %d (%d). (in %s at "
          "line %d, %s)",
          f.charge, b + 1, neutral, VEXALO_WHERE);
    AppendBlockElectrons(n, f.spin2p1, b + 1, true);
  }
  FinishBlockElectrons();

  // Basis functions of each atom: its shells follow each other in the basis order, so an
  // atom's functions form one range.
  std::vector<std::pair<int, int>> atom_range(num_atoms, {-1, -1});
  int function = 0;
  for (const auto& shell : data.basis.GetContractedGaussianShells()) {
    const int l = shell.GetL();
    // A shell has 2l + 1 spherical functions or (l + 1)(l + 2) / 2 Cartesian ones, so a d shell
    // counts 5 or 6. The choice must match the basis the matrices are built in, or every later
    // range would shift.
    const int count = data.angular_type == 1 ? 2 * l + 1 : (l + 1) * (l + 2) / 2;
    std::pair<int, int>& r = atom_range[shell.GetCenterIdx()];
    // The first shell of an atom fixes the start and each further one moves the end. Two s shells
    // and a p shell on the first atom give (0, 0), then (0, 1), then (0, 4).
    if (r.first < 0) r.first = function;
    r.second = function + count - 1;
    function += count;
  }
  BlockNumBasisFunctions.assign(num_fragments, 0);
  BlockBasisRanges.assign(num_fragments, {});
  for (int b = 0; b < num_fragments; ++b) {
    for (int a : BlockFragments[b].atoms) {
      // The range is stored even for an atom without functions, which keeps one range per atom in
      // the fragment's order. Such a range adds nothing to the size.
      BlockBasisRanges[b].push_back(atom_range[a]);
      if (atom_range[a].first >= 0)
        BlockNumBasisFunctions[b] += atom_range[a].second - atom_range[a].first + 1;
    }
    // A block of m functions has at most m independent orbitals per spin, so neither spin may have
    // more electrons than that. Equality is allowed and leaves no empty orbital.
    if (BlockNumBasisFunctions[b] < BlockNumAlphaElectrons[b] ||
        BlockNumBasisFunctions[b] < BlockNumBetaElectrons[b])
      RunStatus::ErrorTerminate(
          "The number of basis functions (%d) is too small to describe the fragment %d. (in %s "
          "at line %d, %s)",
          BlockNumBasisFunctions[b], b + 1, VEXALO_WHERE);
  }
  // The blocks' orbitals lie side by side in the full coefficient matrix, and the offset is the
  // column where each block begins.
  BlockOrbitalOffsets.assign(num_fragments, 0);
  for (int b = 1; b < num_fragments; ++b)
    BlockOrbitalOffsets[b] = BlockOrbitalOffsets[b - 1] + BlockNumBasisFunctions[b - 1];

  const int n = NumBasisFunctions;
  BlockSpaceAlpha.clear();
  for (int b = 0; b < num_fragments; ++b) {
    // Each column is a unit vector that picks one basis function, so the block's orbitals have no
    // part on other fragments' atoms. A block owning functions 0 and 3 has a 1 in row 0 of column
    // 0 and in row 3 of column 1.
    Eigen::MatrixXd space = Eigen::MatrixXd::Zero(n, BlockNumBasisFunctions[b]);
    int k = 0;
    for (const std::pair<int, int>& r : BlockBasisRanges[b])
      if (r.first >= 0)
        for (int i = r.first; i <= r.second; ++i) space(i, k++) = 1.0;
    BlockSpaceAlpha.push_back(space);
  }
  // The fragment's functions are the same for both spins; only the electron counts differ.
  BlockSpaceBeta = BlockSpaceAlpha;
  AllocateBlockWorkArrays();
}

// Reads the electron and basis counts that SetBlockLocalizationFromFragments stores, so it has to
// be called after it. Atoms are kept from 0 and shown from 1.
void SelfConsistentField::PrintFragmentConfiguration() const {
  const bool p = VerbosePrint;
  lmprintf(p, "SCF block-localization configuration:\n");
  lmprintf(p, " Block localization is based on molecule fragmentation:\n");
  lmprintf(p, " # of blocks: %d\n", static_cast<int>(BlockFragments.size()));
  for (size_t b = 0; b < BlockFragments.size(); ++b) {
    const BlockFragment& f = BlockFragments[b];
    lmprintf(p, " Block %d: \n", static_cast<int>(b + 1));
    lmprintf(p, "  Charge: %d; 2S+1: %d; # of atoms: %d\n", f.charge, f.spin2p1,
             static_cast<int>(f.atoms.size()));
    lmprintf(p, "  Atom indices: ");
    for (int a : f.atoms) lmprintf(p, "%d ", a + 1);
    lmprintf(p, "\n");
    lmprintf(p, "  # electrons:       %d\n", BlockNumElectrons[b]);
    lmprintf(p, "  # alpha electrons: %d\n", BlockNumAlphaElectrons[b]);
    lmprintf(p, "  # beta electrons:  %d\n", BlockNumBetaElectrons[b]);
    lmprintf(p, "  # basis functions: %d\n", BlockNumBasisFunctions[b]);
  }
  lmprintf(p, "\n");
}

// Splits a block's electrons into alpha and beta and appends them to the three lists. The sign of
// spin2p1 gives the direction of the excess: 7 electrons with 2 give 4 alpha and 3 beta, with -2
// they give 3 and 4. Blocks must be added in order, since the place in the lists is the block
// index.
void SelfConsistentField::AppendBlockElectrons(int n, int spin2p1, int block, bool fragment) {
  const int m = std::abs(spin2p1);
  // The number of unpaired electrons is m - 1 and must have the parity of n, so n and m must
  // differ in parity. Eight electrons can form a singlet or a triplet but not a doublet.
  if (n % 2 == m % 2) {
    if (fragment)
      RunStatus::ErrorTerminate(
          "The number of electrons (%d) cannot lead to the given spin multiplicity (%d) for "
          "fragment %d. (in %s at line %d, %s)",
          n, m, block, VEXALO_WHERE);
    RunStatus::ErrorTerminate(
        "The number of electrons (%d) cannot lead to the given spin multiplicity (%d) for block "
        "%d. (in %s at line %d, %s)",
        n, m, block, VEXALO_WHERE);
  }
  // A restricted calculation uses one set of orbitals for both spins, so every block in it must be
  // a singlet.
  if (m > 1 && SCFType == R)
    RunStatus::ErrorTerminate(
        "Cannot perform a restricted SCF calculation for the given spin multiplicity (%d). (in "
        "%s at line %d, %s)",
        m, VEXALO_WHERE);
  // The division is exact because the parity test has passed: n = 8 and m = 3 give alpha = 5 and
  // beta = 3.
  int alpha = (n + m - 1) / 2, beta = n - alpha;
  // More unpaired electrons than electrons show up as a negative beta count: n = 1 with m = 4
  // passes the parity test but gives alpha = 2 and beta = -1.
  if (beta < 0)
    RunStatus::ErrorTerminate(
        "The spin multiplicity (%d) is too large for fragment %d. (in %s at line %d, %s)", m,
        block, VEXALO_WHERE);
  // Swapped only after the test above, which relies on beta being the smaller count.
  if (spin2p1 < 0) std::swap(alpha, beta);
  BlockNumElectrons.push_back(n);
  BlockNumAlphaElectrons.push_back(alpha);
  BlockNumBetaElectrons.push_back(beta);
}

// Must follow the last AppendBlockElectrons call, since it adds up the finished lists.
void SelfConsistentField::FinishBlockElectrons() {
  int sum = 0;
  for (int n : BlockNumElectrons) sum += n;
  // A mismatch only warns and the run goes on with the block counts; NumElectrons is left as it
  // is.
  if (sum != NumElectrons)
    RunStatus::Warn(
        "The sum of block eletrons (%d) is not consistent with the number of electrons of the "
        "whole molecule (%d)\n",
        sum, NumElectrons);
  // The totals come from the blocks and not from the molecule's own counts, because they set the
  // number of occupied columns gathered over all blocks.
  BlockNumAlphaElectronsTotal = 0;
  BlockNumBetaElectronsTotal = 0;
  for (size_t b = 0; b < BlockNumElectrons.size(); ++b) {
    BlockNumAlphaElectronsTotal += BlockNumAlphaElectrons[b];
    BlockNumBetaElectronsTotal += BlockNumBetaElectrons[b];
  }
}

// Gives every block fresh storage sized by NumBlocks and BlockNumBasisFunctions, so each setup
// calls it last. Coefficients and densities from an earlier block layout are lost.
void SelfConsistentField::AllocateBlockWorkArrays() {
  const int n = NumBasisFunctions;
  // These densities are expressed in all basis functions of the molecule, so they are n by n
  // whatever the block's size.
  BlockDensityAlpha.assign(NumBlocks, Eigen::MatrixXd::Zero(n, n));
  BlockDensityBeta.assign(NumBlocks, Eigen::MatrixXd::Zero(n, n));
  BlockLocalDensityAlpha.clear();
  BlockLocalDensityBeta.clear();
  BlockMOCoefficientsAlpha.clear();
  BlockMOCoefficientsBeta.clear();
  // The block overlaps are only emptied here; unlike the lists below they get no zero matrices.
  BlockOverlapAlpha.clear();
  BlockOverlapBeta.clear();
  for (int b = 0; b < NumBlocks; ++b) {
    const int m = BlockNumBasisFunctions[b];
    // These matrices belong to the block's own expansion space and are m by m. One is added to
    // each list per block, which keeps the list index equal to the block index.
    for (auto* list : {&BlockLocalDensityAlpha, &BlockLocalDensityBeta, &BlockMOCoefficientsAlpha,
                       &BlockMOCoefficientsBeta})
      list->push_back(Eigen::MatrixXd::Zero(m, m));
  }
  // Each block and spin has its own extrapolation history. New objects keep vectors of an old
  // layout, which may have other dimensions, out of the first steps.
  BlockDIISAlpha.assign(NumBlocks, DIIS());
  BlockDIISBeta.assign(NumBlocks, DIIS());
  BlockDIISRestartRun.assign(NumBlocks, 0);
}

namespace {

// Block sizes to MO column offsets: 0, then running sums.
std::vector<int> Offsets(const std::vector<int>& sizes) {
  // The first offset is 0 and every later one adds the size of the block before it, so sizes 5, 1
  // and 2 give 0, 5 and 6. No sizes give no offsets.
  std::vector<int> o(sizes.size(), 0);
  for (size_t b = 1; b < sizes.size(); ++b) o[b] = o[b - 1] + sizes[b - 1];
  return o;
}

// Both spins share one block size, so the larger of the two electron counts decides. A size equal
// to it passes, which means a block fully occupied in that spin.
void CheckBlockSize(int size, int alpha, int beta, int block) {
  if (size < alpha || size < beta)
    RunStatus::ErrorTerminate(
        "The number of basis functions (%d) is too small to describe the fragment %d. (in %s at "
        "line %d, %s)",
        size, block, VEXALO_WHERE);
}

}  // namespace

// Builds blocks from explicit lists of basis functions, each with an electron count and a
// multiplicity. Unlike fragments, a block need not hold whole atoms or neighbouring functions, and
// its electrons are given instead of derived from charges.
void SelfConsistentField::SetBlockLocalizationFromBasisDecomposition(
    const std::vector<std::tuple<int, int, std::vector<int>>>& entries,
    const ComputationalData& data) {
  if (entries.empty())
    RunStatus::ErrorTerminate(
        "At least 1 basis space is needed for \"bas\" guess. (in %s at line %d, %s)", VEXALO_WHERE);
  // Only pointers into the entries are collected, so the checks read the caller's lists without
  // copying them.
  std::vector<const std::vector<int>*> lists;
  for (size_t b = 0; b < entries.size(); ++b) {
    CheckUnique(std::get<2>(entries[b]), "basis function", static_cast<int>(b + 1));
    lists.push_back(&std::get<2>(entries[b]));
  }
  // Repeats inside a list have been ruled out above and repeats between lists are tested here, so
  // that the coverage test which follows can conclude from the count and the ends alone.
  CheckDisjoint(lists,
                "Some basis functions, like %d, belong to different basis spaces, which is not "
                "allowed. (in %s at line %d, %s)");
  CheckCoverage(lists, data.num_basis,
                "The sum of basis functions (%d) is not consistent with the number of basis "
                "functions of the whole molecule (%d). (in %s at line %d, %s)",
                "Invalid basis function indices: %d, %d.\n (in %s at line %d, %s)");
  NumBlocks = static_cast<int>(entries.size());
  BlockNumElectrons.clear();
  BlockNumAlphaElectrons.clear();
  BlockNumBetaElectrons.clear();
  // The electrons are added before the size check below, which compares each block's functions
  // with its own alpha and beta counts. The false selects the wording for blocks instead of
  // fragments.
  for (int b = 0; b < NumBlocks; ++b)
    AppendBlockElectrons(std::get<0>(entries[b]), std::get<1>(entries[b]), b + 1, false);
  FinishBlockElectrons();
  BlockNumBasisFunctions.clear();
  for (int b = 0; b < NumBlocks; ++b) {
    BlockNumBasisFunctions.push_back(static_cast<int>(std::get<2>(entries[b]).size()));
    CheckBlockSize(BlockNumBasisFunctions[b], BlockNumAlphaElectrons[b], BlockNumBetaElectrons[b],
                   b + 1);
  }
  BlockOrbitalOffsets = Offsets(BlockNumBasisFunctions);
  // The functions of a block may be scattered, so no ranges are stored; clearing the list also
  // removes those of an earlier fragment setup.
  BlockBasisRanges.clear();
  BlockSpaceAlpha.clear();
  const int n = NumBasisFunctions;
  for (int b = 0; b < NumBlocks; ++b) {
    const std::vector<int>& functions = std::get<2>(entries[b]);
    Eigen::MatrixXd space = Eigen::MatrixXd::Zero(n, functions.size());
    // The columns follow the order of the list, not the order of the basis: {4, 1} puts function 4
    // in column 0 and function 1 in column 1.
    for (size_t k = 0; k < functions.size(); ++k) space(functions[k], k) = 1.0;
    BlockSpaceAlpha.push_back(space);
  }
  BlockSpaceBeta = BlockSpaceAlpha;
  AllocateBlockWorkArrays();
}

// Builds blocks from the orbitals of a reference wave function, with separate alpha and beta lists
// that must each cover all orbitals. It fixes only the layout and leaves the expansion vectors at
// zero, so the blocks cannot be used until the reference orbitals are in place.
void SelfConsistentField::SetBlockLocalizationFromOrbitals(
    const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries,
    const ComputationalData& data) {
  if (entries.empty())
    RunStatus::ErrorTerminate(
        "At least 1 orbital space is needed for \"MWFN\" guess in TSO calculations. (in %s at "
        "line %d, %s)",
        VEXALO_WHERE);
  // The two spins are checked separately, since the same orbital number means different orbitals
  // in the alpha and beta sets and may fall into different blocks.
  std::vector<const std::vector<int>*> alpha, beta;
  for (size_t b = 0; b < entries.size(); ++b) {
    CheckUnique(std::get<2>(entries[b]), "alpha orbital", static_cast<int>(b + 1));
    CheckUnique(std::get<3>(entries[b]), "beta orbital", static_cast<int>(b + 1));
    alpha.push_back(&std::get<2>(entries[b]));
    beta.push_back(&std::get<3>(entries[b]));
  }
  CheckDisjoint(alpha,
                "Some alpha orbitals, like %d, belong to different basis spaces, which is not "
                "allowed. (in %s at line %d, %s)");
  CheckDisjoint(beta,
                "Some beta orbitals, like %d, belong to different basis spaces, which is not "
                "allowed. (in %s at line %d, %s)");
  CheckCoverage(alpha, data.num_basis,
                "The sum of alpha orbitals (%d) is not consistent with the number of basis "
                "functions of the whole molecule (%d). (in %s at line %d, %s)",
                "Invalid alpha orbial indices: %d, %d.\n (in %s at line %d, %s)");
  CheckCoverage(beta, data.num_basis,
                "The sum of beta orbitals (%d) is not consistent with the number of basis "
                "functions of the whole molecule (%d). (in %s at line %d, %s)",
                "Invalid beta orbial indices: %d, %d.\n (in %s at line %d, %s)");
  // BlockNumBasisFunctions and the offsets hold one number per block for both spins, so the lists
  // must have equal length, though not equal members: {0, 1} with {0, 2} is accepted.
  for (size_t b = 0; b < entries.size(); ++b)
    if (alpha[b]->size() != beta[b]->size())
      RunStatus::ErrorTerminate(
          "The number of alpha (%d) and beta (%d) orbitals in block %d is different. They must be "
          "identical. (in %s at line %d, %s)",
          static_cast<int>(alpha[b]->size()), static_cast<int>(beta[b]->size()),
          static_cast<int>(b + 1), VEXALO_WHERE);
  NumBlocks = static_cast<int>(entries.size());
  BlockNumElectrons.clear();
  BlockNumAlphaElectrons.clear();
  BlockNumBetaElectrons.clear();
  for (int b = 0; b < NumBlocks; ++b)
    AppendBlockElectrons(std::get<0>(entries[b]), std::get<1>(entries[b]), b + 1, false);
  FinishBlockElectrons();
  BlockNumBasisFunctions.clear();
  for (int b = 0; b < NumBlocks; ++b) {
    // The alpha length stands for both spins, which the test above makes valid.
    BlockNumBasisFunctions.push_back(static_cast<int>(alpha[b]->size()));
    CheckBlockSize(BlockNumBasisFunctions[b], BlockNumAlphaElectrons[b], BlockNumBetaElectrons[b],
                   b + 1);
  }
  BlockOrbitalOffsets = Offsets(BlockNumBasisFunctions);
  // Orbital blocks are not tied to ranges of basis functions, so ranges from an earlier setup must
  // not survive.
  BlockBasisRanges.clear();
  // The expansion vectors are the reference orbitals, which the orbital-reading guess fills.
  BlockSpaceAlpha.clear();
  // The rows run over all basis functions, because a reference orbital can extend over the whole
  // molecule; the columns match the number of orbitals in the block.
  for (int b = 0; b < NumBlocks; ++b)
    BlockSpaceAlpha.push_back(Eigen::MatrixXd::Zero(NumBasisFunctions, BlockNumBasisFunctions[b]));
  BlockSpaceBeta = BlockSpaceAlpha;
  AllocateBlockWorkArrays();
}

namespace {

// The numbers arrive as arguments, so the basis and orbital listings share one layout. For orbital
// blocks, the last number is the number of orbitals in the block.
void PrintCounts(bool p, int electrons, int alpha, int beta, int functions) {
  lmprintf(p, "  # electrons:       %d\n", electrons);
  lmprintf(p, "  # alpha electrons: %d\n", alpha);
  lmprintf(p, "  # beta electrons:  %d\n", beta);
  lmprintf(p, "  # basis functions: %d\n", functions);
}

// The stored indices count from 0 and are shown from 1. An empty list leaves just the label and
// the line end.
void PrintList(bool p, const char* label, const std::vector<int>& list) {
  lmprintf(p, "%s", label);
  for (int i : list) lmprintf(p, "%d ", i + 1);
  lmprintf(p, "\n");
}

}  // namespace

// The entries must be the ones the blocks were set up from: the loop runs to NumBlocks and reads
// the entry and the stored counts under the same index.
void SelfConsistentField::PrintBasisConfiguration(
    const std::vector<std::tuple<int, int, std::vector<int>>>& entries) const {
  const bool p = VerbosePrint;
  lmprintf(p, " # of blocks: %d\n", NumBlocks);
  for (int b = 0; b < NumBlocks; ++b) {
    lmprintf(p, " Block %d: \n", b + 1);
    PrintList(p, "  Basis function indices: ", std::get<2>(entries[b]));
    PrintCounts(p, BlockNumElectrons[b], BlockNumAlphaElectrons[b], BlockNumBetaElectrons[b],
                BlockNumBasisFunctions[b]);
  }
  lmprintf(p, "\n");
}

// Shows both spins' lists because a block may take different orbitals for each, while the counts
// below them hold a single size. It relies on SetBlockLocalizationFromOrbitals having run with the
// same entries.
void SelfConsistentField::PrintOrbitalConfiguration(
    const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries) const {
  const bool p = VerbosePrint;
  lmprintf(p, " # of subspaces: %d\n", NumBlocks);
  for (int b = 0; b < NumBlocks; ++b) {
    lmprintf(p, " Subspace %d: \n", b + 1);
    PrintList(p, "  Alpha orbital indices: ", std::get<2>(entries[b]));
    PrintList(p, "  Beta orbital indices: ", std::get<3>(entries[b]));
    PrintCounts(p, BlockNumElectrons[b], BlockNumAlphaElectrons[b], BlockNumBetaElectrons[b],
                BlockNumBasisFunctions[b]);
  }
  lmprintf(p, "\n");
}

}  // namespace vexalo
