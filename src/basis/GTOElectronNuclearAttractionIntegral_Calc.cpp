// Nuclear-attraction integrals over one shell pair: block lists, the loop over primitive pairs
// and charges, contraction, horizontal transfer and normalisation, for the table-driven and
// the generic paths, with first derivatives.
#include <cmath>
#include <cstring>
#include <vector>

#include "basis/GTODerivative.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "basis/GTOHorizontalRecursionRelation.h"

namespace vexalo {

namespace {

// Computes nuclear-attraction integrals and their first derivatives for one shell pair. Pointer
// lists first carve the engine's work buffer into blocks; the vertical recursion then fills its
// blocks for each primitive pair and charge, and the m = 0 results are added into contracted
// blocks. The horizontal transfer runs once on those sums, derivatives are assembled from raised
// and lowered blocks, and normalisation comes last. Generated and generic kernels share this flow
// and differ only in the list builder and the functions called.
constexpr double TwoPi = 6.283185307179586;
// The list builders do not check this bound. A vertical list of total L has (L+1)(L+2)/2 entries,
// so two i shells with derivatives (L + 1 = 13) use 105.
constexpr int MaxBlocks = 512;

inline int NCart(int l) { return (l + 1) * (l + 2) / 2; }

// Vertical-recursion list of total L laid out from base: [e]^(m), m = L..0, e = 0..L-m.
// Returns the number of doubles used.
long VRRList(int L, double* base, double** list) {
  long offset = 0;
  int k = 0;
  // Since m falls, the m = 0 blocks come last and [e]^(0) is entry L(L+1)/2 + e. For L = 2 the six
  // entries end with [0], [1], [2] at positions 3 to 5, which is where the contraction loops read.
  for (int m = L; m >= 0; --m)
    for (int e = 0; e <= L - m; ++e) {
      list[k++] = base + offset;
      offset += NCart(e);
    }
  return offset;
}

// Transfer list of target (c, d) from (e, 0), e = c..c+d: blocks (e, j), j = 0..d-1,
// e = c..c+d-j, then the target, each BB rows of nCart(e)*nCart(j). The target is `target`
// when given, otherwise laid out after the others. Returns the doubles used from base.
long TransferList(int c, int d, int BB, double* base, double* target, double** list, int& n) {
  long offset = 0;
  n = 0;
  // With d = 0 this loop adds nothing and the target itself is the (c, 0) block. With d = 1 the
  // list is (c, 0), (c+1, 0), (c, 1).
  for (int j = 0; j < d; ++j)
    for (int e = c; e <= c + d - j; ++e) {
      list[n++] = base + offset;
      offset += static_cast<long>(BB) * NCart(e) * NCart(j);
    }
  // A target supplied by the caller takes no room in the work buffer, so it is left out of the
  // returned size.
  if (target) {
    list[n++] = target;
  } else {
    list[n++] = base + offset;
    offset += static_cast<long>(BB) * NCart(c) * NCart(d);
  }
  return offset;
}

// Level list of the generic transfer over (eMin, n, eMax): (e, 0), e = eMin..eMax, then
// (e, k), k = 1..n, e = eMin..eMax-k. Entry (eMin, n) is `target` when given.
long LevelList(int eMin, int n, int eMax, int BB, double* base, double* target, double** list,
               int& count) {
  long offset = 0;
  count = 0;
  for (int k = 0; k <= n; ++k)
    for (int e = eMin; e <= eMax - k; ++e) {
      // The target is skipped without advancing offset, so the blocks after it stay contiguous.
      // When eMax = eMin + n it is the last entry, and the list has the same order as
      // TransferList.
      if (target && k == n && e == eMin) {
        list[count++] = target;
        continue;
      }
      list[count++] = base + offset;
      offset += static_cast<long>(BB) * NCart(e) * NCart(k);
    }
  return offset;
}

// Applies the component factors in place to every function pair. It must run once per array and
// after the transfer, because the recursions combine unnormalised components.
void Normalise(const GTOPairData& pair, double* v) {
  for (int k = 0; k < pair.numFuncPairs; ++k)
    for (int x = 0; x < pair.numCRTPair; ++x) v[static_cast<long>(k) * pair.numCRTPair + x] *= pair.mLFactors[x];
}

}  // namespace

void GTOElectronNuclearAttractionIntegral::Calc(GTOPairData const& pair,
                                                PointCharges const& charges, double* out) const {
  // The bound is 5 * 8 / 2 = 20, the last pair type with generated kernels.
  if (pair.pairType <= MaxGeneratedL * (MaxGeneratedL + 3) / 2)
    Calc_X_X(pair, charges, out);
  else
    Calc_Generic(pair, charges, out);
}

void GTOElectronNuclearAttractionIntegral::CalcFirstDeriv(GTOPairData const& pair,
                                                          PointCharges const& charges,
                                                          double* out, double* dout) const {
  if (pair.pairType <= MaxGeneratedL * (MaxGeneratedL + 3) / 2)
    CalcFirstDeriv_X_X(pair, charges, out, dout);
  else
    CalcFirstDeriv_Generic(pair, charges, out, dout);
}

namespace {

// The energy path shared by both variants; `table` selects generated or generic kernels.
void EnergyPath(const GTOPairData& pair, const GTOElectronNuclearAttractionIntegral::PointCharges& charges,
                double* out, double* work, bool table) {
  using NA = GTOElectronNuclearAttractionIntegral;
  const int la = pair.la, lb = pair.lb, L = la + lb, p = pair.pairType;
  const int BB = pair.numFuncPairs;
  const long outSize = static_cast<long>(BB) * pair.numCRTPair;
  double* vrr[MaxBlocks];
  double* hrr[MaxBlocks];
  // The vertical blocks occupy the front of work and are rewritten for each primitive pair and
  // charge; the contracted blocks behind them accumulate over the whole loop.
  const long vrrSize = VRRList(L, work, vrr);
  double* transfer = work + vrrSize;
  int numHRR = 0;
  if (table)
    TransferList(la, lb, BB, transfer, out, hrr, numHRR);
  else
    LevelList(la, lb, L, BB, transfer, out, hrr, numHRR);
  // (e, 0), e = la..L: the first lb + 1 entries (the output itself when lb = 0).
  for (int e = la; e <= L; ++e) std::memset(hrr[e - la], 0, sizeof(double) * BB * NCart(e));
  // For lb > 0 the loop above does not touch out, which is then the transfer target. Clearing it
  // here also makes an empty charge list return zeros.
  std::memset(out, 0, sizeof(double) * outSize);

  NA::VRRArgs args;
  for (int pp = 0; pp < pair.numPrimPairs; ++pp) {
    const Vec3D& P = pair.P[pp];
    args.oneOver2Zeta = pair.oneOver2Zeta[pp];
    args.prefactor = pair.kabOverZeta[pp] * TwoPi;
    args.PA = pair.PA[pp];
    // Row pp of the coefficient table holds one contraction weight for each of the BB function
    // pairs.
    const double* w = pair.coefficients.data() + static_cast<long>(pp) * BB;
    for (const auto& charge : charges) {
      const double q = std::get<0>(charge);
      const Vec3D& C = std::get<1>(charge);
      args.PC = Vec3D(P.x - C.x, P.y - C.y, P.z - C.z);
      args.T = pair.zeta[pp] * (args.PC.x * args.PC.x + args.PC.y * args.PC.y + args.PC.z * args.PC.z);
      args.twoT = 2.0 * args.T;
      args.prefactorExpT = args.prefactor * std::exp(-args.T);
      if (table)
        NA::VRRFunctions[p](args, vrr);
      else
        NA::DoVRR_Generic(la, lb, L, args, vrr);
      // Contracting before the transfer is valid because the transfer depends only on AB, not on
      // exponents or charges. It therefore runs once per shell pair instead of once per primitive
      // pair and charge.
      for (int k = 0; k < BB; ++k) {
        // The charge enters with the sign given by the caller; no minus sign for the electron is
        // added here.
        const double wk = q * w[k];
        for (int e = la; e <= L; ++e) {
          const int n = NCart(e);
          const double* src = vrr[L * (L + 1) / 2 + e];
          double* dst = hrr[e - la] + static_cast<long>(k) * n;
          for (int c = 0; c < n; ++c) dst[c] += wk * src[c];
        }
      }
    }
  }
  // In the generic branch lb = 0 needs no transfer, since hrr[0] is out and already holds the
  // finished sums.
  if (table)
    GTOHorizontalRecursionRelation::KetHRRFunctions[p](BB, pair.AB, hrr);
  else if (lb > 0)
    GTOHorizontalRecursionRelation::DoKetHRR_Generic(la, lb, L, BB, pair.AB, hrr);
  Normalise(pair, out);
}

// Builds the integrals and six centre derivatives from three contracted lists: plain, raised on A
// and weighted by 2 alpha, and raised on B and weighted by 2 beta. Only charges[0] is used.
void DerivativePath(const GTOPairData& pair, const GTOElectronNuclearAttractionIntegral::PointCharges& charges,
                    double* out, double* dout, double* work, bool table) {
  using NA = GTOElectronNuclearAttractionIntegral;
  const int la = pair.la, lb = pair.lb, L = la + lb, p = pair.pairType;
  // The derivative on A needs la - 1, so the plain list starts one below la, except for s where no
  // lower block exists.
  const int a0 = la > 0 ? la - 1 : 0;
  const int BB = pair.numFuncPairs;
  const int nA = pair.numCRTShellA, nB = pair.numCRTShellB;
  const long outSize = static_cast<long>(BB) * pair.numCRTPair;
  double* vrr[MaxBlocks];
  double* plain[MaxBlocks];
  double* upA[MaxBlocks];
  double* upB[MaxBlocks];
  // Raising either centre by one needs total angular momentum L + 1, so one vertical list of that
  // order serves all three contracted lists.
  const long vrrSize = VRRList(L + 1, work, vrr);
  double* region = work + vrrSize;

  // Plain list: (e, j), j = 0..lb+1, e = a0..L-j (the single (0, 0) for an s-s pair), with
  // (la, lb) in the output.
  int numPlain = 0;
  long used = 0;
  if (L == 0) {
    plain[0] = out;
    numPlain = 1;
  } else {
    // This is the list of a transfer ending at (la-1, lb+1). On the way it passes (la-1, lb), (la,
    // lb-1) and (la, lb), the blocks needed below. For p-s it is (0, 0), (1, 0) = out, (0, 1).
    for (int j = 0; j <= lb + 1; ++j)
      for (int e = a0; e <= L - j; ++e) {
        if (e == la && j == lb) {
          plain[numPlain++] = out;
          continue;
        }
        plain[numPlain++] = region + used;
        used += static_cast<long>(BB) * NCart(e) * NCart(j);
      }
  }
  const long plainSize = used;
  int numUpA = 0, numUpB = 0;
  // The three regions lie back to back, which lets a single memset clear them all.
  double* regionA = region + plainSize;
  long sizeA, sizeB;
  // Both raised lists get a null target, so (la+1, lb) and (la, lb+1) are laid out at the end of
  // their own regions.
  if (table)
    sizeA = TransferList(la + 1, lb, BB, regionA, nullptr, upA, numUpA);
  else
    sizeA = LevelList(la + 1, lb, L + 1, BB, regionA, nullptr, upA, numUpA);
  double* regionB = regionA + sizeA;
  if (table)
    sizeB = TransferList(la, lb + 1, BB, regionB, nullptr, upB, numUpB);
  else
    sizeB = LevelList(la, lb + 1, L + 1, BB, regionB, nullptr, upB, numUpB);
  std::memset(region, 0, sizeof(double) * (plainSize + sizeA + sizeB));
  std::memset(out, 0, sizeof(double) * outSize);
  // In both list forms the (e, 0) blocks come first, e ascending.
  double** plain0 = plain;
  double* targetA = upA[numUpA - 1];
  double* targetB = upB[numUpB - 1];
  if (!table) {
    // The generic level list ends with (eMin, n), the target.
    int k = 0;
    // Counts the entries of the level list to reach its last one. For p-p, e = 2, 3 at kk = 0 and
    // e = 2 at kk = 1 give k = 3, so the target (2, 1) is upA[2].
    for (int kk = 0; kk <= lb; ++kk)
      for (int e = la + 1; e <= L + 1 - kk; ++e) ++k;
    targetA = upA[k - 1];
    k = 0;
    for (int kk = 0; kk <= lb + 1; ++kk)
      for (int e = la; e <= L + 1 - kk; ++e) ++k;
    targetB = upB[k - 1];
  }

  NA::VRRArgs args;
  const double q = charges.empty() ? 0.0 : std::get<0>(charges[0]);
  const Vec3D C = charges.empty() ? Vec3D() : std::get<1>(charges[0]);
  // Without a charge the accumulators stay zero, and so do the integrals and derivatives formed
  // from them.
  if (!charges.empty())
    for (int pp = 0; pp < pair.numPrimPairs; ++pp) {
      const Vec3D& P = pair.P[pp];
      args.oneOver2Zeta = pair.oneOver2Zeta[pp];
      args.prefactor = pair.kabOverZeta[pp] * TwoPi;
      args.PA = pair.PA[pp];
      args.PC = Vec3D(P.x - C.x, P.y - C.y, P.z - C.z);
      args.T = pair.zeta[pp] * (args.PC.x * args.PC.x + args.PC.y * args.PC.y + args.PC.z * args.PC.z);
      args.twoT = 2.0 * args.T;
      args.prefactorExpT = args.prefactor * std::exp(-args.T);
      if (table)
        NA::D1VRRFunctions[p](args, vrr);
      else
        NA::DoVRR_Generic(la, lb, L + 1, args, vrr);
      const double* w = pair.coefficients.data() + static_cast<long>(pp) * BB;
      // The factor 2 alpha or 2 beta differs between primitives, so it has to be applied before
      // the sum over primitive pairs; after contraction it can no longer be separated.
      const double ta = pair.twoAlpha[pp], tb = pair.twoBeta[pp];
      const int L1 = L + 1;
      for (int k = 0; k < BB; ++k) {
        const double wk = q * w[k];
        // One pass feeds each vertical block to every list that needs it. For p-s, e runs from 0
        // to 2: plain takes 0 and 1, upA takes 2, and upB takes 1 and 2.
        for (int e = a0; e <= L1; ++e) {
          const int n = NCart(e);
          // Index of [e]^(0) in the list of total L + 1, not L.
          const double* src = vrr[L1 * (L1 + 1) / 2 + e];
          if (e <= L) {
            double* dst = plain0[e - a0] + static_cast<long>(k) * n;
            for (int c = 0; c < n; ++c) dst[c] += wk * src[c];
          }
          if (e >= la + 1) {
            double* dst = upA[e - la - 1] + static_cast<long>(k) * n;
            for (int c = 0; c < n; ++c) dst[c] += ta * wk * src[c];
          }
          if (e >= la) {
            double* dst = upB[e - la] + static_cast<long>(k) * n;
            for (int c = 0; c < n; ++c) dst[c] += tb * wk * src[c];
          }
        }
      }
    }

  // These stay null when the shell is s, the case in which BuildFirstDerivA does not read its
  // lower block.
  double* lowA = nullptr;
  double* lowB = nullptr;
  if (table) {
    // The three lists need separate transfers because they end at different targets: lb + 1 for
    // plain and upB, lb for upA. The plain transfer also completes out.
    GTOHorizontalRecursionRelation::EAND1KetHRRFunctions[p](BB, pair.AB, plain);
    GTOHorizontalRecursionRelation::EAND1A2KetHRRFunctions[p](BB, pair.AB, upA);
    GTOHorizontalRecursionRelation::EAND1B2KetHRRFunctions[p](BB, pair.AB, upB);
    // The last levels of the plain list hold three, two and one blocks: (la-1..la+1, lb-1),
    // (la-1..la, lb), (la-1, lb+1). Counting back, (la-1, lb) is third from the end and (la, lb-1)
    // fifth. For p-p that is plain[3] and plain[1] of six.
    if (la > 0) lowA = plain[numPlain - 3];
    if (lb > 0) lowB = plain[numPlain - 5];
  } else {
    // An s-s pair (la = 0) needs no transfer of the plain list; every other pair has la >= 1.
    if (L > 0) GTOHorizontalRecursionRelation::DoKetHRR_Generic(a0, lb + 1, L, BB, pair.AB, plain);
    // With lb = 0, upA already holds its target (la+1, 0) after contraction. upB always has at
    // least one step to go, to lb + 1.
    if (lb > 0) GTOHorizontalRecursionRelation::DoKetHRR_Generic(la + 1, lb, L + 1, BB, pair.AB, upA);
    GTOHorizontalRecursionRelation::DoKetHRR_Generic(la, lb + 1, L + 1, BB, pair.AB, upB);
    // (la-1, lb) and (la, lb-1) in the level list of (la-1, lb+1, L).
    int k = 0;
    // The loops must visit blocks in the order in which the plain list was filled, because k is
    // the only link between (e, kk) and its pointer.
    if (L > 0)
      for (int kk = 0; kk <= lb + 1; ++kk)
        for (int e = a0; e <= L - kk; ++e, ++k) {
          if (la > 0 && kk == lb && e == la - 1) lowA = plain[k];
          if (lb > 0 && kk == lb - 1 && e == la) lowB = plain[k];
        }
  }
  const long block = pair.numCRTPair;
  for (int k = 0; k < BB; ++k) {
    // For centre A the differentiated component is the outer index and the nB components of B are
    // carried along as the inner one.
    GTODerivative::BuildFirstDerivA(la, 1, nB, targetA + static_cast<long>(k) * NCart(la + 1) * nB,
                                    lowA ? lowA + static_cast<long>(k) * NCart(la - 1) * nB : nullptr,
                                    dout + k * block, dout + (BB + k) * block,
                                    dout + (2 * BB + k) * block);
    // For centre B the component varies fastest, so the nA components of A become the outer count
    // and the inner count is 1. Direction d of function pair k starts at (d*BB + k)*block; with BB
    // = 4 and block = 9, d/dBx of k = 1 starts at 117.
    GTODerivative::BuildFirstDerivA(lb, nA, 1, targetB + static_cast<long>(k) * nA * NCart(lb + 1),
                                    lowB ? lowB + static_cast<long>(k) * nA * NCart(lb - 1) : nullptr,
                                    dout + (3 * BB + k) * block, dout + (4 * BB + k) * block,
                                    dout + (5 * BB + k) * block);
  }
  // The derivative arrays take the factors of the undifferentiated pair (la, lb), because raising
  // and lowering act on the unnormalised components.
  Normalise(pair, out);
  for (int d = 0; d < 6; ++d) Normalise(pair, dout + d * outSize);
}

}  // namespace

// Called directly, this requires a pair type covered by the generated tables; Calc makes that
// choice itself.
void GTOElectronNuclearAttractionIntegral::Calc_X_X(GTOPairData const& pair,
                                                    PointCharges const& charges,
                                                    double* out) const {
  EnergyPath(pair, charges, out, work, true);
}

// Takes small pair types as well, so its output can be compared with the table path, which uses
// the same layout.
void GTOElectronNuclearAttractionIntegral::Calc_Generic(GTOPairData const& pair,
                                                        PointCharges const& charges,
                                                        double* out) const {
  EnergyPath(pair, charges, out, work, false);
}

// As with Calc_X_X, the pair type indexes the kernel tables without a range check here.
void GTOElectronNuclearAttractionIntegral::CalcFirstDeriv_X_X(GTOPairData const& pair,
                                                              PointCharges const& charges,
                                                              double* out, double* dout) const {
  DerivativePath(pair, charges, out, dout, work, true);
}

// Writes out and dout in the same layout as the table path, using the same engine buffer.
void GTOElectronNuclearAttractionIntegral::CalcFirstDeriv_Generic(GTOPairData const& pair,
                                                                  PointCharges const& charges,
                                                                  double* out,
                                                                  double* dout) const {
  DerivativePath(pair, charges, out, dout, work, false);
}

}  // namespace vexalo
