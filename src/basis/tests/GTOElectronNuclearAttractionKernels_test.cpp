// The generated nuclear-attraction recursion kernels against the generic recursion, and the
// engine's buffer sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronNuclearAttractionIntegral.h"

namespace vexalo {
namespace {

using NA = GTOElectronNuclearAttractionIntegral;

// Runs each tabulated recursion kernel and the generic recursion on the same arguments and
// compares the blocks they leave at m = 0. List provides the block pointers that both expect, and
// Args makes a consistent argument record for a chosen T. Further tests check closed values at T =
// 0, places a kernel must leave unwritten, and buffer sizes.
int NCart(int l) { return (l + 1) * (l + 2) / 2; }

// A block list of total L in one buffer; unwritten places keep a marker.
struct List {
  std::vector<double> storage;
  std::vector<double*> blocks;
  explicit List(int L) {
    int size = 0;
    for (int m = L; m >= 0; --m)
      for (int e = 0; e <= L - m; ++e) size += NCart(e);
    storage.assign(size, -12345.0);
    double* p = storage.data();
    // Blocks run from m = L down to 0 and, within each m, from e = 0 to L - m. For L = 1 the order
    // is [0]^(1), [0]^(0), [1]^(0).
    for (int m = L; m >= 0; --m)
      for (int e = 0; e <= L - m; ++e) {
        blocks.push_back(p);
        p += NCart(e);
      }
  }
  // The levels with m > 0 hold 1 + 2 + ... + L blocks, so the m = 0 blocks start at L (L + 1) / 2,
  // which is index 3 for L = 2.
  const double* Final(int L, int e) const { return blocks[L * (L + 1) / 2 + e]; }
};

NA::VRRArgs Args(double T) {
  NA::VRRArgs a;
  const double zeta = 1.7, pref = 2 * M_PI * 0.8 / zeta;
  a.T = T;
  a.twoT = 2 * T;
  a.oneOver2Zeta = 0.5 / zeta;
  a.prefactor = pref;
  a.prefactorExpT = pref * std::exp(-T);
  a.PA = Vec3D(0.31, -0.42, 0.17);
  // Scales the fixed direction (0.5, -0.3, 0.6) so that zeta * |PC|^2 equals T, keeping the vector
  // and T consistent.
  const double s = std::sqrt(T / zeta / (0.25 + 0.09 + 0.36));
  a.PC = Vec3D(0.5 * s, -0.3 * s, 0.6 * s);
  return a;
}

TEST(NuclearAttractionKernels, EveryTableMemberEqualsGeneric) {
  for (double T : {0.0, 0.37, 6.5, 31.0}) {
    const NA::VRRArgs args = Args(T);
    for (int la = 0; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb) {
        const int p = lb + la * (la + 1) / 2;
        // Differentiation lowers or raises the angular momentum by one, so the derivative kernels
        // need blocks from la - 1 up to la + lb + 1.
        const int a0 = la > 0 ? la - 1 : 0;
        struct {
          NA::VRRFunction f;
          int a, L;
        } uses[] = {{NA::VRRFunctions[p], la, la + lb}, {NA::D1VRRFunctions[p], a0, la + lb + 1}};
        for (auto& u : uses) {
          List gen(u.L), ker(u.L);
          NA::DoVRR_Generic(la, lb, u.L, args, gen.blocks.data());
          u.f(args, ker.blocks.data());
          // Blocks below u.a are only intermediates and are not compared.
          for (int e = u.a; e <= u.L; ++e)
            for (int c = 0; c < NCart(e); ++c) {
              const double g = gen.Final(u.L, e)[c], k = ker.Final(u.L, e)[c];
              ASSERT_NEAR(k, g, 1e-13 * std::max(1.0, std::abs(g)))
                  << "T " << T << " p " << p << " L " << u.L << " e " << e << " c " << c;
            }
        }
      }
  }
}

TEST(NuclearAttractionKernels, ChargeAtProductCentre) {
  NA::VRRArgs a = Args(0.0);
  a.PC = Vec3D(0, 0, 0);
  List l(2);
  NA::DoVRR_0_2(a, l.blocks.data());
  // [0]^(m) = prefactor / (2m + 1)
  EXPECT_NEAR(l.blocks[0][0], a.prefactor / 5, 1e-15);
  EXPECT_NEAR(l.blocks[1][0], a.prefactor / 3, 1e-15);
  EXPECT_NEAR(l.blocks[3][0], a.prefactor, 1e-15);
  List one(0);
  NA::DoVRR_0_0(a, one.blocks.data());
  EXPECT_EQ(one.blocks[0][0], a.prefactor * BoysFunction::Calc(0.0, 0));
  // The unneeded components of a level stay unwritten: DoVRR_0_3 leaves xy, xz of [2]^(1).
  List three(3);
  // For L = 3, blocks 0 to 2 belong to m = 3 and m = 2, so block 5 is e = 2 at m = 1.
  NA::DoVRR_0_3(Args(1.0), three.blocks.data());
  EXPECT_EQ(three.blocks[5][1], -12345.0);
  EXPECT_EQ(three.blocks[5][2], -12345.0);
  EXPECT_NE(three.blocks[5][3], -12345.0);
}

TEST(NuclearAttractionKernels, BufferSizes) {
  NA engine(2, 1);
  EXPECT_EQ(engine.CalcBufferSize(2, 2, 1, 1), 5021);
  EXPECT_EQ(engine.CalcBufferSize(6, 6, 1, 1), 140004);
}

}  // namespace
}  // namespace vexalo
