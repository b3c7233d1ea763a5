// The generated Rys first-derivative kernels: every member against the generic Obara-Saika
// recursion, the buffer contract (cleared corner block, no accumulation across calls, nothing
// written past the tables), the fields a member must ignore, and the two-dimensional cores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/tests/EriReference.h"

#ifdef TARNU_HAVE_GENERATED_D1VRR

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

// The kernel buffer of a class: blocks [e0|f0], e = a .. A, f = c .. C back to back, then the
// roots, the weights, three tables of (A+1)(C+1) doubles and the member's scratch, all NaN to
// start with.
struct KernelBuffer {
  int a, A, c, C, n, nb;
  std::vector<double> storage;
  std::vector<double*> list;
  std::vector<size_t> offset;
  KernelBuffer(Class k, int q) {
    a = std::max(k.la - 1, 0), A = k.la + k.lb + 1, c = std::max(k.lc - 1, 0), C = k.lc + k.ld + 1;
    n = (A + C) / 2 + 1;
    nb = (A - a + 1) * (C - c + 1);
    size_t off = 0;
    for (int e = a; e <= A; ++e)
      for (int f = c; f <= C; ++f) {
        offset.push_back(off);
        off += NumCart(e) * NumCart(f);
      }
    for (int k2 = 0; k2 < 6; ++k2) {
      offset.push_back(off);
      off += k2 < 2 ? n : k2 < 5 ? (A + 1) * (C + 1) : ERI::D1VRRScratchSize[q];
    }
    storage.assign(off, kNaN);
    for (size_t o : offset) list.push_back(storage.data() + o);
  }
  double* Block(int e, int f) { return list[(e - a) * (C - c + 1) + (f - c)]; }
  double* Table(int dir) { return list[nb + 2 + dir]; }
};

// Rys kernels against the Obara-Saika blocks [e0|f0]^(0) of the generic recursion for the same
// record; the corner block is zero and the last reserved entry of each table stays untouched.
TEST(GTOElectronRepulsionIntegralD1Kernels, EveryMemberAgreesWithTheGenericRecursion) {
  const ERI::VRRArgs args[3] = {
      eritest::MakeArgs(1.3, {0.1, -0.2, 0.3}, 0.7, {0.5, 0.4, -0.1}, 0.9, {-0.3, 0.2, 0.6}, 1.6,
                        {0.2, -0.5, 0.1}),
      eritest::MakeArgs(0.8, {0.0, 0.0, 0.0}, 2.1, {1.2, -0.4, 0.7}, 1.7, {2.1, 1.4, -0.9}, 0.35,
                        {1.5, 0.3, 0.2}),
      // P = Q: T = 0.
      eritest::MakeArgs(1.0, {0.3, 0.0, 0.0}, 1.0, {-0.3, 0.0, 0.0}, 2.0, {0.0, 0.2, 0.0}, 2.0,
                        {0.0, -0.2, 0.0}),
  };
  auto classes = AllClasses();
  ASSERT_EQ(classes.size(), 231u);
  for (auto const& a : args)
    for (size_t q = 0; q < classes.size(); ++q) {
      const Class k = classes[q];
      KernelBuffer buf(k, static_cast<int>(q));
      ERI::D1VRRFunctions[q](a, buf.list.data());
      const int L = buf.A + buf.C;
      eritest::VRRTable t(buf.A, buf.C, L);
      ERI::DoVRR_Generic(buf.A, buf.C, L, a, t.table.data());
      double scale = 0;
      for (int e = buf.a; e <= buf.A; ++e)
        for (int f = buf.c; f <= buf.C; ++f) {
          if (e == buf.A && f == buf.C) continue;
          const double* g = t.Block(e, f, 0);
          for (int i = 0; i < NumCart(e) * NumCart(f); ++i) scale = std::max(scale, std::fabs(g[i]));
        }
      // The double-precision Obara-Saika recursion loses a few digits at the highest orders.
      const double tol = (L <= 14 ? 1e-12 : 1e-11) * scale;
      for (int e = buf.a; e <= buf.A; ++e)
        for (int f = buf.c; f <= buf.C; ++f) {
          const double* got = buf.Block(e, f);
          const double* ref = t.Block(e, f, 0);
          for (int i = 0; i < NumCart(e) * NumCart(f); ++i) {
            if (e == buf.A && f == buf.C)
              ASSERT_EQ(got[i], 0.0) << "corner of type " << q;
            else
              ASSERT_NEAR(got[i], ref[i], tol)
                  << "type " << q << " block [" << e << "|" << f << "] element " << i << " T "
                  << a.T;
          }
        }
      const int used = (buf.A + 1) * (buf.C + 1) - 1;
      for (int dir = 0; dir < 3; ++dir) {
        EXPECT_EQ(buf.Table(dir)[0], 1.0) << q;
        EXPECT_TRUE(std::isnan(buf.Table(dir)[used])) << "type " << q << " wrote past its table";
      }
    }
}

// A second call with the same record gives the same blocks, whatever the buffer held: nothing
// accumulates across calls.
TEST(GTOElectronRepulsionIntegralD1Kernels, CallsDoNotAccumulate) {
  auto classes = AllClasses();
  const ERI::VRRArgs a = eritest::MakeArgs(1.1, {0.1, 0.3, -0.2}, 0.6, {-0.4, 0.2, 0.5}, 0.8,
                                           {0.7, -0.6, 0.1}, 1.9, {0.2, 0.9, -0.3});
  for (size_t q : {size_t(0), size_t(6), size_t(44), size_t(119), size_t(230)}) {
    KernelBuffer buf(classes[q], static_cast<int>(q));
    ERI::D1VRRFunctions[q](a, buf.list.data());
    const size_t blocks = buf.offset[static_cast<size_t>(buf.nb)];
    std::vector<double> first(buf.storage.begin(), buf.storage.begin() + blocks);
    for (size_t i = 0; i < blocks; ++i) buf.storage[i] = 1e300 * (i % 3 ? 1 : -1);
    ERI::D1VRRFunctions[q](a, buf.list.data());
    for (size_t i = 0; i < blocks; ++i) ASSERT_EQ(buf.storage[i], first[i]) << q << " " << i;
  }
}

// Members with a ket pair (s, s) have a ket top of 1: 1/(2 eta) and rho/eta enter only B01,
// which their cores never read, so NaN there changes nothing.
TEST(GTOElectronRepulsionIntegralD1Kernels, KetTopOneIgnoresTheKetExponentFields) {
  auto classes = AllClasses();
  const ERI::VRRArgs a = eritest::MakeArgs(1.3, {0.1, -0.2, 0.3}, 0.7, {0.5, 0.4, -0.1}, 0.9,
                                           {-0.3, 0.2, 0.6}, 1.6, {0.2, -0.5, 0.1});
  ERI::VRRArgs b = a;
  b.oneOver2Eta = kNaN;
  b.rhoOverEta = kNaN;
  b.twoT = kNaN;           // never read by the family
  b.prefactorExpT = kNaN;  // never read by the family
  int checked = 0;
  for (size_t q = 0; q < classes.size(); ++q) {
    if (classes[q].lc != 0) continue;
    KernelBuffer x(classes[q], static_cast<int>(q)), y(classes[q], static_cast<int>(q));
    ERI::D1VRRFunctions[q](a, x.list.data());
    ERI::D1VRRFunctions[q](b, y.list.data());
    const size_t blocks = x.offset[static_cast<size_t>(x.nb)];
    for (size_t i = 0; i < blocks; ++i) ASSERT_EQ(x.storage[i], y.storage[i]) << q << " " << i;
    ++checked;
  }
  EXPECT_EQ(checked, 21);
}

// The cores: the worked (3, 2) table, writes only positions 1 .. N-1, scaling by a power of two
// of I(0, 0) is exact, and members of one shape share one table.
TEST(GTOElectronRepulsionIntegralD1Kernels, Cores) {
  const double C00 = 0.37, B10 = 0.21, D00 = -0.43, B01 = 0.17, B00 = 0.09;
  // Shape (3, 2) (the members 0_3_0_2 and 1_2_0_2), positions from the diagonal order.
  double t[12];
  for (double& v : t) v = kNaN;
  t[0] = 1.0;
  ERI::DoDRKVRRD1_0_3_0_2_Core(C00, B10, D00, B01, B00, t);
  const double I01 = D00, I10 = C00, I02 = D00 * I01 + B01, I11 = C00 * I01 + B00,
               I20 = C00 * I10 + B10, I12 = C00 * I02 + 2 * B00 * I01,
               I21 = D00 * I20 + 2 * B00 * I10, I30 = C00 * I20 + 2 * B10 * I10,
               I22 = C00 * I12 + B10 * I02 + 2 * B00 * I11, I31 = D00 * I30 + 3 * B00 * I20;
  const double want[11] = {1.0, I01, I10, I02, I11, I20, I12, I21, I30, I22, I31};
  for (int p = 0; p < 11; ++p) EXPECT_NEAR(t[p], want[p], 1e-15) << p;
  EXPECT_TRUE(std::isnan(t[11]));
  double u[12];
  for (double& v : u) v = kNaN;
  u[0] = 1.0;
  ERI::DoDRKVRRD1_1_2_0_2_Core(C00, B10, D00, B01, B00, u);
  for (int p = 0; p < 11; ++p) EXPECT_EQ(t[p], u[p]) << p;
  // Shape (11, 11), the largest: I(0, 0) = 4 scales every entry exactly by 4.
  std::vector<double> big(144, kNaN), big4(144, kNaN);
  big[0] = 1.0;
  big4[0] = 4.0;
  ERI::DoDRKVRRD1_4_7_4_7_Core(C00, B10, D00, B01, B00, big.data());
  ERI::DoDRKVRRD1_4_7_4_7_Core(C00, B10, D00, B01, B00, big4.data());
  for (int p = 0; p < 143; ++p) EXPECT_EQ(big4[p], 4.0 * big[p]) << p;
  EXPECT_TRUE(std::isnan(big[143]));
  // With B00 = 0 the table separates: I(e, f) = I(e, 0) I(0, f). Positions in (11, 11):
  // I(3, 0) at 9, I(0, 2) at 3, I(3, 2) at 18.
  ERI::DoDRKVRRD1_4_7_4_7_Core(C00, B10, D00, B01, 0.0, big.data());
  EXPECT_NEAR(big[18], big[9] * big[3], 1e-15);
}

}  // namespace
}  // namespace vexalo

#endif
