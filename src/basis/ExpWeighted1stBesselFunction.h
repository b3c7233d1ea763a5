// E_n(x) = exp(-x) i_n(x), the modified spherical Bessel function of the first kind weighted by
// exp(-x) (bounded by 1), for x >= 0 and n >= 0.
#pragma once

namespace vexalo {

class ExpWeighted1stBesselFunction {
 public:
  static constexpr int MaxTabulatedOrder = 15;

  ExpWeighted1stBesselFunction() {}
  ~ExpWeighted1stBesselFunction() {}

  // For 0.01 <= x <= 20 and n <= 15: a six-term Taylor expansion about the nearest point of a
  // 0.01-step table of values and derivatives (full double precision); above 20 the finite
  // asymptotic sum (higher orders only above 700); below 0.01 and for higher orders the power
  // series.
  static double Calc(double x, int n);
  // The power series exp(-x) x^n sum_k (x^2/2)^k / (k! (2n+2k+1)!!), summed until a term no
  // longer changes the sum.
  static double AccurateCalc(double x, int n);
};

}  // namespace vexalo
