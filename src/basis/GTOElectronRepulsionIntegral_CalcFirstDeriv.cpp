// The first-derivative paths of the repulsion engine: the dispatch, and the generic path for
// quartets without tables: the generic Obara-Saika recursion one order
// higher, contraction into the plain and the three raised groups, the transfers (generated
// pointer-list kernels up to l = 5, generic ones beyond) and the assembly of the A, B and C
// derivatives.
#include <algorithm>
#include <cmath>
#include <vector>

#include "basis/GTODerivative.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/GTOHorizontalRecursionRelation.h"
#include "basis/GTOQuartetData.h"

namespace vexalo {

namespace {

inline int NumCart(int l) { return l < 0 ? 0 : (l + 1) * (l + 2) / 2; }

// Block addresses indexed by (a, b, c, d) within fixed bounds.
struct BlockTable {
  int n1, n2, n3;
  std::vector<double*> p;
  BlockTable(int n0_, int n1_, int n2_, int n3_)
      : n1(n1_), n2(n2_), n3(n3_), p(static_cast<size_t>(n0_) * n1_ * n2_ * n3_, nullptr) {}
  double*& at(int a, int b, int c, int d) {
    return p[((static_cast<size_t>(a) * n1 + b) * n2 + c) * n3 + d];
  }
};

}  // namespace

void GTOElectronRepulsionIntegral::CalcFirstDeriv(GTOQuartetData const& quartet,
                                                  double* integrals, double* derivatives) const {
  // Quartet types with a generated Rys derivative kernel and transfer kernels take the table
  // path; the rest (an l = 6 shell) the generic one.
  if (HasFirstDerivTable(quartet.quartetType)) {
    CalcFirstDeriv_X_X_X_X(quartet, integrals, derivatives);
    return;
  }
  CalcFirstDeriv_Generic(quartet, integrals, derivatives);
}

void GTOElectronRepulsionIntegral::CalcFirstDeriv_Generic(GTOQuartetData const& quartet,
                                                          double* integrals,
                                                          double* derivatives) const {
  const int la = quartet.la, lb = quartet.lb, lc = quartet.lc, ld = quartet.ld;
  const int Lbra = la + lb, Lket = lc + ld, L = Lbra + Lket;
  const int nPrimBra = quartet.numPrimPairsBra, nPrimKet = quartet.numPrimPairsKet;
  const int Bbra = quartet.numFuncPairsBra, Bket = quartet.numFuncPairsKet;
  const int NC = Bbra * Bket;
  const int nCartBra = quartet.numCRTPairBra, nCartKet = quartet.numCRTPairKet;
  const int nCart = quartet.numCRTQuartet;
  const int eMin = std::max(la - 1, 0), fMin = std::max(lc - 1, 0);
  const int M = L + 2;

  double* cursor = WorkBuffer;
  auto carve = [&cursor](size_t n) {
    double* p = cursor;
    cursor += n;
    return p;
  };
  // Vertical-recursion blocks up to total order L + 1.
  std::vector<double*> vrr(static_cast<size_t>(M) * M * M, nullptr);
  for (int j = 0; j <= L + 1; ++j) {
    const int m = L + 1 - j;
    for (int k = 0; k <= j; ++k)
      for (int e = std::max(0, k - (Lket + 1)); e <= std::min(k, Lbra + 1); ++e) {
        const int f = k - e;
        vrr[(static_cast<size_t>(e) * M + f) * M + m] = carve(NumCart(e) * NumCart(f));
      }
  }
  // The four contraction groups: plain, A1 (2 alpha), B1 (2 beta), C1 (2 gamma).
  const int eLo[4] = {eMin, la + 1, la, la}, eHi[4] = {Lbra, Lbra + 1, Lbra + 1, Lbra};
  const int fLo[4] = {fMin, lc, lc, lc + 1}, fHi[4] = {Lket, Lket, Lket, Lket + 1};
  const int dims[4] = {Lbra + 2, lb + 2, Lket + 2, ld + 1};
  std::vector<BlockTable> con, hrr;
  for (int g = 0; g < 4; ++g) {
    con.emplace_back(dims[0], dims[1], dims[2], dims[3]);
    hrr.emplace_back(dims[0], dims[1], dims[2], dims[3]);
  }
  BlockTable lowC(dims[0], dims[1], dims[2], dims[3]);
  double* conStart = cursor;
  for (int g = 0; g < 4; ++g)
    for (int e = eLo[g]; e <= eHi[g]; ++e)
      for (int f = fLo[g]; f <= fHi[g]; ++f)
        con[g].at(e, 0, f, 0) = carve(static_cast<size_t>(NumCart(e)) * NumCart(f) * Bket);
  const size_t conSize = static_cast<size_t>(cursor - conStart);
  auto block = [&](int a, int b, int c, int d) {
    return static_cast<size_t>(NumCart(a)) * NumCart(b) * NumCart(c) * NumCart(d) * NC;
  };
  // Transfer blocks of each group; the plain group's final block is the integrals array.
  for (int g = 0; g < 4; ++g) {
    BlockTable& t = hrr[g];
    for (int e = eLo[g]; e <= eHi[g]; ++e)
      for (int f = fLo[g]; f <= fHi[g]; ++f) {
        double* p = carve(block(e, 0, f, 0));
        if (g == 0 && lb == 0 && ld == 0 && e == la && f == lc) p = integrals;
        std::fill(p, p + block(e, 0, f, 0), 0.0);
        t.at(e, 0, f, 0) = p;
      }
    const int bTop = g == 2 ? lb + 1 : lb;
    const int aMin = g == 0 ? eMin : (g == 1 ? la + 1 : la);
    const int aMax = (g == 1 || g == 2) ? Lbra + 1 : Lbra;
    for (int c = fLo[g]; c <= fHi[g]; ++c)
      for (int b = 1; b <= bTop; ++b)
        for (int a = aMin; a <= aMax - b; ++a) {
          double* p = carve(block(a, b, c, 0));
          if (g == 0 && ld == 0 && b == lb && a == la && c == lc) p = integrals;
          t.at(a, b, c, 0) = p;
        }
  }
  // Ket chains: (A, B) on the bra side, c from cMin to cMax - d.
  struct Chain {
    int g, A, B, cMin, cMax;
    bool lowered;  // the lowered-C chain keeps its d >= 1 blocks apart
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
        double* p = carve(block(ch.A, ch.B, c, d));
        if (ch.g == 0 && !ch.lowered && ch.A == la && ch.B == lb && d == ld && c == lc)
          p = integrals;
        (ch.lowered ? lowC : hrr[ch.g]).at(ch.A, ch.B, c, d) = p;
      }

  // Contraction: ket primitives with the group factor, then bra primitives.
  const double* braCoef = quartet.CoefficientsBra();
  const double* ketCoef = quartet.CoefficientsKet();
  for (int ip = 0; ip < nPrimBra; ++ip) {
    std::fill(conStart, conStart + conSize, 0.0);
    const double twoA = quartet.twoAlpha[ip], twoB = quartet.twoBeta[ip];
    for (int jp = 0; jp < nPrimKet; ++jp) {
      const double twoC = quartet.twoGamma[jp];
      DoVRR_Generic(Lbra + 1, Lket + 1, L + 1, quartet.Record(ip, jp), vrr.data());
      const double factor[4] = {1.0, twoA, twoB, twoC};
      for (int jk = 0; jk < Bket; ++jk) {
        const double c = ketCoef[jp * Bket + jk];
        for (int g = 0; g < 4; ++g) {
          const double w = factor[g] * c;
          for (int e = eLo[g]; e <= eHi[g]; ++e)
            for (int f = fLo[g]; f <= fHi[g]; ++f) {
              const int n = NumCart(e) * NumCart(f);
              const double* s = vrr[(static_cast<size_t>(e) * M + f) * M];
              double* d = con[g].at(e, 0, f, 0) + static_cast<size_t>(jk) * n;
              for (int k = 0; k < n; ++k) d[k] = std::fma(w, s[k], d[k]);
            }
        }
      }
    }
    for (int jk = 0; jk < Bket; ++jk)
      for (int jb = 0; jb < Bbra; ++jb) {
        const double w = braCoef[ip * Bbra + jb];
        for (int g = 0; g < 4; ++g)
          for (int e = eLo[g]; e <= eHi[g]; ++e)
            for (int f = fLo[g]; f <= fHi[g]; ++f) {
              const int n = NumCart(e) * NumCart(f);
              const double* s = con[g].at(e, 0, f, 0) + static_cast<size_t>(jk) * n;
              double* d = hrr[g].at(e, 0, f, 0) + static_cast<size_t>(jb * Bket + jk) * n;
              for (int k = 0; k < n; ++k) d[k] = std::fma(w, s[k], d[k]);
            }
      }
  }

  // Transfer kernels: the generated ones of the pair types for quartets with l <= 5 (plain bra:
  // the derivative kernel that yields (a-1 b|, (a b-1| and (a b| together; A1, B1 and C1: the
  // kernels of the raised pairs), the generic transfers otherwise.
  typedef GTOHorizontalRecursionRelation HRR;
  const bool generated = quartet.quartetType <= MaxGeneratedQuartetType;
  const int pb = quartet.pairTypeBra, pk = quartet.pairTypeKet;
  HRR::HRRListFunction braKernel[4] = {nullptr, nullptr, nullptr, nullptr};
  if (generated) {
    braKernel[0] = HRR::D1BraHRRFunctions[pb];
    braKernel[1] = HRR::D1BraHRRA1Functions[pb];
    braKernel[2] = HRR::D1BraHRRB1Functions[pb];
    braKernel[3] = HRR::BraHRRFunctions[pb];
  }

  // Bra transfers, per quadruple and ket shell.
  std::vector<double*> list;
  for (int g = 0; g < 4; ++g) {
    const int bTop = g == 2 ? lb + 1 : lb;
    if (bTop == 0) continue;
    const int aMin = g == 0 ? eMin : (g == 1 ? la + 1 : la);
    const int aMax = (g == 1 || g == 2) ? Lbra + 1 : Lbra;
    for (int n = 0; n < NC; ++n)
      for (int c = fLo[g]; c <= fHi[g]; ++c) {
        list.clear();
        for (int b = 0; b <= bTop; ++b)
          for (int a = aMin; a <= aMax - b; ++a)
            list.push_back(hrr[g].at(a, b, c, 0) +
                           static_cast<size_t>(n) * NumCart(a) * NumCart(b) * NumCart(c));
        if (braKernel[g]) {
          list.push_back(nullptr);  // the derivative kernels' lists end with one spare entry
          braKernel[g](NumCart(c), quartet.AB, list.data());
        } else {
          HRR::DoBraHRR_Generic(aMin, bTop, aMax, NumCart(c), quartet.AB, list.data());
        }
      }
  }
  // Ket transfers on whole blocks.
  if (ld > 0) {
    for (auto const& ch : chains) {
      list.clear();
      for (int d = 0; d <= ld; ++d)
        for (int c = ch.cMin; c <= ch.cMax - d; ++c)
          list.push_back(d > 0 && ch.lowered ? lowC.at(ch.A, ch.B, c, d)
                                             : hrr[ch.g].at(ch.A, ch.B, c, d));
      HRR::HRRListFunction k = nullptr;
      if (generated)
        k = ch.cMin == lc - 1   ? HRR::D1KetHRRExtraCFunctions[pk]
            : ch.cMin == lc + 1 ? HRR::D1KetHRRC1Functions[pk]
                                : HRR::KetHRRFunctions[pk];
      if (k)
        k(NumCart(ch.A) * NumCart(ch.B) * NC, quartet.CD, list.data());
      else
        HRR::DoKetHRR_Generic(ch.cMin, ld, ch.cMax, NumCart(ch.A) * NumCart(ch.B) * NC,
                              quartet.CD, list.data());
    }
  }

  // Assembly of the nine sets.
  const double* upA = hrr[1].at(la + 1, lb, lc, ld);
  const double* upB = hrr[2].at(la, lb + 1, lc, ld);
  const double* upC = hrr[3].at(la, lb, lc + 1, ld);
  const double* downA = la > 0 ? hrr[0].at(la - 1, lb, lc, ld) : nullptr;
  const double* downB = lb > 0 ? hrr[0].at(la, lb - 1, lc, ld) : nullptr;
  const double* downC =
      lc > 0 ? (ld > 0 ? lowC.at(la, lb, lc - 1, ld) : hrr[0].at(la, lb, lc - 1, 0)) : nullptr;
  const size_t set = static_cast<size_t>(NC) * nCart;
  for (int n = 0; n < NC; ++n) {
    double* d = derivatives + static_cast<size_t>(n) * nCart;
    GTODerivative::BuildFirstDerivA(
        la, 1, NumCart(lb) * nCartKet, upA + static_cast<size_t>(n) * NumCart(la + 1) * NumCart(lb) * nCartKet,
        downA ? downA + static_cast<size_t>(n) * NumCart(la - 1) * NumCart(lb) * nCartKet : nullptr,
        d, d + set, d + 2 * set);
    GTODerivative::BuildFirstDerivA(
        lb, NumCart(la), nCartKet, upB + static_cast<size_t>(n) * NumCart(la) * NumCart(lb + 1) * nCartKet,
        downB ? downB + static_cast<size_t>(n) * NumCart(la) * NumCart(lb - 1) * nCartKet : nullptr,
        d + 3 * set, d + 4 * set, d + 5 * set);
    GTODerivative::BuildFirstDerivA(
        lc, nCartBra, NumCart(ld), upC + static_cast<size_t>(n) * nCartBra * NumCart(lc + 1) * NumCart(ld),
        downC ? downC + static_cast<size_t>(n) * nCartBra * NumCart(lc - 1) * NumCart(ld) : nullptr,
        d + 6 * set, d + 7 * set, d + 8 * set);
  }
  if (const double* fct = ComponentFactors(quartet)) {
    for (int s = -1; s < 9; ++s) {
      double* base = s < 0 ? integrals : derivatives + static_cast<size_t>(s) * set;
      for (int n = 0; n < NC; ++n) {
        double* o = base + static_cast<size_t>(n) * nCart;
        for (int t = 0; t < nCart; ++t) o[t] *= fct[t];
      }
    }
  }
}

}  // namespace vexalo
