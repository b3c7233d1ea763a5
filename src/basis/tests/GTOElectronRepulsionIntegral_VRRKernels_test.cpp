// The generated vertical-recursion members (Obara-Saika and Rys forms): every member against the
// generic recursion, the output layout, and the fields and buffers a member must ignore.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/tests/EriReference.h"

#ifdef TARNU_HAVE_GENERATED_VRR

namespace vexalo {
namespace {

using eritest::P3;
typedef GTOElectronRepulsionIntegral ERI;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Class {
  int la, lb, lc, ld;
};

std::vector<Class> AllClasses() {
  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a <= 5; ++a)
    for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
  std::vector<Class> c;
  for (size_t pb = 0; pb < pairs.size(); ++pb)
    for (size_t pk = 0; pk <= pb; ++pk)
      c.push_back({pairs[pb][0], pairs[pb][1], pairs[pk][0], pairs[pk][1]});
  return c;
}

int Rows(int la, int lb) {
  int r = 0;
  for (int e = la; e <= la + lb; ++e) r += eritest::NumCart(e);
  return r;
}

// Boys values in descending order, as the energy path forms them.
std::vector<double> BoysArray(ERI::VRRArgs const& a, int L) {
  std::vector<double> b(L + 1);
  b[0] = a.prefactor * BoysFunction::Calc(a.T, L);
  for (int k = 0; k < L; ++k) b[k + 1] = std::fma(a.twoT, b[k], a.prefactorExpT) / (2 * (L - k) - 1);
  return b;
}

// [e0|f0]^(0) of the class from the generic recursion, in the members' layout.
std::vector<double> GenericBlock(Class c, ERI::VRRArgs const& a) {
  const int E = c.la + c.lb, F = c.lc + c.ld, L = E + F;
  eritest::VRRTable t(E, F, L);
  ERI::DoVRR_Generic(E, F, L, a, t.table.data());
  std::vector<double> out;
  for (int e = c.la; e <= E; ++e)
    for (int ie = 0; ie < eritest::NumCart(e); ++ie)
      for (int f = c.lc; f <= F; ++f)
        for (int jf = 0; jf < eritest::NumCart(f); ++jf)
          out.push_back(t.Block(e, f, 0)[ie * eritest::NumCart(f) + jf]);
  return out;
}

const ERI::VRRArgs& Args(int which) {
  static const ERI::VRRArgs a[3] = {
      eritest::MakeArgs(1.3, {0.1, -0.2, 0.3}, 0.7, {0.5, 0.4, -0.1}, 0.9, {-0.3, 0.2, 0.6}, 1.6,
                        {0.2, -0.5, 0.1}),
      eritest::MakeArgs(0.8, {0.0, 0.0, 0.0}, 2.1, {1.2, -0.4, 0.7}, 1.7, {2.1, 1.4, -0.9}, 0.35,
                        {1.5, 0.3, 0.2}),
      eritest::MakeArgs(5.0, {0.0, 0.0, 0.0}, 3.0, {0.2, 0.1, 0.0}, 4.0, {3.1, -2.0, 1.2}, 6.0,
                        {3.0, -2.2, 1.0}),
  };
  return a[which];
}

TEST(GTOElectronRepulsionIntegralKernels, EveryMemberAgreesWithTheGenericRecursion) {
  std::vector<double> scratch(ERI::ScratchBufferSize), out(ERI::VRRBufferSize + 1);
  auto classes = AllClasses();
  ASSERT_EQ(classes.size(), 231u);
  for (int g = 0; g < 3; ++g) {
    const auto& a = Args(g);
    for (size_t q = 0; q < classes.size(); ++q) {
      Class c = classes[q];
      const int L = c.la + c.lb + c.lc + c.ld;
      auto boys = BoysArray(a, L);
      std::fill(scratch.begin(), scratch.end(), kNaN);
      std::fill(out.begin(), out.end(), kNaN);
      ERI::VRRFuns[q](a, boys.data(), scratch.data(), out.data());
      auto ref = GenericBlock(c, a);
      ASSERT_EQ(ref.size(), size_t(Rows(c.la, c.lb) * Rows(c.lc, c.ld)));
      double scale = 0;
      for (double v : ref) scale = std::max(scale, std::fabs(v));
      for (size_t k = 0; k < ref.size(); ++k)
        ASSERT_NEAR(out[k], ref[k], 1e-12 * scale)
            << "class " << c.la << c.lb << c.lc << c.ld << " element " << k << " T " << a.T;
      // Nothing beyond the block.
      EXPECT_TRUE(std::isnan(out[ref.size()])) << q;
    }
  }
}

TEST(GTOElectronRepulsionIntegralKernels, OutputLayoutOfPPPP) {
  const double a = 1.1, b = 0.6, c = 0.8, d = 1.9;
  P3 A{0.1, 0.3, -0.2}, B{-0.4, 0.2, 0.5}, C{0.7, -0.6, 0.1}, D{0.2, 0.9, -0.3};
  auto args = eritest::MakeArgs(a, A, b, B, c, C, d, D);
  auto boys = BoysArray(args, 4);
  std::vector<double> scratch(ERI::ScratchBufferSize, kNaN), out(81, kNaN);
  ERI::DoOSVRR_1_1_1_1(args, boys.data(), scratch.data(), out.data());
  auto dp = eritest::Primitive(2, 0, 1, 0, a, A, b, B, c, C, d, D);  // [d|p]
  auto dd = eritest::Primitive(2, 0, 2, 0, a, A, b, B, c, C, d, D);  // [d|d]
  // out[27] = [d_xx|p_x], out[41] = [d_xy|d_xz], out[80] = [d_zz|d_zz].
  EXPECT_NEAR(out[27], (double)dp[0 * 3 + 0], 1e-13 * std::fabs((double)dp[0]));
  EXPECT_NEAR(out[41], (double)dd[1 * 6 + 2], 1e-13 * std::fabs((double)dd[8]));
  EXPECT_NEAR(out[80], (double)dd[5 * 6 + 5], 1e-13 * std::fabs((double)dd[35]));
}

TEST(GTOElectronRepulsionIntegralKernels, SmallestMembers) {
  ERI::VRRArgs args;
  double* f = reinterpret_cast<double*>(&args);
  for (int i = 0; i < 21; ++i) f[i] = kNaN;
  double boys[1] = {0.75}, scratch[4] = {kNaN, kNaN, kNaN, kNaN}, out[2] = {kNaN, kNaN};
  ERI::DoOSVRR_0_0_0_0(args, boys, scratch, out);
  EXPECT_EQ(out[0], 0.75);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_TRUE(std::isnan(scratch[0]));
  // (ps|ss): PA_i boys[1] - (rho/zeta)(P-Q)_i boys[0]; the Boys order matters.
  auto a = Args(0);
  double b2[2] = {0.3, 0.9}, o[3];
  ERI::DoOSVRR_1_0_0_0(a, b2, scratch, o);
  EXPECT_NEAR(o[0], a.PA.x * 0.9 - a.rhoOverZetaPQ.x * 0.3, 1e-16);
  double r2[2] = {0.9, 0.3}, o2[3];
  ERI::DoOSVRR_1_0_0_0(a, r2, scratch, o2);
  EXPECT_NE(o[0], o2[0]);
}

// Fields a member does not read may hold anything: the Obara-Saika members never read T, 2T,
// prefactor exp(-T) or the prefactor; members without ket angular momentum read no ket field;
// the Rys form never reads the Boys values, nor 2T or prefactor exp(-T).
TEST(GTOElectronRepulsionIntegralKernels, UnreadFieldsDoNotMatter) {
  std::vector<double> scratch(ERI::ScratchBufferSize), out(ERI::VRRBufferSize);
  auto classes = AllClasses();
  const auto& a = Args(1);
  for (size_t q = 0; q < classes.size(); ++q) {
    Class c = classes[q];
    const int L = c.la + c.lb + c.lc + c.ld;
    const bool rys = c.la >= 4 && L >= 9;
    auto boys = BoysArray(a, L);
    auto ref = GenericBlock(c, a);
    ERI::VRRArgs p = a;
    p.twoT = kNaN;
    p.prefactorExpT = kNaN;
    if (!rys) {
      p.T = kNaN;
      p.prefactor = kNaN;
    }
    if (c.lc + c.ld == 0) {
      p.oneOver2Eta = p.rhoOverEta = p.oneOver2ZetaEta = kNaN;
      p.QC = p.rhoOverEtaPQ = Vec3D(kNaN, kNaN, kNaN);
    }
    if (rys) std::fill(boys.begin(), boys.end(), kNaN);
    ERI::VRRFuns[q](p, boys.data(), scratch.data(), out.data());
    double scale = 0;
    for (double v : ref) scale = std::max(scale, std::fabs(v));
    for (size_t k = 0; k < ref.size(); ++k)
      ASSERT_NEAR(out[k], ref[k], 1e-12 * scale) << "class " << c.la << c.lb << c.lc << c.ld;
  }
}

// Position of I(e, f) in the diagonal order of an (E, F) table: entries by e + f ascending, then
// by e ascending.
int DiagPos(int E, int F, int e, int f) {
  int pos = 0;
  for (int n = 0; n < e + f; ++n) pos += std::min(n, E) - std::max(0, n - F) + 1;
  return pos + e - std::max(0, e + f - F);
}

TEST(GTOElectronRepulsionIntegralKernels, SingleRootTwoDimensionalTables) {
  const int E = 8, F = 2, N = (E + 1) * (F + 1);
  // The documented order of the (8, 2) table.
  const int order[27][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1}, {2, 0}, {1, 2}, {2, 1}, {3, 0},
                            {2, 2}, {3, 1}, {4, 0}, {3, 2}, {4, 1}, {5, 0}, {4, 2}, {5, 1}, {6, 0},
                            {5, 2}, {6, 1}, {7, 0}, {6, 2}, {7, 1}, {8, 0}, {7, 2}, {8, 1}, {8, 2}};
  for (int k = 0; k < 27; ++k) EXPECT_EQ(DiagPos(E, F, order[k][0], order[k][1]), k);
  // Against the recurrences evaluated directly on an (e, f) grid.
  const double C00 = 0.37, B10 = 0.21, D00 = -0.44, B01 = 0.16, B00 = 0.09;
  double I[9][3];
  I[0][0] = 1.7;
  for (int e = 0; e <= E; ++e)
    for (int f = 0; f <= F; ++f) {
      if (e == 0 && f == 0) continue;
      if (e > 0)
        I[e][f] = C00 * I[e - 1][f] + (e >= 2 ? (e - 1) * B10 * I[e - 2][f] : 0.0) +
                  (f >= 1 ? f * B00 * I[e - 1][f - 1] : 0.0);
      else
        I[e][f] = D00 * I[e][f - 1] + (f >= 2 ? (f - 1) * B01 * I[e][f - 2] : 0.0);
    }
  std::vector<double> t(N + 1, kNaN);
  t[0] = 1.7;
  ERI::DoDRKVRRSingle_4_4_1_1(C00, B10, D00, B01, B00, t.data());
  EXPECT_EQ(t[0], 1.7);
  EXPECT_TRUE(std::isnan(t[N]));
  for (int e = 0; e <= E; ++e)
    for (int f = 0; f <= F; ++f)
      EXPECT_NEAR(t[DiagPos(E, F, e, f)], I[e][f], 1e-14) << e << " " << f;
  // Without couplings the table is C00^e D00^f I(0,0).
  ERI::DoDRKVRRSingle_4_4_1_1(C00, 0.0, D00, 0.0, 0.0, t.data());
  for (int e = 0; e <= E; ++e)
    for (int f = 0; f <= F; ++f)
      EXPECT_NEAR(t[DiagPos(E, F, e, f)], 1.7 * std::pow(C00, e) * std::pow(D00, f), 1e-14);
  // With C00 = 0 the even column holds (2k-1)!! B10^k I(0,0).
  ERI::DoDRKVRRSingle_4_4_1_1(0.0, B10, D00, B01, B00, t.data());
  double dfact = 1;
  for (int k = 1; 2 * k <= E; ++k) {
    dfact *= 2 * k - 1;
    EXPECT_NEAR(t[DiagPos(E, F, 2 * k, 0)], 1.7 * dfact * std::pow(B10, k), 1e-13);
    EXPECT_EQ(t[DiagPos(E, F, 2 * k - 1, 0)], 0.0);
  }
  // Kernels with F = 0 read only C00 and B10; with F = 1 not B01.
  std::vector<double> a(10), b(10);
  a[0] = b[0] = 1.0;
  ERI::DoDRKVRRSingle_5_4_0_0(C00, B10, D00, B01, B00, a.data());
  ERI::DoDRKVRRSingle_5_4_0_0(C00, B10, kNaN, kNaN, kNaN, b.data());
  EXPECT_EQ(a, b);
  std::vector<double> c(18), d(18);
  c[0] = d[0] = 1.0;
  ERI::DoDRKVRRSingle_4_4_1_0(C00, B10, D00, B01, B00, c.data());
  ERI::DoDRKVRRSingle_4_4_1_0(C00, B10, D00, kNaN, B00, d.data());
  EXPECT_EQ(c, d);
}

}  // namespace
}  // namespace vexalo

#endif
