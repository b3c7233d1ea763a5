// Nuclear-attraction integrals: the generic vertical recursion.
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"

namespace vexalo {

void GTOElectronNuclearAttractionIntegral::DoVRR_Generic(int la, int lb, int L,
                                                         VRRArgs const& args, double** blocks) {
  // table[e][m] = block [e]^(m); the list is ordered by m from L down, then e upward.
  std::vector<double*> table((L + 1) * (L + 1), nullptr);
  int k = 0;
  for (int m = L; m >= 0; --m)
    for (int e = 0; e <= L - m; ++e) table[e * (L + 1) + m] = blocks[k++];
  auto blk = [&](int e, int m) { return table[e * (L + 1) + m]; };

  blk(0, L)[0] = args.prefactor * BoysFunction::Calc(args.T, L);
  for (int m = L - 1; m >= 0; --m)
    blk(0, m)[0] = (args.twoT * blk(0, m + 1)[0] + args.prefactorExpT) / (2 * m + 1);

  const double PA[3] = {args.PA.x, args.PA.y, args.PA.z};
  const double PC[3] = {args.PC.x, args.PC.y, args.PC.z};
  for (int m = L - 1; m >= 0; --m)
    for (int e = 1; e <= L - m; ++e) {
      double* out = blk(e, m);
      const double* lo0 = blk(e - 1, m);
      const double* lo1 = blk(e - 1, m + 1);
      const double* ll0 = e >= 2 ? blk(e - 2, m) : nullptr;
      const double* ll1 = e >= 2 ? blk(e - 2, m + 1) : nullptr;
      int c = 0;
      for (int lx = e; lx >= 0; --lx)
        for (int ly = e - lx; ly >= 0; --ly, ++c) {
          int p[3] = {lx, ly, e - lx - ly};
          const int i = lx > 0 ? 0 : (ly > 0 ? 1 : 2);  // first axis with a non-zero power
          p[i] -= 1;
          // Index of a component of shell e-1 / e-2: (l - lx)(l - lx + 1)/2 + lz.
          const int r1 = p[1] + p[2];
          const int i1 = r1 * (r1 + 1) / 2 + p[2];
          double v = PA[i] * lo0[i1] - PC[i] * lo1[i1];
          if (p[i] >= 1) {
            p[i] -= 1;
            const int r2 = p[1] + p[2];
            const int i2 = r2 * (r2 + 1) / 2 + p[2];
            v += (p[i] + 1) * args.oneOver2Zeta * (ll0[i2] - ll1[i2]);
          }
          out[c] = v;
        }
    }
}

}  // namespace vexalo
