// Point-charge attraction matrices: one engine call per block pair with all charges.
#include "scf/ElectronNuclearAttractionMatrix.h"

#include <algorithm>
#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "scf/ThreeCentreDerivatives.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Builds the attraction matrix of a set of point charges, and its derivatives, one block pair at a
// time. The constructor gives each OpenMP thread its own engine and scratch buffers, sized for the
// largest Cartesian block pair. Each parallel loop picks its set by thread rank, has the engine
// fill the Cartesian block, converts it when angular_type is 1, and scatters the values through
// the pair's index table. The thread count must therefore not rise above its value at
// construction.
ElectronNuclearAttractionMatrix::ElectronNuclearAttractionMatrix(int maxL, int maxB)
    : MaxL(maxL), MaxB(maxB) {
  const long long c = static_cast<long long>(maxL + 1) * (maxL + 2) / 2;
  // Upper bound for one block pair: maxL = 2 gives c = 6 Cartesian functions, so s = 36 * maxB *
  // maxB.
  const long long s = c * c * maxB * maxB;
  const int threads = ComputationalResource::GetNumOpenMPThreads();
  for (int t = 0; t < threads; ++t) {
    Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    SphBuffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    SumBuffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    // Six derivative sets per pair: x, y and z for each of the two basis-function centres.
    D1Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(6 * s)]);
    SphD1Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(6 * s)]);
    // The nothrow allocations return null on failure, so they are tested here, before a thread can
    // write through them.
    if (!Buffers.back() || !SphBuffers.back() || !SumBuffers.back() || !D1Buffers.back() ||
        !SphD1Buffers.back()) {
      unsigned long long bytes = 8ULL * static_cast<unsigned long long>(s);
      RunStatus::ErrorTerminate(
          "Fail to allocate memory of %llu bytes = %s for \"OneElectronCoulombMatrix\". (in %s at "
          "line %d, %s)",
          bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
    }
  }
  for (int t = 0; t < threads; ++t)
    Integrals.push_back(new GTOElectronNuclearAttractionIntegral(maxL, maxB));
}

// The object owns these raw pointers alone, since copying is deleted in the header.
ElectronNuclearAttractionMatrix::~ElectronNuclearAttractionMatrix() {
  for (double* p : Buffers) delete[] p;
  for (double* p : SphBuffers) delete[] p;
  for (double* p : SumBuffers) delete[] p;
  for (double* p : D1Buffers) delete[] p;
  for (double* p : SphD1Buffers) delete[] p;
  for (GTOElectronNuclearAttractionIntegral* e : Integrals) delete e;
}

void ElectronNuclearAttractionMatrix::CalcPointElectricField(const BasisSetData&,
                                                             const std::vector<GTOPairData>& pairs,
                                                             int angular_type,
                                                             const PointChargeList& charges,
                                                             Eigen::MatrixXd& V) const {
  const int npairs = static_cast<int>(pairs.size());
  const bool spherical = angular_type == 1;
#pragma omp parallel for schedule(dynamic, 1)
  // Pairs differ in cost, so threads take them one at a time.
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = pairs[p];
    Integrals[t]->Calc(pair, charges, Buffers[t]);
    const double* values = Buffers[t];
    if (spherical) {
      CartesianSphericalTransformation::TransformKetTwoIndex(pair.la, pair.lb, pair.numFuncPairs,
                                                             Buffers[t], SphBuffers[t]);
      values = SphBuffers[t];
    }
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    for (size_t k = 0; k < table.size(); ++k) {
      V(table[k].first, table[k].second) = values[k];
      // The matrix is symmetric. A block paired with itself lists both orders already, and
      // assigning rather than adding makes the repeated write harmless.
      V(table[k].second, table[k].first) = values[k];
    }
  }
}

void ElectronNuclearAttractionMatrix::CalcPointElectricFieldD1(
    const BasisSetData&, const std::vector<GTOPairData>& pairs, int angular_type,
    const PointChargeList& charges, Eigen::MatrixXd& V, std::vector<Eigen::MatrixXd>& dV) const {
  const int ncharges = static_cast<int>(charges.size());
  std::vector<PointChargeList> single(ncharges);
  for (int c = 0; c < ncharges; ++c) {
    // Each charge gets a list of its own because its derivatives belong to its own atom; one call
    // with all charges would merge them.
    single[c] = {charges[c]};
    // setZero keeps the present size, so the caller must pass 3 * ncharges matrices already shaped
    // like V.
    for (int k = 0; k < 3; ++k) dV[3 * c + k].setZero();
  }
  const int npairs = static_cast<int>(pairs.size());
  const bool spherical = angular_type == 1;
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = pairs[p];
    const int a = pair.centerIdxA, b = pair.centerIdxB;
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    const size_t m = table.size();
    double* sum = SumBuffers[t];
    // The block's values are summed over the charges here, in storage private to the thread.
    std::fill(sum, sum + m, 0.0);
    for (int c = 0; c < ncharges; ++c) {
      Integrals[t]->CalcFirstDeriv(pair, single[c], Buffers[t], D1Buffers[t]);
      const double* values = Buffers[t];
      const double* d1 = D1Buffers[t];
      ThreeCentreBlockToSpherical(pair, spherical, values, d1, SphBuffers[t], SphD1Buffers[t]);
      // c serves as both charge index and atom index, beside the pair's centres a and b.
      AddThreeCentreDerivatives(table, values, d1, a, b, c, sum, dV);
    }
    // Runs once per pair, after the charge loop, because sum is complete only then.
    StoreThreeCentreBlock(table, sum, 3 * ncharges, V, dV);
  }
}

}  // namespace vexalo
