// The one-electron matrices of water in cc-pVDZ, assembled through the basis set's index
// tables, against Psi4.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"
#include "basis/GTOPairData.h"
#include "basis/GTOPolynomialIntegral.h"
#include "basis/tests/Psi4WaterReference.h"
#include "basis/tests/TestSupport.h"
#include "system/Utility.h"

namespace vexalo {
namespace {

using namespace testing_support;

// Integrates overlap, kinetic energy and nuclear attraction for water and checks them against
// Psi4. Block pairs with j <= i are integrated once, and the index table of the pair scatters the
// values into full symmetric n x n arrays. Psi4's packed lower triangles are then multiplied by
// per-function factors, because the two sides normalise Cartesian functions differently.
TEST(WaterMatrices, OverlapKineticAndAttractionAgainstPsi4) {
  BasisSetData basis;
  basis.Build({"O", "H", "H"}, WaterBohr(), {LibraryDir() + "basis/cc-pvdz"});
  const int n = basis.GetNumContractedCRTGTOs();
  // Cartesian count: oxygen's 3s2p1d gives 3 + 6 + 6 = 15 functions, each hydrogen's 2s1p gives 5.
  ASSERT_EQ(n, 25);
  const std::vector<ContractedGaussianBasisBlock>& blocks = basis.GetContractedGaussianBlocks();
  GTOPolynomialIntegral poly(basis.GetMaxL(), 2);
  GTOElectronNuclearAttractionIntegral nuclear(basis.GetMaxL(), basis.GetMaxB());
  GTOElectronNuclearAttractionIntegral::PointCharges charges;
  const int Z[3] = {8, 1, 1};
  // Negated nuclear charges make V the energy of an electron, which is attracted.
  for (int a = 0; a < 3; ++a) charges.emplace_back(-Z[a], WaterBohr()[a]);
  std::vector<double> S(n * n), T(n * n), V(n * n);
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t j = 0; j <= i; ++j) {
      GTOPairData pair(blocks[i], blocks[j]);
      basis.BuildTwoIndexTables(static_cast<int>(i), static_cast<int>(j), pair);
      const int m = pair.numCRTPair;
      // Ten rows of m values: the function itself and its first and second derivatives, 1 + 3 + 6.
      std::vector<double> diff(pair.numFuncPairs * 10 * m), v(pair.numFuncPairs * m);
      poly.CalcDifferential(pair, 2, diff.data());
      nuclear.Calc(pair, charges, v.data());
      // crtIdxPairs runs over the contracted pairs in order, each over its component pairs.
      for (size_t k = 0; k < pair.crtIdxPairs.size(); ++k) {
        // With m = 9, k = 13 is component pair 4 of contracted pair 1.
        const int q = static_cast<int>(k) / m, x = static_cast<int>(k) % m;
        const int r = pair.crtIdxPairs[k].first, c = pair.crtIdxPairs[k].second;
        const double* d = diff.data() + q * 10 * m;
        S[r * n + c] = S[c * n + r] = d[x];
        // Minus half the Laplacian: rows 4, 7 and 9 hold the xx, yy and zz derivatives.
        T[r * n + c] = T[c * n + r] = -0.5 * (d[4 * m + x] + d[7 * m + x] + d[9 * m + x]);
        V[r * n + c] = V[c * n + r] = v[q * m + x];
      }
    }
  // The factors must follow the function order of the matrices. For l = 2, xx gives sqrt(3/3) = 1
  // and xy gives sqrt(3/1) = 1.732, taking (-1)!! as 1.
  std::vector<double> scale;
  for (const ContractedGaussianBasisShell& s : basis.GetContractedGaussianShells()) {
    const int l = s.GetL();
    for (int lx = l; lx >= 0; --lx)
      for (int ly = l - lx; ly >= 0; --ly)
        scale.push_back(std::sqrt(doublefactorial(2 * l - 1) /
                                  (doublefactorial(2 * lx - 1) * doublefactorial(2 * ly - 1) *
                                   doublefactorial(2 * (l - lx - ly) - 1))));
  }
  struct {
    const char* name;
    const std::vector<double>& ours;
    const double* ref;
  } cases[] = {{"S", S, psi4_reference::WaterS}, {"T", T, psi4_reference::WaterT},
               {"V", V, psi4_reference::WaterV}};
  for (const auto& c : cases) {
    // k walks the packed triangle row by row, so element (2, 1) is entry 4.
    int k = 0;
    for (int r = 0; r < n; ++r)
      for (int col = 0; col <= r; ++col, ++k)
        ASSERT_NEAR(c.ours[r * n + col], c.ref[k] * scale[r] * scale[col],
                    1e-12 * std::max(1.0, std::abs(c.ref[k])))
            << c.name << " " << r << " " << col;
  }
}

}  // namespace
}  // namespace vexalo
