// Pseudopotential integral derivatives: one-primitive arguments of raised and lowered angular
// momentum, the per-primitive core and the assembly with the derivative builder.
#include <cstring>
#include <vector>

#include "basis/GTODerivative.h"
#include "basis/GTOPseudoPotentailIntegral.h"

namespace vexalo {

namespace {
inline int NCart(int l) { return l < 0 ? 0 : (l + 1) * (l + 2) / 2; }
}  // namespace

void GTOPseudoPotentailIntegral::CalcD1OneGTOPPArgs(ContractedGaussianBasisBlock const& block,
                                                    D1OneGTOPPArgs& args) const {
  const int l = block.GetL(), K = block.GetK();
  const size_t numPP = pps.size();
  args.l = l;
  args.K = K;
  args.args.Resize({static_cast<size_t>(K), numPP});
  args.argsUp.Resize({static_cast<size_t>(K), numPP});
  args.argsDown.Resize({l > 0 ? static_cast<size_t>(K) : 0, numPP});
  for (int k = 0; k < K; ++k) {
    const std::vector<double> e = {block.GetExponents()[k]};
    const std::vector<double> one = {1.0};
    for (int dl = -1; dl <= 1; ++dl) {
      if (l + dl < 0) continue;
      ContractedGaussianBasisBlock primitive(block.GetCenter(), l + dl, 1, 1, e, one,
                                             std::vector<double>(NCart(l + dl), 1.0),
                                             block.GetCenterIdx());
      MultiDimArray<OneGTOPPArgs>& target = dl == 0 ? args.args : (dl > 0 ? args.argsUp : args.argsDown);
      CalcOneGTOPPArgs(primitive, &target(k, 0));
    }
  }
}

void GTOPseudoPotentailIntegral::CalcFirstDerivCore(D1TwoGTOPPArgs const& args,
                                                    OneGTOPPArgs const* a, OneGTOPPArgs const* b,
                                                    int c, double* out) const {
  std::memset(out, 0, sizeof(double) * NCart(a->l) * NCart(b->l));
  const double weight = 1.0;
  CalcOnePP(*a, *b, c, &weight, out);
}

void GTOPseudoPotentailIntegral::CalcFirstDeriv(D1TwoGTOPPArgs const& args, int c, double* val,
                                                double* dval) const {
  const GTOPairData& pair = *args.pair;
  const D1OneGTOPPArgs& a = *args.a;
  const D1OneGTOPPArgs& b = *args.b;
  const int la = a.l, lb = b.l;
  const int nA = NCart(la), nB = NCart(lb);
  const int BB = pair.numFuncPairs;
  const size_t blockSize = static_cast<size_t>(nA) * nB;
  std::memset(val, 0, sizeof(double) * BB * blockSize);
  std::memset(dval, 0, sizeof(double) * 6 * BB * blockSize);
  // Scratch arrays of the engine, each nCart(L)^2 doubles: V, Pa, Pb, Ma, Mb, then the six
  // derivative blocks.
  const size_t st = derivScratchStride;
  double* V = derivScratch;
  double* Pa = derivScratch + st;
  double* Pb = derivScratch + 2 * st;
  double* Ma = derivScratch + 3 * st;
  double* Mb = derivScratch + 4 * st;
  double* d = derivScratch + 5 * st;
  const size_t sizePa = static_cast<size_t>(NCart(la + 1)) * nB;
  const size_t sizePb = static_cast<size_t>(nA) * NCart(lb + 1);
  for (int i = 0; i < a.K; ++i)
    for (int j = 0; j < b.K; ++j) {
      const int pp = i * b.K + j;
      CalcFirstDerivCore(args, &a.args(i, c), &b.args(j, c), c, V);
      CalcFirstDerivCore(args, &a.argsUp(i, c), &b.args(j, c), c, Pa);
      CalcFirstDerivCore(args, &a.args(i, c), &b.argsUp(j, c), c, Pb);
      if (la > 0) CalcFirstDerivCore(args, &a.argsDown(i, c), &b.args(j, c), c, Ma);
      if (lb > 0) CalcFirstDerivCore(args, &a.args(i, c), &b.argsDown(j, c), c, Mb);
      const double ta = pair.twoAlpha[pp], tb = pair.twoBeta[pp];
      for (size_t x = 0; x < sizePa; ++x) Pa[x] *= ta;
      for (size_t x = 0; x < sizePb; ++x) Pb[x] *= tb;
      GTODerivative::BuildFirstDerivA(la, 1, nB, Pa, la > 0 ? Ma : nullptr, d, d + st, d + 2 * st);
      GTODerivative::BuildFirstDerivA(lb, nA, 1, Pb, lb > 0 ? Mb : nullptr, d + 3 * st, d + 4 * st,
                                      d + 5 * st);
      for (int p = 0; p < BB; ++p) {
        const double w = pair.coefficients[static_cast<size_t>(pp) * BB + p];
        double* v = val + p * blockSize;
        for (size_t x = 0; x < blockSize; ++x) v[x] += w * V[x];
        for (int k = 0; k < 6; ++k) {
          double* dv = dval + (static_cast<size_t>(k) * BB + p) * blockSize;
          const double* dk = d + k * st;
          for (size_t x = 0; x < blockSize; ++x) dv[x] += w * dk[x];
        }
      }
    }
  for (int k = 0; k < 7; ++k) {
    double* base = k == 0 ? val : dval + static_cast<size_t>(k - 1) * BB * blockSize;
    for (int p = 0; p < BB; ++p)
      for (size_t x = 0; x < blockSize; ++x) base[p * blockSize + x] *= pair.mLFactors[x];
  }
}

}  // namespace vexalo
