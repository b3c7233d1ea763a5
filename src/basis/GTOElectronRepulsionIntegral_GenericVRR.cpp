// The hand-written Obara-Saika vertical recursion for any angular momentum, shared by the
// generic energy and first-derivative paths and used as the oracle of the generated kernels.
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronRepulsionIntegral.h"

namespace vexalo {

namespace {

inline int NumCart(int l) { return (l + 1) * (l + 2) / 2; }
// Position of (lx, ., lz) within shell l.
inline int CartIdx(int l, int lx, int lz) { return (l - lx) * (l - lx + 1) / 2 + lz; }

struct Lowered {
  int idx;      // component of shell l
  int lowered;  // the component with one less along the direction, in shell l - 1
  double factor;  // the exponent along the direction
};

// For shell l and direction i: every component with a non-zero exponent along i.
const std::vector<Lowered>& LoweredComponents(int l, int i) {
  static const std::vector<std::vector<Lowered>> tables = [] {
    const int maxL = 32;
    std::vector<std::vector<Lowered>> t(3 * (maxL + 1));
    for (int l = 1; l <= maxL; ++l)
      for (int d = 0; d < 3; ++d)
        for (int lx = l; lx >= 0; --lx)
          for (int ly = l - lx; ly >= 0; --ly) {
            int c[3] = {lx, ly, l - lx - ly};
            if (c[d] == 0) continue;
            const int fi = c[d];
            c[d] -= 1;
            t[3 * l + d].push_back({CartIdx(l, lx, l - lx - ly), CartIdx(l - 1, c[0], c[2]),
                                    static_cast<double>(fi)});
          }
    return t;
  }();
  return tables[3 * l + i];
}

}  // namespace

void GTOElectronRepulsionIntegral::DoVRR_Generic(int maxBra, int maxKet, int L,
                                                 VRRArgs const& args, double** table) {
  const int D = L + 1;
  auto block = [&](int e, int f, int m) { return table[(e * D + f) * D + m]; };
  // Seeds [0|0]^(m), downward from the top order.
  double s = args.prefactor * BoysFunction::Calc(args.T, L);
  block(0, 0, L)[0] = s;
  for (int m = L - 1; m >= 0; --m) {
    s = (args.twoT * s + args.prefactorExpT) / (2 * m + 1);
    block(0, 0, m)[0] = s;
  }
  const double PA[3] = {args.PA.x, args.PA.y, args.PA.z};
  const double QC[3] = {args.QC.x, args.QC.y, args.QC.z};
  const double WP[3] = {-args.rhoOverZetaPQ.x, -args.rhoOverZetaPQ.y, -args.rhoOverZetaPQ.z};
  const double WQ[3] = {args.rhoOverEtaPQ.x, args.rhoOverEtaPQ.y, args.rhoOverEtaPQ.z};
  const double o2z = args.oneOver2Zeta, rz = args.rhoOverZeta;
  const double o2e = args.oneOver2Eta, re = args.rhoOverEta;
  const double o2ze = args.oneOver2ZetaEta;
  for (int m = L - 1; m >= 0; --m) {
    for (int k = 1; k <= L - m; ++k) {
      const int emin = k - maxKet > 0 ? k - maxKet : 0;
      const int emax = k < maxBra ? k : maxBra;
      for (int e = emin; e <= emax; ++e) {
        const int f = k - e;
        const int nf = NumCart(f);
        double* out = block(e, f, m);
        if (e > 0) {
          const double* s0 = block(e - 1, f, m);
          const double* s1 = block(e - 1, f, m + 1);
          const double* t0 = e >= 2 ? block(e - 2, f, m) : nullptr;
          const double* t1 = e >= 2 ? block(e - 2, f, m + 1) : nullptr;
          const double* u1 = f >= 1 ? block(e - 1, f - 1, m + 1) : nullptr;
          const int nf1 = f >= 1 ? NumCart(f - 1) : 0;
          for (int ex = e; ex >= 0; --ex)
            for (int ey = e - ex; ey >= 0; --ey) {
              const int ez = e - ex - ey;
              const int ia = CartIdx(e, ex, ez);
              int ec[3] = {ex, ey, ez};
              const int i = ex > 0 ? 0 : (ey > 0 ? 1 : 2);
              ec[i] -= 1;
              const int ia1 = CartIdx(e - 1, ec[0], ec[2]);
              const int ei = ec[i];  // exponent of e' along i
              // Whole rows over the f components: the two leading terms and the 1/(2 zeta) term.
              double* __restrict o = out + ia * nf;
              const double* __restrict a0 = s0 + ia1 * nf;
              const double* __restrict a1 = s1 + ia1 * nf;
              if (ei >= 1) {
                ec[i] -= 1;
                const int ia2 = CartIdx(e - 2, ec[0], ec[2]);
                const double* __restrict b0 = t0 + ia2 * nf;
                const double* __restrict b1 = t1 + ia2 * nf;
                const double c = ei * o2z;
                for (int k = 0; k < nf; ++k)
                  o[k] = PA[i] * a0[k] + WP[i] * a1[k] + c * (b0[k] - rz * b1[k]);
              } else {
                for (int k = 0; k < nf; ++k) o[k] = PA[i] * a0[k] + WP[i] * a1[k];
              }
              // The transfer term, for the f components with a non-zero exponent along i.
              if (f >= 1) {
                const double* __restrict u = u1 + ia1 * nf1;
                for (auto const& t : LoweredComponents(f, i))
                  o[t.idx] += t.factor * o2ze * u[t.lowered];
              }
            }
        } else {
          const double* s0 = block(0, f - 1, m);
          const double* s1 = block(0, f - 1, m + 1);
          const double* t0 = f >= 2 ? block(0, f - 2, m) : nullptr;
          const double* t1 = f >= 2 ? block(0, f - 2, m + 1) : nullptr;
          for (int fx = f; fx >= 0; --fx)
            for (int fy = f - fx; fy >= 0; --fy) {
              const int fz = f - fx - fy;
              const int ib = CartIdx(f, fx, fz);
              int fc[3] = {fx, fy, fz};
              const int i = fx > 0 ? 0 : (fy > 0 ? 1 : 2);
              fc[i] -= 1;
              const int ib1 = CartIdx(f - 1, fc[0], fc[2]);
              double v = QC[i] * s0[ib1] + WQ[i] * s1[ib1];
              if (fc[i] >= 1) {
                const int fi = fc[i];
                fc[i] -= 1;
                const int ib2 = CartIdx(f - 2, fc[0], fc[2]);
                v += fi * o2e * (t0[ib2] - re * t1[ib2]);
              }
              out[ib] = v;
            }
        }
      }
    }
  }
}

}  // namespace vexalo
