// The table-driven first-derivative path of the repulsion engine (quartet types 0 .. 230): per
// primitive quartet one generated Rys kernel gives the blocks [e0|f0] over the ranges the
// derivatives need; they are contracted over the ket and then the bra primitives (the exponent
// factors 2 alpha, 2 beta and 2 gamma folded in on the way), and the transfers and the assembly
// run once per contracted quartet, as on the generic path.
//
// The block layout of every quartet type (offsets in WorkBuffer, contraction lists, transfer
// steps) is built once from the angular momenta and shared by all engines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOHorizontalRecursionRelation.h"
#include "basis/GTOQuartetData.h"

namespace vexalo {

namespace {

inline int NumCart(int l) { return l < 0 ? 0 : (l + 1) * (l + 2) / 2; }

typedef GTOHorizontalRecursionRelation HRR;

// Longest pointer list of one transfer step, and most blocks of one quartet type.
constexpr int MaxListLength = 64;
constexpr int MaxBlocks = 1024;

// One block of a contraction: `size` doubles from `src` (per ket contracted pair for the bra
// contraction) added with factor `kind` into `dst`.
struct ContractItem {
  int src, dst, size, kind;
};

struct TransferStep {
  HRR::HRRListFunction kernel;
  int X;                 // components per row (bra) or rows per contracted quartet (ket)
  std::vector<int> ids;  // blocks of the list; -1 is the spare entry of the derivative kernels
};

struct D1Layout {
  bool usable = false;
  GTOElectronRepulsionIntegral::D1VRRFunction kernel = nullptr;
  int la = 0, lb = 0, lc = 0, ld = 0;
  // Kernel area: the buffer list of the member (blocks, roots, weights, Ix, Iy, Iz, scratch).
  std::vector<int> vrrOffset;
  int vrrSize = 0;
  // Ket-contracted area, per ket contracted pair: plain sums (e = eMin .. Lbra+1, f = fMin ..
  // Lket) then the 2 gamma sums (e = la .. Lbra, f = lc+1 .. Lket+1).
  std::vector<ContractItem> ketItems;  // src: kernel offset, dst: offset in the area
  int ketPlainSize = 0, ketSize = 0;
  // Contracted area, per contracted quartet: block offsets and sizes.
  std::vector<int> hrrOffset, hrrSize;
  int hrrTotal = 0;
  std::vector<ContractItem> braItems;  // src: ket area offset, dst: block id; kind 0 1, 1 2a, 2 2b
  // The same for one contracted quartet, runs merged: dst is the offset in the contracted area,
  // or -1 - offset for the integrals array.
  std::vector<ContractItem> braRuns;
  std::vector<int> cleared;            // blocks that accumulate
  int resultId = -1;                   // the block that is the integrals array
  std::vector<TransferStep> braSteps, ketSteps;
  int upA = -1, upB = -1, upC = -1, downA = -1, downB = -1, downC = -1;
};

D1Layout BuildLayout(int q, int la, int lb, int lc, int ld) {
  D1Layout L;
  L.la = la, L.lb = lb, L.lc = lc, L.ld = ld;
  const int Lbra = la + lb, Lket = lc + ld;
  const int eMin = std::max(la - 1, 0), fMin = std::max(lc - 1, 0);
  const int eMax = Lbra + 1, fMax = Lket + 1;
  const int pb = lb + la * (la + 1) / 2, pk = ld + lc * (lc + 1) / 2;
#ifdef TARNU_HAVE_GENERATED_D1VRR
  L.kernel = GTOElectronRepulsionIntegral::D1VRRFunctions[q];
#else
  (void)q;
#endif
  // Kernel area.
  const int nRoots = (eMax + fMax) / 2 + 1;
  const int nf = fMax - fMin + 1;
  auto kslot = [&](int e, int f) { return (e - eMin) * nf + (f - fMin); };
  int off = 0;
  for (int e = eMin; e <= eMax; ++e)
    for (int f = fMin; f <= fMax; ++f) {
      L.vrrOffset.push_back(off);
      off += NumCart(e) * NumCart(f);
    }
  L.vrrOffset.push_back(off);
  off += nRoots;
  L.vrrOffset.push_back(off);
  off += nRoots;
  for (int k = 0; k < 3; ++k) {
    L.vrrOffset.push_back(off);
    off += (eMax + 1) * (fMax + 1);
  }
#ifdef TARNU_HAVE_GENERATED_D1VRR
  L.vrrOffset.push_back(off);
  off += GTOElectronRepulsionIntegral::D1VRRScratchSize[q];
#endif
  L.vrrSize = off;

  // Ket-contracted area.
  std::vector<int> ketPlainAt(static_cast<size_t>((eMax + 1) * (fMax + 1)), -1);
  std::vector<int> ketGammaAt(ketPlainAt.size(), -1);
  int koff = 0;
  for (int e = eMin; e <= Lbra + 1; ++e)
    for (int f = fMin; f <= Lket; ++f) {
      const int n = NumCart(e) * NumCart(f);
      L.ketItems.push_back({L.vrrOffset[static_cast<size_t>(kslot(e, f))], koff, n, 0});
      ketPlainAt[static_cast<size_t>(e * (fMax + 1) + f)] = koff;
      koff += n;
    }
  L.ketPlainSize = koff;
  for (int e = la; e <= Lbra; ++e)
    for (int f = lc + 1; f <= Lket + 1; ++f) {
      const int n = NumCart(e) * NumCart(f);
      L.ketItems.push_back({L.vrrOffset[static_cast<size_t>(kslot(e, f))], koff, n, 3});
      ketGammaAt[static_cast<size_t>(e * (fMax + 1) + f)] = koff;
      koff += n;
    }
  L.ketSize = koff;

  // Contracted area: the blocks of the generic path's tables, in its order.
  auto newBlock = [&L](int size) {
    L.hrrOffset.push_back(L.hrrTotal);
    L.hrrSize.push_back(size);
    L.hrrTotal += size;
    return static_cast<int>(L.hrrSize.size()) - 1;
  };
  const int dims[4] = {Lbra + 2, lb + 2, Lket + 2, ld + 1};
  auto key = [&dims](int a, int b, int c, int d) {
    return ((a * dims[1] + b) * dims[2] + c) * dims[3] + d;
  };
  const size_t tableSize = static_cast<size_t>(dims[0]) * dims[1] * dims[2] * dims[3];
  std::vector<std::vector<int>> table(4, std::vector<int>(tableSize, -1));
  std::vector<int> lowC(tableSize, -1);
  auto blockSize = [](int a, int b, int c, int d) {
    return NumCart(a) * NumCart(b) * NumCart(c) * NumCart(d);
  };
  const int eLo[4] = {eMin, la + 1, la, la}, eHi[4] = {Lbra, Lbra + 1, Lbra + 1, Lbra};
  const int fLo[4] = {fMin, lc, lc, lc + 1}, fHi[4] = {Lket, Lket, Lket, Lket + 1};
  for (int g = 0; g < 4; ++g) {
    for (int e = eLo[g]; e <= eHi[g]; ++e)
      for (int f = fLo[g]; f <= fHi[g]; ++f) {
        const int id = newBlock(blockSize(e, 0, f, 0));
        table[static_cast<size_t>(g)][static_cast<size_t>(key(e, 0, f, 0))] = id;
        L.cleared.push_back(id);
        if (g == 0 && lb == 0 && ld == 0 && e == la && f == lc) L.resultId = id;
        const int src = g == 3 ? ketGammaAt[static_cast<size_t>(e * (fMax + 1) + f)]
                               : ketPlainAt[static_cast<size_t>(e * (fMax + 1) + f)];
        L.braItems.push_back({src, id, NumCart(e) * NumCart(f), g});
      }
    const int bTop = g == 2 ? lb + 1 : lb;
    const int aMin = eLo[g];
    const int aMax = (g == 1 || g == 2) ? Lbra + 1 : Lbra;
    for (int c = fLo[g]; c <= fHi[g]; ++c)
      for (int b = 1; b <= bTop; ++b)
        for (int a = aMin; a <= aMax - b; ++a) {
          const int id = newBlock(blockSize(a, b, c, 0));
          if (g == 0 && ld == 0 && b == lb && a == la && c == lc) L.resultId = id;
          table[static_cast<size_t>(g)][static_cast<size_t>(key(a, b, c, 0))] = id;
        }
  }
  struct Chain {
    int g, A, B, cMin, cMax;
    bool lowered;
  };
  std::vector<Chain> chains = {{0, la, lb, lc, Lket, false}};
  if (la > 0) chains.push_back({0, la - 1, lb, lc, Lket, false});
  if (lb > 0) chains.push_back({0, la, lb - 1, lc, Lket, false});
  if (lc > 0) chains.push_back({0, la, lb, lc - 1, Lket - 1, true});
  chains.push_back({1, la + 1, lb, lc, Lket, false});
  chains.push_back({2, la, lb + 1, lc, Lket, false});
  chains.push_back({3, la, lb, lc + 1, Lket + 1, false});
  for (auto const& ch : chains)
    for (int d = 1; d <= ld; ++d)
      for (int c = ch.cMin; c <= ch.cMax - d; ++c) {
        const int id = newBlock(blockSize(ch.A, ch.B, c, d));
        if (ch.g == 0 && !ch.lowered && ch.A == la && ch.B == lb && d == ld && c == lc)
          L.resultId = id;
        (ch.lowered ? lowC : table[static_cast<size_t>(ch.g)])[static_cast<size_t>(
            key(ch.A, ch.B, c, d))] = id;
      }

  // Consecutive stretches that are consecutive at both ends and take the same factor are
  // contracted as one.
  auto merge = [](std::vector<ContractItem> const& in) {
    std::vector<ContractItem> out;
    for (auto const& it : in) {
      if (!out.empty()) {
        ContractItem& p = out.back();
        if (p.kind == it.kind && p.src + p.size == it.src && p.dst + p.size == it.dst &&
            (p.dst >= 0) == (it.dst >= 0)) {
          p.size += it.size;
          continue;
        }
      }
      out.push_back(it);
    }
    return out;
  };
  L.ketItems = merge(L.ketItems);
  {
    std::vector<ContractItem> runs;
    for (auto const& it : L.braItems) {
      ContractItem r = it;
      r.dst = it.dst == L.resultId ? -1 : L.hrrOffset[static_cast<size_t>(it.dst)];
      runs.push_back(r);
    }
    L.braRuns = merge(runs);
  }

  bool ok = L.kernel != nullptr && L.hrrTotal >= 0 &&
            static_cast<int>(L.hrrSize.size()) <= MaxBlocks;
  // Bra transfers: the derivative kernel on the plain group (it yields (a-1 b|, (a b-1| and
  // (a b| at once), the kernels of the raised pairs on A1 and B1, the pair's own on C1.
  HRR::HRRListFunction braKernel[4] = {HRR::D1BraHRRFunctions[pb], HRR::D1BraHRRA1Functions[pb],
                                       HRR::D1BraHRRB1Functions[pb], HRR::BraHRRFunctions[pb]};
  for (int g = 0; g < 4; ++g) {
    const int bTop = g == 2 ? lb + 1 : lb;
    if (bTop == 0) continue;
    ok = ok && braKernel[g] != nullptr;
    const int aMin = eLo[g];
    const int aMax = (g == 1 || g == 2) ? Lbra + 1 : Lbra;
    for (int c = fLo[g]; c <= fHi[g]; ++c) {
      TransferStep st{braKernel[g], NumCart(c), {}};
      for (int b = 0; b <= bTop; ++b)
        for (int a = aMin; a <= aMax - b; ++a)
          st.ids.push_back(table[static_cast<size_t>(g)][static_cast<size_t>(key(a, b, c, 0))]);
      st.ids.push_back(-1);
      ok = ok && static_cast<int>(st.ids.size()) <= MaxListLength;
      L.braSteps.push_back(st);
    }
  }
  if (ld > 0) {
    for (auto const& ch : chains) {
      HRR::HRRListFunction k = ch.cMin == lc - 1   ? HRR::D1KetHRRExtraCFunctions[pk]
                               : ch.cMin == lc + 1 ? HRR::D1KetHRRC1Functions[pk]
                                                   : HRR::KetHRRFunctions[pk];
      ok = ok && k != nullptr;
      TransferStep st{k, NumCart(ch.A) * NumCart(ch.B), {}};
      for (int d = 0; d <= ld; ++d)
        for (int c = ch.cMin; c <= ch.cMax - d; ++c)
          st.ids.push_back(d > 0 && ch.lowered
                               ? lowC[static_cast<size_t>(key(ch.A, ch.B, c, d))]
                               : table[static_cast<size_t>(ch.g)][static_cast<size_t>(
                                     key(ch.A, ch.B, c, d))]);
      ok = ok && static_cast<int>(st.ids.size()) <= MaxListLength;
      L.ketSteps.push_back(st);
    }
  }
  L.upA = table[1][static_cast<size_t>(key(la + 1, lb, lc, ld))];
  L.upB = table[2][static_cast<size_t>(key(la, lb + 1, lc, ld))];
  L.upC = table[3][static_cast<size_t>(key(la, lb, lc + 1, ld))];
  if (la > 0) L.downA = table[0][static_cast<size_t>(key(la - 1, lb, lc, ld))];
  if (lb > 0) L.downB = table[0][static_cast<size_t>(key(la, lb - 1, lc, ld))];
  if (lc > 0)
    L.downC = ld > 0 ? lowC[static_cast<size_t>(key(la, lb, lc - 1, ld))]
                     : table[0][static_cast<size_t>(key(la, lb, lc - 1, 0))];
  for (auto const& st : L.braSteps)
    for (int id : st.ids) ok = ok && (id >= -1);
  for (auto const& st : L.ketSteps)
    for (int id : st.ids) ok = ok && id >= 0;
  ok = ok && L.resultId >= 0 && L.upA >= 0 && L.upB >= 0 && L.upC >= 0 &&
       (la == 0 || L.downA >= 0) && (lb == 0 || L.downB >= 0) && (lc == 0 || L.downC >= 0);
  L.usable = ok;
  return L;
}

// The derivative sets of one centre, as GTODerivative::BuildFirstDerivA forms them
// (dx[o][k][i] = up[o][k + 1_x][i] - k_x down[o][k - 1_x][i], likewise y and z), each element
// then multiplied by its normalisation factor (`factors`, indexed by the element's position in
// the block, or none): the same operations as assembling and normalising in two passes.
void AssembleCentre(int l, int nOuter, int nInner, double const* up, double const* down,
                    double const* factors, double* dX, double* dY, double* dZ) {
  const int n = (l + 1) * (l + 2) / 2;
  const int nUp = (l + 2) * (l + 3) / 2;
  const int nDown = l * (l + 1) / 2;
  for (int o = 0; o < nOuter; ++o) {
    const double* u = up + static_cast<long>(o) * nUp * nInner;
    const double* d = down ? down + static_cast<long>(o) * nDown * nInner : nullptr;
    const long base = static_cast<long>(o) * n * nInner;
    int c = 0;
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly, ++c) {
        const int lz = l - lx - ly;
        const int s = ly + lz;
        const double* up3[3] = {u + c * nInner, u + (c + s + 1) * nInner, u + (c + s + 2) * nInner};
        const double* down3[3] = {lx > 0 ? d + c * nInner : nullptr,
                                  ly > 0 ? d + (c - s) * nInner : nullptr,
                                  lz > 0 ? d + (c - s - 1) * nInner : nullptr};
        const double exps[3] = {static_cast<double>(lx), static_cast<double>(ly),
                                static_cast<double>(lz)};
        double* const dst[3] = {dX + base + c * nInner, dY + base + c * nInner,
                                dZ + base + c * nInner};
        const double* f = factors ? factors + base + c * nInner : nullptr;
        for (int k = 0; k < 3; ++k) {
          const double* __restrict uu = up3[k];
          const double* __restrict dd = down3[k];
          double* __restrict out = dst[k];
          const double e = exps[k];
          if (dd && f) {
            for (int i = 0; i < nInner; ++i) out[i] = (uu[i] - e * dd[i]) * f[i];
          } else if (dd) {
            for (int i = 0; i < nInner; ++i) out[i] = uu[i] - e * dd[i];
          } else if (f) {
            for (int i = 0; i < nInner; ++i) out[i] = uu[i] * f[i];
          } else {
            for (int i = 0; i < nInner; ++i) out[i] = uu[i];
          }
        }
      }
  }
}

std::vector<D1Layout> const& Layouts() {
  static const std::vector<D1Layout> layouts = [] {
    std::vector<D1Layout> v;
    const int maxL = GTOElectronRepulsionIntegral::MaxGeneratedL;
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a <= maxL; ++a)
      for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
    for (size_t pb = 0; pb < pairs.size(); ++pb)
      for (size_t pk = 0; pk <= pb; ++pk)
        v.push_back(BuildLayout(static_cast<int>(v.size()), pairs[pb].first, pairs[pb].second,
                                pairs[pk].first, pairs[pk].second));
    return v;
  }();
  return layouts;
}

}  // namespace

bool GTOElectronRepulsionIntegral::HasFirstDerivTable(int quartetType) {
  if (quartetType < 0 || quartetType > MaxGeneratedQuartetType) return false;
  return Layouts()[static_cast<size_t>(quartetType)].usable;
}

long long GTOElectronRepulsionIntegral::CalcFirstDerivTableSize(int quartetType, int numFuncPairsBra,
                                                                int numFuncPairsKet) {
  D1Layout const& L = Layouts()[static_cast<size_t>(quartetType)];
  return L.vrrSize + static_cast<long long>(L.ketSize) * numFuncPairsKet +
         static_cast<long long>(L.hrrTotal) * numFuncPairsBra * numFuncPairsKet;
}

void GTOElectronRepulsionIntegral::CalcFirstDeriv_X_X_X_X(GTOQuartetData const& quartet,
                                                          double* integrals,
                                                          double* derivatives) const {
  D1Layout const& L = Layouts()[static_cast<size_t>(quartet.quartetType)];
  const int la = L.la, lb = L.lb, lc = L.lc, ld = L.ld;
  const int nPrimBra = quartet.numPrimPairsBra, nPrimKet = quartet.numPrimPairsKet;
  const int Bbra = quartet.numFuncPairsBra, Bket = quartet.numFuncPairsKet;
  const int NC = Bbra * Bket;
  const int nCartBra = quartet.numCRTPairBra, nCartKet = quartet.numCRTPairKet;
  const int nCart = quartet.numCRTQuartet;

  // Areas: kernel, ket-contracted (one copy per ket contracted pair), contracted (one copy per
  // contracted quartet, block by block).
  double* const vrrBase = WorkBuffer;
  double* const ketBase = vrrBase + L.vrrSize;
  double* const hrrBase = ketBase + static_cast<size_t>(L.ketSize) * Bket;
  double* vrrList[MaxListLength * 2];
  for (size_t k = 0; k < L.vrrOffset.size(); ++k) vrrList[k] = vrrBase + L.vrrOffset[k];
  double* block[MaxBlocks];
  const size_t nBlocks = L.hrrSize.size();
  for (size_t k = 0; k < nBlocks; ++k)
    block[k] = hrrBase + static_cast<size_t>(L.hrrOffset[k]) * NC;
  block[L.resultId] = integrals;
  for (int id : L.cleared) {
    double* p = block[id];
    std::fill(p, p + static_cast<size_t>(L.hrrSize[static_cast<size_t>(id)]) * NC, 0.0);
  }
  if (std::find(L.cleared.begin(), L.cleared.end(), L.resultId) == L.cleared.end())
    std::fill(integrals, integrals + static_cast<size_t>(NC) * nCart, 0.0);

  const double* braCoef = quartet.CoefficientsBra();
  const double* ketCoef = quartet.CoefficientsKet();
  const size_t ketCopy = static_cast<size_t>(L.ketSize);
  for (int ip = 0; ip < nPrimBra; ++ip) {
    std::fill(ketBase, ketBase + ketCopy * Bket, 0.0);
    const double twoA = quartet.twoAlpha[ip], twoB = quartet.twoBeta[ip];
    // Ket contraction: the plain sums take the coefficient, the raised-C sums 2 gamma times it.
    for (int jp = 0; jp < nPrimKet; ++jp) {
      const double twoC = quartet.twoGamma[jp];
      L.kernel(quartet.Record(ip, jp), vrrList);
      for (int jk = 0; jk < Bket; ++jk) {
        const double c = ketCoef[jp * Bket + jk];
        const double w[2] = {c, twoC * c};
        double* const dstBase = ketBase + jk * ketCopy;
        for (auto const& it : L.ketItems) {
          const double wk = w[it.kind == 3];
          const double* __restrict s = vrrBase + it.src;
          double* __restrict d = dstBase + it.dst;
#pragma omp simd
          for (int k = 0; k < it.size; ++k) d[k] = std::fma(wk, s[k], d[k]);
        }
      }
    }
    // Bra contraction: 1, 2 alpha, 2 beta on the plain sums, 1 on the raised-C sums.
    if (NC == 1) {
      const double v = braCoef[ip];
      const double w[4] = {v, v * twoA, v * twoB, v};
      for (auto const& it : L.braRuns) {
        const double wk = w[it.kind];
        const double* __restrict s = ketBase + it.src;
        double* __restrict d = it.dst >= 0 ? hrrBase + it.dst : integrals;
#pragma omp simd
        for (int k = 0; k < it.size; ++k) d[k] = std::fma(wk, s[k], d[k]);
      }
      continue;
    }
    for (int jk = 0; jk < Bket; ++jk)
      for (int jb = 0; jb < Bbra; ++jb) {
        const double v = braCoef[ip * Bbra + jb];
        const double w[4] = {v, v * twoA, v * twoB, v};
        const double* const srcBase = ketBase + jk * ketCopy;
        const size_t n = static_cast<size_t>(jb) * Bket + jk;
        for (auto const& it : L.braItems) {
          const double wk = w[it.kind];
          const double* __restrict s = srcBase + it.src;
          double* __restrict d = block[it.dst] + n * it.size;
#pragma omp simd
          for (int k = 0; k < it.size; ++k) d[k] = std::fma(wk, s[k], d[k]);
        }
      }
  }

  // Bra transfers per contracted quartet and ket level, ket transfers on whole blocks.
  double* list[MaxListLength];
  for (int n = 0; n < NC; ++n)
    for (auto const& st : L.braSteps) {
      const size_t len = st.ids.size();
      for (size_t k = 0; k < len; ++k) {
        const int id = st.ids[k];
        list[k] = id < 0 ? nullptr
                         : block[id] + static_cast<size_t>(n) * L.hrrSize[static_cast<size_t>(id)];
      }
      st.kernel(st.X, quartet.AB, list);
    }
  for (auto const& st : L.ketSteps) {
    const size_t len = st.ids.size();
    for (size_t k = 0; k < len; ++k) list[k] = block[st.ids[k]];
    st.kernel(st.X * NC, quartet.CD, list);
  }

  // Assembly of the nine sets.
  const size_t set = static_cast<size_t>(NC) * nCart;
  auto at = [&](int id, int n) -> const double* {
    return id < 0 ? nullptr
                  : block[id] + static_cast<size_t>(n) * L.hrrSize[static_cast<size_t>(id)];
  };
  const double* fct = ComponentFactors(quartet);
  for (int n = 0; n < NC; ++n) {
    double* d = derivatives + static_cast<size_t>(n) * nCart;
    AssembleCentre(la, 1, NumCart(lb) * nCartKet, at(L.upA, n), at(L.downA, n), fct, d, d + set,
                   d + 2 * set);
    AssembleCentre(lb, NumCart(la), nCartKet, at(L.upB, n), at(L.downB, n), fct, d + 3 * set,
                   d + 4 * set, d + 5 * set);
    AssembleCentre(lc, nCartBra, NumCart(ld), at(L.upC, n), at(L.downC, n), fct, d + 6 * set,
                   d + 7 * set, d + 8 * set);
  }
  if (fct) {
    for (int n = 0; n < NC; ++n) {
      double* o = integrals + static_cast<size_t>(n) * nCart;
#pragma omp simd
      for (int t = 0; t < nCart; ++t) o[t] *= fct[t];
    }
  }
}

}  // namespace vexalo
