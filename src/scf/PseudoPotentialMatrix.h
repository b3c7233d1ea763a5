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

  // V as Calc; adds to dV[3a + k] (3 x atoms matrices, zero on entry) the derivative of V with
  // respect to coordinate k of atom a.
  void CalcD1(const BasisSetData& basis, const std::vector<GTOPairData>& pairs, int angular_type,
              Eigen::MatrixXd& V, std::vector<Eigen::MatrixXd>& dV) const;

  int MaxL;
  int MaxB;
  const PseudoPotentialData* PseudoPotentials;
  std::vector<double*> Buffers;
  std::vector<double*> SphBuffers;
  std::vector<double*> SumBuffers;
  std::vector<double*> D1Buffers;
  std::vector<double*> SphD1Buffers;
  std::vector<GTOPseudoPotentailIntegral*> Integrals;
};

}  // namespace vexalo
