// Shell-pair data: Gaussian products of all primitive pairs of two blocks.
#include "basis/GTOPairData.h"

#include <algorithm>
#include <cmath>

namespace vexalo {

// After a swap AB, PA, PB and the coefficient order all refer to y as A, so callers must not
// assume that their first argument is A.
GTOPairData::GTOPairData(ContractedGaussianBasisBlock const& x,
                         ContractedGaussianBasisBlock const& y) {
  if (x.GetL() < y.GetL())
    Build(y, x);
  else
    Build(x, y);
}

void GTOPairData::Build(ContractedGaussianBasisBlock const& a,
                        ContractedGaussianBasisBlock const& b) {
  la = a.GetL();
  lb = b.GetL();
  lab = la + lb;
  const int Ka = a.GetK(), Kb = b.GetK();
  numPrimPairs = Ka * Kb;
  numFuncA = a.GetB();
  numFuncB = b.GetB();
  numFuncPairs = numFuncA * numFuncB;
  numCRTShellA = a.GetNumCRTShell();
  numCRTShellB = b.GetNumCRTShell();
  numCRTPair = numCRTShellA * numCRTShellB;
  numSphShellA = a.GetNumSphShell();
  numSphShellB = b.GetNumSphShell();
  numSphPair = numSphShellA * numSphShellB;
  // Numbers the pairs with lb <= la without gaps: (0,0) is 0, (1,0) is 1, (1,1) is 2, (2,0) is 3.
  // The order matters, since la = 1, lb = 2 would also give 3.
  pairType = lb + la * (la + 1) / 2;

  centerA = a.GetCenter();
  centerB = b.GetCenter();
  AB = Vec3D(centerA.x - centerB.x, centerA.y - centerB.y, centerA.z - centerB.z);
  const double ab2 = AB.x * AB.x + AB.y * AB.y + AB.z * AB.z;

  exponentsA = a.GetExponents();
  exponentsB = b.GetExponents();
  // Build may run on a pair that is already filled. The loops below append, so old values have to
  // go first.
  for (std::vector<double>* v :
       {&twoAlpha, &twoBeta, &zeta, &twoZeta, &oneOver2Zeta, &kab, &kabOverZeta}) {
    v->clear();
    v->reserve(numPrimPairs);
  }
  for (std::vector<Vec3D>* v : {&P, &PA, &PB}) {
    v->clear();
    v->reserve(numPrimPairs);
  }
  coefficients.clear();
  coefficients.reserve(static_cast<size_t>(numPrimPairs) * numFuncPairs);

  const std::vector<double>& dA = a.GetCoefficients();
  const std::vector<double>& dB = b.GetCoefficients();
  // The push order, i outer and j inner, is what makes the primitive pair index i * Kb + j.
  for (int i = 0; i < Ka; ++i) {
    const double ea = exponentsA[i];
    for (int j = 0; j < Kb; ++j) {
      const double eb = exponentsB[j];
      const double z = ea + eb;
      const double oneOverZ = 1.0 / z;
      twoAlpha.push_back(2.0 * ea);
      twoBeta.push_back(2.0 * eb);
      zeta.push_back(z);
      twoZeta.push_back(2.0 * z);
      oneOver2Zeta.push_back(0.5 * oneOverZ);
      // The Gaussian product factor exp(-ea eb / z |AB|^2), which is 1 when the centres coincide.
      // With ea = eb = 1 and ab2 = 2 it is exp(-1).
      const double k = std::exp(-(eb / z) * (ea * ab2));
      kab.push_back(k);
      kabOverZeta.push_back(k / z);
      // P is the exponent-weighted mean of the centres. On one axis with A = 0, B = 4, ea = 3 and
      // eb = 1, P is 1, PA is 1 and PB is -3.
      const Vec3D p((eb * centerB.x + ea * centerA.x) / z, (eb * centerB.y + ea * centerA.y) / z,
                    (eb * centerB.z + ea * centerA.z) / z);
      P.push_back(p);
      PA.emplace_back(p.x - centerA.x, p.y - centerA.y, p.z - centerA.z);
      PB.emplace_back(p.x - centerB.x, p.y - centerB.y, p.z - centerB.z);
      // The block coefficients are stored function by function with the primitives innermost,
      // while the products put the primitive pair outermost.
      for (int u = 0; u < numFuncA; ++u)
        for (int v = 0; v < numFuncB; ++v) coefficients.push_back(dA[u * Ka + i] * dB[v * Kb + j]);
    }
  }

  const std::vector<double>& fA = a.GetmLFactors();
  const std::vector<double>& fB = b.GetmLFactors();
  mLFactors.assign(numCRTPair, 0.0);
  for (int x = 0; x < numCRTShellA; ++x)
    for (int y = 0; y < numCRTShellB; ++y) mLFactors[x * numCRTShellB + y] = fA[x] * fB[y];

  // Goes back to the starting value of the header, so that a bound from earlier contents does not
  // survive a rebuild.
  schwarz = 1e10;
  centerIdxA = a.GetCenterIdx();
  centerIdxB = b.GetCenterIdx();
}

// The indexes in keep refer to the numbering before the call, and every per-primitive array has to
// shrink in step. The exponent lists stay whole, so i * Kb + j no longer locates a pair
// afterwards: with Ka = Kb = 2 and keep = {0, 3}, slot 1 holds old pair 3.
void GTOPairData::KeepPrimitivePairs(const std::vector<int>& keep) {
  auto pick = [&](auto& values) {
    auto kept = values;
    kept.clear();
    for (int k : keep) kept.push_back(values[k]);
    values.swap(kept);
  };
  pick(twoAlpha);
  pick(twoBeta);
  pick(zeta);
  pick(twoZeta);
  pick(oneOver2Zeta);
  pick(kab);
  pick(kabOverZeta);
  pick(P);
  pick(PA);
  pick(PB);
  std::vector<double> kept;
  kept.reserve(keep.size() * numFuncPairs);
  // Each primitive pair owns a run of numFuncPairs products, moved as a whole.
  for (int k : keep)
    kept.insert(kept.end(), coefficients.begin() + static_cast<long>(k) * numFuncPairs,
                coefficients.begin() + static_cast<long>(k + 1) * numFuncPairs);
  coefficients.swap(kept);
  numPrimPairs = static_cast<int>(keep.size());
}

// Taking the maximum over the function pairs keeps a primitive pair that matters to just one of
// them from looking negligible.
double GTOPairData::PrimitivePairWeight(int k) const {
  double c = 0.0;
  for (int f = 0; f < numFuncPairs; ++f)
    c = std::max(c, std::fabs(coefficients[static_cast<size_t>(k) * numFuncPairs + f]));
  return c * kabOverZeta[k];
}

}  // namespace vexalo
