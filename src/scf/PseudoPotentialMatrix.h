// The effective-core-potential matrix of all pseudopotential centres over a basis, block pair
// by block pair, from per-block argument records prepared once per call.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "basis/PseudoPotentialData.h"

namespace vexalo {

class GTOPseudoPotentailIntegral;

class PseudoPotentialMatrix {
 public:
  PseudoPotentialMatrix(int maxL, int maxB, const PseudoPotentialData& data);
  ~PseudoPotentialMatrix();
  PseudoPotentialMatrix(const PseudoPotentialMatrix&) = delete;
  PseudoPotentialMatrix& operator=(const PseudoPotentialMatrix&) = delete;

  // V = pseudopotential matrix summed over all centres; every element overwritten.
  void Calc(const BasisSetData& basis, const std::vector<GTOPairData>& pairs, int angular_type,
            Eigen::MatrixXd& V) const;

  int MaxL;
  int MaxB;
  const PseudoPotentialData* PseudoPotentials;
  std::vector<double*> Buffers;
  std::vector<double*> SphBuffers;
  std::vector<GTOPseudoPotentailIntegral*> Integrals;
};

}  // namespace vexalo
