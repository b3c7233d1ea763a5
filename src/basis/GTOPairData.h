// One pair of contracted blocks with its Gaussian-product data per primitive pair, the products
// of contraction coefficients and component factors, the Schwarz bound and the index tables
// that map the pair's functions to basis-set matrix rows and columns. The block of higher l is
// always A.
#pragma once

#include <utility>
#include <vector>

#include "basis/ContractedGaussianBasisBlock.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOPairData {
 public:
  int la = 0, lb = 0;
  int lab = 0;
  int numPrimPairs = 0;
  int numFuncA = 0, numFuncB = 0;
  int numFuncPairs = 0;
  int numCRTShellA = 0, numCRTShellB = 0;
  int numCRTPair = 0;
  int numSphShellA = 0, numSphShellB = 0;
  int numSphPair = 0;
  int pairType = 0;  // lb + la(la+1)/2
  Vec3D centerA, centerB;
  Vec3D AB;  // A - B
  std::vector<double> exponentsA, exponentsB;
  // Per primitive pair pp = i*Kb + j:
  std::vector<double> twoAlpha, twoBeta;
  std::vector<double> zeta, twoZeta, oneOver2Zeta;
  std::vector<double> kab, kabOverZeta;
  std::vector<Vec3D> P, PA, PB;
  // pp*(Ba*Bb) + u*Bb + v: dA(u, i) * dB(v, j)
  std::vector<double> coefficients;
  // x*nB + y: fA(x) * fB(y)
  std::vector<double> mLFactors;
  double schwarz = 1e10;
  int centerIdxA = 0, centerIdxB = 0;
  // Filled by BasisSetData::BuildTwoIndexTables.
  std::vector<std::pair<int, int>> crtIdxPairs;
  std::vector<std::pair<int, int>> sphIdxPairs;
  std::vector<std::vector<std::pair<int, int>>> crtIdxPairsPerFunc;
  std::vector<std::vector<std::pair<int, int>>> sphIdxPairsPerFunc;
  int degeneracy = 1;
  int blockIdxA = 0, blockIdxB = 0;

  GTOPairData() {}
  // The block of higher l becomes A; on equal l the first argument.
  GTOPairData(ContractedGaussianBasisBlock const& x, ContractedGaussianBasisBlock const& y);
  // Fills the pair with a as A and b as B (the caller guarantees l(a) >= l(b)); leaves the
  // index tables, the degeneracy and the block indexes as they are.
  void Build(ContractedGaussianBasisBlock const& a, ContractedGaussianBasisBlock const& b);
  // Keeps only the primitive pairs listed (ascending indexes), for callers that leave out
  // negligible ones; everything else stays as it is.
  void KeepPrimitivePairs(const std::vector<int>& keep);
  // The weight of primitive pair k: its largest contraction coefficient product (in magnitude)
  // times K_ab / zeta, the factor it brings to every integral it is part of.
  double PrimitivePairWeight(int k) const;
};

}  // namespace vexalo
