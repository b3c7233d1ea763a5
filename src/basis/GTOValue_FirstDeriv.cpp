// Basis-function values and centre gradients at points, for callers that need no second
// derivatives (the exchange-correlation matrix of an SCF step): the same sums as the full
// evaluator without the six second-derivative arrays.
#include <cmath>
#include <vector>

#include "basis/GTOValue.h"

namespace vexalo {

void GTOValue::CalcFirstDeriv(ContractedGaussianBasisBlock const& block, Vec3D const& point,
                              double* val, double* grad) const {
  const int l = block.GetL(), K = block.GetK(), B = block.GetB();
  const int nC = block.GetNumCRTShell();
  const long N = static_cast<long>(B) * nC;
  const double x = point.x - block.GetCenter().x;
  const double y = point.y - block.GetCenter().y;
  const double z = point.z - block.GetCenter().z;
  const double r2 = x * x + y * y + z * z;

  // Powers x^0..x^l and likewise for y and z.
  double* px = work;
  double* py = px + (maxL + 3);
  double* pz = py + (maxL + 3);
  px[0] = py[0] = pz[0] = 1.0;
  for (int i = 1; i <= l; ++i) {
    px[i] = px[i - 1] * x;
    py[i] = py[i - 1] * y;
    pz[i] = pz[i - 1] * z;
  }
  auto pw = [](const double* p, int e) { return e < 0 ? 0.0 : p[e]; };

  const std::vector<double>& exps = block.GetExponents();
  const std::vector<double>& coef = block.GetCoefficients();
  const std::vector<double>& f = block.GetmLFactors();
  for (int b = 0; b < B; ++b) {
    double R0 = 0.0, R1 = 0.0;
    for (int k = 0; k < K; ++k) {
      const double a = exps[k];
      const double t = coef[b * K + k] * std::exp(-a * r2);
      R0 += t;
      R1 -= 2.0 * a * t;
    }
    int c = 0;
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly, ++c) {
        const int lz = l - lx - ly;
        const double X = px[lx], Y = py[ly], Z = pz[lz], fc = f[c];
        const double A = X * Y * Z * fc;
        const double Ax = lx * pw(px, lx - 1) * Y * Z * fc;
        const double Ay = ly * X * pw(py, ly - 1) * Z * fc;
        const double Az = lz * X * Y * pw(pz, lz - 1) * fc;
        const long i = static_cast<long>(b) * nC + c;
        val[i] = R0 * A;
        grad[i] = -(R0 * Ax + R1 * x * A);
        grad[N + i] = -(R0 * Ay + R1 * y * A);
        grad[2 * N + i] = -(R0 * Az + R1 * z * A);
      }
  }
}

}  // namespace vexalo
