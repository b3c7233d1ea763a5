// One general contraction: K exponents shared by B contracted functions of one atom and one l.
// The unit of computation of every integral, pair and grid routine.
#pragma once

#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class ContractedGaussianBasisBlock {
 public:
  // coefficients: K*B values, entry b*K + k is primitive k of contracted function b.
  ContractedGaussianBasisBlock(const Vec3D& centre, int L, int K, int B,
                               const std::vector<double>& exponents,
                               const std::vector<double>& coefficients,
                               const std::vector<double>& mLFactors, int centreIdx);

  const Vec3D& GetCenter() const { return centre; }
  int GetL() const { return L; }
  int GetK() const { return K; }
  int GetB() const { return B; }
  int GetNumCRTShell() const { return numCRTShell; }
  int GetNumSphShell() const { return numSphShell; }
  const std::vector<double>& GetExponents() const { return exponents; }
  const std::vector<double>& GetCoefficients() const { return coefficients; }
  const std::vector<double>& GetmLFactors() const { return mLFactors; }
  int GetCenterIdx() const { return centreIdx; }

 private:
  Vec3D centre;
  int L;
  int K;
  int B;
  int numCRTShell;
  int numSphShell;
  std::vector<double> exponents;
  std::vector<double> coefficients;
  std::vector<double> mLFactors;
  int centreIdx;
};

}  // namespace vexalo
