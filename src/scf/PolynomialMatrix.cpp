// Polynomial one-electron matrices: one engine call per block pair for all contracted
// functions and operator components, one spherical transform per pair, symmetric stores.
#include "scf/PolynomialMatrix.h"

#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOPolynomialIntegral.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Counts the exponent triples (i, j, k) with i + j + k <= order: 1 for order 0, 4 for order 1, 10
// for order 2.
int NumComponents(int order) { return (order + 1) * (order + 2) * (order + 3) / 6; }

}  // namespace

// The three limits fix the buffer sizes for the life of the object, so later calls must stay
// within them. The thread count is read once here as well: a later parallel region may not use a
// rank beyond the buffers and engines created now.
PolynomialMatrix::PolynomialMatrix(int maxL, int maxB, int maxOrder)
    : MaxL(maxL), MaxB(maxB), MaxOrder(maxOrder) {
  // c is the number of Cartesian functions for maxL, and s holds a full block of c * c products
  // for maxB * maxB function pairs and every component. With maxL = 2, maxB = 1 and maxOrder = 1,
  // c = 6 and s = 36 * 4 = 144 doubles.
  const long long c = static_cast<long long>(maxL + 1) * (maxL + 2) / 2;
  const long long s = c * c * maxB * maxB * NumComponents(maxOrder);
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  for (int t = 0; t < threads; ++t) {
    // The nothrow form yields null on failure instead of an exception, which lets the check below
    // report the size through RunStatus.
    Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    SphBuffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    D1Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(6 * s)]);
    SphD1Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(6 * s)]);
    if (!Buffers.back() || !SphBuffers.back() || !D1Buffers.back() || !SphD1Buffers.back()) {
      unsigned long long bytes = 8ULL * static_cast<unsigned long long>(s);
      RunStatus::ErrorTerminate(
          "Fail to allocate memory of %llu bytes = %s for \"PolynomialMatrix\". (in %s at line %d, %s)",
          bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
    }
  }
  for (int t = 0; t < threads; ++t) Integrals.push_back(new GTOPolynomialIntegral(maxL, maxOrder));
}

// The object owns its raw buffers and engines; copying is deleted in the header, so each is
// released once.
PolynomialMatrix::~PolynomialMatrix() {
  for (double* p : Buffers) delete[] p;
  for (double* p : SphBuffers) delete[] p;
  for (double* p : D1Buffers) delete[] p;
  for (double* p : SphD1Buffers) delete[] p;
  for (GTOPolynomialIntegral* e : Integrals) delete e;
}

void PolynomialMatrix::CalcMultipole(const BasisSetData&, const std::vector<GTOPairData>& pairs,
                                     int angular_type, const Vec3D& origin, int order,
                                     std::vector<Eigen::MatrixXd>& out) const {
  Fill(Multipole, pairs, angular_type, origin, order, out);
}

void PolynomialMatrix::CalcDifferential(const BasisSetData&, const std::vector<GTOPairData>& pairs,
                                        int angular_type, int order,
                                        std::vector<Eigen::MatrixXd>& out) const {
  // Fill reads the origin only for multipoles, so a default vector serves as filler here.
  Fill(Differential, pairs, angular_type, Vec3D(), order, out);
}

// Each thread computes a pair in its own buffers and then writes straight into the shared matrices
// without a lock. That relies on different pairs addressing different elements, and on out already
// holding correctly sized matrices for every component.
void PolynomialMatrix::Fill(Operator op, const std::vector<GTOPairData>& pairs, int angular_type,
                            const Vec3D& origin, int order, std::vector<Eigen::MatrixXd>& out,
                            bool mirror) const {
  const int npairs = static_cast<int>(pairs.size());
  const int components = NumComponents(order);
  const bool spherical = angular_type == 1;
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = pairs[p];
    if (op == Multipole) Integrals[t]->CalcMultipole(pair, origin, order, Buffers[t]);
    else Integrals[t]->CalcDifferential(pair, order, Buffers[t]);
    // One row is one component of one function pair, so a single transform call covers the whole
    // buffer.
    const int rows = components * pair.numFuncPairs;
    const double* values = Buffers[t];
    if (spherical) {
      CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, rows, Buffers[t],
                                                             SphBuffers[t]);
      values = SphBuffers[t];
    }
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    // h is the number of matrix elements per function pair: a table of 6 entries for 2 function
    // pairs gives h = 3.
    const int h = static_cast<int>(table.size()) / pair.numFuncPairs;
    for (int c = 0; c < components; ++c)
      for (int f = 0; f < pair.numFuncPairs; ++f)
        for (int e = 0; e < h; ++e) {
          const auto& idx = table[f * h + e];
          // Values run by function pair, then component, then element, whereas the table has no
          // component level. With components = 4 and h = 3, f = 1, c = 2, e = 1 reads value (4 +
          // 2) * 3 + 1 = 19 and table entry 4.
          const double v = values[(static_cast<long long>(f) * components + c) * h + e];
          out[c](idx.first, idx.second) = v;
          // CalcMultipoleBasisAB turns this off because its rows and columns belong to different
          // bases, where swapped indices would address another element or fall outside the matrix.
          if (mirror) out[c](idx.second, idx.first) = v;
        }
  }
}

// Follows the same path as Fill, with a second buffer for the derivatives. The engine's first
// three derivative blocks are read as those for atom a, and those for atom b follow by sign, since
// the operator has no centre of its own.
void PolynomialMatrix::CalcDifferentialD1(const BasisSetData&, const std::vector<GTOPairData>& pairs,
                                          int angular_type, int order,
                                          std::vector<Eigen::MatrixXd>& out,
                                          std::vector<std::vector<Eigen::MatrixXd>>& derivs) const {
  const int npairs = static_cast<int>(pairs.size());
  const int components = NumComponents(order);
  const bool spherical = angular_type == 1;
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = pairs[p];
    const int a = pair.centerIdxA, b = pair.centerIdxB;
    const int rows = components * pair.numFuncPairs;
    // Both blocks on one atom: the derivatives with respect to that atom cancel.
    if (a == b) Integrals[t]->CalcDifferential(pair, order, Buffers[t]);
    else Integrals[t]->CalcDifferentialFirstDeriv(pair, order, Buffers[t], D1Buffers[t]);
    const double* values = Buffers[t];
    const double* d1 = D1Buffers[t];
    if (spherical) {
      CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, rows, Buffers[t],
                                                             SphBuffers[t]);
      values = SphBuffers[t];
      if (a != b) {
        // The three directions lie one after another, so tripling the row count transforms them
        // together.
        CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, 3 * rows,
                                                               D1Buffers[t], SphD1Buffers[t]);
        d1 = SphD1Buffers[t];
      }
    }
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    const int h = static_cast<int>(table.size()) / pair.numFuncPairs;
    // Length of one direction's values, used as the stride in d1: with rows = 8 and h = 3 it is
    // 24, so direction k = 2 at position 19 is read from 67.
    const long long block = static_cast<long long>(rows) * h;
    for (int c = 0; c < components; ++c)
      for (int f = 0; f < pair.numFuncPairs; ++f)
        for (int e = 0; e < h; ++e) {
          const auto& idx = table[f * h + e];
          const long long at = (static_cast<long long>(f) * components + c) * h + e;
          out[c](idx.first, idx.second) = values[at];
          out[c](idx.second, idx.first) = values[at];
          // For a shared atom D1Buffers was not filled for this pair, so d1 must not be read; the
          // entries in derivs keep the zeros they had on entry.
          if (a == b) continue;
          for (int k = 0; k < 3; ++k) {
            const double d = d1[k * block + at];
            // Matrices are grouped by atom and then by direction, so atom 2 with k = 1 is
            // derivs[7]. Moving both atoms together leaves the integral unchanged, hence the
            // opposite sign for b.
            derivs[3 * a + k][c](idx.first, idx.second) = d;
            derivs[3 * a + k][c](idx.second, idx.first) = d;
            derivs[3 * b + k][c](idx.first, idx.second) = -d;
            derivs[3 * b + k][c](idx.second, idx.first) = -d;
          }
        }
  }
}

}  // namespace vexalo
