// Quartet data: counts, types and the argument record of every primitive quartet.
#include "basis/GTOQuartetData.h"

#include <cmath>

namespace vexalo {

namespace {
constexpr double TwoPiToFiveHalves = 34.986836655249725;  // 2 pi^(5/2)
}

GTOQuartetData::GTOQuartetData(GTOPairData const& x, GTOPairData const& y) {
  if (x.pairType < y.pairType)
    Build(y, x);
  else
    Build(x, y);
}

void GTOQuartetData::Build(GTOPairData const& bra, GTOPairData const& ket) {
  la = bra.la;
  lb = bra.lb;
  lc = ket.la;
  ld = ket.lb;
  lab = la + lb;
  lcd = lc + ld;
  l = lab + lcd;
  numPrimPairsBra = bra.numPrimPairs;
  numPrimPairsKet = ket.numPrimPairs;
  numFuncA = bra.numFuncA;
  numFuncB = bra.numFuncB;
  numFuncC = ket.numFuncA;
  numFuncD = ket.numFuncB;
  numFuncPairsBra = bra.numFuncPairs;
  numFuncPairsKet = ket.numFuncPairs;
  numFuncQuartets = numFuncPairsBra * numFuncPairsKet;
  numCRTPairBra = bra.numCRTPair;
  numCRTPairKet = ket.numCRTPair;
  numCRTQuartet = numCRTPairBra * numCRTPairKet;
  numSphPairBra = bra.numSphPair;
  numSphPairKet = ket.numSphPair;
  numSphQuartet = numSphPairBra * numSphPairKet;
  pairTypeBra = bra.pairType;
  pairTypeKet = ket.pairType;
  quartetType = pairTypeKet + pairTypeBra * (pairTypeBra + 1) / 2;

  const int Kab = numPrimPairsBra, Kcd = numPrimPairsKet;
  // Every record is written below, so a resize (which keeps the vector's storage from quartet
  // to quartet) needs no clearing pass.
  vrrArgs.resize(static_cast<size_t>(Kab) * Kcd);
  for (int i = 0; i < Kab; ++i) {
    const double zeta = bra.zeta[i];
    const double braFactor = bra.kabOverZeta[i] * TwoPiToFiveHalves;
    const Vec3D& P = bra.P[i];
    for (int j = 0; j < Kcd; ++j) {
      const double eta = ket.zeta[j];
      const Vec3D& Q = ket.P[j];
      // One division per primitive quartet: rho / zeta = eta / (zeta + eta) and
      // rho / eta = zeta / (zeta + eta).
      const double oneOverZetaPlusEta = 1.0 / (zeta + eta);
      const double rhoOverZeta = eta * oneOverZetaPlusEta;
      const double rhoOverEta = zeta * oneOverZetaPlusEta;
      const double rho = zeta * rhoOverZeta;
      const Vec3D PQ(P.x - Q.x, P.y - Q.y, P.z - Q.z);
      VRRArgs& r = vrrArgs[static_cast<size_t>(i) * Kcd + j];
      r.T = rho * (PQ.x * PQ.x + PQ.y * PQ.y + PQ.z * PQ.z);
      r.twoT = 2.0 * r.T;
      r.prefactor = braFactor * ket.kabOverZeta[j] * std::sqrt(oneOverZetaPlusEta);
      r.prefactorExpT = r.prefactor * std::exp(-r.T);
      r.oneOver2Zeta = bra.oneOver2Zeta[i];
      r.rhoOverZeta = rhoOverZeta;
      r.oneOver2Eta = ket.oneOver2Zeta[j];
      r.rhoOverEta = rhoOverEta;
      r.oneOver2ZetaEta = 0.5 * oneOverZetaPlusEta;
      r.PA = bra.PA[i];
      r.QC = ket.PA[j];
      r.rhoOverZetaPQ = Vec3D(rhoOverZeta * PQ.x, rhoOverZeta * PQ.y, rhoOverZeta * PQ.z);
      r.rhoOverEtaPQ = Vec3D(rhoOverEta * PQ.x, rhoOverEta * PQ.y, rhoOverEta * PQ.z);
    }
  }

  coefficientsBra = bra.coefficients.data();
  coefficientsKet = ket.coefficients.data();
  twoAlpha = bra.twoAlpha.data();
  twoBeta = bra.twoBeta.data();
  twoGamma = ket.twoAlpha.data();
  twoDelta = ket.twoBeta.data();
  AB = bra.AB;
  CD = ket.AB;
  mLFactors.clear();
  if (quartetType > 5) {
    mLFactors.resize(static_cast<size_t>(numCRTPairBra) * numCRTPairKet);
    for (int x = 0; x < numCRTPairBra; ++x)
      for (int y = 0; y < numCRTPairKet; ++y)
        mLFactors[static_cast<size_t>(x) * numCRTPairKet + y] =
            bra.mLFactors[x] * ket.mLFactors[y];
  }
  centerIdx[0] = bra.centerIdxA;
  centerIdx[1] = bra.centerIdxB;
  centerIdx[2] = ket.centerIdxA;
  centerIdx[3] = ket.centerIdxB;
  crtIdxPairsPerFuncBra = &bra.crtIdxPairsPerFunc;
  sphIdxPairsPerFuncBra = &bra.sphIdxPairsPerFunc;
  crtIdxPairsPerFuncKet = &ket.crtIdxPairsPerFunc;
  sphIdxPairsPerFuncKet = &ket.sphIdxPairsPerFunc;
  degeneracyBra = bra.degeneracy;
  degeneracyKet = ket.degeneracy;
}

}  // namespace vexalo
