// The atom of every basis function, in the basis set's stored order.
#include "wfn/WavefunctionAnalysis.h"

namespace vexalo {

void WavefunctionAnalysis::BuildBasisFunctionCenterIndices(const Wavefunction& wfn,
                                                      std::vector<int>& centers) const {
  centers.clear();
  const BasisSetData::AngularType type =
      wfn.AngularType == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian;
  const auto& blocks = wfn.BasisSet.GetContractedGaussianBlocks();
  for (int b = 0; b < static_cast<int>(blocks.size()); ++b) {
    const size_t count = wfn.BasisSet.GetOneBlockIndexTable(b, type).size();
    centers.insert(centers.end(), count, blocks[b].GetCenterIdx());
  }
}

}  // namespace vexalo
