// The further older-signature transfer kernels ((l, l+2), (5,7), (6,6), (7,4), (7,5)) and the
// second-derivative ket tables that hold some of them. Each member is checked against a plain
// evaluation of the horizontal recursion
//   (A, B) of (e, j) = fma(V_d, (A, B - 1_d) of (e, j - 1), (A + 1_d, B - 1_d) of (e + 1, j - 1)),
// with the direction d written from its statement (the smaller of the first two non-zero
// exponents of B, the earlier axis on a tie; x for B with x and y exponents whenever A has a z
// exponent), started from every result element: the written elements bit for bit, every other
// element of the intermediate classes keeps a sentinel, and the written counts per class are
// those stated for the member. The results also follow the binomial expansion of the transfer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CartesianComponents.h"
#include "basis/GTOHorizontalRecursionRelation.h"
#include "support/CaseName.h"

namespace vexalo {
namespace {

using cartesian_components::Axis;
using cartesian_components::Comp;
using cartesian_components::Comps;
using cartesian_components::Idx;
using cartesian_components::NC;
typedef GTOHorizontalRecursionRelation HRR;
const double Sentinel = -3.5e301;


int Direction(Comp const& A, Comp const& B) {
  int p = -1, q = -1;
  for (int d = 0; d < 3; ++d)
    if (B[d] > 0) {
      if (p < 0) {
        p = d;
      } else if (q < 0) {
        q = d;
      }
    }
  if (q < 0) return p;
  if (p == 0 && q == 1 && A[2] > 0) return 0;
  return B[p] > B[q] ? q : p;
}

// The buffers of one call of member (a, b): slot s holds class (e, j), j = 0 .. b, e = a .. a+b-j.
struct Call {
  int a, b, n;
  bool bra;
  std::vector<std::pair<int, int>> cls;
  std::vector<std::vector<double>> buf;
  std::vector<double*> ptr;
  Call(int a, int b, int n, bool bra, std::mt19937& gen) : a(a), b(b), n(n), bra(bra) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 0; j <= b; ++j)
      for (int e = a; e <= a + b - j; ++e) {
        cls.push_back({e, j});
        buf.emplace_back(static_cast<std::size_t>(NC(e) * NC(j) * n), Sentinel);
        if (j == 0)
          for (double& x : buf.back()) x = u(gen);
      }
    for (auto& v : buf) ptr.push_back(v.data());
  }
  int Slot(int e, int j) const { return j * (b + 1) - j * (j - 1) / 2 + (e - a); }
  // Element P of class (e, j) for batch element t.
  double& At(int e, int j, int P, int t) {
    const int s = Slot(e, j);
    const std::size_t pos = bra ? static_cast<std::size_t>(P) * n + t : static_cast<std::size_t>(t) * NC(e) * NC(j) + P;
    return buf[static_cast<std::size_t>(s)][pos];
  }
};

// Plain recursion with memo: (e, j, P, t) -> value; the memo keys are the elements reached.
struct Recursion {
  Call& in;
  Vec3D V;
  std::map<std::tuple<int, int, int, int>, double> memo;
  double Value(int e, int j, Comp const& A, Comp const& B, int t) {
    if (j == 0) return in.At(e, 0, Idx(A), t);
    const auto key = std::make_tuple(e, j, Idx(A) * NC(j) + Idx(B), t);
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    const int d = Direction(A, B);
    Comp Bl = B, Ah = A;
    Bl[d] -= 1;
    Ah[d] += 1;
    const double v = std::fma(Axis(V, d), Value(e, j - 1, A, Bl, t), Value(e + 1, j - 1, Ah, Bl, t));
    memo[key] = v;
    return v;
  }
};

struct Member {
  std::string name;
  int a, b;
  bool bra;
  HRR::HRRListFunction kernel;
  std::vector<int> written;  // stated written elements per class of levels 1 .. b, in slot order
};
void PrintTo(Member const& m, std::ostream* os) { *os << m.name; }

std::vector<int> Counts(std::vector<std::vector<int>> const& levels) {
  std::vector<int> v;
  for (auto const& l : levels) v.insert(v.end(), l.begin(), l.end());
  return v;
}

const std::vector<int> W02 = Counts({{3, 6}, {6}});
const std::vector<int> W13 = Counts({{9, 18, 21}, {13, 22}, {30}});
const std::vector<int> W24 = Counts({{18, 30, 40, 42}, {24, 36, 46}, {51, 66}, {90}});
const std::vector<int> W35 = Counts({{30, 45, 63, 72, 75}, {42, 57, 75, 84}, {72, 92, 108}, {132, 159}, {210}});
const std::vector<int> W46 = Counts({{45, 63, 84, 101, 111, 116},
                                     {65, 83, 104, 121, 131},
                                     {100, 123, 144, 160},
                                     {175, 209, 234},
                                     {285, 324},
                                     {420}});
const std::vector<int> W57 = Counts({{63, 84, 108, 135, 151, 158, 167},
                                     {93, 114, 138, 165, 181, 187},
                                     {138, 164, 188, 215, 231},
                                     {222, 262, 292, 311},
                                     {369, 416, 456},
                                     {543, 601},
                                     {756}});
const std::vector<int> W66 = Counts({{84, 108, 135, 156, 170, 177},
                                     {126, 150, 177, 198, 212},
                                     {196, 227, 254, 274},
                                     {336, 382, 415},
                                     {539, 592},
                                     {784}});
const std::vector<int> W74 = Counts({{108, 135, 155, 162}, {164, 191, 211}, {316, 351}, {540}});
const std::vector<int> W75 = Counts({{108, 135, 165, 182, 189}, {164, 191, 221, 238}, {272, 308, 336}, {488, 539}, {756}});

const Member Members[] = {
    {"bra_0_2", 0, 2, true, HRR::DoHRR_0_2_X, W02},   {"ket_0_2", 0, 2, false, HRR::DoHRR_X_0_2, W02},
    {"bra_1_3", 1, 3, true, HRR::DoHRR_1_3_X, W13},   {"ket_1_3", 1, 3, false, HRR::DoHRR_X_1_3, W13},
    {"bra_2_4", 2, 4, true, HRR::DoHRR_2_4_X, W24},   {"ket_2_4", 2, 4, false, HRR::DoHRR_X_2_4, W24},
    {"bra_3_5", 3, 5, true, HRR::DoHRR_3_5_X, W35},   {"ket_3_5", 3, 5, false, HRR::DoHRR_X_3_5, W35},
    {"bra_4_6", 4, 6, true, HRR::DoHRR_4_6_X, W46},   {"ket_4_6", 4, 6, false, HRR::DoHRR_X_4_6, W46},
    {"bra_5_7", 5, 7, true, HRR::DoHRR_5_7_X, W57},   {"ket_5_7", 5, 7, false, HRR::DoHRR_X_5_7, W57},
    {"bra_6_6", 6, 6, true, HRR::DoHRR_6_6_X, W66},   {"bra_7_4", 7, 4, true, HRR::DoHRR_7_4_X, W74},
    {"ket_7_4", 7, 4, false, HRR::DoHRR_X_7_4, W74},  {"bra_7_5", 7, 5, true, HRR::DoHRR_7_5_X, W75},
    {"ket_7_5", 7, 5, false, HRR::DoHRR_X_7_5, W75},
};

class OlderExtraMember : public ::testing::TestWithParam<Member> {};

TEST_P(OlderExtraMember, MatchesRecursionAndWritesOnlyItsPlan) {
  Member const& m = GetParam();
  std::mt19937 gen(17 + 31 * m.a + m.b);
  const int n = 3;
  Call call(m.a, m.b, n, m.bra, gen);
  const std::vector<std::vector<double>> before = call.buf;
  Recursion ref{call, Vec3D(0.61, -0.37, 0.29), {}};
  m.kernel(n, ref.V, call.ptr.data());
  for (int t = 0; t < n; ++t)
    for (auto const& A : Comps(m.a))
      for (auto const& B : Comps(m.b)) ref.Value(m.a, m.b, A, B, t);
  std::vector<int> written;
  for (std::size_t s = 0; s < call.cls.size(); ++s) {
    const int e = call.cls[s].first, j = call.cls[s].second;
    if (j == 0) {
      EXPECT_EQ(call.buf[s], before[s]) << "input class (" << e << ",0) changed";
      continue;
    }
    int count = 0;
    for (int P = 0; P < NC(e) * NC(j); ++P)
      for (int t = 0; t < n; ++t) {
        const double got = call.At(e, j, P, t);
        auto it = ref.memo.find(std::make_tuple(e, j, P, t));
        if (it == ref.memo.end()) {
          ASSERT_EQ(got, Sentinel) << "class (" << e << "," << j << ") element " << P << " written";
        } else {
          ASSERT_EQ(got, it->second) << "class (" << e << "," << j << ") element " << P << " row " << t;
          count += t == 0;
        }
      }
    written.push_back(count);
  }
  EXPECT_EQ(written, m.written);

  // Whatever the directions, the result is the binomial expansion of the transfer over the
  // inputs (e, 0); with V = 0 it is the input element A + B of class (a + b, 0) exactly.
  auto binom = [](int nn, int k) {
    double r = 1;
    for (int i = 1; i <= k; ++i) r = r * (nn - k + i) / i;
    return r;
  };
  for (auto const& A : Comps(m.a))
    for (auto const& B : Comps(m.b)) {
      double sum = 0, scale = 0;
      for (int kx = 0; kx <= B[0]; ++kx)
        for (int ky = 0; ky <= B[1]; ++ky)
          for (int kz = 0; kz <= B[2]; ++kz) {
            const Comp Ak = {A[0] + kx, A[1] + ky, A[2] + kz};
            const double term = binom(B[0], kx) * binom(B[1], ky) * binom(B[2], kz) *
                                std::pow(ref.V.x, B[0] - kx) * std::pow(ref.V.y, B[1] - ky) *
                                std::pow(ref.V.z, B[2] - kz) * call.At(m.a + kx + ky + kz, 0, Idx(Ak), 1);
            sum += term;
            scale += std::fabs(term);
          }
      EXPECT_NEAR(call.At(m.a, m.b, Idx(A) * NC(m.b) + Idx(B), 1), sum, 1e-13 * scale);
    }
  m.kernel(n, Vec3D(0, 0, 0), call.ptr.data());
  for (auto const& A : Comps(m.a))
    for (auto const& B : Comps(m.b)) {
      const Comp AB = {A[0] + B[0], A[1] + B[1], A[2] + B[2]};
      for (int t = 0; t < n; ++t)
        ASSERT_EQ(call.At(m.a, m.b, Idx(A) * NC(m.b) + Idx(B), t), call.At(m.a + m.b, 0, Idx(AB), t));
    }
  // A count of zero or below reads nothing, not even the pointer list.
  for (int bad : {0, -1, -2147483647 - 1}) m.kernel(bad, ref.V, nullptr);
}

INSTANTIATE_TEST_SUITE_P(GTOHorizontalRecursionRelation, OlderExtraMember, ::testing::ValuesIn(Members),
                         [](::testing::TestParamInfo<Member> const& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

TEST(GTOHorizontalRecursionRelation, SecondDerivativeKetTablesHoldTheirMembers) {
  // Slot p of the pair (la, lb): EAND2B4 holds (la, lb + 2), EAND2A4 (la + 2, lb); the members
  // (7,0) .. (7,3) are not built, so their four slots are empty.
  const HRR::HRRListFunction b4[21] = {
      HRR::DoHRR_X_0_2, HRR::DoHRR_X_1_2, HRR::DoHRR_X_1_3, HRR::DoHRR_X_2_2, HRR::DoHRR_X_2_3, HRR::DoHRR_X_2_4,
      HRR::DoHRR_X_3_2, HRR::DoHRR_X_3_3, HRR::DoHRR_X_3_4, HRR::DoHRR_X_3_5, HRR::DoHRR_X_4_2, HRR::DoHRR_X_4_3,
      HRR::DoHRR_X_4_4, HRR::DoHRR_X_4_5, HRR::DoHRR_X_4_6, HRR::DoHRR_X_5_2, HRR::DoHRR_X_5_3, HRR::DoHRR_X_5_4,
      HRR::DoHRR_X_5_5, HRR::DoHRR_X_5_6, HRR::DoHRR_X_5_7};
  const HRR::HRRListFunction a4[21] = {
      HRR::DoHRR_X_2_0, HRR::DoHRR_X_3_0, HRR::DoHRR_X_3_1, HRR::DoHRR_X_4_0, HRR::DoHRR_X_4_1, HRR::DoHRR_X_4_2,
      HRR::DoHRR_X_5_0, HRR::DoHRR_X_5_1, HRR::DoHRR_X_5_2, HRR::DoHRR_X_5_3, HRR::DoHRR_X_6_0, HRR::DoHRR_X_6_1,
      HRR::DoHRR_X_6_2, HRR::DoHRR_X_6_3, HRR::DoHRR_X_6_4, nullptr,          nullptr,          nullptr,
      nullptr,          HRR::DoHRR_X_7_4, HRR::DoHRR_X_7_5};
  for (int p = 0; p < 21; ++p) {
    EXPECT_EQ(HRR::EAND2B4KetHRRFunctions[p], b4[p]) << "EAND2B4 slot " << p;
    EXPECT_EQ(HRR::EAND2A4KetHRRFunctions[p], a4[p]) << "EAND2A4 slot " << p;
  }
}

TEST(GTOHorizontalRecursionRelation, OlderExtraWorkedElementsAndSides) {
  std::mt19937 gen(5);
  const Vec3D V(0.43, -0.71, 0.18);
  // DoHRR_1_3_X, n = 5: element 2 of (y, xyz) of (1,3) at 72 of pointer 9 from 52 of 7 and 8.
  Call b13(1, 3, 5, true, gen);
  HRR::DoHRR_1_3_X(5, V, b13.ptr.data());
  EXPECT_EQ(b13.ptr[9][72], std::fma(b13.ptr[7][52], V.x, b13.ptr[8][52]));
  // DoHRR_X_1_3, n = 3: row 2 of the same element at 74 of pointer 9 from 46 of 7 and 82 of 8.
  Call k13(1, 3, 3, false, gen);
  HRR::DoHRR_X_1_3(3, V, k13.ptr.data());
  EXPECT_EQ(k13.ptr[9][74], std::fma(k13.ptr[7][46], V.x, k13.ptr[8][82]));
  // DoHRR_X_7_5, row 0: (x^6z, xxxxy) along x and (z^7, yyyzz) along z.
  Call k75(7, 5, 2, false, gen);
  HRR::DoHRR_X_7_5(2, V, k75.ptr.data());
  EXPECT_EQ(k75.ptr[20][43], std::fma(k75.ptr[18][31], V.x, k75.ptr[19][31]));
  EXPECT_EQ(k75.ptr[20][752], std::fma(k75.ptr[18][536], V.z, k75.ptr[19][671]));
  EXPECT_EQ(k75.ptr[11][2], Sentinel);   // (x^7, xz) of (7,2)
  EXPECT_EQ(k75.ptr[18][35], Sentinel);  // (x^6z, xxzz) of (7,4)

  // The bra and the ket member of a pair give the same numbers bit for bit, element t of the
  // bra layout against row t of the ket layout.
  const std::pair<HRR::HRRListFunction, HRR::HRRListFunction> sides[] = {
      {HRR::DoHRR_2_4_X, HRR::DoHRR_X_2_4}, {HRR::DoHRR_5_7_X, HRR::DoHRR_X_5_7},
      {HRR::DoHRR_7_5_X, HRR::DoHRR_X_7_5}};
  const int pair[3][2] = {{2, 4}, {5, 7}, {7, 5}};
  for (int c = 0; c < 3; ++c) {
    const int a = pair[c][0], b = pair[c][1], n = 2;
    Call bra(a, b, n, true, gen), ket(a, b, n, false, gen);
    for (int e = a; e <= a + b; ++e)
      for (int P = 0; P < NC(e); ++P)
        for (int t = 0; t < n; ++t) ket.At(e, 0, P, t) = bra.At(e, 0, P, t);
    sides[c].first(n, V, bra.ptr.data());
    sides[c].second(n, V, ket.ptr.data());
    for (int P = 0; P < NC(a) * NC(b); ++P)
      for (int t = 0; t < n; ++t) ASSERT_EQ(bra.At(a, b, P, t), ket.At(a, b, P, t)) << a << "," << b;
  }
}

}  // namespace
}  // namespace vexalo
