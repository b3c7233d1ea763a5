// Second-derivative transfer kernels DoHRRD2_*: every member, both sides, against a plain
// evaluation of the recursion written here from its rule (the elements a member must write, the
// direction of each, one fused multiply-add each: bit for bit), against the binomial closed form
// of the transfer (1e-13 relative), with sentinels on every element a member must leave alone;
// the stated untouched elements, the ket table and the caller's offset tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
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
const double Sentinel = -3.75e299;

Comp FromLetters(std::string const& w) {
  Comp c{0, 0, 0};
  for (char ch : w)
    if (ch != 's') ++c[ch - 'x'];
  return c;
}
std::uint64_t Bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// Direction of (E, F): F's single non-zero axis; otherwise, with p the first axis on which F is
// non-zero and q the next one, q when F_p > F_q and E has no exponent on an axis after q, else p.
int Direction(Comp const& E, Comp const& F) {
  std::vector<int> nz;
  for (int d = 0; d < 3; ++d)
    if (F[d] > 0) nz.push_back(d);
  if (nz.size() == 1) return nz[0];
  const int p = nz[0], q = nz[1];
  bool zeroAfter = true;
  for (int d = q + 1; d < 3; ++d) zeroAfter = zeroAfter && E[d] == 0;
  return (F[p] > F[q] && zeroAfter) ? q : p;
}

// The member (a, b): its classes in buffer order and the elements it must write, from the six
// result classes (a + 2 - p, b - 2 - q) down to level 1.
struct Layout {
  int a, b, top;
  std::vector<std::pair<int, int>> classes;          // entry -> (e, f)
  std::map<std::pair<int, int>, std::set<int>> need;  // (e, f) -> pair indexes written
  Layout(int a_, int b_) : a(a_), b(b_), top(b_ - 2) {
    for (int f = 0; f <= top; ++f)
      for (int e = a; e <= a + b - f; ++e) classes.push_back({e, f});
    for (int p = 0; p <= 2; ++p)
      for (int q = 0; p + q <= 2; ++q)
        if (b - 2 - q >= 1)
          for (int P = 0; P < NC(a + 2 - p) * NC(b - 2 - q); ++P) need[{a + 2 - p, b - 2 - q}].insert(P);
    for (int f = top; f >= 2; --f)
      for (int e = a; e <= a + b - f; ++e)
        for (int P : need[{e, f}]) {
          Comp E = Comps(e)[P / NC(f)], F = Comps(f)[P % NC(f)];
          int d = Direction(E, F);
          F[d] -= 1;
          need[{e, f - 1}].insert(Idx(E) * NC(f - 1) + Idx(F));
          E[d] += 1;
          need[{e + 1, f - 1}].insert(Idx(E) * NC(f - 1) + Idx(F));
        }
  }
  int Entry(int e, int f) const { return f * (b + 1) - f * (f - 1) / 2 + (e - a); }
  std::size_t Written() const {
    std::size_t n = 0;
    for (auto const& c : need) n += c.second.size();
    return n;
  }
};

// Buffers of one call in the bra (element P of item i at P n + i) or the ket layout (i N + P).
struct Call {
  Layout const& lay;
  int n;
  bool bra;
  std::vector<std::vector<double>> areas;
  std::vector<double*> ptrs;
  Call(Layout const& l, int n_, bool bra_, std::mt19937& gen, bool positive) : lay(l), n(n_), bra(bra_) {
    std::uniform_real_distribution<double> u(positive ? 0.5 : -1.0, positive ? 1.5 : 1.0);
    for (auto const& c : lay.classes) {
      std::vector<double> area(static_cast<std::size_t>(NC(c.first) * NC(c.second) * n), Sentinel);
      if (c.second == 0)
        for (auto& x : area) x = u(gen);
      areas.push_back(area);
    }
    for (auto& ar : areas) ptrs.push_back(ar.data());
  }
  double& At(int e, int f, int P, int i) {
    const std::size_t size = static_cast<std::size_t>(NC(e) * NC(f));
    auto& area = areas[static_cast<std::size_t>(lay.Entry(e, f))];
    return bra ? area[static_cast<std::size_t>(P) * n + i] : area[static_cast<std::size_t>(i) * size + P];
  }
};

// Copies the inputs of `from` into `to` in `to`'s layout.
void CopyInputs(Call& from, Call& to) {
  for (int e = from.lay.a; e <= from.lay.a + from.lay.b; ++e)
    for (int P = 0; P < NC(e); ++P)
      for (int i = 0; i < from.n; ++i) to.At(e, 0, P, i) = from.At(e, 0, P, i);
}

// (e, f)[E, F] as the closed form of the transfer: the sum over k <= F of
// prod_d C(F_d, k_d) V_d^(F_d - k_d) times (e + |k|, 0)[E + k]; returns the value and the sum of
// the magnitudes of its terms.
std::pair<double, double> Binomial(Call& c, int e, Comp const& E, Comp const& F, Vec3D const& V, int i) {
  long double sum = 0, mag = 0;
  auto choose = [](int n, int k) {
    long double r = 1;
    for (int t = 1; t <= k; ++t) r = r * (n - k + t) / t;
    return r;
  };
  for (int kx = 0; kx <= F[0]; ++kx)
    for (int ky = 0; ky <= F[1]; ++ky)
      for (int kz = 0; kz <= F[2]; ++kz) {
        long double w = choose(F[0], kx) * choose(F[1], ky) * choose(F[2], kz) *
                        std::pow(static_cast<long double>(V.x), F[0] - kx) *
                        std::pow(static_cast<long double>(V.y), F[1] - ky) *
                        std::pow(static_cast<long double>(V.z), F[2] - kz);
        Comp Ek{E[0] + kx, E[1] + ky, E[2] + kz};
        long double t = w * c.At(e + kx + ky + kz, 0, Idx(Ek), i);
        sum += t;
        mag += std::fabs(t);
      }
  return {static_cast<double>(sum), static_cast<double>(mag)};
}

struct Member {
  const char* name;
  int a, b;
  std::size_t perItem;  // elements per item as stated for the member
  HRR::HRRListFunction bra, ket;
};

#define D2(a, b, count) {"DoHRRD2_" #a "_" #b, a, b, count, HRR::DoHRRD2_##a##_##b##_X, HRR::DoHRRD2_X_##a##_##b}
const Member Members[] = {
    D2(0, 2, 0),    D2(0, 3, 30),   D2(0, 4, 115),  D2(1, 2, 0),    D2(1, 3, 57),   D2(1, 4, 210),
    D2(1, 5, 514),  D2(2, 2, 0),    D2(2, 3, 93),   D2(2, 4, 335),  D2(2, 5, 803),  D2(2, 6, 1578),
    D2(3, 2, 0),    D2(3, 3, 138),  D2(3, 4, 490),  D2(3, 5, 1159), D2(3, 6, 2261), D2(3, 7, 3980),
};
#undef D2

class SecondDerivativeTransfer : public ::testing::TestWithParam<Member> {};

// Both sides on the same inputs: every element the rule names equals the plain recursion bit for
// bit and the closed form to 1e-13 relative; every other element keeps its sentinel; the inputs
// stay as they were; bra and ket agree bit for bit.
TEST_P(SecondDerivativeTransfer, AgreesWithTheRecursionAndTouchesNothingElse) {
  Member const& m = GetParam();
  Layout lay(m.a, m.b);
  ASSERT_EQ(lay.Written(), m.perItem) << "the rule written here disagrees with the stated count";
  std::mt19937 gen(1000 + 31 * m.a + m.b);
  for (bool positive : {true, false}) {
    const int n = 3;
    std::uniform_real_distribution<double> uv(positive ? 0.3 : -1.2, positive ? 1.1 : 1.2);
    const Vec3D V(uv(gen), uv(gen), uv(gen));
    Call bra(lay, n, true, gen, positive), ket(lay, n, false, gen, positive);
    CopyInputs(bra, ket);
    const auto braInputs = bra.areas, ketInputs = ket.areas;
    m.bra(n, V, bra.ptrs.data());
    m.ket(n, V, ket.ptrs.data());

    // The plain recursion, level by level, item by item.
    std::map<std::pair<int, int>, std::vector<double>> ref;  // (e, f) -> n * size, item-major
    for (int f = 1; f <= lay.top; ++f)
      for (int e = m.a; e <= m.a + m.b - f; ++e) {
        auto& out = ref[{e, f}];
        out.assign(static_cast<std::size_t>(NC(e) * NC(f) * n), 0.0);
        for (int i = 0; i < n; ++i)
          for (int P : lay.need[{e, f}]) {
            Comp E = Comps(e)[P / NC(f)], F = Comps(f)[P % NC(f)];
            const int d = Direction(E, F);
            F[d] -= 1;
            const int lo = Idx(E) * NC(f - 1) + Idx(F);
            E[d] += 1;
            const int hi = Idx(E) * NC(f - 1) + Idx(F);
            auto get = [&](int ee, int ff, int PP) {
              return ff == 0 ? bra.At(ee, 0, PP, i) : ref[{ee, ff}][static_cast<std::size_t>(i * NC(ee) * NC(ff) + PP)];
            };
            out[static_cast<std::size_t>(i * NC(e) * NC(f) + P)] = std::fma(Axis(V, d), get(e, f - 1, lo), get(e + 1, f - 1, hi));
          }
      }

    int bad = 0;
    for (auto const& c : lay.classes) {
      const int e = c.first, f = c.second;
      if (f == 0) continue;
      auto const& need = lay.need[c];
      for (int P = 0; P < NC(e) * NC(f); ++P)
        for (int i = 0; i < n && bad < 10; ++i) {
          const double b = bra.At(e, f, P, i), k = ket.At(e, f, P, i);
          if (!need.count(P)) {
            if (b != Sentinel || k != Sentinel) {
              ++bad;
              ADD_FAILURE() << "(" << e << "," << f << ") element " << P << " item " << i << " was written";
            }
            continue;
          }
          const double r = ref[c][static_cast<std::size_t>(i * NC(e) * NC(f) + P)];
          auto closed = Binomial(bra, e, Comps(e)[P / NC(f)], Comps(f)[P % NC(f)], V, i);
          const double tol = 1e-13 * (positive ? std::fabs(closed.first) : closed.second);
          if (Bits(b) != Bits(r) || Bits(k) != Bits(r) || !(std::fabs(b - closed.first) <= tol)) {
            ++bad;
            ADD_FAILURE() << "(" << e << "," << f << ") element " << P << " item " << i << ": bra " << b << " ket "
                          << k << " recursion " << r << " closed form " << closed.first;
          }
        }
    }
    for (std::size_t s = 0; s <= static_cast<std::size_t>(m.b); ++s) {
      EXPECT_EQ(bra.areas[s], braInputs[s]) << "bra input " << s << " changed";
      EXPECT_EQ(ket.areas[s], ketInputs[s]) << "ket input " << s << " changed";
    }
  }
  // No item: nothing is read, not even the array of buffer pointers.
  for (int n : {0, -1, INT32_MIN}) {
    m.bra(n, Vec3D(), nullptr);
    m.ket(n, Vec3D(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMember, SecondDerivativeTransfer, ::testing::ValuesIn(Members),
                         [](::testing::TestParamInfo<Member> const& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

// Elements stated to keep what the caller left (as [E, F] words); every other element of the
// class is written.
struct Kept {
  const char* name;
  int a, b, e, f;
  std::vector<std::string> kept;
  int keptCount;  // where only the number is stated
};

std::vector<std::string> AllWith(int e, std::string const& F, int (*pick)(Comp const&)) {
  std::vector<std::string> v;
  for (auto const& E : Comps(e))
    if (pick(E)) v.push_back(std::string(E[0], 'x') + std::string(E[1], 'y') + std::string(E[2], 'z') + "," + F);
  return v;
}

const Kept KeptCases[] = {
    {"0_4_class_3_1", 0, 4, 3, 1, {"yyy,x", "yyz,x", "yzz,x", "zzz,x", "zzz,y"}, 5},
    {"3_4_class_6_1", 3, 4, 6, 1,
     {"yyyyyy,x", "yyyyyz,x", "yyyyzz,x", "yyyzzz,x", "yyzzzz,x", "yzzzzz,x", "zzzzzz,x", "zzzzzz,y"}, 8},
    {"2_6_class_6_1", 2, 6, 6, 1,
     {"yyyyyy,x", "yyyyzz,x", "yyyzzz,x", "yyzzzz,x", "yzzzzz,x", "zzzzzz,x", "zzzzzz,y"}, 7},
    {"2_6_class_2_2", 2, 6, 2, 2,
     {"xx,xy", "xx,xz", "xx,yz", "xy,xy", "xy,xz", "xy,yz", "xz,xz", "yy,xy", "yy,xz", "yy,yz", "yz,xz", "zz,xz"}, 12},
    {"2_6_class_2_3", 2, 6, 2, 3,
     {"xx,xxy", "xx,xyz", "xy,xxy", "xy,xyz", "xz,xxz", "yy,xxy", "yy,xyz", "yz,xxz", "zz,xxz"}, 9},
    {"2_6_class_7_1", 2, 6, 7, 1, {}, 27},
    {"2_6_class_3_2", 2, 6, 3, 2, {}, 14},
    {"2_6_class_5_2", 2, 6, 5, 2, {}, 38},
    {"2_6_class_6_2", 2, 6, 6, 2, {}, 71},
    {"2_6_class_5_3", 2, 6, 5, 3, {}, 57},
    {"3_5_class_7_1", 3, 5, 7, 1,
     {"yyyyyyy,x", "yyyyyyz,x", "yyyyyzz,x", "yyyyzzz,x", "yyyzzzz,x", "yyzzzzz,x", "yzzzzzz,x", "zzzzzzz,x",
      "xxxxxxx,y", "xzzzzzz,y", "zzzzzzz,y", "xxxxxxx,z", "yyyyyyy,z"},
     13},
    {"3_5_class_3_2", 3, 5, 3, 2, {}, 14},
    {"3_6_class_7_1", 3, 6, 7, 1,
     {"yyyyyyy,x", "yyyyyzz,x", "yyyyzzz,x", "yyyzzzz,x", "yyzzzzz,x", "yzzzzzz,x", "zzzzzzz,x", "zzzzzzz,y"}, 8},
    {"3_6_class_3_2", 3, 6, 3, 2, {}, 18},
    {"3_7_class_9_1", 3, 7, 9, 1, {}, 39},
};

class SecondDerivativeTransferKept : public ::testing::TestWithParam<Kept> {};

TEST_P(SecondDerivativeTransferKept, StatedElementsKeepTheirContents) {
  Kept const& k = GetParam();
  std::vector<std::string> kept = k.kept;
  // The (3,5) and (3,6) classes (3,2): [E, xz] for every E, [E, xy] (and for (3,6) [E, yz]) where
  // E has no z exponent.
  if (k.a == 3 && k.e == 3 && k.f == 2) {
    auto noZ = [](Comp const& E) { return static_cast<int>(E[2] == 0); };
    auto any = [](Comp const&) { return 1; };
    for (auto const& w : AllWith(3, "xz", any)) kept.push_back(w);
    for (auto const& w : AllWith(3, "xy", noZ)) kept.push_back(w);
    if (k.b == 6)
      for (auto const& w : AllWith(3, "yz", noZ)) kept.push_back(w);
  }
  ASSERT_TRUE(kept.empty() || static_cast<int>(kept.size()) == k.keptCount);
  Layout lay(k.a, k.b);
  std::mt19937 gen(77);
  HRR::HRRListFunction ket = HRR::EAND2KetHRRFunctions[(k.b - 2) + (k.a + 2) * (k.a + 3) / 2];
  Call call(lay, 2, false, gen, false);
  ket(2, Vec3D(0.4, -0.7, 1.3), call.ptrs.data());
  std::set<int> keptP;
  for (auto const& w : kept) {
    auto comma = w.find(',');
    keptP.insert(Idx(FromLetters(w.substr(0, comma))) * NC(k.f) + Idx(FromLetters(w.substr(comma + 1))));
  }
  int untouched = 0;
  for (int P = 0; P < NC(k.e) * NC(k.f); ++P) {
    const bool same = call.At(k.e, k.f, P, 0) == Sentinel && call.At(k.e, k.f, P, 1) == Sentinel;
    untouched += same;
    if (!kept.empty()) {
      EXPECT_EQ(same, keptP.count(P) == 1) << "element " << P;
    }
  }
  EXPECT_EQ(untouched, k.keptCount);
}

INSTANTIATE_TEST_SUITE_P(StatedCases, SecondDerivativeTransferKept, ::testing::ValuesIn(KeptCases),
                         [](::testing::TestParamInfo<Kept> const& info) {
                           return tarnu_test::CaseName(info.index, info.param.name);
                         });

TEST(SecondDerivativeTransferTables, KetTableBySlot) {
  int p = 0;
  for (int la = 0; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb, ++p) {
      HRR::HRRListFunction want = nullptr;
      if (la == 1 && lb == 1)
        want = HRR::DoHRRD1_X_0_2;
      else if (la <= 1)
        want = HRR::DoHRRD2_X_0_2;
      else
        for (auto const& m : Members)
          if (m.a == la - 2 && m.b == lb + 2) want = m.ket;
      EXPECT_EQ(HRR::EAND2KetHRRFunctions[p], want) << "slot " << p;
    }
  for (; p < 24; ++p) EXPECT_EQ(HRR::EAND2KetHRRFunctions[p], nullptr) << "slot " << p;
}

// Slot 2, the pair (p, p): the first-derivative member forms (s, p) and (p, p) from (s|, (p|, (d|.
TEST(SecondDerivativeTransferTables, PairPPSlotFormsTwoClasses) {
  std::vector<double> in0 = {0.5}, in1 = {1.0, 2.0, 3.0}, in2 = {4, 5, 6, 7, 8, 9};
  std::vector<double> sp(3, Sentinel), pp(9, Sentinel), ds(1, Sentinel);
  double* v[6] = {in0.data(), in1.data(), in2.data(), sp.data(), pp.data(), ds.data()};
  HRR::EAND2KetHRRFunctions[2](1, Vec3D(2.0, -1.0, 0.5), v);
  EXPECT_EQ(sp, (std::vector<double>{2.0, 1.5, 3.25}));  // (p| + V (s|
  // (x, y) = (xy| + V_y (x| = 5 - 1; (z, z) = (zz| + V_z (z| = 9 + 1.5
  EXPECT_EQ(pp[1], 4.0);
  EXPECT_EQ(pp[8], 10.5);
  EXPECT_EQ(ds[0], Sentinel);
}

TEST(SecondDerivativeTransferTables, OffsetTablesOfTheTransferTriangles) {
  const std::vector<int> pair33 = {0,   3,   9,   19,  34,  55,  83,  92,  110, 140, 185,
                                   248, 266, 302, 362, 452, 482, 542, 642, 687, 777};
  EXPECT_EQ(std::vector<int>(HRR::D2HRRDisps_3_3, HRR::D2HRRDisps_3_3 + 21), pair33);
  EXPECT_EQ(HRR::D2HRRSizeBank[9], 840);
  int p = 0;
  for (int la = 0; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb, ++p) {
      const int a = la >= 2 ? la - 2 : 0, b = la + lb - a;
      int k = 0, start = 0;
      ASSERT_EQ(HRR::NumD2HRRDispBank[p], (b + 1) * (b + 2) / 2) << "pair " << la << lb;
      for (int f = 0; f <= b; ++f)
        for (int e = a; e <= a + b - f; ++e, ++k) {
          EXPECT_EQ(HRR::D2HRRDispBank[p][k], start) << "pair " << la << lb << " entry " << k;
          start += NC(e) * NC(f);
        }
      EXPECT_EQ(HRR::D2HRRSizeBank[p], start) << "pair " << la << lb;
    }
}

}  // namespace
}  // namespace vexalo
