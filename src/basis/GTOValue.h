// Values, centre gradients and second derivatives of all contracted Cartesian functions of one
// block at one point in space.
#pragma once

#include "basis/ContractedGaussianBasisBlock.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOValue {
 public:
  explicit GTOValue(int maxL);
  ~GTOValue();
  GTOValue(const GTOValue&) = delete;
  GTOValue& operator=(const GTOValue&) = delete;

  // With N = B * nCart(l), index b*nCart + c:
  // val: N values; grad: 3 arrays of N (x, y, z), derivatives with respect to the block's
  // centre (minus the spatial gradient); hess: 6 arrays of N (xx, xy, xz, yy, yz, zz), second
  // derivatives with respect to the point.
  void CalcSecondDeriv(ContractedGaussianBasisBlock const& block, Vec3D const& point,
                       double* val, double* grad, double* hess) const;
  // The values and centre gradients alone, equal to those of CalcSecondDeriv.
  void CalcFirstDeriv(ContractedGaussianBasisBlock const& block, Vec3D const& point,
                      double* val, double* grad) const;

 private:
  int maxL;
  double* work;
};

}  // namespace vexalo
