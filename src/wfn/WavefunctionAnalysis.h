// The wavefunction-analysis task's helpers over one wave function.
#pragma once

#include <vector>

#include "wfn/Wavefunction.h"

namespace vexalo {

class WavefunctionAnalysis {
 public:
  // One entry per basis function: the 0-based atom that carries it.
  void BuildBasisFunctionCenterIndices(const Wavefunction& wfn, std::vector<int>& centers) const;
};

}  // namespace vexalo
