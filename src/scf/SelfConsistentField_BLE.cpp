// Block-localised excitation (BLE): a block-localised SCF in which the "ble" entries choose,
// block by block, which of the block's orbitals are occupied. The chosen configuration is kept
// through the iterations by occupying, after every diagonalisation, the block orbitals that
// carry the most weight on the expansion vectors the configuration occupies.
#include <algorithm>
#include <numeric>

#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// BLE works with separate alpha and beta occupations, coefficients and densities, so the R type
// stops the run here instead of going on with a beta side that has no meaning of its own.
void RefuseRestrictedBLE(SelfConsistentField::Type type) {
  if (type == SelfConsistentField::R)
    RunStatus::ErrorTerminate(
        "BLE cannot be performed in restricted SCF calculations. (in %s at line %d, %s)",
        VEXALO_WHERE);
}

// The entry naming block b (0-based), or -1.
int EntryOf(const SelfConsistentField::BLEEntries& ble, int b) {
  // Entries number blocks from 1 while b counts from 0, hence the b + 1. The first match wins,
  // which is unambiguous because SetBlockLocalizationExcitationFromOrbitals refuses a block named
  // twice.
  for (size_t e = 0; e < ble.size(); ++e)
    if (std::get<0>(ble[e]) == b + 1) return static_cast<int>(e);
  return -1;
}

// Gives 0 to count - 1 in rising order, so 3 gives {0, 1, 2} and 0 gives an empty list. It serves
// both as the default occupation of a block without an entry and as the starting order for a sort.
std::vector<int> Lowest(int count) {
  std::vector<int> v(count);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

}  // namespace

// Sets up the blocks, checks the "ble" entries against them and stores one reference occupation
// vector per block and spin. CalcBLEDensityMatrices measures the orbitals of every later iteration
// against these vectors, so this must run before it.
void SelfConsistentField::SetBlockLocalizationExcitationFromOrbitals(
    const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries,
    const BLEEntries& ble, const ComputationalData& data) {
  // Tested here, ahead of the same test in SetBlockLocalizationFromOrbitals, so that the message
  // speaks of BLE.
  if (entries.empty())
    RunStatus::ErrorTerminate(
        "At least 1 orbital space is needed for \"MWFN\" guess in BLE calculations. (in %s at "
        "line %d, %s)",
        VEXALO_WHERE);
  // This has to come first: it fills NumBlocks, the block sizes and the electron counts that all
  // the checks below compare with.
  SetBlockLocalizationFromOrbitals(entries, data);
  // Every entry must name an existing block, at most once, with positions inside the block and
  // at least as many of them as the block has electrons of each spin: the positions index the
  // block's orbitals.
  std::vector<bool> named(NumBlocks, false);
  for (size_t e = 0; e < ble.size(); ++e) {
    const int block = std::get<0>(ble[e]);
    const int entry = static_cast<int>(e + 1);
    // The range test must precede the lookup in named, which block - 1 indexes directly.
    if (block < 1 || block > NumBlocks)
      RunStatus::ErrorTerminate(
          "The block number (%d) of \"ble\" entry %d is not between 1 and the number of blocks "
          "(%d). (in %s at line %d, %s)",
          block, entry, NumBlocks, VEXALO_WHERE);
    if (named[block - 1])
      RunStatus::ErrorTerminate(
          "Block %d is named by more than one \"ble\" entry. (in %s at line %d, %s)", block,
          VEXALO_WHERE);
    named[block - 1] = true;
    const int m = BlockNumBasisFunctions[block - 1];
    auto check = [&](const std::vector<int>& positions, int electrons, const char* spin) {
      // The sorting is done on a copy because the order of the positions matters: only the leading
      // ones, as many as the block has electrons of that spin, become occupied. Sorting brings
      // repeated positions side by side, so comparing neighbours finds them.
      std::vector<int> sorted = positions;
      std::sort(sorted.begin(), sorted.end());
      for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i] < 0 || sorted[i] >= m)
          RunStatus::ErrorTerminate(
              "The %s position %d of \"ble\" entry %d lies outside block %d, which has %d "
              "orbitals. (in %s at line %d, %s)",
              spin, sorted[i] + 1, entry, block, m, VEXALO_WHERE);
        if (i > 0 && sorted[i] == sorted[i - 1])
          RunStatus::ErrorTerminate(
              "The %s position %d is listed more than once in \"ble\" entry %d. (in %s at line "
              "%d, %s)",
              spin, sorted[i] + 1, entry, VEXALO_WHERE);
      }
      // A longer list than the electron count is accepted, and the surplus at its end is not
      // occupied. A shorter one would make the loops that read the first positions run past its
      // end.
      if (static_cast<int>(positions.size()) < electrons)
        RunStatus::ErrorTerminate(
            "The \"ble\" entry %d lists %d %s positions, fewer than the %d %s electrons of block "
            "%d. (in %s at line %d, %s)",
            entry, static_cast<int>(positions.size()), spin, electrons, spin, block, VEXALO_WHERE);
    };
    check(std::get<1>(ble[e]), BlockNumAlphaElectrons[block - 1], "alpha");
    check(std::get<2>(ble[e]), BlockNumBetaElectrons[block - 1], "beta");
  }
  BLEReferenceOccAlpha.clear();
  BLEReferenceOccBeta.clear();
  // The reference vectors are indexed by expansion vector, not by orbital energy. With m = 4, two
  // alpha electrons and alpha positions {0, 2}, ra becomes (1, 0, 1, 0); without an entry it
  // becomes (1, 1, 0, 0).
  for (int b = 0; b < NumBlocks; ++b) {
    const int m = BlockNumBasisFunctions[b];
    Eigen::VectorXd ra = Eigen::VectorXd::Zero(m), rb = Eigen::VectorXd::Zero(m);
    const int e = EntryOf(ble, b);
    const std::vector<int> pa = e >= 0 ? std::get<1>(ble[e]) : Lowest(m);
    const std::vector<int> pb = e >= 0 ? std::get<2>(ble[e]) : Lowest(m);
    for (int i = 0; i < BlockNumAlphaElectrons[b]; ++i) ra(pa[i]) = 1.0;
    for (int i = 0; i < BlockNumBetaElectrons[b]; ++i) rb(pb[i]) = 1.0;
    BLEReferenceOccAlpha.push_back(ra);
    BLEReferenceOccBeta.push_back(rb);
  }
}

// Needs the block counts and entries that SetBlockLocalizationExcitationFromOrbitals has already
// accepted, since positions are used here as indices without a further test.
void SelfConsistentField::PrintExcitationConfiguration(
    const std::vector<std::tuple<int, int, std::vector<int>, std::vector<int>>>& entries,
    const BLEEntries& ble) const {
  const bool p = VerbosePrint;
  lmprintf(p, " # of subspaces: %d\n", NumBlocks);
  for (int b = 0; b < NumBlocks; ++b) {
    const std::vector<int>& la = std::get<2>(entries[b]);
    const std::vector<int>& lb = std::get<3>(entries[b]);
    lmprintf(p, " Subspace %d: \n", b + 1);
    lmprintf(p, "  Alpha orbital indices: ");
    for (int i : la) lmprintf(p, "%d ", i + 1);
    lmprintf(p, "\n");
    lmprintf(p, "  Beta orbital indices: ");
    for (int i : lb) lmprintf(p, "%d ", i + 1);
    lmprintf(p, "\n");
    // An entry holds positions within the block, while the output shows orbital numbers of the
    // reference wave function. If la is {4, 5, 9}, position 2 picks orbital 9 and prints as 10.
    for (const auto& entry : ble) {
      if (std::get<0>(entry) != b + 1) continue;
      lmprintf(p, "  Block-localized Alpha occupied orbital indices: ");
      for (int pos : std::get<1>(entry)) lmprintf(p, "%d ", la[pos] + 1);
      lmprintf(p, "\n");
      lmprintf(p, "  Block-localized Beta occupied orbital indices: ");
      for (int pos : std::get<2>(entry)) lmprintf(p, "%d ", lb[pos] + 1);
    }
    lmprintf(p, "\n");
    lmprintf(p, "  # electrons:       %d\n", BlockNumElectrons[b]);
    lmprintf(p, "  # alpha electrons: %d\n", BlockNumAlphaElectrons[b]);
    lmprintf(p, "  # beta electrons:  %d\n", BlockNumBetaElectrons[b]);
    lmprintf(p, "  # basis functions: %d\n", BlockNumBasisFunctions[b]);
  }
  lmprintf(p, "\n");
}

// Occupations, densities and block projectors from the occupied positions in BLEOccupiedAlpha
// and BLEOccupiedBeta.
void SelfConsistentField::BuildBLEDensities() {
  const int n = NumBasisFunctions;
  FermiLevel = 0.0;
  OccupanciesAlpha = Eigen::VectorXd::Zero(n);
  OccupanciesBeta = Eigen::VectorXd::Zero(n);
  // The columns start uninitialised, so each block must supply exactly as many positions as it has
  // electrons of that spin. Both callers cut their lists to that length, which makes ka and kb end
  // at the totals.
  Eigen::MatrixXd ca(n, BlockNumAlphaElectronsTotal), cb(n, BlockNumBetaElectronsTotal);
  int ka = 0, kb = 0;
  for (int b = 0; b < NumBlocks; ++b) {
    // A block's orbitals are consecutive columns of the full coefficient matrix, starting at its
    // offset. With offset 3, position 1 is column 4.
    const int o = BlockOrbitalOffsets[b];
    for (int pos : BLEOccupiedAlpha[b]) {
      OccupanciesAlpha(o + pos) = 1.0;
      ca.col(ka++) = MOCoefficientsAlpha.col(o + pos);
    }
    for (int pos : BLEOccupiedBeta[b]) {
      OccupanciesBeta(o + pos) = 1.0;
      cb.col(kb++) = MOCoefficientsBeta.col(o + pos);
    }
  }
  RefuseRestrictedBLE(SCFType);
  // The occupied columns were gathered block by block, the same order as the electron counts
  // passed along with them, so the counts tell which columns belong to which block.
  CalcDeterminantDensities(ca, OverlapMatrix, BlockNumAlphaElectrons, DensityMatrixAlpha,
                           BlockDensityAlpha, "alpha");
  CalcDeterminantDensities(cb, OverlapMatrix, BlockNumBetaElectrons, DensityMatrixBeta,
                           BlockDensityBeta, "beta");
  BuildDensityAlpha = DensityMatrixAlpha;
  BuildDensityBeta = DensityMatrixBeta;
  // These projectors live in the block's own expansion space and are m by m, unlike the densities
  // above. A block with no electrons of a spin gives a matrix without columns, whose product is
  // the zero matrix.
  for (int b = 0; b < NumBlocks; ++b) {
    const int m = BlockNumBasisFunctions[b];
    Eigen::MatrixXd ya(m, BLEOccupiedAlpha[b].size()), yb(m, BLEOccupiedBeta[b].size());
    for (size_t j = 0; j < BLEOccupiedAlpha[b].size(); ++j)
      ya.col(j) = BlockMOCoefficientsAlpha[b].col(BLEOccupiedAlpha[b][j]);
    for (size_t j = 0; j < BLEOccupiedBeta[b].size(); ++j)
      yb.col(j) = BlockMOCoefficientsBeta[b].col(BLEOccupiedBeta[b][j]);
    BlockLocalDensityAlpha[b] = ya * ya.transpose();
    BlockLocalDensityBeta[b] = yb * yb.transpose();
  }
}

// Chooses the starting occupation straight from the entries, as the orbitals still stand in the
// order the positions refer to. Later iterations have to go through CalcBLEDensityMatrices,
// because a diagonalisation may reorder them.
void SelfConsistentField::CalcBLEinitialDensityMatrices(const BLEEntries& ble) {
  BlockOrbitalOffsets.assign(NumBlocks, 0);
  // Each block starts where the one before it ends: sizes 3, 2 and 4 give offsets 0, 3 and 5.
  for (int b = 1; b < NumBlocks; ++b)
    BlockOrbitalOffsets[b] = BlockOrbitalOffsets[b - 1] + BlockNumBasisFunctions[b - 1];
  RefuseRestrictedBLE(SCFType);
  BLEOccupiedAlpha.assign(NumBlocks, {});
  BLEOccupiedBeta.assign(NumBlocks, {});
  for (int b = 0; b < NumBlocks; ++b) {
    const int e = EntryOf(ble, b);
    const int na = BlockNumAlphaElectrons[b], nb = BlockNumBetaElectrons[b];
    if (e >= 0) {
      const std::vector<int>& pa = std::get<1>(ble[e]);
      const std::vector<int>& pb = std::get<2>(ble[e]);
      // Reading na positions without a test relies on the length check made during setup.
      BLEOccupiedAlpha[b].assign(pa.begin(), pa.begin() + na);
      BLEOccupiedBeta[b].assign(pb.begin(), pb.begin() + nb);
    } else {
      BLEOccupiedAlpha[b] = Lowest(na);
      BLEOccupiedBeta[b] = Lowest(nb);
    }
  }
  BuildBLEDensities();
}

// Chooses the occupation again from the current block coefficients. Only blocks with an entry are
// matched to their reference; the others take their lowest orbitals, so an unexcited block follows
// the usual filling.
void SelfConsistentField::CalcBLEDensityMatrices(const BLEEntries& ble) {
  BLEOccupiedAlpha.assign(NumBlocks, {});
  BLEOccupiedBeta.assign(NumBlocks, {});
  for (int b = 0; b < NumBlocks; ++b) {
    RefuseRestrictedBLE(SCFType);
    const int m = BlockNumBasisFunctions[b];
    const int na = BlockNumAlphaElectrons[b], nb = BlockNumBetaElectrons[b];
    if (EntryOf(ble, b) >= 0) {
      // Block orbital j weighs sum_i r_i U_ij^2 on the configuration's expansion vectors; the
      // heaviest ones are occupied.
      auto heaviest = [m](const Eigen::MatrixXd& u, const Eigen::VectorXd& r, int count) {
        // Rows of u are expansion vectors and columns are orbitals. With r = (0, 1) and orbitals
        // (0.8, 0.6) and (-0.6, 0.8), the weights are 0.36 and 0.64, so a single electron goes to
        // orbital 1 even though orbital 0 comes first.
        const Eigen::VectorXd w = u.cwiseAbs2().transpose() * r;
        std::vector<int> order = Lowest(m);
        // The stable sort leaves orbitals of equal weight in index order, so a tie goes to the
        // lower one and the choice is reproducible.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return w(x) > w(y); });
        // The setup guarantees that count does not exceed m, so this only shortens the list. The
        // positions stay in order of falling weight, not of index.
        order.resize(count);
        return order;
      };
      BLEOccupiedAlpha[b] = heaviest(BlockMOCoefficientsAlpha[b], BLEReferenceOccAlpha[b], na);
      BLEOccupiedBeta[b] = heaviest(BlockMOCoefficientsBeta[b], BLEReferenceOccBeta[b], nb);
    } else {
      BLEOccupiedAlpha[b] = Lowest(na);
      BLEOccupiedBeta[b] = Lowest(nb);
    }
  }
  BuildBLEDensities();
}

void SelfConsistentField::DoBLESCFIterations(const SCFArgs&, const SCFGuess& guess,
                                             const ComputationalData& data) {
  if (NumPHOBoundaryAtoms > 0)
    RunStatus::ErrorTerminate(
        "Currently, BLE cannot work together with PHO. (in %s at line %d, %s)", VEXALO_WHERE);
  // The entries are put into the member before the iterations start because the call below does
  // not pass them on.
  BLEEntriesInUse = guess.BLEBlocks;
  RunBlockLocalizedIterations(data, true);
}

}  // namespace vexalo
