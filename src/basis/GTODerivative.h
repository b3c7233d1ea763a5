// First derivatives of integral blocks with respect to one shell centre, formed from the blocks
// of raised and lowered angular momentum: d/dAx = 2a [lx+1] - lx [lx-1].
#pragma once

namespace vexalo {

class GTODerivative {
 public:
  GTODerivative() {}
  ~GTODerivative() {}

  // up: [nOuter][nCart(l+1)][nInner], already weighted by 2 times the exponent;
  // down: [nOuter][nCart(l-1)][nInner], not read for l = 0;
  // dX, dY, dZ: [nOuter][nCart(l)][nInner], overwritten.
  static void BuildFirstDerivA(int l, int nOuter, int nInner, double const* up,
                               double const* down, double* dX, double* dY, double* dZ);
};

}  // namespace vexalo
