// Point-charge attraction matrices: one engine call per block pair with all charges.
#include "scf/ElectronNuclearAttractionMatrix.h"

#include <new>

#include "basis/CartesianSphericalTransformation.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "scf/ThreadCount.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

ElectronNuclearAttractionMatrix::ElectronNuclearAttractionMatrix(int maxL, int maxB)
    : MaxL(maxL), MaxB(maxB) {
  const long long c = static_cast<long long>(maxL + 1) * (maxL + 2) / 2;
  const long long s = c * c * maxB * maxB;
  const int threads = BuilderThreadCount();
  for (int t = 0; t < threads; ++t) {
    Buffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    SphBuffers.push_back(new (std::nothrow) double[static_cast<size_t>(s)]);
    if (!Buffers.back() || !SphBuffers.back()) {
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

ElectronNuclearAttractionMatrix::~ElectronNuclearAttractionMatrix() {
  for (double* p : Buffers) delete[] p;
  for (double* p : SphBuffers) delete[] p;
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
      V(table[k].second, table[k].first) = values[k];
    }
  }
}

}  // namespace vexalo
