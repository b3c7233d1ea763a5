// The electrons' potential-energy matrix in the field of a list of point charges (nuclei,
// embedding charges, probe points), block pair by block pair.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "scf/NuclearRepulsion.h"

namespace vexalo {

class GTOElectronNuclearAttractionIntegral;

class ElectronNuclearAttractionMatrix {
 public:
  ElectronNuclearAttractionMatrix(int maxL, int maxB);
  ~ElectronNuclearAttractionMatrix();
  ElectronNuclearAttractionMatrix(const ElectronNuclearAttractionMatrix&) = delete;
  ElectronNuclearAttractionMatrix& operator=(const ElectronNuclearAttractionMatrix&) = delete;

  // V = sum over charges q of q <a| 1/|r - C| |b>; every element overwritten.
  void CalcPointElectricField(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                              int angular_type, const PointChargeList& charges,
                              Eigen::MatrixXd& V) const;

  int MaxL;
  int MaxB;
  std::vector<double*> Buffers;
  std::vector<double*> SphBuffers;
  std::vector<GTOElectronNuclearAttractionIntegral*> Integrals;
};

}  // namespace vexalo
