// Polynomial one-electron integrals: one-dimensional recurrences, products, contraction.
#include "basis/GTOPolynomialIntegral.h"

#include <cmath>
#include <cstring>
#include <new>

#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

constexpr double Pi = 3.141592653589793;
// Calc addresses its scratch in units of bufferSize up to buffer 30, so the count has to stay
// above that.
constexpr int NumBuffers = 34;

inline int NCart(int l) { return (l + 1) * (l + 2) / 2; }

// Start of table k in the flat array of one direction: la+1 rows of length J+1-k per table.
inline long TableStart(int la, int J, int k) {
  // Sums the sizes (la + 1)(J + 1 - m) of the tables m < k. For la = 1 and J = 3 the tables hold
  // 8, 6, 4 and 2 values, so table 2 starts at 2 * 2 * 7 / 2 = 14.
  return static_cast<long>(la + 1) * k * (2 * J + 3 - k) / 2;
}

// Cartesian components (lx, ly, lz) of shells lo..hi in the program's order, three ints each.
void Components(int lo, int hi, int* out) {
  // lx falls slowest and ly next: shell 1 gives (1,0,0), (0,1,0), (0,0,1). The position in this
  // list is the component index used in the results.
  for (int l = lo; l <= hi; ++l)
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly) {
        *out++ = lx;
        *out++ = ly;
        *out++ = l - lx - ly;
      }
}

}  // namespace

GTOPolynomialIntegral::GTOPolynomialIntegral(int maxL, int maxOrder)
    : maxL(maxL), maxOrder(maxOrder), work(nullptr) {
  const long nc = NCart(maxL + 2);
  // One buffer has room for every operator component of orders 0 to maxOrder times two shells of
  // maxL + 2. With maxL = 2 and maxOrder = 1 that is 15 * 15 * 4 = 900 values.
  bufferSize = nc * nc * (maxOrder + 1) * (maxOrder + 2) * (maxOrder + 3) / 6;
  const unsigned long long bytes =
      static_cast<unsigned long long>(bufferSize) * NumBuffers * sizeof(double);
  // The non-throwing form returns null, so that the failure can be reported with the requested
  // size.
  work = new (std::nothrow) double[bufferSize * NumBuffers];
  if (!work)
    RunStatus::ErrorTerminate(
        "Fail to allocate memeory of %llu bytes = %s for calculating GTO polynomial integrals. "
        "(in %s at line %d, %s)",
        bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
}

GTOPolynomialIntegral::~GTOPolynomialIntegral() { delete[] work; }

// Fills la + 1 rows of J + 1 overlaps relative to S[0] = 1; Calc applies the real prefactor once
// for all three directions. Row 0 and column 0 come first because the interior needs the row above
// and the entries to its left. With PA = PB = 0 and c = 0.25, S[1][1] is 0.25.
void GTOPolynomialIntegral::OverlapRecurrence(int la, int J, double PA, double PB, double c,
                                              double* S) const {
  const int w = J + 1;
  S[0] = 1.0;
  if (J >= 1) S[1] = PB;
  for (int j = 1; j < J; ++j) S[j + 1] = PB * S[j] + j * c * S[j - 1];
  if (la >= 1) S[w] = PA;
  for (int i = 1; i < la; ++i) S[(i + 1) * w] = PA * S[i * w] + i * c * S[(i - 1) * w];
  for (int i = 1; i <= la; ++i)
    for (int j = 0; j < J; ++j)
      S[i * w + j + 1] =
          PB * S[i * w + j] + c * (i * S[(i - 1) * w + j] + (j > 0 ? j * S[i * w + j - 1] : 0.0));
}

// Uses x - origin = (x - B) + shift, so one more power of the operator is one step up in j plus
// shift times the same j. For i = j = 0 the first order gives PB + shift, the distance from the
// origin to P. Each order uses up one column, hence the shrinking row widths.
void GTOPolynomialIntegral::MultipoleRecurrence(int la, int J, double PA, double PB, double c,
                                                int n, double shift, double* table) const {
  OverlapRecurrence(la, J, PA, PB, c, table);
  for (int k = 1; k <= n; ++k) {
    const double* prev = table + TableStart(la, J, k - 1);
    double* cur = table + TableStart(la, J, k);
    const int wp = J + 2 - k, wc = J + 1 - k;
    for (int i = 0; i <= la; ++i)
      for (int j = 0; j <= J - k; ++j)
        cur[i * wc + j] = prev[i * wp + j + 1] + shift * prev[i * wp + j];
  }
}

// Differentiating x^j exp(-e x^2 / 2) gives j x^(j-1) - e x^(j+1), where e is twice the exponent
// of b. Applied twice to j = 0 this yields -e S[0] + e^2 S[2].
void GTOPolynomialIntegral::DifferentialRecurrence(int la, int J, double PA, double PB, double c,
                                                   int n, double e, double* table) const {
  OverlapRecurrence(la, J, PA, PB, c, table);
  for (int k = 1; k <= n; ++k) {
    const double* prev = table + TableStart(la, J, k - 1);
    double* cur = table + TableStart(la, J, k);
    const int wp = J + 2 - k, wc = J + 1 - k;
    for (int i = 0; i <= la; ++i) {
      // j = 0 has no lower term, and j - 1 would read outside the row.
      cur[i * wc] = -e * prev[i * wp + 1];
      for (int j = 1; j <= J - k; ++j)
        cur[i * wc + j] = j * prev[i * wp + j - 1] - e * prev[i * wp + j + 1];
    }
  }
}

void GTOPolynomialIntegral::CalcMultipole(GTOPairData const& pair, Vec3D const& origin, int n,
                                          double* out) const {
  Calc(Multipole, pair, origin, n, out, nullptr);
}

// The default origin has no effect here, as the shift made from it is read only for multipoles.
void GTOPolynomialIntegral::CalcDifferential(GTOPairData const& pair, int n, double* out) const {
  Calc(Differential, pair, Vec3D(), n, out, nullptr);
}

void GTOPolynomialIntegral::CalcDifferentialFirstDeriv(GTOPairData const& pair, int n,
                                                       double* out, double* dout) const {
  Calc(DifferentialFirstDeriv, pair, Vec3D(), n, out, dout);
}

// Results are ordered by function pair, then operator component, then a, then b, and dout puts the
// direction in front of these. All calls on one object share work, so only one may run at a time
// although the method is const.
void GTOPolynomialIntegral::Calc(Kind kind, GTOPairData const& pair, Vec3D const& origin, int n,
                                 double* out, double* dout) const {
  const int la = pair.la, lb = pair.lb;
  const int nA = pair.numCRTShellA, nB = pair.numCRTShellB;
  const int nOp = (n + 1) * (n + 2) * (n + 3) / 6;
  const int BB = pair.numFuncPairs;
  const long blockSize = static_cast<long>(nOp) * nA * nB;
  const bool deriv = kind == DifferentialFirstDeriv;
  // The operator recurrence loses one column per order, and the derivative reads one power above
  // lb. With lb = 1 and n = 2, J is 3, or 4 with derivatives.
  const int J = lb + n + (deriv ? 1 : 0);

  double* values = work;                  // buffer 0
  double* dValues[3] = {work + bufferSize, work + 2 * bufferSize, work + 3 * bufferSize};
  double* tables[3] = {work + 28 * bufferSize, work + 29 * bufferSize, work + 30 * bufferSize};

  // 28 components are those of l = 6, so la and lb must not exceed 6. 84 operators cover orders 0
  // to 6; the larger array reaches n = 16 with 969 components, while n = 17 would need 1140.
  int compA[3 * 28], compB[3 * 28], compOp[3 * 84];
  Components(la, la, compA);
  Components(lb, lb, compB);
  int* ops = compOp;
  int opStorage[3 * 1000];
  if (nOp > 84) ops = opStorage;
  Components(0, n, ops);

  // The contraction below accumulates, so the caller's arrays must start at zero.
  std::memset(out, 0, sizeof(double) * blockSize * BB);
  if (deriv) std::memset(dout, 0, sizeof(double) * blockSize * BB * 3);

  const double shift[3] = {pair.centerB.x - origin.x, pair.centerB.y - origin.y,
                           pair.centerB.z - origin.z};
  for (int p = 0; p < pair.numPrimPairs; ++p) {
    const double zeta = pair.zeta[p];
    // The overlap of two s primitives, needed since the one-dimensional tables start from 1.
    const double G = std::pow(Pi / zeta, 1.5) * pair.kab[p];
    const double c = pair.oneOver2Zeta[p];
    const double e = pair.twoBeta[p];
    const double PA[3] = {pair.PA[p].x, pair.PA[p].y, pair.PA[p].z};
    const double PB[3] = {pair.PB[p].x, pair.PB[p].y, pair.PB[p].z};
    for (int d = 0; d < 3; ++d) {
      if (kind == Multipole)
        MultipoleRecurrence(la, J, PA[d], PB[d], c, n, shift[d], tables[d]);
      else
        DifferentialRecurrence(la, J, PA[d], PB[d], c, n, e, tables[d]);
    }
    // Entry [i][j] of table k of direction d.
    auto at = [&](int d, int k, int i, int j) {
      return tables[d][TableStart(la, J, k) + i * (J + 1 - k) + j];
    };
    // idx runs over operator, a, b in exactly the order that the contraction and the final scaling
    // rely on.
    long idx = 0;
    for (int o = 0; o < nOp; ++o) {
      const int* k = ops + 3 * o;
      for (int a = 0; a < nA; ++a) {
        const int* ca = compA + 3 * a;
        for (int b = 0; b < nB; ++b, ++idx) {
          const int* cb = compB + 3 * b;
          const double tx = at(0, k[0], ca[0], cb[0]);
          const double ty = at(1, k[1], ca[1], cb[1]);
          const double tz = at(2, k[2], ca[2], cb[2]);
          values[idx] = G * tx * ty * tz;
          if (deriv) {
            const double t[3] = {tx, ty, tz};
            for (int d = 0; d < 3; ++d) {
              // dd is the derivative with respect to centre B along d. Moving both centres
              // together leaves these integrals unchanged, so its negative is the derivative with
              // respect to centre A.
              double dd = e * at(d, k[d], ca[d], cb[d] + 1);
              // A zero exponent has no lower term, and cb[d] - 1 would index before the row.
              if (cb[d] > 0) dd -= cb[d] * at(d, k[d], ca[d], cb[d] - 1);
              // Only the factor along d is differentiated; the other two directions enter
              // unchanged.
              double v = -G * dd;
              for (int d2 = 0; d2 < 3; ++d2)
                if (d2 != d) v *= t[d2];
              dValues[d][idx] = v;
            }
          }
        }
      }
    }
    // The primitive values are computed once and added to every function pair with its own
    // coefficient product.
    for (int q = 0; q < BB; ++q) {
      const double w = pair.coefficients[static_cast<long>(p) * BB + q];
      double* o = out + q * blockSize;
      for (long i = 0; i < blockSize; ++i) o[i] += w * values[i];
      if (deriv)
        for (int d = 0; d < 3; ++d) {
          double* od = dout + (d * BB + q) * blockSize;
          for (long i = 0; i < blockSize; ++i) od[i] += w * dValues[d][i];
        }
    }
  }
  // The component factors do not depend on the primitives, so they are applied once after the sum.
  // x = a * nB + b is the index of mLFactors too, and dout is touched only when derivatives were
  // asked for.
  const int numArrays = deriv ? 4 : 1;
  for (int arr = 0; arr < numArrays; ++arr) {
    double* base = arr == 0 ? out : dout + (arr - 1) * BB * blockSize;
    for (int q = 0; q < BB; ++q)
      for (int o = 0; o < nOp; ++o) {
        double* v = base + q * blockSize + static_cast<long>(o) * nA * nB;
        for (int x = 0; x < nA * nB; ++x) v[x] *= pair.mLFactors[x];
      }
  }
}

}  // namespace vexalo
