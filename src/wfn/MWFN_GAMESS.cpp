// Coefficient vectors in GAMESS's basis-function order, turned into this program's order over
// the basis set of a model.
#include "basis/BasisSetData.h"
#include "wfn/MWFN.h"

namespace vexalo {

void MWFN::ReorderGAMESSCoefficientsToCode(const BasisSetData& basis, int angular_type,
                                           Eigen::VectorXd& v) {
  const bool spherical = angular_type == 1;
  int start = 0;
  for (const auto& shell : basis.GetContractedGaussianShells()) {
    const int l = shell.GetL();
    // Only the Cartesian f shell differs from the .mwfn order.
    const std::vector<int> order = l == 3 && !spherical
                                       ? std::vector<int>{0, 6, 9, 1, 2, 3, 7, 5, 8, 4}
                                       : FileOrderOfShell(l, spherical);
    const int count = static_cast<int>(order.size());
    Eigen::VectorXd slice = v.segment(start, count);
    for (int p = 0; p < count; ++p) v(start + order[p]) = slice(p);
    start += count;
  }
}

}  // namespace vexalo
