// Derivatives of one point charge's attraction matrix, split into the basis-function centres'
// part and the charge position's part (the embedding charges of a QM/MM model move on their own).
#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "scf/ElectronNuclearAttractionMatrix.h"
#include "scf/ThreeCentreDerivatives.h"
#include "system/ComputationalResource.h"

namespace vexalo {

void ElectronNuclearAttractionMatrix::CalcPointChargeD1(const BasisSetData&,
                                                        const std::vector<GTOPairData>& pairs,
                                                        int angular_type, const PointChargeList& charge,
                                                        std::vector<Eigen::MatrixXd>& dVCentres,
                                                        std::vector<Eigen::MatrixXd>& dVCharge) const {
  for (auto& m : dVCharge) m.setZero();
  const int npairs = static_cast<int>(pairs.size());
  const bool spherical = angular_type == 1;
  // Each block pair owns its own matrix elements, so the pairs run in parallel without sharing.
#pragma omp parallel for schedule(dynamic, 1)
  for (int p = 0; p < npairs; ++p) {
    const int t = ComputationalResource::GetOpenMPRank();
    const GTOPairData& pair = pairs[p];
    const int a = pair.centerIdxA, b = pair.centerIdxB;
    const auto& table = spherical ? pair.sphIdxPairs : pair.crtIdxPairs;
    const size_t m = table.size();
    const bool mirror = pair.blockIdxA != pair.blockIdxB;
    Integrals[t]->CalcFirstDeriv(pair, charge, Buffers[t], D1Buffers[t]);
    const double* values = Buffers[t];
    const double* d1 = D1Buffers[t];
    ThreeCentreBlockToSpherical(pair, spherical, values, d1, SphBuffers[t], SphD1Buffers[t]);
    for (size_t e = 0; e < m; ++e) {
      const int mu = table[e].first, nu = table[e].second;
      for (int k = 0; k < 3; ++k) {
        const double dA = d1[k * m + e], dB = d1[(3 + k) * m + e];
        // Translational invariance: the three derivatives add up to zero.
        const double dC = -(dA + dB);
        // A pair of two different blocks lists each element once and is mirrored; the pair of a
        // block with itself lists both orders already.
        Eigen::MatrixXd& ua = dVCentres[3 * a + k];
        Eigen::MatrixXd& ub = dVCentres[3 * b + k];
        ua(mu, nu) += dA;
        ub(mu, nu) += dB;
        if (mirror) {
          ua(nu, mu) = ua(mu, nu);
          ub(nu, mu) = ub(mu, nu);
        }
        dVCharge[k](mu, nu) = dC;
        dVCharge[k](nu, mu) = dC;
      }
    }
  }
}

}  // namespace vexalo
