// Basis-function values at points: radial sums, power tables and angular factors.
#include "basis/GTOValue.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Evaluates a contracted Cartesian block at a point as radial sums times monomials, with
// derivatives by the product rule. The constructor allocates one scratch buffer, and both public
// methods hand it to Evaluate, whose template flag turns the second derivatives on. Each power
// table has maxL + 3 entries, so a block's l may not exceed maxL. The const methods write to that
// shared buffer, so two threads must not use one object at the same time.
GTOValue::GTOValue(int maxL) : maxL(maxL), work(nullptr) {
  const long nc = (maxL + 1) * (maxL + 2) / 2;
  const long n = 3L * maxL + 28 * nc + 9;
  const unsigned long long bytes = static_cast<unsigned long long>(n) * sizeof(double);
  work = new (std::nothrow) double[n];
  if (!work)
    RunStatus::ErrorTerminate(
        "Fail to allocate memory of %llu bytes = %s for calculating GTO values. (in %s at line "
        "%d, %s)",
        bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
}

GTOValue::~GTOValue() { delete[] work; }

namespace {

// The values and centre gradients of the block's functions at the point, and with Second the
// second derivatives too; work holds the power tables (3 (maxL + 3) doubles).
template <bool Second>
void Evaluate(ContractedGaussianBasisBlock const& block, Vec3D const& point, int maxL,
              double* work, double* val, double* grad, double* hess) {
  const int l = block.GetL(), K = block.GetK(), B = block.GetB();
  const int nC = block.GetNumCRTShell();
  const long N = static_cast<long>(B) * nC;
  std::memset(val, 0, sizeof(double) * N);
  std::memset(grad, 0, sizeof(double) * 3 * N);
  if (Second) std::memset(hess, 0, sizeof(double) * 6 * N);

  const double x = point.x - block.GetCenter().x;
  const double y = point.y - block.GetCenter().y;
  const double z = point.z - block.GetCenter().z;
  const double r2 = x * x + y * y + z * z;

  // Powers x^0..x^(l+2) and likewise for y and z.
  double* px = work;
  // Tables are spaced by the object's maxL, not the block's l, so their places stay the same for
  // every block.
  double* py = px + (maxL + 3);
  double* pz = py + (maxL + 3);
  px[0] = py[0] = pz[0] = 1.0;
  for (int i = 1; i <= l + 2; ++i) {
    px[i] = px[i - 1] * x;
    py[i] = py[i - 1] * y;
    pz[i] = pz[i - 1] * z;
  }
  // For lx = 0 the derivative terms ask for power -1; returning 0 avoids reading before the table,
  // and the factor lx makes the term vanish anyway.
  auto pw = [](const double* p, int e) { return e < 0 ? 0.0 : p[e]; };

  const std::vector<double>& exps = block.GetExponents();
  const std::vector<double>& coef = block.GetCoefficients();
  const std::vector<double>& f = block.GetmLFactors();
  for (int b = 0; b < B; ++b) {
    // R0 is the radial sum, and R1 and R2 are built so that dR0/dx = x R1 and dR1/dx = x R2. One
    // term with a = 0.5 and t = 1 gives R1 = -1 and R2 = 1.
    double R0 = 0.0, R1 = 0.0, R2 = 0.0;
    for (int k = 0; k < K; ++k) {
      const double a = exps[k];
      const double t = coef[b * K + k] * std::exp(-a * r2);
      R0 += t;
      R1 -= 2.0 * a * t;
      if (Second) R2 += 4.0 * a * a * t;
    }
    // Component order for l = 2 is xx, xy, xz, yy, yz, zz; the factors in f are read in this same
    // order.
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
        // The minus sign turns the derivative by the point into one by the centre: an x function
        // with factor 1 at x = 0 gives -R0.
        grad[i] = -(R0 * Ax + R1 * x * A);
        grad[N + i] = -(R0 * Ay + R1 * y * A);
        grad[2 * N + i] = -(R0 * Az + R1 * z * A);
        if (!Second) continue;
        const double Axx = lx * (lx - 1) * pw(px, lx - 2) * Y * Z * fc;
        const double Ayy = ly * (ly - 1) * X * pw(py, ly - 2) * Z * fc;
        const double Azz = lz * (lz - 1) * X * Y * pw(pz, lz - 2) * fc;
        const double Axy = lx * ly * pw(px, lx - 1) * pw(py, ly - 1) * Z * fc;
        const double Axz = lx * lz * pw(px, lx - 1) * Y * pw(pz, lz - 1) * fc;
        const double Ayz = ly * lz * X * pw(py, ly - 1) * pw(pz, lz - 1) * fc;
        // Differentiating twice yields 2 R1 x Ax + R1 A, and since x Ax = lx A this folds into R1
        // (2 lx + 1) A. Two sign changes cancel, so no minus appears.
        hess[i] = R0 * Axx + R1 * (2 * lx + 1) * A + R2 * x * x * A;
        // Mixed derivatives keep both cross terms, as y Ax and x Ay do not reduce to multiples of
        // A.
        hess[N + i] = R0 * Axy + R1 * (y * Ax + x * Ay) + R2 * x * y * A;
        hess[2 * N + i] = R0 * Axz + R1 * (z * Ax + x * Az) + R2 * x * z * A;
        hess[3 * N + i] = R0 * Ayy + R1 * (2 * ly + 1) * A + R2 * y * y * A;
        hess[4 * N + i] = R0 * Ayz + R1 * (z * Ay + y * Az) + R2 * y * z * A;
        hess[5 * N + i] = R0 * Azz + R1 * (2 * lz + 1) * A + R2 * z * z * A;
      }
  }
}

}  // namespace

void GTOValue::CalcSecondDeriv(ContractedGaussianBasisBlock const& block, Vec3D const& point,
                               double* val, double* grad, double* hess) const {
  Evaluate<true>(block, point, maxL, work, val, grad, hess);
}

void GTOValue::CalcFirstDeriv(ContractedGaussianBasisBlock const& block, Vec3D const& point,
                              double* val, double* grad) const {
  // The null hess is never dereferenced, because every use of it depends on Second.
  Evaluate<false>(block, point, maxL, work, val, grad, nullptr);
}

}  // namespace vexalo
