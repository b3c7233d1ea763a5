// Pseudopotential integrals: the engine's angular coupling tables, radial grid and weighted
// operator values, and the per-block arguments.
#include "basis/GTOPseudoPotentailIntegral.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "basis/CartesianAngularMomentum.h"
#include "basis/CartesianSphericalTransformation.h"
#include "basis/ExpWeighted1stBesselFunction.h"
#include "basis/SphericalAngularMomentum.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

// The direction of a zero vector (a shell on the potential's own atom) is detected as NaN.
#ifdef __FAST_MATH__
#error "the pseudopotential integrals need IEEE semantics: do not build with -ffast-math"
#endif

namespace vexalo {

namespace {

constexpr double Pi = 3.141592653589793;

inline int NCart(int l) { return (l + 1) * (l + 2) / 2; }
// Index of (i, j, k) among all exponent triples of total 0, 1, 2, ... in Cartesian order.
inline int Tri(int i, int j, int k) {
  const int n = i + j + k;
  return n * (n + 1) * (n + 2) / 6 + (n - i) * (n - i + 1) / 2 + k;
}
inline int NumTri(int n) { return (n + 1) * (n + 2) * (n + 3) / 6; }

}  // namespace

GTOPseudoPotentailIntegral::TwoGTOPPArgs::TwoGTOPPArgs(OneGTOPPArgs const* x,
                                                       OneGTOPPArgs const* y,
                                                       GTOPairData const* p)
    : a(x), b(y), pair(p) {
  if (x->l < y->l) std::swap(a, b);
}

GTOPseudoPotentailIntegral::D1TwoGTOPPArgs::D1TwoGTOPPArgs(D1OneGTOPPArgs const* x,
                                                           D1OneGTOPPArgs const* y,
                                                           GTOPairData const* p)
    : a(x), b(y), pair(p) {
  if (x->l < y->l) std::swap(a, b);
}

GTOPseudoPotentailIntegral::GTOPseudoPotentailIntegral(int maxL, int maxB,
                                                       std::vector<PseudoPotential> const& pps)
    : maxL(maxL), maxB(maxB), L(maxL + 1), P(0), pps(pps) {
  for (const PseudoPotential& p : pps) P = std::max(P, p.GetMaxL());
  g = L + std::max(L, P);
  CalcBinomials();
  CalcIJKIntegrals();
  CalcUCoefficients();
  CalcVCoefficients();
  CalcWCoefficients();
  CalcGaussChebyshevRootsWeights();
  CalcUws();
  derivScratchStride = static_cast<size_t>(NCart(L)) * NCart(L);
  const unsigned long long bytes = 11ULL * derivScratchStride * sizeof(double);
  derivScratch = new (std::nothrow) double[11 * derivScratchStride];
  if (!derivScratch)
    RunStatus::ErrorTerminate(
        "Fail to allocate memeory of %llu bytes = %s for calculating GTO pseudopotential "
        "integrals. (in %s at line %d, %s)",
        bytes, ByteToHuman(bytes).c_str(), VEXALO_WHERE);
}

GTOPseudoPotentailIntegral::~GTOPseudoPotentailIntegral() { delete[] derivScratch; }

double* GTOPseudoPotentailIntegral::Work(int i, size_t n, bool zero) const {
  if (work[i].size() < n) work[i].resize(n);
  if (zero) std::fill(work[i].begin(), work[i].begin() + n, 0.0);
  return work[i].data();
}

void GTOPseudoPotentailIntegral::CalcBinomials() {
  const int n = 2 * g + 1;
  binomials.assign(n * n, 0);
  for (int i = 0; i < n; ++i) {
    binomials[i * n] = 1;
    for (int k = 1; k <= i; ++k)
      binomials[i * n + k] = binomials[(i - 1) * n + k - 1] + (k <= i - 1 ? binomials[(i - 1) * n + k] : 0);
  }
}

void GTOPseudoPotentailIntegral::CalcIJKIntegrals() {
  const int n = 2 * g + 1;
  ijkIntegrals.assign(n * n * n, 0.0);
  for (int i = 0; i < n; i += 2)
    for (int j = 0; j < n; j += 2)
      for (int k = 0; k < n; k += 2)
        ijkIntegrals[(i * n + j) * n + k] = 4.0 * Pi * doublefactorial(i - 1) *
                                            doublefactorial(j - 1) * doublefactorial(k - 1) /
                                            doublefactorial(i + j + k + 1);
}

void GTOPseudoPotentailIntegral::CalcUCoefficients() {
  U.assign(g + 1, std::vector<double>());
  for (int l = 0; l <= g; ++l) {
    const int nc = NCart(l);
    U[l].assign((2 * l + 1) * nc, 0.0);
    SphericalAngularMomentum s(l);
    for (int m = 0; m < 2 * l + 1; ++m, ++s) {
      CartesianAngularMomentum c(l);
      for (int ci = 0; ci < nc; ++ci, ++c) {
        const double w = CartesianSphericalTransformation::CoefficientC2S(s, c);
        U[l][m * nc + ci] =
            w * (1.0 / (2.0 * std::sqrt(Pi))) *
            std::sqrt((2 * l + 1) * doublefactorial(2 * l - 1) /
                      (doublefactorial(2 * c.lx - 1) * doublefactorial(2 * c.ly - 1) *
                       doublefactorial(2 * c.lz - 1)));
      }
    }
  }
}

void GTOPseudoPotentailIntegral::CalcVCoefficients() {
  const int nmax = 2 * L;
  numTriV = NumTri(nmax);
  numLamV = (nmax + 1) * (nmax + 1);
  V.assign(static_cast<size_t>(numTriV) * numLamV, 0.0);
  const int n2 = 2 * g + 1;
  for (int n = 0; n <= nmax; ++n)
    for (int i = n; i >= 0; --i)
      for (int j = n - i; j >= 0; --j) {
        const int k = n - i - j;
        const int t = Tri(i, j, k);
        for (int lam = n % 2; lam <= n; lam += 2) {
          const int nc = NCart(lam);
          for (int mu = 0; mu < 2 * lam + 1; ++mu) {
            double v = 0.0;
            CartesianAngularMomentum c(lam);
            for (int ci = 0; ci < nc; ++ci, ++c)
              v += U[lam][mu * nc + ci] * ijkIntegrals[((i + c.lx) * n2 + j + c.ly) * n2 + k + c.lz];
            V[static_cast<size_t>(t) * numLamV + lam * lam + mu] = v;
          }
        }
      }
}

void GTOPseudoPotentailIntegral::CalcWCoefficients() {
  numTriW = NumTri(L);
  numLmW = P * P;
  numLamW = (L + P) * (L + P);
  W.assign(static_cast<size_t>(numTriW) * numLmW * numLamW, 0.0);
  if (P == 0) return;
  const int n2 = 2 * g + 1;
  for (int n = 0; n <= L; ++n)
    for (int i = n; i >= 0; --i)
      for (int j = n - i; j >= 0; --j) {
        const int k = n - i - j;
        const int t = Tri(i, j, k);
        for (int l = 0; l < P; ++l) {
          const int ncl = NCart(l);
          for (int m = 0; m < 2 * l + 1; ++m)
            for (int lam = 0; lam < L + P; ++lam) {
              if ((n + l + lam) % 2) continue;
              const int ncl2 = NCart(lam);
              for (int mu = 0; mu < 2 * lam + 1; ++mu) {
                double v = 0.0;
                CartesianAngularMomentum c1(l);
                for (int a = 0; a < ncl; ++a, ++c1) {
                  const double u1 = U[l][m * ncl + a];
                  if (u1 == 0.0) continue;
                  CartesianAngularMomentum c2(lam);
                  for (int b = 0; b < ncl2; ++b, ++c2) {
                    const double u2 = U[lam][mu * ncl2 + b];
                    if (u2 == 0.0) continue;
                    v += u1 * u2 *
                         ijkIntegrals[((i + c1.lx + c2.lx) * n2 + j + c1.ly + c2.ly) * n2 + k +
                                      c1.lz + c2.lz];
                  }
                }
                W[(static_cast<size_t>(t) * numLmW + l * l + m) * numLamW + lam * lam + mu] = v;
              }
            }
        }
      }
}

void GTOPseudoPotentailIntegral::CalcGaussChebyshevRootsWeights() {
  const int n = QuadratureOrder;
  roots.resize(n);
  weights.resize(n);
  for (int j = 1; j <= n; ++j) {
    const double theta = j * Pi / (n + 1);
    const double s = std::sin(theta), c = std::cos(theta);
    const double e = 2.0 * j / (n + 1) - (2.0 / Pi) * (1.0 + (2.0 / 3.0) * s * s) * s * c;
    roots[j - 1] = 1.0 - std::log2(e);
    weights[j - 1] = 16.0 / (3.0 * (n + 1)) * s * s * s * s / (e * std::log(2.0));
  }
  radialPowers.assign(2 * L + 1, std::vector<double>(n, 1.0));
  for (int k = 1; k <= 2 * L; ++k)
    for (int q = 0; q < n; ++q) radialPowers[k][q] = radialPowers[k - 1][q] * roots[q];
}

void GTOPseudoPotentailIntegral::CalcUws() {
  const int n = QuadratureOrder;
  wLocal.assign(pps.size(), std::vector<double>(n, 0.0));
  wProjected.assign(pps.size(), std::vector<double>(static_cast<size_t>(n) * std::max(P, 1), 0.0));
  for (size_t c = 0; c < pps.size(); ++c) {
    std::vector<double> local(n), projected(static_cast<size_t>(n) * std::max(pps[c].GetMaxL(), 1));
    pps[c].Calc(n, roots.data(), local.data(), projected.data());
    // A term whose power or coefficient overflows at a quadrature point would carry inf or NaN
    // into every integral of the atom.
    for (size_t q = 0; q < static_cast<size_t>(n) * (1 + pps[c].GetMaxL()); ++q) {
      const double v = q < static_cast<size_t>(n) ? local[q] : projected[q - n];
      if (!std::isfinite(v))
        RunStatus::ErrorTerminate(
            "The pseudopotential \"%s\" of atom %d is not a finite number at %.6f Bohr from the "
            "nucleus; the powers or coefficients of its terms are too large. (in %s at line %d, %s)",
            pps[c].GetTitle().c_str(), pps[c].GetCenterIdx() + 1,
            roots[q % static_cast<size_t>(n)], VEXALO_WHERE);
    }
    for (int q = 0; q < n; ++q) wLocal[c][q] = weights[q] * local[q];
    for (int l = 0; l < pps[c].GetMaxL(); ++l)
      for (int q = 0; q < n; ++q) wProjected[c][l * n + q] = weights[q] * projected[l * n + q];
  }
}

void GTOPseudoPotentailIntegral::CalcSks(Vec3D const& u, int n, double* ylm) const {
  double px[64] = {1.0}, py[64] = {1.0}, pz[64] = {1.0};
  // The direction of a zero vector is not a number: then only Y_00 survives.
  if (!(std::isnan(u.x) || std::isnan(u.y) || std::isnan(u.z)))
    for (int p = 1; p <= n; ++p) {
      px[p] = px[p - 1] * u.x;
      py[p] = py[p - 1] * u.y;
      pz[p] = pz[p - 1] * u.z;
    }
  for (int lam = 0; lam <= n; ++lam) {
    const int nc = NCart(lam);
    for (int mu = 0; mu < 2 * lam + 1; ++mu) {
      double v = 0.0;
      CartesianAngularMomentum c(lam);
      for (int ci = 0; ci < nc; ++ci, ++c)
        v += U[lam][mu * nc + ci] * px[c.lx] * py[c.ly] * pz[c.lz];
      ylm[lam * lam + mu] = v;
    }
  }
}

void GTOPseudoPotentailIntegral::CalcOneGTOPPArgs(ContractedGaussianBasisBlock const& block,
                                                  OneGTOPPArgs* args) const {
  const int l = block.GetL(), K = block.GetK(), B = block.GetB();
  const Vec3D& A = block.GetCenter();
  const int nq = QuadratureOrder;
  for (size_t c = 0; c < pps.size(); ++c) {
    OneGTOPPArgs& r = args[c];
    const int F = pps[c].GetMaxL();
    r.l = l;
    r.K = K;
    r.B = B;
    r.F = F;
    r.center = A;
    r.exponents = block.GetExponents();
    const Vec3D& C = pps[c].GetCenter();
    r.CA = Vec3D(C.x - A.x, C.y - A.y, C.z - A.z);
    r.distance = std::sqrt(r.CA.x * r.CA.x + r.CA.y * r.CA.y + r.CA.z * r.CA.z);
    const Vec3D u(-r.CA.x / r.distance, -r.CA.y / r.distance, -r.CA.z / r.distance);

    // Three-index omegas.
    const int numLam = l + F;
    const int numTri = NumTri(l);
    r.threeIdxOmegas.assign(static_cast<size_t>(numTri) * std::max(numLam, 0) * F * F, 0.0);
    if (F > 0) {
      double* ylm = Work(7, static_cast<size_t>(numLam) * numLam, false);
      CalcSks(u, numLam - 1, ylm);
      for (int t = 0; t < numTri; ++t)
        for (int lam = 0; lam < numLam; ++lam)
          for (int lm = 0; lm < F * F; ++lm) {
            double v = 0.0;
            for (int mu = 0; mu < 2 * lam + 1; ++mu)
              v += ylm[lam * lam + mu] *
                   W[(static_cast<size_t>(t) * numLmW + lm) * numLamW + lam * lam + mu];
            r.threeIdxOmegas[(static_cast<size_t>(t) * numLam + lam) * F * F + lm] = v;
          }
    }

    // Expansion coefficients of each component about C.
    const int nb = 2 * g + 1;
    r.expansionCoefficients.assign(NCart(l), std::vector<double>());
    CartesianAngularMomentum comp(l);
    for (int ci = 0; ci < NCart(l); ++ci, ++comp) {
      std::vector<double>& e = r.expansionCoefficients[ci];
      e.assign((comp.lx + 1) * (comp.ly + 1) * (comp.lz + 1), 0.0);
      for (int i = 0; i <= comp.lx; ++i)
        for (int j = 0; j <= comp.ly; ++j)
          for (int k = 0; k <= comp.lz; ++k)
            e[(i * (comp.ly + 1) + j) * (comp.lz + 1) + k] =
                binomials[comp.lx * nb + i] * binomials[comp.ly * nb + j] *
                binomials[comp.lz * nb + k] * std::pow(r.CA.x, comp.lx - i) *
                std::pow(r.CA.y, comp.ly - j) * std::pow(r.CA.z, comp.lz - k);
    }

    // Radial matrices R_lam(q, b).
    r.radialMatrices.assign(static_cast<size_t>(std::max(numLam, 0)) * nq * B, 0.0);
    const std::vector<double>& d = block.GetCoefficients();
    for (int k = 0; k < K; ++k) {
      const double a = r.exponents[k];
      for (int q = 0; q < nq; ++q) {
        const double dr = roots[q] - r.distance;
        const double g0 = std::exp(-a * dr * dr);
        const double x = 2.0 * a * r.distance * roots[q];
        for (int lam = 0; lam < numLam; ++lam) {
          const double v = g0 * ExpWeighted1stBesselFunction::Calc(x, lam);
          for (int b = 0; b < B; ++b)
            r.radialMatrices[(static_cast<size_t>(lam) * nq + q) * B + b] += d[b * K + k] * v;
        }
      }
    }
  }
}

}  // namespace vexalo
