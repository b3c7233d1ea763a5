// Helpers for the tests of the instanton code: the library's records back to their state at
// program start, arrays sized afresh, a path laid out directly in the library's records, its
// image Hessians, and a converged instanton found by Newton steps on the library's own action
// gradient and action Hessian (one variable per image, equal intervals); for the Eckart
// barrier the closed forms of the orbit action and the crossover temperature, its exact
// thermal flux, and the reader of a value in a rate report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TestHost.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_neb_d.h"
#include "optimiser/rv_qts_d.h"
#include "support/CaptureStdout.h"

namespace rivevu_test {

// Leaves the records as at program start when it goes out of scope.
struct ResetInstantonRecords {
  ~ResetInstantonRecords() {
    rivevu::glob = rivevu::glob_type();
    rivevu::neb = rivevu::neb_type();
    rivevu::qts = rivevu::qts_type();
    rivevu::stat = rivevu::stat_type();
    rivevu::rv_hessian = rivevu::hessian_module();
    rivevu::printl = 0;
    rivevu::printf_level = 0;
    rivevu::beta_hbar = 0.0;
    rivevu::pi = 0.0;
    rivevu::taskfarm_mode = 1;
    Host().Reset();
  }
};

inline void Fresh(rivevu::Array<double>& a, int32_t n1, int32_t n2 = 1, int32_t n3 = 1) {
  a.Release();
  a.Acquire(n1, n2, n3);
}

// Lays out a band of nimage images with v variables each, evaluates every image on the
// surface and sets the intervals; beta_hbar is their closed-path total.
using Potential = double (*)(const double* p, double* g);
using ImageHessian = void (*)(const double* p, double* h);

inline void LayOutPath(const std::vector<double>& y, const std::vector<double>& dtau, int32_t v,
                       Potential surface) {
  using namespace rivevu;
  const int32_t n = static_cast<int32_t>(dtau.size()) - 1;
  neb.nimage = n;
  neb.varperimage = v;
  glob.nivar = n * v;
  neb.cstart.Release();
  neb.cend.Release();
  neb.cstart.Acquire(n, 1, 1);
  neb.cend.Acquire(n, 1, 1);
  Fresh(neb.ene, n);
  Fresh(glob.icoords, n * v);
  Fresh(glob.igradient, n * v);
  Fresh(qts.dtau, n + 1);
  beta_hbar = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    neb.cstart(i) = (i - 1) * v + 1;
    neb.cend(i) = i * v;
    for (int32_t k = 0; k < v; ++k) glob.icoords(neb.cstart(i) + k) = y[(i - 1) * v + k];
    neb.ene(i) = surface(&glob.icoords(neb.cstart(i)), &glob.igradient(neb.cstart(i)));
  }
  for (int32_t i = 1; i <= n + 1; ++i) {
    qts.dtau(i) = dtau[i - 1];
    beta_hbar += (i == 1 || i == n + 1 ? 1.0 : 2.0) * dtau[i - 1];
  }
  qts.status = 1;
  qts.needupdate = 0;
  rivevu::stat.ncycle = 2;
}

// The image Hessians of the path y (v variables per image) from hessian, and the records the
// action Hessian reads and its intermediate file writes (one atom).
inline void SetImageHessians(const std::vector<double>& y, int32_t v, ImageHessian hessian) {
  using namespace rivevu;
  const int32_t n = neb.nimage;
  Fresh(qts.vhessian, v, v, n);
  Fresh(glob.ihessian, n * v, n * v);
  Fresh(qts.dist, n + 1);
  Fresh(neb.xcoords, 3, n);
  Fresh(glob.mass, 1);
  glob.nat = 1;
  for (int32_t i = 1; i <= n; ++i) hessian(&y[(i - 1) * v], &qts.vhessian(1, 1, i));
}

// Newton steps on the action of nimage images of one variable with equal intervals at
// temperature t, from a cosine of the given amplitude (inside the classical turning points);
// returns the converged action and leaves the path and its image Hessians in the records.
inline double NewtonInstanton(int32_t nimage, double t, Potential surface, ImageHessian hessian,
                              double amplitude) {
  using namespace rivevu;
  const double beta = 1.0 / (3.1668153407261983e-6 * t);
  const std::vector<double> dtau(static_cast<size_t>(nimage) + 1, beta / (2.0 * nimage));
  std::vector<double> y(static_cast<size_t>(nimage));
  for (int32_t i = 0; i < nimage; ++i)
    y[static_cast<size_t>(i)] = -amplitude * std::cos(3.14159265358979 * i / (nimage - 1));
  double gmax = 1.0;
  for (int it = 0; it < 50 && gmax > 1e-13; ++it) {
    LayOutPath(y, dtau, 1, surface);
    std::vector<double> g(y.size());
    qts_gradient_etos(g.data());
    SetImageHessians(y, 1, hessian);
    qts_hessian_etos_halfpath();
    // The action Hessian of one variable per image is tridiagonal: solve H s = -g directly.
    const int32_t n = nimage;
    std::vector<double> diag(n), upper(n), rhs(n);
    for (int32_t i = 1; i <= n; ++i) {
      diag[i - 1] = glob.ihessian(i, i);
      upper[i - 1] = i < n ? glob.ihessian(i, i + 1) : 0.0;
      rhs[i - 1] = -g[i - 1];
    }
    for (int32_t i = 1; i < n; ++i) {
      const double f = upper[i - 1] / diag[i - 1];
      diag[i] -= f * upper[i - 1];
      rhs[i] -= f * rhs[i - 1];
    }
    for (int32_t i = n - 1; i >= 0; --i) {
      const double s = (rhs[i] - (i + 1 < n ? upper[i] * rhs[i + 1] : 0.0)) / diag[i];
      rhs[i] = s;
    }
    gmax = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      y[i] += rhs[i];
      gmax = std::max(gmax, std::fabs(g[i]));
    }
  }
  EXPECT_LT(gmax, 1e-12);
  LayOutPath(y, dtau, 1, surface);
  SetImageHessians(y, 1, hessian);
  std::vector<double> g(y.size());
  printf_level = 4;  // the tunnelling energy too
  tarnu_test::CaptureStdout([&] { qts_gradient_etos(g.data()); });
  printf_level = 0;
  return qts.S_ins;
}

// The symmetric Eckart barrier V0 sech^2(x/a) for an atom of mass eckart_mass (electron
// masses; hydrogen unless a test sets another), in the mass-weighted coordinate y = sqrt(m) x.
constexpr double kV0 = 0.02, kA = 1.0;
const double kMass = 1.00782503223 * 1822.888484264545;
inline double eckart_mass = kMass;

inline double Eckart(const double* p, double* g) {
  const double u = p[0] / (std::sqrt(eckart_mass) * kA), s = 1.0 / std::cosh(u);
  if (g != nullptr) g[0] = -2.0 * kV0 * s * s * std::tanh(u) / (std::sqrt(eckart_mass) * kA);
  return kV0 * s * s;
}

inline void EckartHessian(const double* p, double* h) {
  const double u = p[0] / (std::sqrt(eckart_mass) * kA), s = 1.0 / std::cosh(u), t = std::tanh(u);
  h[0] = 2.0 * kV0 / (eckart_mass * kA * kA) * s * s * (2.0 * t * t - s * s);
}

// k_B in hartree per kelvin (the 2006 values of k_B and E_h, as the library takes them).
constexpr double kBoltzmannHartree = 1.3806504e-23 / 4.35974394e-18;

// The action of the periodic orbit of period beta hbar in the inverted barrier, for the mass m
// (electron masses) at temperature t: its energy E has beta = pi a sqrt(2m / E), and
// S = 2 pi a sqrt(2m) (sqrt(V0) - sqrt(E)) + beta E, exact for the sech^2 barrier.
inline double OrbitAction(double m, double t) {
  constexpr double kPi = 3.14159265358979323846;
  const double beta = 1.0 / (kBoltzmannHartree * t);
  const double root = kPi * kA * std::sqrt(2.0 * m) / beta;
  return 2.0 * kPi * kA * std::sqrt(2.0 * m) * (std::sqrt(kV0) - root) + beta * root * root;
}

// The crossover temperature hbar omega_b / (2 pi k_B) with omega_b^2 = 2 V0 / (m a^2).
inline double Crossover(double m) {
  return std::sqrt(2.0 * kV0 / (m * kA * kA)) / (2.0 * 3.14159265358979323846 * kBoltzmannHartree);
}

// The exact thermal flux (1/2 pi) int P(E) exp(-beta E) dE over the symmetric Eckart barrier
// V0 sech^2(x/a) for mass m (electron masses, hbar = 1) at temperature t (K), with the
// analytic transmission coefficient
// P(E) = sinh^2(pi k a) / (sinh^2(pi k a) + cosh^2(pi sqrt(2 m V0 a^2 - 1/4))), k = sqrt(2mE),
// by Simpson's rule up to 60/beta above the barrier top.
inline double ExactEckartFlux(double m, double t) {
  constexpr double kPi = 3.14159265358979323846, kKelvin = 3.1668153407261983e-6;
  const double beta = 1.0 / (kKelvin * t), v0 = kV0, a = kA;
  const double c = std::cosh(kPi * std::sqrt(2.0 * m * v0 * a * a - 0.25));
  const auto f = [&](double e) {
    const double s = std::sinh(kPi * std::sqrt(2.0 * m * e) * a);
    return s * s / (s * s + c * c) * std::exp(-beta * e);
  };
  const int n = 400000;
  const double top = v0 + 60.0 / beta, h = top / n;
  double sum = f(0.0) + f(top);
  for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
  return sum * h / 3.0 / (2.0 * kPi);
}

// The value after the first line of a report that starts with label.
inline double ReportValue(const std::string& out, const std::string& label) {
  const size_t at = out.find("\n" + label);
  EXPECT_NE(at, std::string::npos) << label << "\n" << out;
  if (at == std::string::npos) return NAN;
  return std::stod(out.substr(at + 1 + label.size(), 19));
}

inline double EckartInstanton(int32_t nimage, double t) {
  return NewtonInstanton(nimage, t, Eckart, EckartHessian, 1.2 * std::sqrt(eckart_mass));
}

}  // namespace rivevu_test
