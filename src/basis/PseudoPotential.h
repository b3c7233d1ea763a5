// The effective core potential of one atom: the local operator U_L and the projected operators
// U_l - U_L (l = 0..L-1), each a sum of d r^n exp(-zeta r^2) terms, with the core electrons it
// replaces and the atom's position.
#pragma once

#include <string>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class PseudoPotential {
 public:
  // Highest L of the local operator U_L that is read: the pseudopotential integrals keep their
  // angular coupling coefficients in int binomial tables of order 2 (l + 1 + max(l + 1, L)),
  // which stay exact with basis shells up to i and L up to 6.
  static constexpr int MaxL = 6;

  struct Operator {
    int l = 0;
    int contractionDegree = 0;
    std::vector<int> powers;
    std::vector<double> exponents;
    std::vector<double> coefficients;
  };

  PseudoPotential(std::string const& text, Vec3D const& center, int centerIdx);

  const std::string& GetTitle() const { return title; }
  int GetMaxL() const { return maxL; }
  int GetNumCoreElectrons() const { return numCoreElectrons; }
  const Operator& GetMaxLOp() const { return maxLOp; }
  const std::vector<Operator>& GetProjectedOps() const { return projectedOps; }
  const Vec3D& GetCenter() const { return center; }
  int GetCenterIdx() const { return centerIdx; }

  // Radial function of one operator at n distances (powers as written; they include the r^2
  // of the radial volume element).
  void CalcOp(int n, double const* r, Operator const& op, double* out) const;
  // The local operator into outLocal[0..n-1], projected operator l into outProjected[l*n ..].
  void Calc(int n, double const* r, double* outLocal, double* outProjected) const;
  std::string ToStr(int indent) const;

 private:
  std::string title;
  int maxL = 0;
  int numCoreElectrons = 0;
  Operator maxLOp;
  std::vector<Operator> projectedOps;
  Vec3D center;
  int centerIdx = 0;
};

}  // namespace vexalo
