// Overlaps between the functions of two different basis sets: the block-pair list from every
// block of basis A to every block of basis B with its function-index tables, and the A x B
// overlap over all those pairs. The guesses that move orbitals from one basis into another
// use them.
#include <algorithm>
#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOPolynomialIntegral.h"
#include "scf/PolynomialMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Block pairs are laid out first, as a full A-by-B rectangle with index tables attached, and the
// overlap pass then walks that list serially with one integral engine and two scratch buffers
// sized for the largest pair. Each pair's values are converted to spherical functions if asked,
// then scattered through its table into one matrix per component. The list must have been built
// with the same basis sets and angular type as the overlap call. The component count covers the
// exponent triples with sum up to the order: 1, 4, 10 for orders 0, 1, 2.
int NumComponents(int order) { return (order + 1) * (order + 2) * (order + 3) / 6; }
int NumCartesian(int l) { return (l + 1) * (l + 2) / 2; }

}  // namespace

void SelfConsistentField::CalcGTOPairDataTwoBasis(const BasisSetData& a, const BasisSetData& b,
                                                  std::vector<GTOPairData>& pairs,
                                                  BasisSetData::AngularType type) const {
  const int na = a.GetNumContractedGaussianBlocks();
  const int nb = b.GetNumContractedGaussianBlocks();
  const auto& blocks_a = a.GetContractedGaussianBlocks();
  const auto& blocks_b = b.GetContractedGaussianBlocks();
  // Sized before the parallel loop, so each thread writes only its own elements and the vector
  // never reallocates. Pair (i, j) sits at i * nb + j: with nb = 3, pair (2, 1) is element 7.
  pairs.assign(static_cast<size_t>(na) * nb, GTOPairData());
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      GTOPairData& pair = pairs[static_cast<size_t>(i) * nb + j];
      pair = GTOPairData(blocks_a[i], blocks_b[j]);
      // Must follow the assignment above, which replaces the whole record, tables included.
      BuildTwoIndexTables(i, j, pair, a, b, type);
    }
}

void SelfConsistentField::BuildTwoIndexTables(int i, int j, GTOPairData& pair,
                                              const BasisSetData& a, const BasisSetData& b,
                                              BasisSetData::AngularType type) const {
  PolynomialMatrix::BuildTwoIndexTablesAB(i, j, a, b, type, pair);
}

void SelfConsistentField::CalcOverlapABTwoBasis(const BasisSetData& a, const BasisSetData& b,
                                                std::vector<GTOPairData>& pairs,
                                                BasisSetData::AngularType type, int order,
                                                std::vector<Eigen::MatrixXd>& out) const {
  const int components = NumComponents(order);
  const int max_l = std::max(a.GetMaxL(), b.GetMaxL());
  // The leading cast keeps the product in 64 bits. Block sizes 3 and 2, a d and a p shell and 4
  // components give 3 * 2 * 6 * 3 * 4 = 432 doubles.
  const long long size = static_cast<long long>(a.GetMaxB()) * b.GetMaxB() *
                         NumCartesian(a.GetMaxL()) * NumCartesian(b.GetMaxL()) * components;
  double* cartesian = new (std::nothrow) double[static_cast<size_t>(size)];
  double* spherical = new (std::nothrow) double[static_cast<size_t>(size)];
  if (!cartesian || !spherical) {
    delete[] cartesian;
    delete[] spherical;
    // Two buffers of 8-byte doubles, hence 16 bytes per element.
    const unsigned long long bytes = 16ULL * static_cast<unsigned long long>(size);
    RunStatus::ErrorTerminate(
        "Fail to allocate memory of %llu bytes = %s for \"PolynomialMatrix\". (in %s at line %d, %s)",
        bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
  }
  // The engine covers the larger l of the two basis sets.
  GTOPolynomialIntegral engine(max_l, order);
  const bool sph = type == BasisSetData::Spherical;
  for (const GTOPairData& pair : pairs) {
    engine.CalcDifferential(pair, order, cartesian);
    const double* values = cartesian;
    if (sph) {
      // Components count as extra function pairs here, so one call transforms them all.
      CartesianSphericalTransformation::TransformKetTwoIndex(
          pair.la, pair.lb, pair.numFuncPairs * components, cartesian, spherical);
      values = spherical;
    }
    const auto& table = sph ? pair.sphIdxPairs : pair.crtIdxPairs;
    const int nc = pair.numFuncPairs;
    const int nf = static_cast<int>(table.size()) / nc;
    for (int c = 0; c < components; ++c)
      for (int l = 0; l < nc; ++l)
        for (int f = 0; f < nf; ++f) {
          const auto& idx = table[static_cast<size_t>(l) * nf + f];
          // Function pair runs slowest, then component, then function: with 4 components and nf =
          // 3, l = 1, c = 2, f = 1 reads element 19. Values are assigned, so the caller must
          // supply matrices already sized.
          out[c](idx.first, idx.second) = values[(static_cast<long long>(l) * components + c) * nf + f];
        }
  }
  delete[] cartesian;
  delete[] spherical;
}

}  // namespace vexalo
