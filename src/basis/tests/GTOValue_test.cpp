// Basis-function values, centre gradients and second derivatives at points; the derivative
// builder's index shifts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basis/ContractedGaussianBasisShell.h"
#include "basis/GTODerivative.h"
#include "basis/GTOValue.h"

namespace vexalo {
namespace {

ContractedGaussianBasisBlock Block(int l, const Vec3D& c) {
  std::vector<double> coef, f;
  const std::vector<double> exps = {1.7, 0.55, 0.12};
  for (int b = 0; b < 2; ++b) {
    std::string t = std::string(1, "SPDFGHI"[l]) + " 3\n";
    for (int k = 0; k < 3; ++k) t += std::to_string(exps[k]) + " " + std::to_string(0.2 + 0.3 * k - 0.25 * b) + "\n";
    ContractedGaussianBasisShell s(t, c, 0);
    coef.insert(coef.end(), s.GetCoefficients().begin(), s.GetCoefficients().end());
    f = s.GetmLFactors();
  }
  return ContractedGaussianBasisBlock(c, l, 3, 2, exps, coef, f, 0);
}

TEST(GTOValue, DerivativesAgainstFiniteDifferences) {
  GTOValue v(6);
  const Vec3D centre(0.2, -0.1, 0.4), point(0.9, 0.35, -0.6);
  for (int l = 0; l <= 6; ++l) {
    ContractedGaussianBasisBlock b = Block(l, centre);
    const int N = 2 * b.GetNumCRTShell();
    std::vector<double> val(N), grad(3 * N), hess(6 * N), vp(N), vm(N), gp(3 * N), gm(3 * N),
        hs(6 * N);
    v.CalcSecondDeriv(b, point, val.data(), grad.data(), hess.data());
    const double h = 1e-4;
    const int hessIndex[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    for (int d = 0; d < 3; ++d) {
      Vec3D p = point, m = point;
      (d == 0 ? p.x : d == 1 ? p.y : p.z) += h;
      (d == 0 ? m.x : d == 1 ? m.y : m.z) -= h;
      v.CalcSecondDeriv(b, p, vp.data(), gp.data(), hs.data());
      v.CalcSecondDeriv(b, m, vm.data(), gm.data(), hs.data());
      for (int i = 0; i < N; ++i) {
        // grad is with respect to the centre: minus the spatial derivative.
        ASSERT_NEAR(grad[d * N + i], -(vp[i] - vm[i]) / (2 * h), 1e-8) << l << " " << i;
        for (int e = 0; e < 3; ++e)
          ASSERT_NEAR(hess[hessIndex[d][e] * N + i], -(gp[e * N + i] - gm[e * N + i]) / (2 * h),
                      1e-7)
              << l << " " << i;
      }
    }
  }
}

TEST(GTOValue, FirstDerivativesEqualThoseOfTheFullEvaluation) {
  GTOValue v(6);
  const Vec3D centre(0.2, -0.1, 0.4);
  const Vec3D points[] = {Vec3D(0.9, 0.35, -0.6), centre, Vec3D(-2.5, 1.75, 3.0)};
  for (int l = 0; l <= 6; ++l) {
    ContractedGaussianBasisBlock b = Block(l, centre);
    const int N = 2 * b.GetNumCRTShell();
    std::vector<double> val(N), grad(3 * N), hess(6 * N), val1(N), grad1(3 * N);
    for (const Vec3D& point : points) {
      v.CalcSecondDeriv(b, point, val.data(), grad.data(), hess.data());
      v.CalcFirstDeriv(b, point, val1.data(), grad1.data());
      // The same sums in the same order: equal up to the rounding of a contracted multiply-add.
      for (int i = 0; i < N; ++i)
        ASSERT_NEAR(val1[i], val[i], 1e-14 * (1.0 + std::fabs(val[i]))) << l;
      for (int i = 0; i < 3 * N; ++i)
        ASSERT_NEAR(grad1[i], grad[i], 1e-14 * (1.0 + std::fabs(grad[i]))) << l;
    }
  }
}

TEST(GTOValue, SAtCentreAndPxOnAxis) {
  GTOValue v(1);
  ContractedGaussianBasisShell s("S 1\n0.8 1.0\n", Vec3D(1, 1, 1), 0);
  ContractedGaussianBasisBlock sb(s.GetCenter(), 0, 1, 1, s.GetExponents(), s.GetCoefficients(),
                                  s.GetmLFactors(), 0);
  double val[1], grad[3], hess[6];
  v.CalcSecondDeriv(sb, Vec3D(1, 1, 1), val, grad, hess);
  EXPECT_NEAR(val[0], std::pow(1.6 / M_PI, 0.75), 1e-15);
  EXPECT_EQ(grad[0], 0.0);
  EXPECT_NEAR(hess[0], -1.6 * val[0], 1e-15);  // -2a at the centre
  EXPECT_EQ(hess[1], 0.0);
  ContractedGaussianBasisShell p("P 1\n0.8 1.0\n", Vec3D(), 0);
  ContractedGaussianBasisBlock pb(Vec3D(), 1, 1, 1, p.GetExponents(), p.GetCoefficients(),
                                  p.GetmLFactors(), 0);
  double pv[3], pg[9], ph[18];
  const double x = 0.7;
  v.CalcSecondDeriv(pb, Vec3D(x, 0, 0), pv, pg, ph);
  const double c = p.GetCoefficients()[0];
  EXPECT_NEAR(pv[0], c * x * std::exp(-0.8 * x * x), 1e-15);
  EXPECT_EQ(pv[1], 0.0);
  // d/dx of x exp(-a x^2) = (1 - 2 a x^2) exp(-a x^2); the centre gradient is its negative.
  EXPECT_NEAR(pg[0], -c * (1 - 1.6 * x * x) * std::exp(-0.8 * x * x), 1e-15);
}

TEST(GTODerivative, IndexShifts) {
  // up: shell l+1 values 100 + index, down: shell l-1 values 10 + index.
  std::vector<double> up(28), down(28);
  for (int i = 0; i < 28; ++i) {
    up[i] = 100 + i;
    down[i] = 10 + i;
  }
  double dx[10], dy[10], dz[10];
  GTODerivative::BuildFirstDerivA(0, 1, 1, up.data(), nullptr, dx, dy, dz);
  EXPECT_EQ(dx[0], 100);
  EXPECT_EQ(dy[0], 101);
  EXPECT_EQ(dz[0], 102);
  GTODerivative::BuildFirstDerivA(1, 1, 1, up.data(), down.data(), dx, dy, dz);
  EXPECT_EQ(dy[1], 103 - 10);  // yy - s
  EXPECT_EQ(dx[1], 101);       // xy
  EXPECT_EQ(dz[1], 104);       // yz
  GTODerivative::BuildFirstDerivA(2, 1, 1, up.data(), down.data(), dx, dy, dz);
  EXPECT_EQ(dx[0], 100 - 2 * 10);  // xxx - 2 x
  EXPECT_EQ(dy[0], 101);           // xxy
  EXPECT_EQ(dz[0], 102);           // xxz
  // Second index of a p-d pair: outer index 2 starts at 2*nCart(l) in the outputs.
  std::vector<double> up3(3 * 10), down3(3 * 3), ox(18), oy(18), oz(18);
  for (int i = 0; i < 30; ++i) up3[i] = i;
  for (int i = 0; i < 9; ++i) down3[i] = 0;
  GTODerivative::BuildFirstDerivA(2, 3, 1, up3.data(), down3.data(), ox.data(), oy.data(), oz.data());
  EXPECT_EQ(ox[12], 20);  // outer 2, xx: up[2*10 + 0]
  EXPECT_EQ(oz[17], 29);  // outer 2, zz: up[2*10 + zzz]
}

}  // namespace
}  // namespace vexalo
