// The repulsion-integral engine object: construction of its buffers, their sizes and the
// choice of path for one quartet.
#include "basis/GTOElectronRepulsionIntegral.h"

#include <algorithm>
#include <new>

#include "basis/GTOQuartetData.h"

#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Returns the number of Cartesian components of a shell, 6 for l = 2; the cast comes before the
// products, so the sizes built from it are formed in 64 bits.
long long NumCart(int l) { return static_cast<long long>(l + 1) * (l + 2) / 2; }

}  // namespace

GTOElectronRepulsionIntegral::GTOElectronRepulsionIntegral(int maxL, int maxB)
    : MaxL(maxL),
      MaxB(maxB),
      WorkBuffer(nullptr),
      BoysBuffer(nullptr),
      VRRBuffer(nullptr),
      KetHRRBuffer(nullptr),
      BraHRRBuffer(nullptr),
      ContractionBuffer(nullptr),
      ScratchBuffer(nullptr),
      FactorBuffer(nullptr) {
  // Uninitialised storage: the pages of the large buffers are only backed once touched.
  double** const buffers[8] = {&WorkBuffer,   &BoysBuffer,        &VRRBuffer,     &KetHRRBuffer,
                               &BraHRRBuffer, &ContractionBuffer, &ScratchBuffer, &FactorBuffer};
  const long long nCart = NumCart(MaxL);
  // Same order as the pointer list above. Only the first, sixth and last sizes depend on the
  // arguments. The last holds the factor table and two pair-factor arrays: for MaxL = 1, nCart is
  // 3 and it takes 81 + 18 = 99 doubles.
  const long long sizes[8] = {CalcBufferSize(MaxL, MaxL, MaxL, MaxL, MaxB, MaxB, MaxB, MaxB),
                              BoysBufferSize,
                              VRRBufferSize,
                              KetHRRBufferSize,
                              BraHRRBufferSize,
                              static_cast<long long>(MaxB) * MaxB * BraHRRBufferSize,
                              ScratchBufferSize,
                              nCart * nCart * nCart * nCart + 2 * nCart * nCart};
  for (int k = 0; k < 8; ++k) {
    *buffers[k] = new (std::nothrow) double[static_cast<size_t>(sizes[k])];
    // The nothrow form yields null instead of throwing, so the failing size can be reported.
    if (!*buffers[k]) {
      const unsigned long long bytes = static_cast<unsigned long long>(sizes[k]) * sizeof(double);
      RunStatus::ErrorTerminate(
          "Fail to allocate memory of %llu bytes = %s for \"GTOElectronRepulsionIntegral\". (in "
          "%s at line %d, %s)",
          bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
    }
  }
}

GTOElectronRepulsionIntegral::~GTOElectronRepulsionIntegral() {
  delete[] WorkBuffer;
  delete[] BoysBuffer;
  delete[] VRRBuffer;
  delete[] KetHRRBuffer;
  delete[] BraHRRBuffer;
  delete[] ContractionBuffer;
  delete[] ScratchBuffer;
  delete[] FactorBuffer;
}

// The result points into FactorBuffer, so a later call with different pair factors overwrites it.
// Both shells of each pair must stay within MaxL for the copies to fit.
const double* GTOElectronRepulsionIntegral::ComponentFactors(GTOQuartetData const& quartet) const {
  const double* const fBra = quartet.MLFactorsBra();
  if (!fBra) return nullptr;
  const double* const fKet = quartet.MLFactorsKet();
  const int rows = quartet.numCRTPairBra, cols = quartet.numCRTPairKet;
  const long long nCart = NumCart(MaxL);
  double* const bra = FactorBuffer + nCart * nCart * nCart * nCart;
  double* const ket = bra + nCart * nCart;
  // The shape is tested first, so the stored factors are compared only when their lengths match;
  // the initial 0 by 0 shape makes the first non-empty quartet form the table.
  if (rows != factorRows || cols != factorCols || !std::equal(fBra, fBra + rows, bra) ||
      !std::equal(fKet, fKet + cols, ket)) {
    std::copy(fBra, fBra + rows, bra);
    std::copy(fKet, fKet + cols, ket);
    quartet.FormComponentFactors(FactorBuffer);
    factorRows = rows;
    factorCols = cols;
  }
  return FactorBuffer;
}

// Counts the blocks [e0|f0]^(m) with e + f = j once for each order m = 0 .. L - j. For (ps|ss),
// [0|0] counts twice and [1|0] once, giving 1 + 1 + 3 = 5.
long long GTOElectronRepulsionIntegral::CalcVRRBufferSize(int la, int lb, int lc, int ld) const {
  const int LB = la + lb, LK = lc + ld, L = LB + LK;
  long long size = 0;
  for (int n = 0; n <= L; ++n)
    for (int j = 0; j <= n; ++j) {
      // These bounds keep f = j - k at most LK and e = k at most LB.
      int kmin = j - LK > 0 ? j - LK : 0;
      int kmax = j < LB ? j : LB;
      for (int k = kmin; k <= kmax; ++k) size += NumCart(k) * NumCart(j - k);
    }
  return size;
}

// Sums the untransferred blocks, the bra transfer and the ket transfer for one contracted quartet.
// For (pp|ss) these are 9, 18 and 9, so 36.
long long GTOElectronRepulsionIntegral::CalcHRRBufferSize(int la, int lb, int lc, int ld) const {
  const int LB = la + lb, LK = lc + ld;
  long long s1 = 0, s2 = 0, s3 = 0;
  for (int e = la; e <= LB; ++e)
    for (int f = lc; f <= LK; ++f) s1 += NumCart(e) * NumCart(f);
  for (int f = lc; f <= LK; ++f)
    for (int j = 0; j <= lb; ++j)
      for (int i = la; i <= LB - j; ++i) s2 += NumCart(i) * NumCart(j) * NumCart(f);
  for (int j = 0; j <= ld; ++j)
    for (int f = lc; f <= LK - j; ++f) s3 += NumCart(la) * NumCart(lb) * NumCart(f) * NumCart(j);
  return s1 + s2 + s3;
}

long long GTOElectronRepulsionIntegral::CalcBufferSize(int la, int lb, int lc, int ld, int ka,
                                                       int kb, int kc, int kd) const {
  const long long k = static_cast<long long>(ka) * kb * kc * kd;
  // The raised shells leave room for derivatives; ld is never raised because the D derivative
  // follows from the other three.
  return 2 * (CalcVRRBufferSize(la + 2, lb, lc, ld) +
              2 * k *
                  (CalcHRRBufferSize(la, lb, lc, ld) + CalcHRRBufferSize(la + 2, lb, lc, ld) +
                   CalcHRRBufferSize(la, lb + 2, lc, ld) + CalcHRRBufferSize(la, lb, lc + 2, ld)));
}

}  // namespace vexalo
