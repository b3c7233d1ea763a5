// Quartet data: counts, types, the Boys arguments, exponentials and prefactors of every primitive
// quartet, and the argument records formed from them and the pairs.
#include "basis/GTOQuartetData.h"

#include <algorithm>
#include <cmath>

#include "basis/BoysFunction.h"

namespace vexalo {

namespace {
// Joins two shell pairs into one quartet and later serves kernel argument records from it. Build
// copies the sizes, fills one flat array with the values of each primitive quartet followed by
// coefficients and factors, and copies the primitive-pair data into a second array. FormRecords
// and FormRunRecords then recompute the exponent ratios from those pairs, so Build must have run
// first. The accessors in the class find each section of the flat array by offsets from the stored
// counts, so the order in which Build writes and the accessor arithmetic have to change together.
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
  // Triangular index, unique only while pairTypeKet <= pairTypeBra: bra 2 with ket 2 gives 2 + 3 =
  // 5, bra 3 with ket 0 gives 6. The constructor ensures that order; a direct caller of Build has
  // to supply it.
  quartetType = pairTypeKet + pairTypeBra * (pairTypeBra + 1) / 2;

  const int Kab = numPrimPairsBra, Kcd = numPrimPairsKet;
  const size_t n = static_cast<size_t>(Kab) * Kcd;
  // One factor per bra component plus one per ket component is stored, not their products: 6 and 3
  // components take 9 doubles instead of 18.
  const size_t numFactors = quartetType > 5 ? static_cast<size_t>(numCRTPairBra) + numCRTPairKet : 0;
  // The section pointers are taken after this resize because it may move the array.
  // CoefficientsKet() steps over numPrimPairsBra * numFuncPairsBra values, so bra.coefficients
  // must hold exactly that many.
  store.resize(3 * n + bra.coefficients.size() + ket.coefficients.size() + numFactors);
  numKetCoefficients = static_cast<int>(ket.coefficients.size());
  double* const primT = store.data();
  double* const primPrefactor = primT + n;
  double* const primExpT = primT + 2 * n;
  // exp(-T) is formed for all primitive quartets at once after the loop, so that the loop
  // (divisions and square roots included) and the exponentials both take vector lanes.
  const double* const etas = ket.zeta.data();
  const Vec3D* const Qs = ket.P.data();
  const double* const ketK = ket.kabOverZeta.data();
  for (int i = 0; i < Kab; ++i) {
    const double zeta = bra.zeta[i];
    const Vec3D P = bra.P[i];
    const double braK = bra.kabOverZeta[i];
    // Rows of T and of the prefactors lie in separate runs of store and never overlap, which is
    // what __restrict promises to the compiler.
    double* __restrict const rowT = primT + static_cast<size_t>(i) * Kcd;
    double* __restrict const rowPrefactor = primPrefactor + static_cast<size_t>(i) * Kcd;
#pragma omp simd
    for (int j = 0; j < Kcd; ++j) {
      const double eta = etas[j];
      const double zetaPlusEta = zeta + eta;
      // Reduced exponent: zeta = 2 and eta = 6 give 12 / 8 = 1.5, and with P and Q a distance 2
      // apart T becomes 1.5 * 4 = 6.
      const double rho = zeta * eta / zetaPlusEta;
      const double PQx = P.x - Qs[j].x, PQy = P.y - Qs[j].y, PQz = P.z - Qs[j].z;
      rowT[j] = rho * (PQx * PQx + PQy * PQy + PQz * PQz);
      // The divisions by zeta and eta are already inside braK and ketK, so only the square root
      // remains to be applied.
      rowPrefactor[j] = braK * TwoPiToFiveHalves * ketK[j] / std::sqrt(zetaPlusEta);
    }
  }
  BoysFunction::NegativeExpRun(static_cast<int>(n), primT, primExpT);
  std::copy(bra.coefficients.begin(), bra.coefficients.end(), primT + 3 * n);
  double* const ketCoefficients = primT + 3 * n + bra.coefficients.size();
  std::copy(ket.coefficients.begin(), ket.coefficients.end(), ketCoefficients);
  if (numFactors) {
    double* const factors = ketCoefficients + ket.coefficients.size();
    std::copy(bra.mLFactors.begin(), bra.mLFactors.begin() + numCRTPairBra, factors);
    std::copy(ket.mLFactors.begin(), ket.mLFactors.begin() + numCRTPairKet,
              factors + numCRTPairBra);
  }
  pairStore.resize(static_cast<size_t>(Kab) + Kcd);
  for (int side = 0; side < 2; ++side) {
    GTOPairData const& p = side == 0 ? bra : ket;
    PrimPair* dst = pairStore.data() + (side == 0 ? 0 : Kab);
    // Ket pairs use the same field names, so for them zeta holds eta, oneOver2Zeta holds 1/(2 eta)
    // and PA holds QC.
    for (int k = 0; k < p.numPrimPairs; ++k) dst[k] = {p.zeta[k], p.oneOver2Zeta[k], p.P[k], p.PA[k]};
  }

  // From here on the exponent arrays and index lists are pointed at, not copied. The ket's alpha
  // and beta take the names gamma and delta.
  twoAlpha = bra.twoAlpha.data();
  twoBeta = bra.twoBeta.data();
  twoGamma = ket.twoAlpha.data();
  twoDelta = ket.twoBeta.data();
  AB = bra.AB;
  CD = ket.AB;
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

bool GTOQuartetData::FormComponentFactors(double* out) const {
  const double* const fBra = MLFactorsBra();
  // Testing the bra pointer is enough, since both accessors return null under the same quartetType
  // condition.
  if (!fBra) return false;
  const double* const fKet = MLFactorsKet();
  for (int x = 0; x < numCRTPairBra; ++x)
    for (int y = 0; y < numCRTPairKet; ++y)
      out[static_cast<size_t>(x) * numCRTPairKet + y] = fBra[x] * fKet[y];
  return true;
}

void GTOQuartetData::FormRecords(int i, int j0, int count, VRRArgs* out) const {
  const PrimPair& b = PrimPairsBra()[i];
  const PrimPair* ket = PrimPairsKet();
  const double zeta = b.zeta;
  const double oneOverZeta = 1.0 / zeta;
  const Vec3D& P = b.P;
  // Offset of the first wanted quartet: i = 2, j0 = 4 with 10 ket pairs gives 24. The run must
  // stay within one bra row, so j0 + count may not exceed numPrimPairsKet; nothing here checks it.
  const size_t first = static_cast<size_t>(i) * numPrimPairsKet + j0;
  const double* const T = PrimT() + first;
  const double* const prefactor = PrimPrefactor() + first;
  const double* const expT = PrimExpT() + first;
  for (int t = 0; t < count; ++t) {
    const PrimPair& k = ket[j0 + t];
    const double eta = k.zeta;
    const Vec3D& Q = k.P;
    const double zetaPlusEta = zeta + eta;
    const double rho = zeta * eta / zetaPlusEta;
    const Vec3D PQ(P.x - Q.x, P.y - Q.y, P.z - Q.z);
    VRRArgs& r = out[t];
    r.T = T[t];
    r.twoT = 2.0 * r.T;
    r.prefactor = prefactor[t];
    r.prefactorExpT = r.prefactor * expT[t];
    r.oneOver2Zeta = b.oneOver2Zeta;
    // Equals eta / (zeta + eta): 0.75 for zeta = 2, eta = 6, with rhoOverEta = 0.25.
    // FormRunRecords multiplies by the reciprocal in the same way; changing one form alone could
    // alter the last bits.
    const double rhoOverZeta = rho * oneOverZeta;
    const double rhoOverEta = rho / eta;
    r.rhoOverZeta = rhoOverZeta;
    r.oneOver2Eta = k.oneOver2Zeta;
    r.rhoOverEta = rhoOverEta;
    r.oneOver2ZetaEta = 0.5 / zetaPlusEta;
    r.PA = b.PA;
    r.QC = k.PA;
    r.rhoOverZetaPQ = Vec3D(rhoOverZeta * PQ.x, rhoOverZeta * PQ.y, rhoOverZeta * PQ.z);
    r.rhoOverEtaPQ = Vec3D(rhoOverEta * PQ.x, rhoOverEta * PQ.y, rhoOverEta * PQ.z);
  }
}

void GTOQuartetData::FormRunRecords(int first, int count,
                                    GTOElectronRepulsionIntegral::VRRRunArgs& out) const {
  const PrimPair* bra = PrimPairsBra();
  const PrimPair* ket = PrimPairsKet();
  // A run may cross bra rows. With 4 ket pairs, first = 6 and count = 5, it starts at i = 1, j =
  // 2, takes two quartets there, then resets j to 0 and takes three from row 2. The inner loop
  // advances t.
  for (int t = 0, i = first / numPrimPairsKet, j = first % numPrimPairsKet; t < count; ++i, j = 0) {
    const PrimPair& b = bra[i];
    const double zeta = b.zeta;
    const double oneOverZeta = 1.0 / zeta;
    const Vec3D& P = b.P;
    for (; j < numPrimPairsKet && t < count; ++j, ++t) {
      const PrimPair& k = ket[j];
      const double eta = k.zeta;
      const Vec3D& Q = k.P;
      const double zetaPlusEta = zeta + eta;
      const double rho = zeta * eta / zetaPlusEta;
      const double PQ[3] = {P.x - Q.x, P.y - Q.y, P.z - Q.z};
      const double rhoOverZeta = rho * oneOverZeta;
      const double rhoOverEta = rho / eta;
      const double PA[3] = {b.PA.x, b.PA.y, b.PA.z}, QC[3] = {k.PA.x, k.PA.y, k.PA.z};
      // Lane t is the last index, so each quantity lies contiguous across the quartets. T, the
      // prefactor and exp(-T) are not written here; they already lie in this quartet order in
      // store.
      for (int d = 0; d < 3; ++d) {
        out.PA[d][t] = PA[d];
        out.QC[d][t] = QC[d];
        out.rhoOverZetaPQ[d][t] = rhoOverZeta * PQ[d];
        out.rhoOverEtaPQ[d][t] = rhoOverEta * PQ[d];
      }
      out.rhoOverZeta[t] = rhoOverZeta;
      out.rhoOverEta[t] = rhoOverEta;
      out.oneOver2Zeta[t] = b.oneOver2Zeta;
      out.oneOver2Eta[t] = k.oneOver2Zeta;
      out.oneOver2ZetaEta[t] = 0.5 / zetaPlusEta;
    }
  }
}

}  // namespace vexalo
