// Multipole matrices between the functions of two basis sets: the cross pairs from every block
// of basis A to every block of basis B with their (index in A, index in B) tables, and one
// engine call per pair, stored at (row in A, column in B) without mirroring.
#include <vector>

#include "scf/PolynomialMatrix.h"

namespace vexalo {

void PolynomialMatrix::CalcMultipoleBasisAB(const BasisSetData& basisA, const BasisSetData& basisB,
                                            BasisSetData::AngularType type, const Vec3D& origin,
                                            int order, std::vector<Eigen::MatrixXd>& out) const {
  const int na = basisA.GetNumContractedGaussianBlocks();
  const int nb = basisB.GetNumContractedGaussianBlocks();
  const auto& blocks_a = basisA.GetContractedGaussianBlocks();
  const auto& blocks_b = basisB.GetContractedGaussianBlocks();
  std::vector<GTOPairData> pairs;
  pairs.reserve(static_cast<size_t>(na) * nb);
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      pairs.emplace_back(blocks_a[i], blocks_b[j]);
      BuildTwoIndexTablesAB(i, j, basisA, basisB, type, pairs.back());
    }
  // Every (A function, B function) element belongs to one cross pair: nothing is mirrored.
  Fill(Multipole, pairs, type, origin, order, out, false);
}

void PolynomialMatrix::BuildTwoIndexTablesAB(int blockA, int blockB, const BasisSetData& basisA,
                                             const BasisSetData& basisB, BasisSetData::AngularType,
                                             GTOPairData& pair) {
  const auto& block_a = basisA.GetContractedGaussianBlocks()[blockA];
  const auto& block_b = basisB.GetContractedGaussianBlocks()[blockB];
  // The pair record holds the block of larger l first, and the integral engine returns the
  // functions of that block in the outer loop; the tables follow that layout but always store
  // (index in A, index in B).
  const bool swap = block_a.GetL() < block_b.GetL();
  const auto& shells_a = basisA.GetContractedGaussianBlockIndices()[blockA];
  const auto& shells_b = basisB.GetContractedGaussianBlockIndices()[blockB];
  pair.crtIdxPairs.clear();
  pair.sphIdxPairs.clear();
  pair.crtIdxPairsPerFunc.clear();
  pair.sphIdxPairsPerFunc.clear();
  for (const BasisSetData::AngularType t : {BasisSetData::Cartesian, BasisSetData::Spherical}) {
    auto& flat = t == BasisSetData::Spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    auto& grouped = t == BasisSetData::Spherical ? pair.sphIdxPairsPerFunc : pair.crtIdxPairsPerFunc;
    // Shell pairs in the order of the pair's outer and inner blocks.
    const auto& outer_shells = swap ? shells_b : shells_a;
    const auto& inner_shells = swap ? shells_a : shells_b;
    for (int so : outer_shells)
      for (int si : inner_shells) {
        const auto& outer = (swap ? basisB : basisA).GetOneShellIndexTable(so, t);
        const auto& inner = (swap ? basisA : basisB).GetOneShellIndexTable(si, t);
        std::vector<std::pair<int, int>> list;
        list.reserve(outer.size() * inner.size());
        for (int x : outer)
          for (int y : inner) list.emplace_back(swap ? y : x, swap ? x : y);
        flat.insert(flat.end(), list.begin(), list.end());
        grouped.push_back(std::move(list));
      }
  }
  pair.degeneracy = 1;
  pair.blockIdxA = blockA;
  pair.blockIdxB = blockB;
}

}  // namespace vexalo
