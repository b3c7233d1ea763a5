// The hand-written Obara-Saika vertical recursion for any angular momentum, shared by the
// generic energy and first-derivative paths and used as the oracle of the generated kernels.
#include "basis/BoysFunction.h"
#include "basis/GTOElectronRepulsionIntegral.h"

namespace vexalo {

namespace {

inline int NumCart(int l) { return (l + 1) * (l + 2) / 2; }
// Position of (lx, ., lz) within shell l.
inline int CartIdx(int l, int lx, int lz) { return (l - lx) * (l - lx + 1) / 2 + lz; }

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
              int ia2 = 0;
              if (ei >= 1) {
                ec[i] -= 1;
                ia2 = CartIdx(e - 2, ec[0], ec[2]);
                ec[i] += 1;
              }
              for (int fx = f; fx >= 0; --fx)
                for (int fy = f - fx; fy >= 0; --fy) {
                  const int fz = f - fx - fy;
                  const int ib = CartIdx(f, fx, fz);
                  double v = PA[i] * s0[ia1 * nf + ib] + WP[i] * s1[ia1 * nf + ib];
                  if (ei >= 1)
                    v += ei * o2z * (t0[ia2 * nf + ib] - rz * t1[ia2 * nf + ib]);
                  int fc[3] = {fx, fy, fz};
                  if (fc[i] >= 1) {
                    const int fi = fc[i];
                    fc[i] -= 1;
                    v += fi * o2ze * u1[ia1 * nf1 + CartIdx(f - 1, fc[0], fc[2])];
                  }
                  out[ia * nf + ib] = v;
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
