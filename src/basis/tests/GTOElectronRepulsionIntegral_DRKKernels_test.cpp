// The generated Rys-quadrature energy kernels: every member against the live Obara-Saika
// kernels and the generic Obara-Saika recursion, the buffer contract (blocks cleared at entry,
// nothing written past the areas), the fields a member must ignore, and the two-dimensional
// routines on exact values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/RysPolynomial.h"
#include "basis/tests/EriReference.h"

#ifdef TARNU_HAVE_GENERATED_DRKVRR

namespace vexalo {
namespace {

typedef GTOElectronRepulsionIntegral ERI;
using eritest::NumCart;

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

// One scratch area as the kernels expect it: blocks [e0|f0] (e outer, f inner) back to back,
// the roots, the weights and three tables of (E+1)(F+1) doubles, then a guard of NaN.
struct KernelBuffer {
  Class k;
  int n, nb, S;
  size_t blocks;
  std::vector<double> storage;
  std::vector<double*> list;
  std::vector<size_t> offset;
  static constexpr size_t Guard = 16;
  explicit KernelBuffer(Class c) : k(c) {
    n = (c.la + c.lb + c.lc + c.ld) / 2 + 1;
    nb = (c.lb + 1) * (c.ld + 1);
    S = (c.la + c.lb + 1) * (c.lc + c.ld + 1);
    size_t off = 0;
    for (int e = c.la; e <= c.la + c.lb; ++e)
      for (int f = c.lc; f <= c.lc + c.ld; ++f) {
        offset.push_back(off);
        off += NumCart(e) * NumCart(f);
      }
    blocks = off;
    for (int a = 0; a < 5; ++a) {
      offset.push_back(off);
      off += a < 2 ? n : S;
    }
    storage.assign(off + Guard, kNaN);
    for (size_t o : offset) list.push_back(storage.data() + o);
  }
  double Element(int e, int ie, int f, int jf) const {
    const int block = (e - k.la) * (k.ld + 1) + (f - k.lc);
    return storage[offset[block] + ie * NumCart(f) + jf];
  }
  bool GuardIntact() const {
    for (size_t i = storage.size() - Guard; i < storage.size(); ++i)
      if (!std::isnan(storage[i])) return false;
    return true;
  }
};

// Boys values in descending order, as the energy path gives them to its Obara-Saika kernels.
std::vector<double> BoysArray(ERI::VRRArgs const& a, int L) {
  std::vector<double> b(L + 1);
  b[0] = a.prefactor * BoysFunction::Calc(a.T, L);
  for (int k = 0; k < L; ++k) b[k + 1] = std::fma(a.twoT, b[k], a.prefactorExpT) / (2 * (L - k) - 1);
  return b;
}

const ERI::VRRArgs& Args(int which) {
  static const ERI::VRRArgs a[4] = {
      eritest::MakeArgs(1.3, {0.1, -0.2, 0.3}, 0.7, {0.5, 0.4, -0.1}, 0.9, {-0.3, 0.2, 0.6}, 1.6,
                        {0.2, -0.5, 0.1}),
      eritest::MakeArgs(0.8, {0.0, 0.0, 0.0}, 2.1, {1.2, -0.4, 0.7}, 1.7, {2.1, 1.4, -0.9}, 0.35,
                        {1.5, 0.3, 0.2}),
      eritest::MakeArgs(5.0, {0.0, 0.0, 0.0}, 3.0, {0.2, 0.1, 0.0}, 4.0, {3.1, -2.0, 1.2}, 6.0,
                        {3.0, -2.2, 1.0}),
      // P = Q: T = 0.
      eritest::MakeArgs(1.0, {0.3, 0.0, 0.0}, 1.0, {-0.3, 0.0, 0.0}, 2.0, {0.0, 0.2, 0.0}, 2.0,
                        {0.0, -0.2, 0.0}),
  };
  return a[which];
}

// Every member against the kernels of the live energy path (same record, their row layout:
// bra component of e = la..la+lb outer, ket component of f = lc..lc+ld inner) and against the
// generic Obara-Saika recursion, to 1e-12 of the class's largest value (1e-11 against the
// generic recursion above L = 14, where that double-precision recursion loses digits).
TEST(GTOElectronRepulsionIntegralDRKKernels, EveryMemberAgreesWithTheObaraSaikaPath) {
  auto classes = AllClasses();
  ASSERT_EQ(classes.size(), 231u);
  EXPECT_EQ(ERI::VRRFunctions[231], nullptr);
  std::vector<double> scratch(ERI::ScratchBufferSize), live(ERI::VRRBufferSize);
  for (int g = 0; g < 4; ++g) {
    const auto& a = Args(g);
    for (size_t q = 0; q < classes.size(); ++q) {
      const Class c = classes[q];
      const int E = c.la + c.lb, F = c.lc + c.ld, L = E + F;
      KernelBuffer buf(c);
      ASSERT_NE(ERI::VRRFunctions[q], nullptr);
      ERI::VRRFunctions[q](a, buf.list.data());
      auto boys = BoysArray(a, L);
      ERI::VRRFuns[q](a, boys.data(), scratch.data(), live.data());
      eritest::VRRTable t(E, F, L);
      ERI::DoVRR_Generic(E, F, L, a, t.table.data());
      double scale = 0;
      for (size_t i = 0; i < buf.blocks; ++i) scale = std::max(scale, std::fabs(live[i]));
      const double genericTol = (L <= 14 ? 1e-12 : 1e-11) * scale;
      size_t row = 0, cols = buf.blocks;
      {
        size_t rows = 0;
        for (int e = c.la; e <= E; ++e) rows += NumCart(e);
        cols /= rows;
      }
      for (int e = c.la; e <= E; ++e)
        for (int ie = 0; ie < NumCart(e); ++ie, ++row) {
          size_t col = 0;
          for (int f = c.lc; f <= F; ++f)
            for (int jf = 0; jf < NumCart(f); ++jf, ++col) {
              const double got = buf.Element(e, ie, f, jf);
              ASSERT_NEAR(got, live[row * cols + col], 1e-12 * scale)
                  << "class " << c.la << c.lb << c.lc << c.ld << " [" << e << "|" << f
                  << "] bra " << ie << " ket " << jf << " T " << a.T;
              ASSERT_NEAR(got, t.Block(e, f, 0)[ie * NumCart(f) + jf], genericTol)
                  << "class " << c.la << c.lb << c.lc << c.ld << " [" << e << "|" << f
                  << "] bra " << ie << " ket " << jf << " T " << a.T;
            }
        }
      EXPECT_TRUE(buf.GuardIntact()) << "type " << q << " wrote past its areas";
      // The tables hold the last root's integrals, starting from 1.
      for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(buf.list[buf.nb + 2 + axis][0], 1.0) << q;
    }
  }
}

// A second call with the same record gives the same blocks, whatever they held before.
TEST(GTOElectronRepulsionIntegralDRKKernels, CallsDoNotAccumulate) {
  auto classes = AllClasses();
  const auto& a = Args(0);
  for (size_t q : {size_t(0), size_t(5), size_t(44), size_t(119), size_t(230)}) {
    KernelBuffer buf(classes[q]);
    ERI::VRRFunctions[q](a, buf.list.data());
    std::vector<double> first(buf.storage.begin(), buf.storage.begin() + buf.blocks);
    for (size_t i = 0; i < buf.blocks; ++i) buf.storage[i] = 1e300 * (i % 3 ? 1 : -1);
    ERI::VRRFunctions[q](a, buf.list.data());
    for (size_t i = 0; i < buf.blocks; ++i) ASSERT_EQ(buf.storage[i], first[i]) << q << " " << i;
  }
}

// (ss|ss) is the prefactor times F0(T); (ps|ss) is F C00 of its single root.
TEST(GTOElectronRepulsionIntegralDRKKernels, SmallestMembers) {
  const auto& a = Args(1);
  KernelBuffer ss({0, 0, 0, 0});
  ERI::DoDRKVRR_0_0_0_0(a, ss.list.data());
  EXPECT_NEAR(ss.storage[0], a.prefactor * BoysFunction::Calc(a.T, 0),
              1e-14 * std::fabs(ss.storage[0]));
  KernelBuffer ps({1, 0, 0, 0});
  ERI::DoDRKVRR_1_0_0_0(a, ps.list.data());
  double u, w;
  RysPolynomial::CalcRootsWeights_123(1, a.T, &u, &w);
  const double F = w * a.prefactor;
  EXPECT_DOUBLE_EQ(ps.storage[0], F * (a.PA.x - u * a.rhoOverZetaPQ.x));
  EXPECT_DOUBLE_EQ(ps.storage[1], F * (a.PA.y - u * a.rhoOverZetaPQ.y));
  EXPECT_DOUBLE_EQ(ps.storage[2], F * (a.PA.z - u * a.rhoOverZetaPQ.z));
}

// Members without ket angular momentum read no ket field, and no member reads 2T or
// prefactor exp(-T): NaN there changes no bit.
TEST(GTOElectronRepulsionIntegralDRKKernels, UnreadFieldsDoNotMatter) {
  auto classes = AllClasses();
  const auto& a = Args(0);
  ERI::VRRArgs b = a;
  b.twoT = kNaN;
  b.prefactorExpT = kNaN;
  ERI::VRRArgs k = b;
  k.oneOver2Eta = k.rhoOverEta = k.oneOver2ZetaEta = kNaN;
  k.QC = Vec3D(kNaN, kNaN, kNaN);
  k.rhoOverEtaPQ = Vec3D(kNaN, kNaN, kNaN);
  int ketless = 0;
  for (size_t q = 0; q < classes.size(); ++q) {
    const bool noKet = classes[q].lc == 0 && classes[q].ld == 0;
    KernelBuffer x(classes[q]), y(classes[q]);
    ERI::VRRFunctions[q](a, x.list.data());
    ERI::VRRFunctions[q](noKet ? k : b, y.list.data());
    for (size_t i = 0; i < x.blocks; ++i) ASSERT_EQ(x.storage[i], y.storage[i]) << q << " " << i;
    ketless += noKet;
  }
  EXPECT_EQ(ketless, 21);
}

// The two-dimensional routines on exact values: C00 = 1, B10 = 2, D00 = 3, B01 = 5, B00 = 7,
// I(0,0) = 1 give integers (hand-evaluated recurrences), so the tables must match exactly.
struct CoreCase {
  const char* name;
  void (*core)(double, double, double, double, double, double*);
  std::vector<double> want;
};

class GTOElectronRepulsionIntegralDRKCores : public testing::TestWithParam<CoreCase> {};

TEST_P(GTOElectronRepulsionIntegralDRKCores, ExactTable) {
  auto const& c = GetParam();
  std::vector<double> t(c.want.size() + 4, kNaN);
  t[0] = 1.0;
  c.core(1.0, 2.0, 3.0, 5.0, 7.0, t.data());
  for (size_t p = 0; p < c.want.size(); ++p) EXPECT_EQ(t[p], c.want[p]) << "slot " << p;
  for (size_t p = c.want.size(); p < t.size(); ++p) EXPECT_TRUE(std::isnan(t[p])) << "slot " << p;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GTOElectronRepulsionIntegralDRKCores,
    testing::Values(CoreCase{"Shape00", &ERI::DoDRKVRR_0_0_0_0_Core, {1}},
                    CoreCase{"Shape10", &ERI::DoDRKVRR_1_0_0_0_Core, {1, 1}},
                    // I(2,0) = C00 I(1,0) + B10 = 3.
                    CoreCase{"Shape20", &ERI::DoDRKVRR_1_1_0_0_Core, {1, 1, 3}},
                    CoreCase{"Shape21", &ERI::DoDRKVRR_1_1_1_0_Core, {1, 3, 1, 10, 3, 23}},
                    CoreCase{"Shape22", &ERI::DoDRKVRR_1_1_1_1_Core,
                             {1, 3, 1, 14, 10, 3, 56, 23, 224}},
                    CoreCase{"Shape22OtherClass", &ERI::DoDRKVRR_2_0_1_1_Core,
                             {1, 3, 1, 14, 10, 3, 56, 23, 224}}),
    [](testing::TestParamInfo<CoreCase> const& info) { return std::string(info.param.name); });

// Inputs a shape does not read, the first slot as a scale, shared shapes and the largest table.
TEST(GTOElectronRepulsionIntegralDRKKernels, CoreProperties) {
  const double C00 = 0.37, B10 = 0.21, D00 = -0.43, B01 = 0.17, B00 = 0.09;
  // fmax = 0 reads neither D00, B01 nor B00; emax = 1 reads no B10; fmax = 1 no B01.
  double a[6] = {1, kNaN, kNaN, kNaN, kNaN, kNaN}, b[6] = {1, kNaN, kNaN, kNaN, kNaN, kNaN};
  ERI::DoDRKVRR_5_0_0_0_Core(C00, B10, D00, B01, B00, a);
  ERI::DoDRKVRR_5_0_0_0_Core(C00, B10, kNaN, kNaN, kNaN, b);
  for (int p = 0; p < 6; ++p) EXPECT_EQ(a[p], b[p]) << p;
  double c[4] = {1, kNaN, kNaN, kNaN}, d[4] = {1, kNaN, kNaN, kNaN};
  ERI::DoDRKVRR_1_0_1_0_Core(C00, B10, D00, B01, B00, c);
  ERI::DoDRKVRR_1_0_1_0_Core(C00, kNaN, D00, kNaN, B00, d);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(c[p], d[p]) << p;
  // Two classes of shape (4, 1) give bit-identical tables.
  double e[10] = {1}, f[10] = {1};
  ERI::DoDRKVRR_2_2_1_0_Core(C00, B10, D00, B01, B00, e);
  ERI::DoDRKVRR_3_1_1_0_Core(C00, B10, D00, B01, B00, f);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(e[p], f[p]) << p;
  // Shape (10, 10): 121 slots, the last (I(10,10)) at 120; I(0,0) = 4 scales every entry by 4
  // exactly, I(0,0) = 0 gives zeros; with B00 = 0 the table separates, I(e,f) = I(e,0) I(0,f)
  // (I(3,0) at 9, I(0,2) at 3, I(3,2) at 18).
  std::vector<double> one(122, kNaN), four(122, kNaN), zero(122, kNaN);
  one[0] = 1.0;
  four[0] = 4.0;
  zero[0] = 0.0;
  ERI::DoDRKVRR_5_5_5_5_Core(C00, B10, D00, B01, B00, one.data());
  ERI::DoDRKVRR_5_5_5_5_Core(C00, B10, D00, B01, B00, four.data());
  ERI::DoDRKVRR_5_5_5_5_Core(C00, B10, D00, B01, B00, zero.data());
  for (int p = 0; p < 121; ++p) {
    EXPECT_EQ(four[p], 4.0 * one[p]) << p;
    EXPECT_EQ(zero[p], 0.0) << p;
  }
  EXPECT_FALSE(std::isnan(one[120]));
  EXPECT_TRUE(std::isnan(one[121]));
  ERI::DoDRKVRR_5_5_5_5_Core(C00, B10, D00, B01, 0.0, one.data());
  EXPECT_NEAR(one[18], one[9] * one[3], 1e-15);
}

}  // namespace
}  // namespace vexalo

#endif
