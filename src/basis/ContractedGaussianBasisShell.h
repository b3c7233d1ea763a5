// One contracted Gaussian shell as written in a basis-set text: exponents, coefficients as read
// and normalised, and the per-component normalisation factors.
#pragma once

#include <string>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class ContractedGaussianBasisShell {
 public:
  // Highest angular momentum the integral engines serve (i functions): the one-electron
  // polynomial integrals keep the components of one shell in fixed arrays of 28 = nCart(6).
  // The basis-set reader refuses higher shells; the shell itself can represent any l.
  static constexpr int MaxL = 6;

  // Parses the header line and the K primitive lines of one shell, then normalises.
  ContractedGaussianBasisShell(const std::string& text, const Vec3D& centre, int centreIdx);

  // Recomputes the normalised coefficients and the component factors from the exponents, the
  // coefficients as read and l.
  void Normalize();
  std::string ToStr(int indent) const;

  const Vec3D& GetCenter() const { return centre; }
  int GetL() const { return L; }
  int GetK() const { return K; }
  const std::vector<double>& GetExponents() const { return exponents; }
  const std::vector<double>& GetCoefficients() const { return coefficients; }
  const std::vector<double>& GetmLFactors() const { return mLFactors; }
  int GetCenterIdx() const { return centreIdx; }

 private:
  Vec3D centre;
  int L = 0;
  int K = 0;
  std::vector<double> exponents;
  std::vector<double> coefficients;
  std::vector<double> originCoefficients;
  std::vector<double> mLFactors;
  int centreIdx = 0;
};

}  // namespace vexalo
