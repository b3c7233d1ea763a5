// The generated Obara-Saika first-derivative vertical kernels of the s, p and d classes (quartet
// types 0 .. 20): every
// member against the generic Obara-Saika recursion over its output layout, the buffer contract
// (guards, no dependence on earlier contents, Boys entries beyond L+1 unread), the record fields
// a member must ignore, and the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "basis/BoysFunction.h"
#include "basis/GTOElectronRepulsionIntegral.h"
#include "basis/tests/EriReference.h"

#ifdef TARNU_HAVE_GENERATED_OSD1VRR

namespace vexalo {
namespace {

typedef GTOElectronRepulsionIntegral ERI;
using eritest::NumCart;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Member {
  const char* name;
  int q, la, lb, lc, ld, outputs, scratch;  // output count and scratch bound of the member table
  ERI::VRRFunction fn;
};

std::vector<Member> Members() {
  return {{"ssss", 0, 0, 0, 0, 0, 7, 0, &ERI::DoOSVRRD1_0_0_0_0},
          {"psss", 1, 1, 0, 0, 0, 19, 3, &ERI::DoOSVRRD1_1_0_0_0},
          {"psps", 2, 1, 0, 1, 0, 51, 18, &ERI::DoOSVRRD1_1_0_1_0},
          {"ppss", 3, 1, 1, 0, 0, 47, 10, &ERI::DoOSVRRD1_1_1_0_0},
          {"ppps", 4, 1, 1, 1, 0, 123, 43, &ERI::DoOSVRRD1_1_1_1_0},
          {"pppp", 5, 1, 1, 1, 1, 279, 118, &ERI::DoOSVRRD1_1_1_1_1},
          {"dsss", 6, 2, 0, 0, 0, 37, 10, &ERI::DoOSVRRD1_2_0_0_0},
          {"dsps", 7, 2, 0, 1, 0, 99, 43, &ERI::DoOSVRRD1_2_0_1_0},
          {"dspp", 8, 2, 0, 1, 1, 237, 118, &ERI::DoOSVRRD1_2_0_1_1},
          {"dsds", 9, 2, 0, 2, 0, 192, 144, &ERI::DoOSVRRD1_2_0_2_0},
          {"dpss", 10, 2, 1, 0, 0, 82, 23, &ERI::DoOSVRRD1_2_1_0_0},
          {"dpps", 11, 2, 1, 1, 0, 214, 81, &ERI::DoOSVRRD1_2_1_1_0},
          {"dppp", 12, 2, 1, 1, 1, 482, 204, &ERI::DoOSVRRD1_2_1_1_1},
          {"dpds", 13, 2, 1, 2, 0, 412, 261, &ERI::DoOSVRRD1_2_1_2_0},
          {"dpdp", 14, 2, 1, 2, 1, 832, 522, &ERI::DoOSVRRD1_2_1_2_1},
          {"ddss", 15, 2, 2, 0, 0, 148, 44, &ERI::DoOSVRRD1_2_2_0_0},
          {"ddps", 16, 2, 2, 1, 0, 382, 162, &ERI::DoOSVRRD1_2_2_1_0},
          {"ddpp", 17, 2, 2, 1, 1, 836, 479, &ERI::DoOSVRRD1_2_2_1_1},
          {"ddds", 18, 2, 2, 2, 0, 733, 444, &ERI::DoOSVRRD1_2_2_2_0},
          {"dddp", 19, 2, 2, 2, 1, 1438, 1083, &ERI::DoOSVRRD1_2_2_2_1},
          {"dddd", 20, 2, 2, 2, 2, 2449, 1742, &ERI::DoOSVRRD1_2_2_2_2}};
}

// Boys array of a first-derivative member: L + 2 values, highest order first.
std::vector<double> BoysArray(ERI::VRRArgs const& a, int L) {
  std::vector<double> b(L + 2);
  b[0] = a.prefactor * BoysFunction::Calc(a.T, L + 1);
  for (int k = 0; k <= L; ++k)
    b[k + 1] = std::fma(a.twoT, b[k], a.prefactorExpT) / (2 * (L + 1 - k) - 1);
  return b;
}

// The output layout from the generic recursion: shells of a from max(la-1, 0) to la+lb+1, per
// component of a the ket shells (widened by one on each side for la <= e <= la+lb), ket
// components innermost. Returns the values and, per value, its class's largest magnitude.
void Reference(Member const& m, ERI::VRRArgs const& a, std::vector<double>* values,
               std::vector<double>* scale) {
  const int E = m.la + m.lb + 1, F = m.lc + m.ld + 1, L = m.la + m.lb + m.lc + m.ld + 1;
  eritest::VRRTable t(E, F, L);
  ERI::DoVRR_Generic(E, F, L, a, t.table.data());
  values->clear();
  scale->clear();
  for (int e = std::max(m.la - 1, 0); e <= E; ++e) {
    const bool wide = e >= m.la && e <= m.la + m.lb;
    const int f0 = wide ? std::max(m.lc - 1, 0) : m.lc, f1 = wide ? F : m.lc + m.ld;
    for (int ie = 0; ie < NumCart(e); ++ie)
      for (int f = f0; f <= f1; ++f) {
        const double* b = t.Block(e, f, 0);
        double big = 0;
        for (int k = 0; k < NumCart(e) * NumCart(f); ++k) big = std::max(big, std::fabs(b[k]));
        for (int jf = 0; jf < NumCart(f); ++jf) {
          values->push_back(b[ie * NumCart(f) + jf]);
          scale->push_back(big);
        }
      }
  }
}

const ERI::VRRArgs& Args(int which) {
  static const ERI::VRRArgs a[3] = {
      eritest::MakeArgs(1.3, {0.1, -0.2, 0.3}, 0.7, {0.5, 0.4, -0.1}, 0.9, {-0.3, 0.2, 0.6}, 1.6,
                        {0.2, -0.5, 0.1}),
      eritest::MakeArgs(0.8, {0.0, 0.0, 0.0}, 2.1, {1.2, -0.4, 0.7}, 1.7, {2.1, 1.4, -0.9}, 0.35,
                        {1.5, 0.3, 0.2}),
      // All four centres on one point: P - A, Q - C and P - Q vanish.
      eritest::MakeArgs(1.1, {0.4, 0.4, 0.4}, 0.5, {0.4, 0.4, 0.4}, 0.9, {0.4, 0.4, 0.4}, 2.0,
                        {0.4, 0.4, 0.4}),
  };
  return a[which];
}

class GTOElectronRepulsionIntegralOSD1Kernels : public testing::TestWithParam<Member> {};

// Every output slot against the generic recursion to 1e-12 of its class's largest value; the
// output and scratch guards stay untouched and the Boys entries beyond L+1 are never read.
TEST_P(GTOElectronRepulsionIntegralOSD1Kernels, AgreesWithTheGenericRecursion) {
  const Member m = GetParam();
  const int L = m.la + m.lb + m.lc + m.ld;
  for (int g = 0; g < 3; ++g) {
    const auto& a = Args(g);
    std::vector<double> boys = BoysArray(a, L);
    boys.push_back(kNaN);
    std::vector<double> out(m.outputs + 8, kNaN), work(m.scratch + 8, kNaN);
    m.fn(a, boys.data(), work.data(), out.data());
    std::vector<double> ref, scale;
    Reference(m, a, &ref, &scale);
    ASSERT_EQ(ref.size(), size_t(m.outputs));
    for (int k = 0; k < m.outputs; ++k)
      ASSERT_NEAR(out[k], ref[k], 1e-12 * scale[k]) << "slot " << k << " arguments " << g;
    for (int k = m.outputs; k < m.outputs + 8; ++k) EXPECT_TRUE(std::isnan(out[k])) << k;
    for (int k = m.scratch; k < m.scratch + 8; ++k) EXPECT_TRUE(std::isnan(work[k])) << k;
  }
}

// The output does not depend on what the arrays held, nor on 2T, prefactor exp(-T), T or the
// prefactor; members with a ket pair (s, s) do not depend on 1/(2 eta) or rho/eta.
TEST_P(GTOElectronRepulsionIntegralOSD1Kernels, IgnoresWhatItMustNotRead) {
  const Member m = GetParam();
  const int L = m.la + m.lb + m.lc + m.ld;
  const auto& a = Args(0);
  std::vector<double> boys = BoysArray(a, L);
  std::vector<double> out1(m.outputs), work1(m.scratch + 1, 0.0);
  m.fn(a, boys.data(), work1.data(), out1.data());
  ERI::VRRArgs b = a;
  b.T = b.twoT = b.prefactorExpT = b.prefactor = kNaN;
  if (m.lc == 0 && m.ld == 0) b.oneOver2Eta = b.rhoOverEta = kNaN;
  if (m.q == 0) b.oneOver2Zeta = b.rhoOverZeta = b.oneOver2ZetaEta = kNaN;
  std::vector<double> out2(m.outputs, 1e300), work2(m.scratch + 1, -1e300);
  m.fn(b, boys.data(), work2.data(), out2.data());
  for (int k = 0; k < m.outputs; ++k) ASSERT_EQ(out1[k], out2[k]) << "slot " << k;
}

INSTANTIATE_TEST_SUITE_P(Members, GTOElectronRepulsionIntegralOSD1Kernels,
                         testing::ValuesIn(Members()),
                         [](testing::TestParamInfo<Member> const& info) {
                           return std::string(info.param.name);
                         });

// The two largest members: on one centre (PA, QC and P - Q zero) every output whose exponents
// add up to an odd number in some direction is exactly zero, and no other is; zero Boys values
// give zeros, doubled Boys values doubled outputs, exactly.
TEST(GTOElectronRepulsionIntegralOSD1Large, ParityZerosAndLinearity) {
  auto members = Members();
  for (int q : {19, 20}) {
    Member const& m = members[q];
    const int L = m.la + m.lb + m.lc + m.ld;
    ERI::VRRArgs a = Args(0);
    a.PA = a.QC = a.rhoOverZetaPQ = a.rhoOverEtaPQ = Vec3D(0.0, 0.0, 0.0);
    std::vector<double> boys = BoysArray(a, L), twice(boys), zero(boys.size(), 0.0);
    for (double& v : twice) v *= 2;
    std::vector<double> out(m.outputs), out2(m.outputs), out0(m.outputs), work(m.scratch);
    m.fn(a, boys.data(), work.data(), out.data());
    m.fn(a, twice.data(), work.data(), out2.data());
    m.fn(a, zero.data(), work.data(), out0.data());
    int zeros = 0;
    for (int k = 0; k < m.outputs; ++k) {
      zeros += out[k] == 0.0;
      ASSERT_EQ(out2[k], 2 * out[k]) << q << " " << k;
      ASSERT_EQ(out0[k], 0.0) << q << " " << k;
    }
    EXPECT_EQ(zeros, q == 19 ? 1206 : 2160) << q;
  }
}

// Entry q of the table is the member of quartet type q, for the 16 types 0 .. 15; (ss|ss) copies
// its [s|s]^(0) from the Boys value of order 0 and leaves the scratch array alone.
TEST(GTOElectronRepulsionIntegralOSD1Table, EntriesAndSmallestMember) {
  auto members = Members();
  for (int q = 0; q < 16; ++q) EXPECT_EQ(ERI::VRRD1Funs[q], members[q].fn) << q;
  double boys[2] = {0.25, 0.75}, work[1] = {kNaN}, out[7];
  ERI::VRRD1Funs[0](Args(0), boys, work, out);
  EXPECT_EQ(out[0], 0.75);
  EXPECT_TRUE(std::isnan(work[0]));
  // [p_x|s]^(0) = PA_x [s|s]^(0) - (rho/zeta)(P-Q)_x [s|s]^(1); [s|p_x]^(0) with QC and +.
  EXPECT_NEAR(out[4], Args(0).PA.x * 0.75 - Args(0).rhoOverZetaPQ.x * 0.25, 1e-16);
  EXPECT_NEAR(out[1], Args(0).QC.x * 0.75 + Args(0).rhoOverEtaPQ.x * 0.25, 1e-16);
}

}  // namespace
}  // namespace vexalo

#endif
