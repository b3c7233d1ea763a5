// One shell quartet of the repulsion integrals (bra pair, ket pair) with the kernel argument
// record of every primitive quartet, and the argument records of the vertical-recursion
// kernels of the repulsion and the nuclear-attraction integrals.
#pragma once

#include <vector>

#include "basis/GTOPairData.h"
#include "chem/Vec3D.h"

namespace vexalo {

// Argument record of the repulsion vertical-recursion kernels, 21 doubles; the generated
// kernels address the fields by position. The repulsion engine names it
// GTOElectronRepulsionIntegral::VRRArgs.
struct GTOElectronRepulsionIntegralVRRArgs {
  double T;                // rho |P - Q|^2
  double twoT;             // 2T
  double prefactorExpT;    // prefactor * exp(-T)
  double oneOver2Zeta;     // 1/(2 zeta), bra
  double rhoOverZeta;      // rho/zeta
  double oneOver2Eta;      // 1/(2 eta), ket
  double rhoOverEta;       // rho/eta
  double oneOver2ZetaEta;  // 0.5/(zeta + eta)
  double prefactor;        // 2 pi^(5/2) (Kab/zeta)(Kcd/eta)/sqrt(zeta + eta)
  Vec3D PA;                // P - A
  Vec3D QC;                // Q - C
  Vec3D rhoOverZetaPQ;     // (rho/zeta)(P - Q)
  Vec3D rhoOverEtaPQ;      // (rho/eta)(P - Q)
};
static_assert(sizeof(GTOElectronRepulsionIntegralVRRArgs) == 21 * sizeof(double),
              "the kernels read the record by position");

// Argument record of the nuclear-attraction vertical-recursion kernels, 11 doubles, for one
// primitive pair and one point charge at C. The nuclear-attraction engine names it
// GTOElectronNuclearAttractionIntegral::VRRArgs.
struct GTOElectronNuclearAttractionIntegralVRRArgs {
  double T;              // zeta |P - C|^2
  double twoT;           // 2T
  double oneOver2Zeta;   // 1/(2 zeta)
  double prefactor;      // 2 pi Kab/zeta
  double prefactorExpT;  // prefactor * exp(-T)
  Vec3D PA;              // P - A
  Vec3D PC;              // P - C
};
static_assert(sizeof(GTOElectronNuclearAttractionIntegralVRRArgs) == 11 * sizeof(double),
              "the kernels read the record by position");

class GTOQuartetData {
 public:
  using VRRArgs = GTOElectronRepulsionIntegralVRRArgs;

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
