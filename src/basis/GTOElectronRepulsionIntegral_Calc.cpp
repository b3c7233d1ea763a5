// The energy paths of the repulsion engine: dispatch, the table-driven path over the generated
// kernels, and the generic path for quartets with an l = 6 shell.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOHorizontalRecursionRelation.h"
#include "basis/GTOQuartetData.h"

namespace vexalo {

namespace {

inline int NumCart(int l) { return (l + 1) * (l + 2) / 2; }

// Rows of the vertical-recursion output per pair type: N(la) + ... + N(la + lb).
const int KetStrides[21] = {1, 3, 9, 6, 16, 31, 10, 25, 46, 74, 15,
                            36, 64, 100, 145, 21, 49, 85, 130, 185, 251};

// Vertical-recursion blocks of at most this many values are written a run at a time.
constexpr int SmallBlock = 128;

}  // namespace

void GTOElectronRepulsionIntegral::Calc(GTOQuartetData const& quartet, double* out) const {
#ifdef TARNU_HAVE_GENERATED_VRR
  if (quartet.quartetType <= MaxGeneratedQuartetType) {
    Calc_X_X_X_X(quartet, out);
    return;
  }
#endif
  Calc_Generic(quartet, out);
}

void GTOElectronRepulsionIntegral::Calc_X_X_X_X(GTOQuartetData const& quartet, double* out) const {
#ifdef TARNU_HAVE_GENERATED_VRR
  const int L = quartet.l;
  const int q = quartet.quartetType;
  const int pb = quartet.pairTypeBra, pk = quartet.pairTypeKet;
  const int nPrimBra = quartet.numPrimPairsBra, nPrimKet = quartet.numPrimPairsKet;
  const int Bbra = quartet.numFuncPairsBra, Bket = quartet.numFuncPairsKet;
  const int nCartKet = quartet.numCRTPairKet;
  const int nCart = quartet.numCRTQuartet;
  const int rows = KetStrides[pb], cols = KetStrides[pk];
  const int V = rows * cols;
  const double* braCoef = quartet.CoefficientsBra();
  const double* ketCoef = quartet.CoefficientsKet();
  const VRRFunction vrr = VRRFuns[q];
  double* const scratch = ScratchBuffer;
  double* const vrrOut = VRRBuffer;
  const double* const primT = quartet.PrimT();
  const double* const primPrefactor = quartet.PrimPrefactor();
  const double* const primExpT = quartet.PrimExpT();

  // The horizontal recursion is linear, so the vertical-recursion blocks are contracted first
  // (ket primitives, then bra primitives) and transferred once per contracted quartet. The
  // contracted blocks of every quadruple sit in WorkBuffer, the ket-contracted ones in
  // ContractionBuffer.
  const int NC = Bbra * Bket;
  double* const acc = WorkBuffer;
  // A run of at most BoysRun primitive quartets, consecutive in the order i*Kcd + j (a run may
  // cross from one bra primitive pair to the next, so short kets still fill it): their
  // argument records, formed from the primitive pairs in a small buffer that stays in cache,
  // and their Boys values [0|0]^(m), m = L .. 0, each order for the whole run before the next
  // (the divisions of different records run side by side on vector lanes), then
  // BoysBufferSize values per record for the vertical recursion.
  constexpr int BoysRun = 16;
  constexpr int BoysStride = static_cast<int>(BoysBufferSize);
  const int nPrim = nPrimBra * nPrimKet;
  GTOQuartetData::VRRArgs records[BoysRun];
  double runBoys[BoysRun * BoysStride];
  double orders[BoysStride * BoysRun], twoT[BoysRun], prefactorExpT[BoysRun];
  // Single contractions of the classes up to d with at most RunMaxBlock values a block take
  // the vertical recursion of a run of at least RunMinCount primitive quartets on vector lanes:
  // the run's record values and its Boys values (orders) side by side per index, the output the
  // same way (vrrOut[k * RunLanes + t]). Shorter runs and larger blocks (whose lanes would
  // spread over more cache lines than the lanes save) keep one record at a time.
  static_assert(BoysRun == RunLanes, "a Boys run is a vertical-recursion run");
  constexpr int RunMinCount = 4, RunMaxBlock = 512;
  const VRRRunFunction runVRR =
      Bbra * Bket == 1 && V <= RunMaxBlock &&
              q < static_cast<int>(sizeof VRRRunFuns / sizeof VRRRunFuns[0])
          ? VRRRunFuns[q]
          : nullptr;
  VRRRunArgs runArgs;
  bool lanes = false;  // whether the current run takes the run form
  auto boysOfRun = [&](int first, int count) {
    BoysFunction::CalcRun(count, primT + first, primExpT + first, L, orders);
    for (int t = 0; t < count; ++t) orders[t] *= primPrefactor[first + t];
    if (L == 0) return;
    lanes = runVRR && count >= RunMinCount;
    if (lanes) {
      quartet.FormRunRecords(first, count, runArgs);
    } else {
      for (int t = 0, i = first / nPrimKet, j = first % nPrimKet; t < count; ++i, j = 0) {
        const int n = std::min(count - t, nPrimKet - j);
        quartet.FormRecords(i, j, n, records + t);
        t += n;
      }
    }
    for (int t = 0; t < count; ++t) {
      twoT[t] = 2.0 * primT[first + t];
      prefactorExpT[t] = primPrefactor[first + t] * primExpT[first + t];
    }
    for (int k = 0; k < L; ++k) {
      const double divisor = static_cast<double>(2 * (L - k) - 1);
      const double* __restrict f = orders + k * BoysRun;
      double* __restrict g = orders + (k + 1) * BoysRun;
      for (int t = 0; t < count; ++t) g[t] = std::fma(twoT[t], f[t], prefactorExpT[t]) / divisor;
    }
    if (lanes) return;
    for (int t = 0; t < count; ++t)
      for (int k = 0; k <= L; ++k) runBoys[t * BoysStride + k] = orders[k * BoysRun + t];
  };
  auto vrrOfRecord = [&](int t, double* dst) {
    vrr(records[t], runBoys + t * BoysStride, scratch, dst);
  };
  if (NC == 1) {
    // Small classes run the kernels of a whole run into separate blocks before adding them
    // up: adding each block right after its kernel wrote it would read values still on their
    // way to the cache (a stall per block that costs more than the arithmetic).
    const bool blocksOfRun = V <= SmallBlock;
    double* __restrict a0 = acc;
    a0[0] = 0.0;
    for (int first = 0, i = 0, j = 0; first < nPrim; first += BoysRun) {
      const int count = std::min(BoysRun, nPrim - first);
      boysOfRun(first, count);
      if (L == 0) {
        // (ss|ss): the vertical recursion hands on the Boys value.
        for (int t = 0; t < count; ++t) {
          a0[0] = std::fma(braCoef[i] * ketCoef[j], orders[t], a0[0]);
          if (++j == nPrimKet) j = 0, ++i;
        }
        continue;
      }
      if (lanes) {
        runVRR(count, runArgs, orders, vrrOut);
        double w[RunLanes];
        for (int t = 0; t < count; ++t) {
          w[t] = braCoef[i] * ketCoef[j];
          if (++j == nPrimKet) j = 0, ++i;
        }
        // Each sum adds the lanes in order, as the sums of single records do; the values are
        // taken SumBlock at a time, their sums in registers and their lanes in cache across
        // the run.
        constexpr int SumBlock = 8;
        const int t0 = first == 0 ? 1 : 0;  // the sums start from zero with the first lane
        int k0 = 0;
        for (; k0 + SumBlock <= V; k0 += SumBlock) {
          const double* __restrict v = vrrOut + static_cast<size_t>(k0) * RunLanes;
          double sum[SumBlock];
#pragma GCC unroll 8
          for (int k = 0; k < SumBlock; ++k)
            sum[k] = t0 ? std::fma(w[0], v[k * RunLanes], 0.0) : a0[k0 + k];
          for (int t = t0; t < count; ++t)
#pragma GCC unroll 8
            for (int k = 0; k < SumBlock; ++k) sum[k] = std::fma(w[t], v[k * RunLanes + t], sum[k]);
#pragma GCC unroll 8
          for (int k = 0; k < SumBlock; ++k) a0[k0 + k] = sum[k];
        }
        for (; k0 < V; ++k0) {
          const double* __restrict v = vrrOut + static_cast<size_t>(k0) * RunLanes;
          double sum = t0 ? std::fma(w[0], v[0], 0.0) : a0[k0];
          for (int t = t0; t < count; ++t) sum = std::fma(w[t], v[t], sum);
          a0[k0] = sum;
        }
        continue;
      }
      if (blocksOfRun)
        for (int t = 0; t < count; ++t) vrrOfRecord(t, vrrOut + static_cast<size_t>(t) * V);
      for (int t = 0; t < count; ++t) {
        const double w = braCoef[i] * ketCoef[j];
        if (++j == nPrimKet) j = 0, ++i;
        const double* __restrict v = vrrOut;
        if (blocksOfRun)
          v += static_cast<size_t>(t) * V;
        else
          vrrOfRecord(t, vrrOut);
        if (first + t == 0)  // the sums start from zero
          for (int k = 0; k < V; ++k) a0[k] = std::fma(w, v[k], 0.0);
        else
          for (int k = 0; k < V; ++k) a0[k] = std::fma(w, v[k], a0[k]);
      }
    }
  } else {
    std::fill(acc, acc + static_cast<size_t>(NC) * V, 0.0);
    double* __restrict inner = ContractionBuffer;
    int runFirst = 0, runEnd = 0;
    for (int i = 0; i < nPrimBra; ++i) {
      std::fill(inner, inner + static_cast<size_t>(Bket) * V, 0.0);
      for (int j = 0; j < nPrimKet; ++j) {
        const int k = i * nPrimKet + j;
        if (k == runEnd) {
          runFirst = k;
          runEnd = k + std::min(BoysRun, nPrim - k);
          boysOfRun(runFirst, runEnd - runFirst);
        }
        if (L == 0)
          vrrOut[0] = orders[k - runFirst];  // no records are formed for (ss|ss)
        else
          vrrOfRecord(k - runFirst, vrrOut);
        const double* __restrict v = vrrOut;
        for (int c = 0; c < Bket; ++c) {
          const double w = ketCoef[j * Bket + c];
          double* __restrict d = inner + static_cast<size_t>(c) * V;
          for (int k = 0; k < V; ++k) d[k] = std::fma(w, v[k], d[k]);
        }
      }
      for (int b = 0; b < Bbra; ++b) {
        const double w = braCoef[i * Bbra + b];
        for (int c = 0; c < Bket; ++c) {
          const double* __restrict s = inner + static_cast<size_t>(c) * V;
          double* __restrict d = acc + static_cast<size_t>(b * Bket + c) * V;
          for (int k = 0; k < V; ++k) d[k] = std::fma(w, s[k], d[k]);
        }
      }
    }
  }

  // Transfers and normalisation per contracted quartet.
  const GTOHorizontalRecursionRelation::HRRFunction ketHRR =
      GTOHorizontalRecursionRelation::KetHRRFuns[pk];
  const GTOHorizontalRecursionRelation::HRRFunction braHRR =
      GTOHorizontalRecursionRelation::BraHRRFuns[pb];
  const double* const factors = ComponentFactors(quartet);
  for (int n = 0; n < NC; ++n) {
    const double* cur = acc + static_cast<size_t>(n) * V;
    double* dst = out + static_cast<size_t>(n) * nCart;
    if (ketHRR) {
      ketHRR(quartet.CD, rows, cur, scratch, braHRR ? KetHRRBuffer : dst);
      cur = braHRR ? KetHRRBuffer : dst;
    }
    if (braHRR) {
      braHRR(quartet.AB, nCartKet, cur, scratch, dst);
      cur = dst;
    }
    if (factors) {
      for (int k = 0; k < nCart; ++k) dst[k] = cur[k] * factors[k];
    } else if (cur != dst) {
      std::memcpy(dst, cur, sizeof(double) * static_cast<size_t>(nCart));
    }
  }
#else
  Calc_Generic(quartet, out);
#endif
}

void GTOElectronRepulsionIntegral::Calc_Generic(GTOQuartetData const& quartet, double* out) const {
  const int la = quartet.la, lb = quartet.lb, lc = quartet.lc, ld = quartet.ld;
  const int Lbra = la + lb, Lket = lc + ld, L = Lbra + Lket;
  const int nPrimBra = quartet.numPrimPairsBra, nPrimKet = quartet.numPrimPairsKet;
  const int Bbra = quartet.numFuncPairsBra, Bket = quartet.numFuncPairsKet;
  const int NC = Bbra * Bket;
  const int nCartBra = quartet.numCRTPairBra;
  const int nCart = quartet.numCRTQuartet;
  const int D = L + 1;
  const size_t D4 = static_cast<size_t>(D) * D * D * D;
  std::vector<double*> vrrTable(static_cast<size_t>(D) * D * D, nullptr);
  std::vector<double*> conTable(D4, nullptr), hrrTable(D4, nullptr);
  auto idx4 = [D](int a, int b, int c, int d) {
    return ((static_cast<size_t>(a) * D + b) * D + c) * D + d;
  };
  double* cursor = WorkBuffer;
  auto carve = [&cursor](size_t n) {
    double* p = cursor;
    cursor += n;
    return p;
  };
  // 1. Vertical-recursion blocks.
  for (int j = 0; j <= L; ++j) {
    const int m = L - j;
    for (int k = 0; k <= j; ++k)
      for (int e = std::max(0, k - Lket); e <= std::min(k, Lbra); ++e) {
        const int f = k - e;
        vrrTable[(static_cast<size_t>(e) * D + f) * D + m] = carve(NumCart(e) * NumCart(f));
      }
  }
  // 2. Ket-contracted blocks, one contiguous stretch.
  double* conStart = cursor;
  for (int e = la; e <= Lbra; ++e)
    for (int f = lc; f <= Lket; ++f)
      conTable[idx4(e, 0, f, 0)] = carve(static_cast<size_t>(NumCart(e)) * NumCart(f) * Bket);
  const size_t conSize = static_cast<size_t>(cursor - conStart);
  // 3.-5. Transfer blocks; the last one is the output array.
  for (int e = la; e <= Lbra; ++e)
    for (int f = lc; f <= Lket; ++f) {
      const size_t n = static_cast<size_t>(NumCart(e)) * NumCart(f) * NC;
      double* p = carve(n);
      if (lb == 0 && ld == 0 && e == la && f == lc) p = out;
      std::fill(p, p + n, 0.0);
      hrrTable[idx4(e, 0, f, 0)] = p;
    }
  for (int c = lc; c <= Lket; ++c)
    for (int b = 1; b <= lb; ++b)
      for (int a = la; a <= Lbra - b; ++a) {
        double* p = carve(static_cast<size_t>(NumCart(a)) * NumCart(b) * NumCart(c) * NC);
        if (ld == 0 && b == lb && a == la && c == lc) p = out;
        hrrTable[idx4(a, b, c, 0)] = p;
      }
  for (int d = 1; d <= ld; ++d)
    for (int c = lc; c <= Lket - d; ++c) {
      double* p = carve(static_cast<size_t>(nCartBra) * NumCart(c) * NumCart(d) * NC);
      if (d == ld && c == lc) p = out;
      hrrTable[idx4(la, lb, c, d)] = p;
    }

  const double* braCoef = quartet.CoefficientsBra();
  const double* ketCoef = quartet.CoefficientsKet();
  for (int i = 0; i < nPrimBra; ++i) {
    std::fill(conStart, conStart + conSize, 0.0);
    for (int j = 0; j < nPrimKet; ++j) {
      DoVRR_Generic(Lbra, Lket, L, quartet.Record(i, j), vrrTable.data());
      for (int c = 0; c < Bket; ++c) {
        const double w = ketCoef[j * Bket + c];
        for (int e = la; e <= Lbra; ++e)
          for (int f = lc; f <= Lket; ++f) {
            const int n = NumCart(e) * NumCart(f);
            const double* s = vrrTable[(static_cast<size_t>(e) * D + f) * D + 0];
            double* d = conTable[idx4(e, 0, f, 0)] + static_cast<size_t>(c) * n;
            for (int k = 0; k < n; ++k) d[k] = std::fma(w, s[k], d[k]);
          }
      }
    }
    for (int c = 0; c < Bket; ++c)
      for (int b = 0; b < Bbra; ++b) {
        const double w = braCoef[i * Bbra + b];
        for (int e = la; e <= Lbra; ++e)
          for (int f = lc; f <= Lket; ++f) {
            const int n = NumCart(e) * NumCart(f);
            const double* s = conTable[idx4(e, 0, f, 0)] + static_cast<size_t>(c) * n;
            double* d = hrrTable[idx4(e, 0, f, 0)] + static_cast<size_t>(b * Bket + c) * n;
            for (int k = 0; k < n; ++k) d[k] = std::fma(w, s[k], d[k]);
          }
      }
  }
  // Bra transfer per quadruple and ket shell.
  if (lb > 0) {
    std::vector<double*> list;
    for (int n = 0; n < NC; ++n)
      for (int c = lc; c <= Lket; ++c) {
        list.clear();
        for (int b = 0; b <= lb; ++b)
          for (int a = la; a <= Lbra - b; ++a)
            list.push_back(hrrTable[idx4(a, b, c, 0)] +
                           static_cast<size_t>(n) * NumCart(a) * NumCart(b) * NumCart(c));
        GTOHorizontalRecursionRelation::DoBraHRR_Generic(la, lb, Lbra, NumCart(c), quartet.AB,
                                                         list.data());
      }
  }
  // Ket transfer on whole blocks.
  if (ld > 0) {
    std::vector<double*> list;
    for (int d = 0; d <= ld; ++d)
      for (int c = lc; c <= Lket - d; ++c) list.push_back(hrrTable[idx4(la, lb, c, d)]);
    GTOHorizontalRecursionRelation::DoKetHRR_Generic(lc, ld, Lket, nCartBra * NC, quartet.CD,
                                                     list.data());
  }
  if (const double* fct = ComponentFactors(quartet)) {
    for (int n = 0; n < NC; ++n) {
      double* o = out + static_cast<size_t>(n) * nCart;
      for (int t = 0; t < nCart; ++t) o[t] *= fct[t];
    }
  }
}

}  // namespace vexalo
