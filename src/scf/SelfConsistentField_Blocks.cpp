// Blocks of molecular fragments: each fragment's orbitals are spanned by the basis functions on
// its atoms and hold the electrons its charge and multiplicity give. The entries are checked
// against the molecule (disjoint, complete) before anything is sized from them.
#include <algorithm>
#include <cstdlib>

#include "job/ComputationalData.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// The first member two lists share, found by an ordered merge of the lists as stored; -1 when
// they share none.
int FirstCommonMember(const std::vector<int>& a, const std::vector<int>& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) return a[i];
    if (a[i] < b[j]) ++i;
    else ++j;
  }
  return -1;
}

}  // namespace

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

  NumBlocks = num_fragments;
  BlockNumElectrons.clear();
  BlockNumAlphaElectrons.clear();
  BlockNumBetaElectrons.clear();
  for (int b = 0; b < num_fragments; ++b) {
    const BlockFragment& f = BlockFragments[b];
    int neutral = 0;
    for (int a : f.atoms)
      neutral += static_cast<int>(std::lround(-std::get<0>(data.nuclear_charges[a])));
    const int n = neutral - f.charge;
    if (n < 0)
      RunStatus::ErrorTerminate(
          "The charge (%d) exceeds the number of electrons of neutral fragment %d (%d). (in %s at "
          "line %d, %s)",
          f.charge, b + 1, neutral, VEXALO_WHERE);
    const int m = std::abs(f.spin2p1);
    if (n % 2 == m % 2)
      RunStatus::ErrorTerminate(
          "The number of electrons (%d) cannot lead to the given spin multiplicity (%d) for "
          "fragment %d. (in %s at line %d, %s)",
          n, m, b + 1, VEXALO_WHERE);
    if (m > 1 && SCFType == R)
      RunStatus::ErrorTerminate(
          "Cannot perform a restricted SCF calculation for the given spin multiplicity (%d). (in "
          "%s at line %d, %s)",
          m, VEXALO_WHERE);
    int alpha = (n + m - 1) / 2, beta = n - alpha;
    if (beta < 0)
      RunStatus::ErrorTerminate(
          "The spin multiplicity (%d) is too large for fragment %d. (in %s at line %d, %s)", m,
          b + 1, VEXALO_WHERE);
    if (f.spin2p1 < 0) std::swap(alpha, beta);
    BlockNumElectrons.push_back(n);
    BlockNumAlphaElectrons.push_back(alpha);
    BlockNumBetaElectrons.push_back(beta);
  }
  int sum = 0;
  for (int n : BlockNumElectrons) sum += n;
  if (sum != NumElectrons)
    RunStatus::Warn(
        "The sum of block eletrons (%d) is not consistent with the number of electrons of the "
        "whole molecule (%d)\n",
        sum, NumElectrons);
  BlockNumAlphaElectronsTotal = 0;
  BlockNumBetaElectronsTotal = 0;
  for (int b = 0; b < num_fragments; ++b) {
    BlockNumAlphaElectronsTotal += BlockNumAlphaElectrons[b];
    BlockNumBetaElectronsTotal += BlockNumBetaElectrons[b];
  }

  // Basis functions of each atom: its shells follow each other in the basis order, so an
  // atom's functions form one range.
  std::vector<std::pair<int, int>> atom_range(num_atoms, {-1, -1});
  int function = 0;
  for (const auto& shell : data.basis.GetContractedGaussianShells()) {
    const int l = shell.GetL();
    const int count = data.angular_type == 1 ? 2 * l + 1 : (l + 1) * (l + 2) / 2;
    std::pair<int, int>& r = atom_range[shell.GetCenterIdx()];
    if (r.first < 0) r.first = function;
    r.second = function + count - 1;
    function += count;
  }
  BlockNumBasisFunctions.assign(num_fragments, 0);
  BlockBasisRanges.assign(num_fragments, {});
  for (int b = 0; b < num_fragments; ++b) {
    for (int a : BlockFragments[b].atoms) {
      BlockBasisRanges[b].push_back(atom_range[a]);
      if (atom_range[a].first >= 0)
        BlockNumBasisFunctions[b] += atom_range[a].second - atom_range[a].first + 1;
    }
    if (BlockNumBasisFunctions[b] < BlockNumAlphaElectrons[b] ||
        BlockNumBasisFunctions[b] < BlockNumBetaElectrons[b])
      RunStatus::ErrorTerminate(
          "The number of basis functions (%d) is too small to describe the fragment %d. (in %s "
          "at line %d, %s)",
          BlockNumBasisFunctions[b], b + 1, VEXALO_WHERE);
  }
  BlockOrbitalOffsets.assign(num_fragments, 0);
  for (int b = 1; b < num_fragments; ++b)
    BlockOrbitalOffsets[b] = BlockOrbitalOffsets[b - 1] + BlockNumBasisFunctions[b - 1];

  const int n = NumBasisFunctions;
  BlockSpaceAlpha.clear();
  BlockMOCoefficientsAlpha.clear();
  BlockMOCoefficientsBeta.clear();
  for (int b = 0; b < num_fragments; ++b) {
    const int m = BlockNumBasisFunctions[b];
    Eigen::MatrixXd space = Eigen::MatrixXd::Zero(n, m);
    int k = 0;
    for (const std::pair<int, int>& r : BlockBasisRanges[b])
      if (r.first >= 0)
        for (int i = r.first; i <= r.second; ++i) space(i, k++) = 1.0;
    BlockSpaceAlpha.push_back(space);
    BlockMOCoefficientsAlpha.push_back(Eigen::MatrixXd::Zero(m, m));
    BlockMOCoefficientsBeta.push_back(Eigen::MatrixXd::Zero(m, m));
  }
  BlockSpaceBeta = BlockSpaceAlpha;
}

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

}  // namespace vexalo
