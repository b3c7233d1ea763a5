// One shell quartet of the repulsion integrals (bra pair, ket pair): T, the prefactor and
// exp(-T) of every primitive quartet, and the primitive-pair data from which the kernel
// argument records are formed when they are needed.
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
  // The data of one primitive pair that the records take, 64 bytes per pair.
  struct PrimPair {
    double zeta;
    double oneOver2Zeta;
    Vec3D P;
    Vec3D PA;
  };
  static_assert(sizeof(PrimPair) == 8 * sizeof(double), "eight doubles per primitive pair");

  // Per primitive quartet i*Kcd + j (bra primitive pair outer): rho |P - Q|^2, the prefactor
  // 2 pi^(5/2) Kab Kcd / (zeta eta sqrt(zeta + eta)) and exp(-T), the parts of a record that
  // take the exponential and the square root; the rest is formed from the primitive pairs, so
  // a quartet keeps 24 bytes per primitive quartet instead of a whole record. These, the
  // primitive pairs, the contraction coefficient products of the two pairs (pp*B + u, as in
  // the pairs) and their component factors sit in the quartet's own storage.
  const double* PrimT() const { return store.data(); }
  const double* PrimPrefactor() const { return store.data() + NumPrimQuartets(); }
  const double* PrimExpT() const { return store.data() + 2 * NumPrimQuartets(); }
  const double* CoefficientsBra() const { return store.data() + 3 * NumPrimQuartets(); }
  const double* CoefficientsKet() const {
    return CoefficientsBra() + static_cast<size_t>(numPrimPairsBra) * numFuncPairsBra;
  }
  // The component factors of the two pairs (x*nB + y, as in the pairs), copied after the
  // coefficients; quartet component X*numCRTPairKet + Y takes MLFactorsBra()[X] *
  // MLFactorsKet()[Y]. Only when quartetType > 5 (a d or higher shell in the bra), else null.
  const double* MLFactorsBra() const {
    return quartetType > 5 ? CoefficientsKet() + numKetCoefficients : nullptr;
  }
  const double* MLFactorsKet() const {
    return quartetType > 5 ? MLFactorsBra() + numCRTPairBra : nullptr;
  }
  const PrimPair* PrimPairsBra() const { return pairStore.data(); }
  const PrimPair* PrimPairsKet() const { return pairStore.data() + numPrimPairsBra; }
  // Non-owning views into the pairs, valid while the pairs live unchanged.
  const double* twoAlpha = nullptr;
  const double* twoBeta = nullptr;
  const double* twoGamma = nullptr;
  const double* twoDelta = nullptr;
  Vec3D AB, CD;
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

  int NumPrimQuartets() const { return numPrimPairsBra * numPrimPairsKet; }
  // The factor of every quartet component, X*numCRTPairKet + Y, into out[0 .. numCRTQuartet - 1];
  // false (out untouched) when the quartet has no factors.
  bool FormComponentFactors(double* out) const;
  // The kernel argument records of bra primitive pair i with ket primitive pairs j0 ..
  // j0 + count - 1, into out[0 .. count - 1].
  void FormRecords(int i, int j0, int count, VRRArgs* out) const;
  // The values of the records of primitive quartets first .. first + count - 1 (order
  // i*Kcd + j, count <= RunLanes) in lanes 0 .. count-1 of out, the same doubles as FormRecords.
  void FormRunRecords(int first, int count, GTOElectronRepulsionIntegral::VRRRunArgs& out) const;
  // The record of bra primitive pair i and ket primitive pair j.
  VRRArgs Record(int i, int j) const {
    VRRArgs r;
    FormRecords(i, j, 1, &r);
    return r;
  }

 private:
  std::vector<PrimPair> pairStore;  // bra primitive pairs, then ket
  std::vector<double> store;        // T, prefactors, exp(-T), coefficients, component factors
  int numKetCoefficients = 0;
};

}  // namespace vexalo
