// Contracted block: construction with the coefficient-count check.
#include "basis/ContractedGaussianBasisBlock.h"

#include "basis/CartesianAngularMomentum.h"
#include "basis/SphericalAngularMomentum.h"
#include "system/RunStatus.h"

namespace vexalo {

// Copies the data of one contraction block and derives its Cartesian and spherical component
// counts from L. Only the length of the coefficient list is checked here; exponents and mLFactors
// are stored as given.
ContractedGaussianBasisBlock::ContractedGaussianBasisBlock(
    const Vec3D& centre, int L, int K, int B, const std::vector<double>& exponents,
    const std::vector<double>& coefficients, const std::vector<double>& mLFactors, int centreIdx)
    : centre(centre),
      L(L),
      K(K),
      B(B),
      numCRTShell(CartesianAngularMomentum::GetNumLLz(L)),
      numSphShell(SphericalAngularMomentum::GetNumLLz(L)),
      exponents(exponents),
      coefficients(coefficients),
      mLFactors(mLFactors),
      centreIdx(centreIdx) {
  // The compared product is formed in long long, so large K and B cannot wrap it; K = 3 and B = 2
  // require 6 coefficients.
  if (static_cast<long long>(coefficients.size()) != static_cast<long long>(K) * B)
    RunStatus::ErrorTerminate(
        "The set of coefficients to construct a GTO block have an inconsistent size (%d) with "
        "K*B = %d. (in %s at line %d, %s)",
        static_cast<int>(coefficients.size()), K * B, VEXALO_WHERE);
}

}  // namespace vexalo
