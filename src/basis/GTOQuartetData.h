// One shell quartet of the repulsion integrals (bra pair, ket pair) with the kernel argument
// record of every primitive quartet.
#pragma once

#include <vector>

#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOPairData.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOQuartetData {
 public:
  using VRRArgs = GTOElectronRepulsionIntegral::VRRArgs;
  static_assert(sizeof(VRRArgs) == 21 * sizeof(double), "the kernels read the record by position");

  int la = 0, lb = 0, lc = 0, ld = 0;
  int lab = 0, lcd = 0, l = 0;
  int numPrimPairsBra = 0, numPrimPairsKet = 0;
  int numFuncA = 0, numFuncB = 0, numFuncC = 0, numFuncD = 0;
  int numFuncPairsBra = 0, numFuncPairsKet = 0, numFuncQuartets = 0;
  int numCRTPairBra = 0, numCRTPairKet = 0, numCRTQuartet = 0;
  int numSphPairBra = 0, numSphPairKet = 0, numSphQuartet = 0;
  int pairTypeBra = 0, pairTypeKet = 0;
  int quartetType = 0;  // pairTypeKet + pairTypeBra(pairTypeBra + 1)/2
  // One record per primitive quartet, i*Kcd + j (bra primitive pair outer).
  std::vector<VRRArgs> vrrArgs;
  // Non-owning views into the pairs, valid while the pairs live unchanged.
  const double* coefficientsBra = nullptr;
  const double* coefficientsKet = nullptr;
  const double* twoAlpha = nullptr;
  const double* twoBeta = nullptr;
  const double* twoGamma = nullptr;
  const double* twoDelta = nullptr;
  Vec3D AB, CD;
  // x*nCD + y: bra factor x times ket factor y; filled only when quartetType > 5.
  std::vector<double> mLFactors;
  int centerIdx[4] = {0, 0, 0, 0};
  const std::vector<std::vector<std::pair<int, int>>>* crtIdxPairsPerFuncBra = nullptr;
  const std::vector<std::vector<std::pair<int, int>>>* sphIdxPairsPerFuncBra = nullptr;
  const std::vector<std::vector<std::pair<int, int>>>* crtIdxPairsPerFuncKet = nullptr;
  const std::vector<std::vector<std::pair<int, int>>>* sphIdxPairsPerFuncKet = nullptr;
  int degeneracyBra = 1, degeneracyKet = 1;

  GTOQuartetData() {}
  // The pair of higher pair type becomes the bra; on equal types the first argument.
  GTOQuartetData(GTOPairData const& x, GTOPairData const& y);
  // Fills the quartet with the given bra and ket, no swap.
  void Build(GTOPairData const& bra, GTOPairData const& ket);
};

}  // namespace vexalo
