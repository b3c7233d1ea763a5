// Independent references for the one-electron integral tests: Gauss-Hermite quadrature, which
// is exact for a polynomial times a Gaussian, applied to the explicit one-dimensional factors.
#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "basis/ContractedGaussianBasisBlock.h"

namespace vexalo {
namespace testing_support {

// Nodes and weights of the n-point rule for the weight exp(-t^2) (Golub-Welsch).
struct GaussHermite {
  std::vector<double> t, w;
  explicit GaussHermite(int n) {
    Eigen::MatrixXd J = Eigen::MatrixXd::Zero(n, n);
    for (int k = 1; k < n; ++k) J(k, k - 1) = J(k - 1, k) = std::sqrt(k / 2.0);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(J);
    for (int i = 0; i < n; ++i) {
      t.push_back(es.eigenvalues()(i));
      const double v = es.eigenvectors()(0, i);
      w.push_back(std::sqrt(M_PI) * v * v);
    }
  }
};

// A polynomial in u = x - B, coefficient k of u^k, times exp(-b u^2).
using Poly = std::vector<double>;

inline Poly Monomial(int j) {
  Poly p(j + 1, 0.0);
  p[j] = 1.0;
  return p;
}

// d/dx of p(u) exp(-b u^2) = (p'(u) - 2 b u p(u)) exp(-b u^2).
inline Poly Differentiate(const Poly& p, double b) {
  Poly q(p.size() + 1, 0.0);
  for (size_t k = 1; k < p.size(); ++k) q[k - 1] += k * p[k];
  for (size_t k = 0; k < p.size(); ++k) q[k + 1] -= 2.0 * b * p[k];
  return q;
}

inline double Evaluate(const Poly& p, double u) {
  double v = 0.0;
  for (size_t k = p.size(); k-- > 0;) v = v * u + p[k];
  return v;
}

// integral of (x-A)^i exp(-a (x-A)^2) * (x-C)^m * ket(x) dx, ket = poly(x-B) exp(-b (x-B)^2).
inline double OneDim(const GaussHermite& gh, double A, double a, int i, double B, double b,
                     const Poly& ket, double C, int m) {
  const double zeta = a + b, P = (a * A + b * B) / zeta;
  const double K = std::exp(-a * b / zeta * (A - B) * (A - B));
  double sum = 0.0;
  for (size_t n = 0; n < gh.t.size(); ++n) {
    const double x = P + gh.t[n] / std::sqrt(zeta);
    sum += gh.w[n] * std::pow(x - A, i) * std::pow(x - C, m) * Evaluate(ket, x - B);
  }
  return K * sum / std::sqrt(zeta);
}

inline std::vector<std::vector<int>> CartesianComponents(int l) {
  std::vector<std::vector<int>> c;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) c.push_back({lx, ly, l - lx - ly});
  return c;
}

}  // namespace testing_support
}  // namespace vexalo
