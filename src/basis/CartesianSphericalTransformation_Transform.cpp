// Transform entry points (generated kernels up to h, generic code beyond) and the generic
// routines, which evaluate the closed-formula coefficients once per call into a small table
// (the same values as evaluating them afresh for every term, without the factorial and
// binomial work inside the loops over rows).
#include <cmath>
#include <cstddef>
#include <vector>

#include "basis/CartesianSphericalTransformation.h"

namespace vexalo {

namespace {
// Converts blocks of integrals from Cartesian to spherical components. Each entry point picks a
// generated kernel through a dispatch table, or the generic routine when an l exceeds
// MaxGeneratedL. Bra routines transform the leading, slowest index and carry n trailing columns
// along; ket routines transform the trailing, fastest index of n rows. The four-index transform
// chains the two, bra first, through a work array. The generic routines share one coefficient
// builder, whose row and column order must match the component order of the data.
inline int NCart(int l) { return (l + 1) * (l + 2) / 2; }
inline int NSph(int l) { return 2 * l + 1; }

// The closed-formula coefficients of shell l: table[i * nCart(l) + p] for spherical i, Cartesian p.
std::vector<double> Coefficients(int l) {
  const int nc = NCart(l);
  std::vector<double> table(static_cast<std::size_t>(NSph(l)) * nc);
  SphericalAngularMomentum s(l);
  for (int i = 0; i < NSph(l); ++i, ++s) {
    // The Cartesian walk restarts for every spherical row, because stepping past the last
    // component of shell l moves on to shell l + 1.
    CartesianAngularMomentum c(l);
    for (int p = 0; p < nc; ++p, ++c)
      table[static_cast<std::size_t>(i) * nc + p] = CartesianSphericalTransformation::CoefficientC2S(s, c);
  }
  return table;
}
}  // namespace

void CartesianSphericalTransformation::TransformBraOneIndex(int l, int n, double const* in, double* out) {
  if (l > MaxGeneratedL) TransformBraOneIndex_Generic(l, n, in, out);
  else TransformBraOneIndexFunctions[l](n, in, out);
}

void CartesianSphericalTransformation::TransformKetOneIndex(int l, int n, double const* in, double* out) {
  if (l > MaxGeneratedL) TransformKetOneIndex_Generic(l, n, in, out);
  else TransformKetOneIndexFunctions[l](n, in, out);
}

void CartesianSphericalTransformation::TransformBraTwoIndex(int la, int lb, int n, double const* in,
                                                            double* out) {
  // The dispatch table is triangular and needs la >= lb: (2, 1) gives slot 4, but (1, 2) would
  // give 3, which belongs to (2, 0). The generic routine takes either order.
  if ((la > lb ? la : lb) > MaxGeneratedL) TransformBraTwoIndex_Generic(la, lb, n, in, out);
  else TransformBraTwoIndexFunctions[la * (la + 1) / 2 + lb](n, in, out);
}

void CartesianSphericalTransformation::TransformKetTwoIndex(int la, int lb, int n, double const* in,
                                                            double* out) {
  if ((la > lb ? la : lb) > MaxGeneratedL) TransformKetTwoIndex_Generic(la, lb, n, in, out);
  else TransformKetTwoIndexFunctions[la * (la + 1) / 2 + lb](n, in, out);
}

// Input is ordered block, bra pair, ket pair, with the last index of each pair fastest. For four d
// shells a block shrinks from 36 * 36 = 1296 values to 25 * 36 = 900 in work and 25 * 25 = 625 in
// out, so work must hold count times the middle size.
void CartesianSphericalTransformation::TransformFourIndex(int la, int lb, int lc, int ld, int count,
                                                          double const* in, double* work, double* out) {
  if (count <= 0) return;
  const std::size_t ncAB = static_cast<std::size_t>(NCart(la)) * NCart(lb);
  const int ncCD = NCart(lc) * NCart(ld);
  const std::size_t nsAB = static_cast<std::size_t>(NSph(la)) * NSph(lb);
  // Bra pair block by block, then the ket pair of all blocks in one long run of rows.
  for (int s = 0; s < count; ++s)
    TransformBraTwoIndex(la, lb, ncCD, in + s * ncAB * ncCD, work + s * nsAB * ncCD);
  // The blocks lie end to end in work, so bra components and blocks merge into one row index: 10
  // blocks of a d-d bra pair make 250 rows. That product must fit an int.
  TransformKetTwoIndex(lc, ld, static_cast<int>(nsAB) * count, work, out);
}

// Input and output must not overlap, since the first spherical rows are written while later ones
// still read every Cartesian row.
void CartesianSphericalTransformation::TransformBraOneIndex_Generic(int l, int n, double const* in,
                                                                    double* out) {
  if (n <= 0) return;
  const int nc = NCart(l);
  const std::vector<double> C = Coefficients(l);
  for (int i = 0; i < NSph(l); ++i)
    for (int k = 0; k < n; ++k) {
      double v = 0.0;
      // The sum runs over p in a fixed order with one rounding per fused step; reordering it can
      // change the last bits of the result.
      for (int p = 0; p < nc; ++p)
        v = std::fma(C[static_cast<std::size_t>(i) * nc + p], in[static_cast<std::size_t>(p) * n + k], v);
      out[static_cast<std::size_t>(i) * n + k] = v;
    }
}

void CartesianSphericalTransformation::TransformKetOneIndex_Generic(int l, int n, double const* in,
                                                                    double* out) {
  const int nc = NCart(l), ns = NSph(l);
  const std::vector<double> C = Coefficients(l);
  // Row strides differ between the two sides: for l = 6 each row reads 28 values and writes 13.
  for (int r = 0; r < n; ++r) {
    for (int i = 0; i < ns; ++i) {
      double v = 0.0;
      for (int p = 0; p < nc; ++p)
        v = std::fma(C[static_cast<std::size_t>(i) * nc + p], in[static_cast<std::size_t>(r) * nc + p], v);
      out[static_cast<std::size_t>(r) * ns + i] = v;
    }
  }
}

// Both bra indexes are transformed in a single double sum, without an intermediate array. For la =
// 6, lb = 1 each output value sums 28 * 3 = 84 inputs, and each column shrinks from 84 to 39
// values.
void CartesianSphericalTransformation::TransformBraTwoIndex_Generic(int la, int lb, int n, double const* in,
                                                                    double* out) {
  if (n <= 0) return;
  const int nca = NCart(la), ncb = NCart(lb), nsb = NSph(lb);
  const std::vector<double> CA = Coefficients(la), CB = Coefficients(lb);
  for (int i = 0; i < NSph(la); ++i) {
    for (int j = 0; j < nsb; ++j)
      for (int k = 0; k < n; ++k) {
        double v = 0.0;
        for (int p = 0; p < nca; ++p) {
          const double ca = CA[static_cast<std::size_t>(i) * nca + p];
          for (int q = 0; q < ncb; ++q)
            v = std::fma(ca * CB[static_cast<std::size_t>(j) * ncb + q],
                         in[(static_cast<std::size_t>(p) * ncb + q) * n + k], v);
        }
        out[(static_cast<std::size_t>(i) * nsb + j) * n + k] = v;
      }
  }
}

void CartesianSphericalTransformation::TransformKetTwoIndex_Generic(int la, int lb, int n, double const* in,
                                                                    double* out) {
  const int nca = NCart(la), ncb = NCart(lb), nsa = NSph(la), nsb = NSph(lb);
  const std::vector<double> CA = Coefficients(la), CB = Coefficients(lb);
  for (int r = 0; r < n; ++r) {
    // Each row is a contiguous nca by ncb matrix with the second shell fastest, and becomes an nsa
    // by nsb matrix in the same order.
    const double* x = in + static_cast<std::size_t>(r) * nca * ncb;
    double* y = out + static_cast<std::size_t>(r) * nsa * nsb;
    for (int i = 0; i < nsa; ++i) {
      for (int j = 0; j < nsb; ++j) {
        double v = 0.0;
        for (int p = 0; p < nca; ++p) {
          const double ca = CA[static_cast<std::size_t>(i) * nca + p];
          for (int q = 0; q < ncb; ++q)
            v = std::fma(ca * CB[static_cast<std::size_t>(j) * ncb + q], x[p * ncb + q], v);
        }
        y[i * nsb + j] = v;
      }
    }
  }
}

}  // namespace vexalo
