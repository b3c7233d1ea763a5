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

  // V as above for one charge per atom (charge a sits on atom a and moves with it); dV[3a + k]
  // is cleared and filled with the derivative of V with respect to coordinate k of atom a.
  void CalcPointElectricFieldD1(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                                int angular_type, const PointChargeList& charges,
                                Eigen::MatrixXd& V, std::vector<Eigen::MatrixXd>& dV) const;

  // The charge-derivative form for one point charge (a one-entry list): adds the derivative of
  // its matrix with respect to each basis-function centre a to dVCentres[3a + k] (accumulated
  // over calls), and overwrites dVCharge[k] with the derivative with respect to the charge's own
  // position.
  void CalcPointChargeD1(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                         int angular_type, const PointChargeList& charge,
                         std::vector<Eigen::MatrixXd>& dVCentres,
                         std::vector<Eigen::MatrixXd>& dVCharge) const;

  int MaxL;
  int MaxB;
  std::vector<double*> Buffers;
  std::vector<double*> SphBuffers;
  std::vector<double*> SumBuffers;
  std::vector<double*> D1Buffers;
  std::vector<double*> SphD1Buffers;
  std::vector<GTOElectronNuclearAttractionIntegral*> Integrals;
};

}  // namespace vexalo
