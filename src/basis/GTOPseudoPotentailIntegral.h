// Matrix elements of the effective core potentials of a molecule between contracted Cartesian
// Gaussian shells, and their first derivatives with respect to both shell centres. Angular
// parts analytically (real spherical harmonics and the plane-wave expansion of the Gaussians
// about the potential's centre), radial parts on a fixed 120-point Gauss-Chebyshev grid.
#pragma once

#include <vector>

#include "basis/ContractedGaussianBasisBlock.h"
#include "basis/GTOPairData.h"
#include "basis/MultiDimArray.h"
#include "basis/PseudoPotential.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOPseudoPotentailIntegral {
 public:
  static constexpr int QuadratureOrder = 120;

  // The arguments of one contracted block with respect to one pseudopotential centre C.
  struct OneGTOPPArgs {
    int l = 0, K = 0, B = 0;
    std::vector<double> exponents;
    Vec3D CA;  // C - A
    double distance = 0.0;
    Vec3D center;  // A
    int F = 0;     // projector count of the pseudopotential
    // [tri(i,j,k)][lam][l'^2 + (l' - m')]: sum_mu Y_lam,mu(u) W(i,j,k; l',m'; lam,mu),
    // i+j+k <= l, lam < l + F, l' < F.
    std::vector<double> threeIdxOmegas;
    // [component][(i*(ly+1) + j)*(lz+1) + k]: C(lx,i) C(ly,j) C(lz,k) CAx^(lx-i) ...
    std::vector<std::vector<double>> expansionCoefficients;
    // [lam][q][b], lam = 0..l+F-1.
    std::vector<double> radialMatrices;
  };

  struct TwoGTOPPArgs {
    const OneGTOPPArgs* a;
    const OneGTOPPArgs* b;
    const GTOPairData* pair;
    // The row of larger l first; on equal l the first given.
    TwoGTOPPArgs(OneGTOPPArgs const* x, OneGTOPPArgs const* y, GTOPairData const* p);
  };

  // Per block: the arguments of each primitive as a one-primitive block of l, l + 1, l - 1.
  struct D1OneGTOPPArgs {
    int l = 0, K = 0;
    MultiDimArray<OneGTOPPArgs> args, argsUp, argsDown;  // [primitive][pseudopotential]
  };

  struct D1TwoGTOPPArgs {
    const D1OneGTOPPArgs* a;
    const D1OneGTOPPArgs* b;
    const GTOPairData* pair;
    D1TwoGTOPPArgs(D1OneGTOPPArgs const* x, D1OneGTOPPArgs const* y, GTOPairData const* p);
  };

  GTOPseudoPotentailIntegral(int maxL, int maxB, std::vector<PseudoPotential> const& pps);
  ~GTOPseudoPotentailIntegral();
  GTOPseudoPotentailIntegral(const GTOPseudoPotentailIntegral&) = delete;
  GTOPseudoPotentailIntegral& operator=(const GTOPseudoPotentailIntegral&) = delete;

  // args[0 .. number of pseudopotentials - 1] for the block.
  void CalcOneGTOPPArgs(ContractedGaussianBasisBlock const& block, OneGTOPPArgs* args) const;
  // out[p][ca][cb]: the sum over all pseudopotentials, normalised (BA*BB*nA*nB values).
  void Calc(TwoGTOPPArgs const& args, double* out) const;

  void CalcD1OneGTOPPArgs(ContractedGaussianBasisBlock const& block, D1OneGTOPPArgs& args) const;
  // The block of pseudopotential c between two one-primitive argument records (coefficient 1,
  // no normalisation factors): out[ca][cb].
  void CalcFirstDerivCore(D1TwoGTOPPArgs const& args, OneGTOPPArgs const* a,
                          OneGTOPPArgs const* b, int c, double* out) const;
  // Pseudopotential c alone: val as Calc, dval six arrays d/dAx, d/dAy, d/dAz, d/dBx, d/dBy,
  // d/dBz.
  void CalcFirstDeriv(D1TwoGTOPPArgs const& args, int c, double* val, double* dval) const;

  const std::vector<double>& GetRoots() const { return roots; }
  const std::vector<double>& GetWeights() const { return weights; }

 private:
  void CalcBinomials();
  void CalcIJKIntegrals();
  void CalcUCoefficients();
  void CalcVCoefficients();
  void CalcWCoefficients();
  void CalcGaussChebyshevRootsWeights();
  void CalcUws();
  // Real spherical harmonics Y_lam,mu(u), lam = 0..n, into ylm[lam^2 + (lam - mu)].
  void CalcSks(Vec3D const& u, int n, double* ylm) const;
  // One block pair and one pseudopotential: adds the unnormalised integrals to out.
  void CalcOnePP(OneGTOPPArgs const& a, OneGTOPPArgs const& b, int c,
                 double const* primitiveWeights, double* out) const;

  int maxL, maxB;
  int L, P, g;
  std::vector<PseudoPotential> const& pps;
  std::vector<int> binomials;         // (2g+1) x (2g+1)
  std::vector<double> ijkIntegrals;   // (2g+1)^3
  std::vector<std::vector<double>> U;  // [l][(l - m) * nCart(l) + c]
  std::vector<double> V;               // [tri(i,j,k), i+j+k <= 2L][lam^2 + (lam - mu)], lam <= 2L
  std::vector<double> W;               // [tri <= L][l^2 + (l - m), l < P][lam^2 + (lam - mu), lam < L+P]
  int numTriV = 0, numLamV = 0, numTriW = 0, numLmW = 0, numLamW = 0;
  std::vector<double> roots, weights;
  std::vector<std::vector<double>> radialPowers;  // [k][q], k = 0..2L
  std::vector<std::vector<double>> wLocal;         // [pp][q]
  std::vector<std::vector<double>> wProjected;     // [pp][l*120 + q]
  // Work tables of one call, grown on demand and reused (the engine serves one thread).
  mutable std::vector<double> work[8];
  double* Work(int i, size_t n, bool zero) const;
  // Eleven arrays of nCart(L)^2 for the derivative blocks: V, Pa, Pb, Ma, Mb, dA x/y/z,
  // dB x/y/z.
  double* derivScratch = nullptr;
  size_t derivScratchStride = 0;
};

}  // namespace vexalo
