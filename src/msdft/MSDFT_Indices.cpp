// The orbital blocks of the constrained SCF guess of each excited configuration, and the
// re-ordering of the reference orbitals. Block 1 of a spin receives all its electrons and is
// filled in list order; block 2 stays empty; the SCF keeps each block's orbitals within the span
// of its listed guess orbitals. Orbital numbers are 0-based; nAlpha is the ground state's alpha
// electron count, nOrb the number of orbitals.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "msdft/MSDFT.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "wfn/MWFN.h"

namespace vexalo {

namespace {

// first .. last appended to `list`; nothing when last < first.
void AppendRange(std::vector<int>& list, int first, int last) {
  for (int i = first; i <= last; ++i) list.push_back(i);
}

}  // namespace

void MSDFT::SingleExcitationIndices(int nAlpha, int nOrb, int fromIdx, int toIdx,
                                    std::vector<int>& mixedAlpha1, std::vector<int>& mixedAlpha2,
                                    std::vector<int>& tripletAlpha1,
                                    std::vector<int>& tripletAlpha2, std::vector<int>& mixedBeta1,
                                    std::vector<int>& mixedBeta2, std::vector<int>& tripletBeta1,
                                    std::vector<int>& tripletBeta2,
                                    const std::vector<int>& fromList,
                                    const std::vector<int>& toList) const {
  const int f = fromList[fromIdx];
  const int t = toList[toIdx];
  for (std::vector<int>* l : {&mixedAlpha1, &mixedAlpha2, &tripletAlpha1, &tripletAlpha2,
                              &mixedBeta1, &mixedBeta2, &tripletBeta1, &tripletBeta2})
    l->clear();
  // Mixed spin: the alpha electron of f moves to t; f and the virtual orbitals below t stay
  // empty.
  AppendRange(mixedAlpha1, 0, f - 1);
  AppendRange(mixedAlpha1, f + 1, nAlpha - 1);
  AppendRange(mixedAlpha1, t, nOrb - 1);
  mixedAlpha2.push_back(f);
  AppendRange(mixedAlpha2, nAlpha, t - 1);
  // Triplet partner over the high-spin orbitals: alpha keeps f and gains t, beta loses f.
  AppendRange(tripletAlpha1, 0, nAlpha - 1);
  AppendRange(tripletAlpha1, t, nOrb - 1);
  AppendRange(tripletAlpha2, nAlpha, t - 1);
  // Beta of the mixed determinant is the ground state's: its blocks take the lowest and the
  // highest orbitals in the sizes of the alpha blocks.
  const int m = static_cast<int>(mixedAlpha2.size());
  AppendRange(mixedBeta1, 0, nOrb - m - 1);
  AppendRange(mixedBeta2, nOrb - m, nOrb - 1);
  const int k = static_cast<int>(tripletAlpha2.size());
  if (f == nAlpha - 1) {
    AppendRange(tripletBeta1, 0, nOrb - k - 1);
  } else {
    AppendRange(tripletBeta1, 0, f - 1);
    AppendRange(tripletBeta1, f + 1, std::min(nOrb - k, nOrb - 1));
    tripletBeta2.push_back(f);
  }
  while (tripletAlpha1.size() > tripletBeta1.size()) {
    tripletAlpha2.push_back(tripletAlpha1.back());
    tripletAlpha1.pop_back();
  }
  AppendRange(tripletBeta2,
              nOrb + static_cast<int>(tripletBeta2.size()) - static_cast<int>(tripletAlpha2.size()),
              nOrb - 1);
}

void MSDFT::DoubleExcitationIndices(int nAlpha, int nOrb, int fromIdx, int toIdx,
                                    std::vector<int>& alpha1, std::vector<int>& alpha2,
                                    std::vector<int>& beta1, std::vector<int>& beta2,
                                    const std::vector<int>& fromList,
                                    const std::vector<int>& toList) const {
  const int f = fromList[fromIdx];
  const int t = toList[toIdx];
  alpha1.clear();
  alpha2.clear();
  AppendRange(alpha1, 0, f - 1);
  AppendRange(alpha1, f + 1, nAlpha - 1);
  AppendRange(alpha1, t, nOrb - 1);
  alpha2.push_back(f);
  AppendRange(alpha2, nAlpha, t - 1);
  beta1 = alpha1;
  beta2 = alpha2;
}

void MSDFT::NeNoExcitationIndices(int nOrb, std::vector<int>& alpha1, std::vector<int>& alpha2,
                                  std::vector<int>& beta1, std::vector<int>& beta2,
                                  std::vector<int> common, std::vector<int> map,
                                  std::vector<int> alphaOcc, std::vector<int> betaOcc,
                                  std::vector<int> alphaEmpty, std::vector<int> betaEmpty) const {
  // Per spin: block 1 starts with the occupied orbitals (the common ones and the active ones at
  // the occupied positions, ascending); block 2 holds the active orbitals at the empty positions
  // and every orbital below the highest occupied one that is not occupied, so that the filling
  // in list order gives this determinant; the remaining orbitals follow in block 1, ascending.
  std::vector<int> rest[2];
  std::vector<int>* block1[2] = {&alpha1, &beta1};
  std::vector<int>* block2[2] = {&alpha2, &beta2};
  const std::vector<int>* occupied[2] = {&alphaOcc, &betaOcc};
  const std::vector<int>* empty[2] = {&alphaEmpty, &betaEmpty};
  for (int s = 0; s < 2; ++s) {
    // 0 unlisted, 1 occupied, 2 kept empty.
    std::vector<int> role(static_cast<size_t>(std::max(nOrb, 0)), 0);
    auto mark = [&](int i, int r) {
      if (i >= 0 && i < nOrb && role[static_cast<size_t>(i)] == 0) role[static_cast<size_t>(i)] = r;
    };
    for (int i : common) mark(i, 1);
    for (int p : *occupied[s]) mark(map[static_cast<size_t>(p)], 1);
    for (int p : *empty[s]) mark(map[static_cast<size_t>(p)], 2);
    int highest = -1;
    for (int i = 0; i < nOrb; ++i)
      if (role[static_cast<size_t>(i)] == 1) highest = i;
    for (int i = 0; i < highest; ++i) mark(i, 2);
    block1[s]->clear();
    block2[s]->clear();
    for (int i = 0; i < nOrb; ++i) {
      const int r = role[static_cast<size_t>(i)];
      if (r == 1) block1[s]->push_back(i);
      if (r == 2) block2[s]->push_back(i);
      if (r == 0) rest[s].push_back(i);
    }
  }
  // The constraint needs block lists of equal lengths in both spins: the shorter block 2 takes
  // the highest of its spin's remaining orbitals (as few as remain).
  const int d = static_cast<int>(alpha2.size()) - static_cast<int>(beta2.size());
  const int s = d > 0 ? 1 : 0;
  for (int k = 0; k < std::abs(d) && !rest[s].empty(); ++k) {
    block2[s]->push_back(rest[s].back());
    rest[s].pop_back();
  }
  for (int t = 0; t < 2; ++t) {
    std::sort(block2[t]->begin(), block2[t]->end());
    block1[t]->insert(block1[t]->end(), rest[t].begin(), rest[t].end());
  }
}

void MSDFT::ExcitationIndicesShift(int shift, std::vector<int>& l1, std::vector<int>& l2,
                                   std::vector<int>& l3, std::vector<int>& l4,
                                   std::vector<int>& l5, std::vector<int>& l6,
                                   std::vector<int>& l7, std::vector<int>& l8) const {
  for (std::vector<int>* l : {&l1, &l2, &l3, &l4, &l5, &l6, &l7, &l8})
    for (int& i : *l) i += shift;
}

std::string MSDFT::ReorderMO(const std::string& file, const std::string& reorderedFile,
                             const std::vector<int>& alphaOrder,
                             const std::vector<int>& betaOrder, int angularType) const {
  if (alphaOrder.empty()) return file;
  Wavefunction wfn;
  MWFN::Read(file, wfn, angularType);
  const Eigen::Index n = wfn.AlphaCoefficients.cols();
  auto check = [&](const std::vector<int>& order, const Eigen::MatrixXd& c) {
    std::vector<bool> seen(static_cast<size_t>(n), false);
    if (static_cast<Eigen::Index>(order.size()) != n || c.cols() != n)
      RunStatus::ErrorTerminate(
          "If you want to reorder MO, the orbitals number should be equal to basis functions "
          "number (%d orbitals in \"%s\"). (in %s at line %d, %s)",
          static_cast<int>(n), file.c_str(), VEXALO_WHERE);
    for (int i : order) {
      if (i < 0 || i >= n || seen[static_cast<size_t>(i)])
        RunStatus::ErrorTerminate(
            "Invalid orbital %d for \"mo_reorder\" in block \"msdft\". Each list should name "
            "every orbital 1 to %d exactly once. (in %s at line %d, %s)",
            i + 1, static_cast<int>(n), VEXALO_WHERE);
      seen[static_cast<size_t>(i)] = true;
    }
  };
  check(alphaOrder, wfn.AlphaCoefficients);
  check(betaOrder, wfn.BetaCoefficients);
  Eigen::MatrixXd alpha = Eigen::MatrixXd::Zero(wfn.AlphaCoefficients.rows(), n);
  Eigen::MatrixXd beta = Eigen::MatrixXd::Zero(wfn.BetaCoefficients.rows(), n);
  for (Eigen::Index i = 0; i < n; ++i) {
    alpha.col(alphaOrder[static_cast<size_t>(i)]) = wfn.AlphaCoefficients.col(i);
    beta.col(betaOrder[static_cast<size_t>(i)]) = wfn.BetaCoefficients.col(i);
  }
  wfn.AlphaCoefficients = alpha;
  wfn.BetaCoefficients = beta;
  if (ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank)
    MWFN::Write(reorderedFile, "Ground State with orbitals reordered", wfn);
  return reorderedFile;
}

}  // namespace vexalo
