// The generic vertical recursion against McMurchie-Davidson integrals in long double.
#include <gtest/gtest.h>

#include <cmath>

#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/tests/EriReference.h"

namespace vexalo {
namespace {

using eritest::P3;

struct Geometry {
  double a, b, c, d;
  P3 A, B, C, D;
};

// Small, moderate and large T (the last beyond the Boys tables), and coincident centres.
const Geometry kGeometries[] = {
    {1.3, 0.7, 0.9, 1.6, {0.1, -0.2, 0.3}, {0.5, 0.4, -0.1}, {-0.3, 0.2, 0.6}, {0.2, -0.5, 0.1}},
    {0.8, 2.1, 1.7, 0.35, {0.0, 0.0, 0.0}, {1.2, -0.4, 0.7}, {2.1, 1.4, -0.9}, {1.5, 0.3, 0.2}},
    {5.0, 3.0, 4.0, 6.0, {0.0, 0.0, 0.0}, {0.2, 0.1, 0.0}, {3.1, -2.0, 1.2}, {3.0, -2.2, 1.0}},
    {0.9, 0.9, 0.9, 0.9, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}},
};

TEST(GTOElectronRepulsionIntegral, GenericVRRAgreesWithMcMurchieDavidson) {
  const int cases[][2] = {{0, 0}, {1, 0}, {0, 2}, {2, 2}, {4, 3}, {3, 5}, {6, 2}, {7, 7}};
  for (const auto& g : kGeometries) {
    auto args = eritest::MakeArgs(g.a, g.A, g.b, g.B, g.c, g.C, g.d, g.D);
    for (auto& cs : cases) {
      const int maxBra = cs[0], maxKet = cs[1], L = maxBra + maxKet;
      eritest::VRRTable t(maxBra, maxKet, L);
      GTOElectronRepulsionIntegral::DoVRR_Generic(maxBra, maxKet, L, args, t.table.data());
      for (int e = 0; e <= maxBra; ++e)
        for (int f = 0; f <= maxKet; ++f) {
          auto ref = eritest::Primitive(e, 0, f, 0, g.a, g.A, g.b, g.B, g.c, g.C, g.d, g.D);
          long double scale = 0;
          for (auto v : ref) scale = std::max(scale, std::fabs(v));
          const double* blk = t.Block(e, f, 0);
          for (size_t k = 0; k < ref.size(); ++k)
            ASSERT_NEAR(blk[k], (double)ref[k], 1e-12 * (double)scale + 1e-300)
                << "e " << e << " f " << f << " k " << k << " T " << args.T;
        }
    }
  }
}

// Only the blocks asked for are written: a table whose other entries are null still works, and
// every element of the requested blocks is overwritten (the table starts as NaN).
TEST(GTOElectronRepulsionIntegral, GenericVRRWritesEveryElementOfItsBlocks) {
  const auto& g = kGeometries[0];
  auto args = eritest::MakeArgs(g.a, g.A, g.b, g.B, g.c, g.C, g.d, g.D);
  eritest::VRRTable t(3, 2, 6);
  GTOElectronRepulsionIntegral::DoVRR_Generic(3, 2, 6, args, t.table.data());
  for (double v : t.storage) EXPECT_FALSE(std::isnan(v));
  // (ss|ss)^(m) = prefactor F_m(T).
  long double F[7];
  eritest::Boys(args.T, 6, F);
  for (int m = 0; m <= 6; ++m)
    EXPECT_NEAR(t.Block(0, 0, m)[0] / (args.prefactor * (double)F[m]), 1.0, 1e-14);
}

}  // namespace
}  // namespace vexalo
