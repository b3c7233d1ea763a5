// Pseudopotential integrals of one shell pair: type-1 (local) and type-2 (semi-local) radial
// integrals, the angular couplings and their combination.
#include <cmath>
#include <cstring>
#include <vector>

#include "basis/CartesianAngularMomentum.h"
#include "basis/ExpWeighted1stBesselFunction.h"
#include "basis/GTOPseudoPotentailIntegral.h"

namespace vexalo {

namespace {

constexpr double FourPi = 12.566370614359172;
constexpr double SixteenPiSquared = 157.91367041742973;

inline int NCart(int l) { return (l + 1) * (l + 2) / 2; }
inline int Tri(int i, int j, int k) {
  const int n = i + j + k;
  return n * (n + 1) * (n + 2) / 6 + (n - i) * (n - i + 1) / 2 + k;
}
inline int NumTri(int n) { return (n + 1) * (n + 2) * (n + 3) / 6; }

}  // namespace

void GTOPseudoPotentailIntegral::CalcOnePP(OneGTOPPArgs const& a, OneGTOPPArgs const& b, int c,
                                           double const* primitiveWeights, double* out) const {
  const int la = a.l, lb = b.l, N = la + lb;
  const int nA = NCart(la), nB = NCart(lb);
  const int BA = a.B, BB = b.B, numFuncPairs = BA * BB;
  const int nq = QuadratureOrder;
  const int F = pps[c].GetMaxL();
  const Vec3D& C = pps[c].GetCenter();
  const Vec3D& A = a.center;
  const Vec3D& Bc = b.center;
  const int numTriN = NumTri(N);
  const int numLamN = N + 1;

  // Type 1: T1r[p][tri][lam].
  double* T1r = Work(0, static_cast<size_t>(numFuncPairs) * numTriN * numLamN, true);
  double* ylm = Work(1, static_cast<size_t>(N + 1) * (N + 1), false);
  double* omega = Work(2, static_cast<size_t>(numTriN) * numLamN, false);
  double* G = Work(3, static_cast<size_t>(numLamN) * numLamN, false);
  double* radial = Work(4, static_cast<size_t>(numLamN) * nq, false);
  const double ax = A.x - C.x, ay = A.y - C.y, az = A.z - C.z;
  const double bx = Bc.x - C.x, by = Bc.y - C.y, bz = Bc.z - C.z;
  const double ab2 = (A.x - Bc.x) * (A.x - Bc.x) + (A.y - Bc.y) * (A.y - Bc.y) +
                     (A.z - Bc.z) * (A.z - Bc.z);
  const std::vector<double>& wL = wLocal[c];
  for (int i = 0; i < a.K; ++i)
    for (int j = 0; j < b.K; ++j) {
      const double alpha = a.exponents[i], beta = b.exponents[j];
      const double zeta = alpha + beta;
      const double K = std::exp(-alpha * beta / zeta * ab2);
      const double kx = 2.0 * (alpha * ax + beta * bx), ky = 2.0 * (alpha * ay + beta * by),
                   kz = 2.0 * (alpha * az + beta * bz);
      const double kn = std::sqrt(kx * kx + ky * ky + kz * kz);
      const double rc = kn / (2.0 * zeta);
      CalcSks(Vec3D(kx / kn, ky / kn, kz / kn), N, ylm);
      for (int t = 0; t < numTriN; ++t)
        for (int lam = 0; lam <= N; ++lam) {
          double v = 0.0;
          for (int mu = 0; mu < 2 * lam + 1; ++mu)
            v += ylm[lam * lam + mu] * V[static_cast<size_t>(t) * numLamV + lam * lam + mu];
          omega[static_cast<size_t>(t) * numLamN + lam] = v;
        }
      // radial[lam][q] = w_q U_L(r_q) E_lam(|k| r_q) exp(-zeta (r_q - rc)^2)
      for (int q = 0; q < nq; ++q) {
        const double dr = roots[q] - rc;
        const double e = wL[q] * std::exp(-zeta * dr * dr);
        const double x = kn * roots[q];
        for (int lam = 0; lam <= N; ++lam)
          radial[static_cast<size_t>(lam) * nq + q] = e * ExpWeighted1stBesselFunction::Calc(x, lam);
      }
      for (int n = 0; n <= N; ++n)
        for (int lam = n % 2; lam <= n; lam += 2) {
          double s = 0.0;
          const double* rp = radialPowers[n].data();
          const double* rl = radial + static_cast<size_t>(lam) * nq;
          for (int q = 0; q < nq; ++q) s += rl[q] * rp[q];
          G[lam * numLamN + n] = s;
        }
      const double* w = primitiveWeights + static_cast<size_t>(i * b.K + j) * numFuncPairs;
      for (int p = 0; p < numFuncPairs; ++p) {
        const double wk = w[p] * K;
        double* T = T1r + static_cast<size_t>(p) * numTriN * numLamN;
        for (int n = 0; n <= N; ++n)
          for (int t = NumTri(n - 1); t < NumTri(n); ++t)
            for (int lam = n % 2; lam <= n; lam += 2)
              T[t * numLamN + lam] += wk * G[lam * numLamN + n] * omega[t * numLamN + lam];
      }
    }

  // Type 2: Q2[p][l'][n][lamA][lamB] and the reduced omegas.
  const int numLamA = la + F, numLamB = lb + F;  // lam < l + F
  double* Q2 = nullptr;
  double* reduced = nullptr;
  const int numTriA = NumTri(la), numTriB = NumTri(lb);
  if (F > 0) {
    Q2 = Work(5, static_cast<size_t>(numFuncPairs) * F * (N + 1) * numLamA * numLamB, true);
    double* tmp = Work(6, nq, false);
    for (int ia = 0; ia < BA; ++ia)
      for (int ib = 0; ib < BB; ++ib) {
        const int p = ia * BB + ib;
        for (int lp = 0; lp < F; ++lp) {
          const double* wU = wProjected[c].data() + static_cast<size_t>(lp) * nq;
          for (int lamA = 0; lamA <= la + lp && lamA < numLamA; ++lamA)
            for (int lamB = 0; lamB <= lb + lp && lamB < numLamB; ++lamB) {
              for (int q = 0; q < nq; ++q)
                tmp[q] = wU[q] * a.radialMatrices[(static_cast<size_t>(lamA) * nq + q) * BA + ia] *
                         b.radialMatrices[(static_cast<size_t>(lamB) * nq + q) * BB + ib];
              for (int n = 0; n <= N; ++n) {
                double s = 0.0;
                const double* rp = radialPowers[n].data();
                for (int q = 0; q < nq; ++q) s += tmp[q] * rp[q];
                Q2[(((static_cast<size_t>(p) * F + lp) * (N + 1) + n) * numLamA + lamA) * numLamB +
                   lamB] = s;
              }
            }
        }
      }
    reduced = Work(7, static_cast<size_t>(numTriA) * numTriB * numLamA * numLamB * F, true);
    for (int ta = 0; ta < numTriA; ++ta)
      for (int tb = 0; tb < numTriB; ++tb)
        for (int lamA = 0; lamA < numLamA; ++lamA)
          for (int lamB = 0; lamB < numLamB; ++lamB)
            for (int lp = 0; lp < F; ++lp) {
              double s = 0.0;
              for (int m = 0; m < 2 * lp + 1; ++m)
                s += a.threeIdxOmegas[(static_cast<size_t>(ta) * numLamA + lamA) * F * F + lp * lp + m] *
                     b.threeIdxOmegas[(static_cast<size_t>(tb) * numLamB + lamB) * F * F + lp * lp + m];
              reduced[(((static_cast<size_t>(ta) * numTriB + tb) * numLamA + lamA) * numLamB + lamB) * F +
                      lp] = s;
            }
  }

  // Combination.
  for (int p = 0; p < numFuncPairs; ++p) {
    const double* T = T1r + static_cast<size_t>(p) * numTriN * numLamN;
    CartesianAngularMomentum ca(la);
    for (int x = 0; x < nA; ++x, ++ca) {
      const std::vector<double>& ea = a.expansionCoefficients[x];
      CartesianAngularMomentum cb(lb);
      for (int y = 0; y < nB; ++y, ++cb) {
        const std::vector<double>& eb = b.expansionCoefficients[y];
        double total = 0.0;
        for (int i = 0; i <= ca.lx; ++i)
          for (int j = 0; j <= ca.ly; ++j)
            for (int k = 0; k <= ca.lz; ++k) {
              const double fa = ea[(i * (ca.ly + 1) + j) * (ca.lz + 1) + k];
              if (fa == 0.0) continue;
              const int na = i + j + k;
              const int ta = Tri(i, j, k);
              for (int i2 = 0; i2 <= cb.lx; ++i2)
                for (int j2 = 0; j2 <= cb.ly; ++j2)
                  for (int k2 = 0; k2 <= cb.lz; ++k2) {
                    const double fb = eb[(i2 * (cb.ly + 1) + j2) * (cb.lz + 1) + k2];
                    if (fb == 0.0) continue;
                    const int nb = i2 + j2 + k2, n = na + nb;
                    const int t = Tri(i + i2, j + j2, k + k2);
                    double t1 = 0.0;
                    for (int lam = n % 2; lam <= n; lam += 2) t1 += T[t * numLamN + lam];
                    double t2 = 0.0;
                    if (F > 0) {
                      const int tb = Tri(i2, j2, k2);
                      for (int lp = 0; lp < F; ++lp) {
                        const int loA = std::max(lp - na, 0), loB = std::max(lp - nb, 0);
                        for (int lamA = lp + na; lamA >= loA; lamA -= 2) {
                          if (lamA >= numLamA) continue;
                          for (int lamB = lp + nb; lamB >= loB; lamB -= 2) {
                            if (lamB >= numLamB) continue;
                            t2 += Q2[(((static_cast<size_t>(p) * F + lp) * (N + 1) + n) * numLamA +
                                      lamA) * numLamB + lamB] *
                                  reduced[(((static_cast<size_t>(ta) * numTriB + tb) * numLamA +
                                            lamA) * numLamB + lamB) * F + lp];
                          }
                        }
                      }
                    }
                    total += fa * fb * (FourPi * t1 + SixteenPiSquared * t2);
                  }
            }
        out[(static_cast<size_t>(p) * nA + x) * nB + y] += total;
      }
    }
  }
}

void GTOPseudoPotentailIntegral::Calc(TwoGTOPPArgs const& args, double* out) const {
  const GTOPairData& pair = *args.pair;
  const size_t size = static_cast<size_t>(pair.numFuncPairs) * pair.numCRTPair;
  std::memset(out, 0, sizeof(double) * size);
  for (size_t c = 0; c < pps.size(); ++c)
    CalcOnePP(args.a[c], args.b[c], static_cast<int>(c), pair.coefficients.data(), out);
  for (int p = 0; p < pair.numFuncPairs; ++p)
    for (int x = 0; x < pair.numCRTPair; ++x) out[static_cast<size_t>(p) * pair.numCRTPair + x] *= pair.mLFactors[x];
}

}  // namespace vexalo
