// The Boys function F_m(T) = integral over t from 0 to 1 of t^(2m) exp(-T t^2), the radial kernel
// of every Coulomb-type Gaussian integral (repulsion and nuclear attraction).
#pragma once

namespace vexalo {

class BoysFunction {
 public:
  // Largest order served by the tables; higher orders go to AccurateCalc.
  static constexpr int MaxTabulatedOrder = 32;
  // Above this argument the upward recursion from F_0 is used instead of the tables.
  static constexpr double TableLimit = 40.0;

  BoysFunction() {}
  ~BoysFunction() {}

  // F_m(T) for T >= 0 and m >= 0, to about 1e-15 relative accuracy. Pure and thread safe.
  // T <= TableLimit: eight-term Taylor expansion about the nearest point of a 0.05-step grid of
  // extended-precision values; T > TableLimit: F_0 = sqrt(pi/T)/2 (the error function of
  // sqrt(T) is 1 there in double precision) and the upward recursion
  // F_(k+1) = ((2k+1) F_k - exp(-T)) / (2T), which is stable there.
  static double Calc(double T, int m);
  // Calc for count arguments T[t * strideT] into out[t * strideOut], the same values.
  static void CalcRun(int count, double const* T, int strideT, int m, double* out, int strideOut);
  // CalcRun for consecutive arguments with their exponentials expT[t] = exp(-T[t]) given (the
  // values above the tables take them instead of forming them), the same values.
  static void CalcRun(int count, double const* T, double const* expT, int m, double* out);
  // exp(-T[t]) for count arguments T[t] >= 0 into expT[t], within about one unit in the last
  // place (zero where exp(-T) is below the smallest subnormal double). The reduction to
  // 2^-k exp(-r), |r| <= ln(2)/2, and the polynomial of exp(-r) are the same operations for
  // every argument, so the loop takes vector lanes and each lane gives the same value as a
  // scalar evaluation on any processor.
  static void NegativeExpRun(int count, double const* T, double* expT);
  // F_m(T) by the convergent series exp(-T) sum_k (2T)^k / ((2m+1)(2m+3)...(2m+2k+1)) in
  // extended precision (upward recursion from the error function for large T). Any m >= 0.
  static double AccurateCalc(double T, int m);
};

}  // namespace vexalo
