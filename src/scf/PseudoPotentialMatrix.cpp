// Pseudopotential matrices: argument records per block (in parallel), bound per block pair on
// the calling thread, then one engine call per pair for all centres.
#include "scf/PseudoPotentialMatrix.h"

#include <algorithm>
#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOPseudoPotentailIntegral.h"
#include "scf/ThreeCentreDerivatives.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Only the address of data is kept, so the caller's object must outlive this one. As with the
// buffers, the number of engines is fixed by the thread count read here.
PseudoPotentialMatrix::PseudoPotentialMatrix(int maxL, int maxB, const PseudoPotentialData& data)
    : MaxL(maxL), MaxB(maxB), PseudoPotentials(&data) {
  // Room for one block of Cartesian products over maxB * maxB function pairs. With maxL = 1 and
  // maxB = 2, c = 3 and s = 9 * 4 = 36 doubles, and the derivative buffers take 216 each.
  const long long c = static_cast<long long>(maxL + 1) * (maxL + 2) / 2;
  const long long s = c * c * maxB * maxB;
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  for (int t = 0; t < threads; ++t) {
    Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    SphBuffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    SumBuffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    D1Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(6 * s)]);
    SphD1Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(6 * s)]);
    if (!Buffers.back() || !SphBuffers.back() || !SumBuffers.back() || !D1Buffers.back() ||
        !SphD1Buffers.back()) {
      unsigned long long bytes = 8ULL * static_cast<unsigned long long>(s);
      RunStatus::ErrorTerminate(
          "Fail to allocate memory of %llu bytes = %s for \"PseudoPotentialMatrix\". (in %s at "
          "line %d, %s)",
          bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
    }
  }
  for (int t = 0; t < threads; ++t)
    Integrals.push_back(new GTOPseudoPotentailIntegral(maxL, maxB, data.GetPseudoPotentials()));
}

// Frees the buffers and engines but not PseudoPotentials, which is borrowed from the caller.
PseudoPotentialMatrix::~PseudoPotentialMatrix() {
  for (double* p : Buffers) delete[] p;
  for (double* p : SphBuffers) delete[] p;
  for (double* p : SumBuffers) delete[] p;
  for (double* p : D1Buffers) delete[] p;
  for (double* p : SphD1Buffers) delete[] p;
  for (GTOPseudoPotentailIntegral* e : Integrals) delete e;
}

// Works in three stages: per-block records are computed in parallel, then tied together per block
// pair, then integrated in parallel. Preparing the records first means a block's work is done
// once, not again for each pair it takes part in.
void PseudoPotentialMatrix::Calc(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                                 int angular_type, Eigen::MatrixXd& V) const {
  using OneArgs = GTOPseudoPotentailIntegral::OneGTOPPArgs;
  using TwoArgs = GTOPseudoPotentailIntegral::TwoGTOPPArgs;
  const int centres = static_cast<int>(PseudoPotentials->GetPseudoPotentials().size());
  const int nblk = basis.GetNumContractedGaussianBlocks();
  const auto& blocks = basis.GetContractedGaussianBlocks();
  // Row i holds block i's record for every centre, in centre order.
  std::vector<OneArgs> rows(static_cast<size_t>(nblk) * centres);
#pragma omp parallel for schedule(dynamic, 1)
  // Block i writes only the slice starting at i * centres, so the threads need no lock; with 3
  // centres, block 2 fills records 6 to 8.
  for (int i = 0; i < nblk; ++i) {
    const int t = ComputationalResource::GetOpenMPRank();
    Integrals[t]->CalcOneGTOPPArgs(blocks[i], rows.data() + static_cast<size_t>(i) * centres);
  }
  std::vector<TwoArgs> bound;
  bound.reserve(pairs.size());
  // pairs must list the lower triangle row by row, since its entry is found by position: i = 2, j
  // = 1 gives 2 * 3 / 2 + 1 = 4. The bound arguments are given pointers into rows, so rows must
  // keep its size and stay alive until the last integral is done.
  for (int i = 0; i < nblk; ++i)
    for (int j = 0; j <= i; ++j)
      bound.emplace_back(rows.data() + static_cast<size_t>(i) * centres,
                         rows.data() + static_cast<size_t>(j) * centres,
                         &pairs[static_cast<size_t>(i) * (i + 1) / 2 + j]);
  const bool spherical = angular_type == 1;
  const int npairs = static_cast<int>(bound.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = *bound[p].pair;
    Integrals[t]->Calc(bound[p], Buffers[t]);
    const double* values = Buffers[t];
    if (spherical) {
      CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, pair.numFuncPairs,
                                                             Buffers[t], SphBuffers[t]);
      values = SphBuffers[t];
    }
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    // Unlike the polynomial matrices there is no component level, so table and values run in step
    // and one index serves both. The second store fills the other triangle, because each block
    // pair is listed once.
    for (size_t k = 0; k < table.size(); ++k) {
      V(table[k].first, table[k].second) = values[k];
      V(table[k].second, table[k].first) = values[k];
    }
  }
}

// Uses the same stages as Calc, but calls the engine once per centre, because each centre's atom
// is needed when its derivatives are distributed. The values are summed over the centres in a
// thread's own buffer before they are stored.
void PseudoPotentialMatrix::CalcD1(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                                   int angular_type, Eigen::MatrixXd& V,
                                   std::vector<Eigen::MatrixXd>& dV) const {
  using OneArgs = GTOPseudoPotentailIntegral::D1OneGTOPPArgs;
  using TwoArgs = GTOPseudoPotentailIntegral::D1TwoGTOPPArgs;
  const auto& pps = PseudoPotentials->GetPseudoPotentials();
  const int centres = static_cast<int>(pps.size());
  const int nblk = basis.GetNumContractedGaussianBlocks();
  const auto& blocks = basis.GetContractedGaussianBlocks();
  // Sized before the parallel loop so that each thread fills its own element; the bound arguments
  // receive the addresses of these elements, so the vector must not be resized afterwards.
  std::vector<OneArgs> records(nblk);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < nblk; ++i) {
    const int t = ComputationalResource::GetOpenMPRank();
    Integrals[t]->CalcD1OneGTOPPArgs(blocks[i], records[i]);
  }
  std::vector<TwoArgs> bound;
  bound.reserve(pairs.size());
  for (int i = 0; i < nblk; ++i)
    for (int j = 0; j <= i; ++j)
      bound.emplace_back(&records[i], &records[j], &pairs[static_cast<size_t>(i) * (i + 1) / 2 + j]);
  // V must already have its final size, as this only clears it. dV is not cleared here.
  V.setZero();
  const bool spherical = angular_type == 1;
  const int npairs = static_cast<int>(bound.size());
  // dV holds three matrices per atom, so 9 matrices mean 3 atoms.
  const int natoms = static_cast<int>(dV.size()) / 3;
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = *bound[p].pair;
    const int a = pair.centerIdxA, b = pair.centerIdxB;
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    const size_t m = table.size();
    double* sum = SumBuffers[t];
    // The buffer still holds the previous pair handled by this thread, so it is cleared before the
    // centres are added. Without any centres the pair passes on a block of zeros.
    std::fill(sum, sum + m, 0.0);
    for (int v = 0; v < centres; ++v) {
      // v numbers the pseudopotentials while w is the index of the atom carrying that one; the
      // engine call takes v and the distribution of derivatives takes w.
      const int w = pps[v].GetCenterIdx();
      Integrals[t]->CalcFirstDeriv(bound[p], v, Buffers[t], D1Buffers[t]);
      const double* values = Buffers[t];
      const double* d1 = D1Buffers[t];
      ThreeCentreBlockToSpherical(pair, spherical, values, d1, SphBuffers[t], SphD1Buffers[t]);
      AddThreeCentreDerivatives(table, values, d1, a, b, w, sum, dV);
    }
    // Must stay after the centre loop, since sum is complete only once every centre has been
    // handled.
    StoreThreeCentreBlock(table, sum, 3 * natoms, V, dV);
  }
}

}  // namespace vexalo
