// Transfer kernels against a memoised recursive evaluation of the horizontal recursion: every
// member through its table slots, bit for bit on the written elements, sentinels on every
// element a member must leave alone; binomial closed forms, zero pair vectors, the stated
// written-element counts, and the generic routines.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "CartesianComponents.h"
#include "basis/GTOHorizontalRecursionRelation.h"

namespace vexalo {
namespace {

using cartesian_components::Axis;
using cartesian_components::Comp;
using cartesian_components::Comps;
using cartesian_components::Idx;
using cartesian_components::NC;
typedef GTOHorizontalRecursionRelation HRR;
const double Sentinel = 7.25e300;


// The three lowering rules, written from their statements.
int RuleEnergy(Comp const&, Comp const& b) {
  if (b[0] > 0 && (b[1] + b[2] == 0 || b[0] <= b[1] + b[2])) return 0;
  if (b[1] > 0 && (b[2] == 0 || b[1] <= b[2])) return 1;
  return 2;
}
int RulePair(Comp const& a, Comp const& b) {
  int nz = (b[0] > 0) + (b[1] > 0) + (b[2] > 0);
  if (nz == 1) return b[0] ? 0 : b[1] ? 1 : 2;
  if (b[0] && b[1]) return (b[1] < b[0] && a[2] == 0) ? 1 : 0;
  if (b[0] && b[2]) return b[0] <= b[2] ? 0 : 2;
  return b[1] <= b[2] ? 1 : 2;
}
int RuleFirst(Comp const&, Comp const& b) { return b[0] ? 0 : b[1] ? 1 : 2; }

// Recursive evaluation with memo; the memo of class (e, j) is the set of elements reached.
struct Reference {
  std::function<int(Comp const&, Comp const&)> rule;
  std::function<double(int e, int ia, int copy)> input;
  Vec3D V;
  std::map<std::tuple<int, int, int, int>, double> memo;  // (e, j, P, copy)
  double Value(int e, int j, Comp A, Comp B, int copy) {
    if (j == 0) return input(e, Idx(A), copy);
    auto key = std::make_tuple(e, j, Idx(A) * NC(j) + Idx(B), copy);
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    int d = rule(A, B);
    Comp Bl = B;
    Bl[d] -= 1;
    Comp Ah = A;
    Ah[d] += 1;
    double v = std::fma(Axis(V, d), Value(e, j - 1, A, Bl, copy), Value(e + 1, j - 1, Ah, Bl, copy));
    memo[key] = v;
    return v;
  }
  void Whole(int e, int j, int copy) {
    for (auto const& A : Comps(e))
      for (auto const& B : Comps(j)) Value(e, j, A, B, copy);
  }
};

std::mt19937 gen(2024);
double Rnd() { return std::uniform_real_distribution<double>(-1.0, 1.0)(gen); }
Vec3D RandomVector() { return Vec3D(Rnd(), Rnd(), Rnd()); }

// One pointer-list call of member (a, b): classes in slot order, the levels up to `top`
// (the older family's result is its top level; the derivative family stops at b - 1).
struct ListCall {
  int a, b, top, n;
  bool bra;
  std::vector<std::pair<int, int>> classes;  // slot -> (e, j)
  std::vector<std::vector<double>> areas;
  std::vector<double*> ptrs;
  ListCall(int a, int b, int top, int n, bool bra) : a(a), b(b), top(top), n(n), bra(bra) {
    for (int j = 0; j <= top; ++j)
      for (int e = a; e <= a + b - j; ++e) classes.push_back({e, j});
    for (auto const& c : classes) {
      std::vector<double> area(static_cast<std::size_t>(NC(c.first) * NC(c.second) * n), Sentinel);
      if (c.second == 0)
        for (auto& x : area) x = Rnd();
      areas.push_back(area);
    }
    for (auto& ar : areas) ptrs.push_back(ar.data());
  }
  std::size_t Pos(int slot, int P, int copy) const {
    int size = NC(classes[slot].first) * NC(classes[slot].second);
    return bra ? static_cast<std::size_t>(P) * n + copy : static_cast<std::size_t>(copy) * size + P;
  }
  double Input(int e, int ia, int copy) const {
    for (std::size_t s = 0; s < classes.size(); ++s)
      if (classes[s] == std::make_pair(e, 0)) return areas[s][Pos(static_cast<int>(s), ia, copy)];
    ADD_FAILURE() << "input class " << e << " missing";
    return 0.0;
  }
};

// Runs `kernel` on member (a, b) and checks every slot against the reference whose targets
// are `whole`; returns the number of written elements per copy in each slot.
std::vector<int> CheckList(HRR::HRRListFunction kernel, int a, int b, int top, bool bra,
                           std::vector<std::pair<int, int>> const& whole, Vec3D V, int n = 3) {
  ListCall call(a, b, top, n, bra);
  std::vector<std::vector<double>> inputs;
  for (auto const& ar : call.areas) inputs.push_back(ar);
  kernel(n, V, call.ptrs.data());
  Reference ref;
  ref.rule = RulePair;
  ref.V = V;
  ref.input = [&](int e, int ia, int copy) { return call.Input(e, ia, copy); };
  for (int copy = 0; copy < n; ++copy)
    for (auto const& w : whole) ref.Whole(w.first, w.second, copy);
  std::vector<int> counts(call.classes.size(), 0);
  for (std::size_t s = 0; s < call.classes.size(); ++s) {
    int e = call.classes[s].first, j = call.classes[s].second;
    if (j == 0) {
      EXPECT_EQ(call.areas[s], inputs[s]) << "input slot " << s << " changed";
      continue;
    }
    for (int P = 0; P < NC(e) * NC(j); ++P)
      for (int copy = 0; copy < n; ++copy) {
        double got = call.areas[s][call.Pos(static_cast<int>(s), P, copy)];
        auto it = ref.memo.find(std::make_tuple(e, j, P, copy));
        if (it == ref.memo.end()) {
          EXPECT_EQ(got, Sentinel) << "(" << a << "," << b << ") slot " << s << " element " << P << " written";
        } else {
          EXPECT_NEAR(got, it->second, 1e-13 * std::fabs(it->second))
              << "(" << a << "," << b << ") slot " << s << " element " << P;
          if (copy == 0) ++counts[s];
        }
      }
  }
  return counts;
}

// The older-family member (a, b) through a table that holds it. The table is chosen first and
// indexed after: g++ 12 with -fsanitize=signed-integer-overflow evaluates the index of
// `(c ? X : Y)[b - 1 + a * (a + 1) / 2]` only on the first arm and uses 0 for the product on
// the second (at -O2 `(false ? X : Y)[3 - 1 + 2 * 3 / 2]` reads Y[2]), which handed these
// tests the wrong ket members in the sanitizer build.
HRR::HRRListFunction Older(int a, int b, bool bra) {
  const HRR::HRRListFunction* table = nullptr;
  int slot = 0;
  if (a == 6) {
    table = bra ? HRR::D1BraHRRA1Functions : HRR::D1KetHRRC1Functions;
    slot = b + 15;
  } else if (b == a + 1) {
    table = bra ? HRR::D1BraHRRB1Functions : HRR::EAND1B2KetHRRFunctions;
    slot = b - 1 + a * (a + 1) / 2;
  } else {
    table = bra ? HRR::BraHRRFunctions : HRR::KetHRRFunctions;
    slot = b + a * (a + 1) / 2;
  }
  return table[slot];
}

struct OlderTable {
  HRR::HRRListFunction const* table;
  bool bra;
  int da, db;
};

TEST(GTOHorizontalRecursionRelation, OlderFamilyEveryTableSlot) {
  const OlderTable tables[] = {
      {HRR::BraHRRFunctions, true, 0, 0},         {HRR::D1BraHRRA1Functions, true, 1, 0},
      {HRR::D1BraHRRB1Functions, true, 0, 1},     {HRR::KetHRRFunctions, false, 0, 0},
      {HRR::D1KetHRRC1Functions, false, 1, 0},    {HRR::D1KetHRRExtraCFunctions, false, -1, 0},
      {HRR::EAND1A2KetHRRFunctions, false, 1, 0}, {HRR::EAND1B2KetHRRFunctions, false, 0, 1}};
  std::set<std::tuple<bool, int, int>> seen;
  for (auto const& t : tables)
    for (int la = 0; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb) {
        const int p = lb + la * (la + 1) / 2, a = la + t.da, b = lb + t.db;
        if (a < 0) {
          EXPECT_EQ(t.table[p], nullptr);
          continue;
        }
        ASSERT_NE(t.table[p], nullptr);
        if (!seen.insert(std::make_tuple(t.bra, a, b)).second) continue;
        CheckList(t.table[p], a, b, b, t.bra, {{a, b}}, RandomVector());
      }
  EXPECT_EQ(seen.size(), 66u);
}

TEST(GTOHorizontalRecursionRelation, OlderFamilyStatedWrittenCounts) {
  // Written elements per slot, levels 1 and up, as the member tables state them.
  struct Case {
    int a, b;
    std::vector<int> counts;
  };
  const Case cases[] = {
      {1, 2, {9, 14, 18}},
      {2, 3, {18, 30, 35, 27, 39, 60}},
      {3, 3, {30, 45, 52, 46, 61, 100}},
      {4, 3, {45, 63, 72, 70, 88, 150}},
      {4, 4, {45, 63, 77, 81, 65, 83, 97, 130, 153, 225}},
      {5, 2, {63, 76, 126}},
      {5, 4, {63, 84, 100, 105, 93, 114, 130, 183, 210, 315}},
  };
  for (auto const& c : cases) {
    for (bool bra : {true, false}) {
      HRR::HRRListFunction f = Older(c.a, c.b, bra);
      auto counts = CheckList(f, c.a, c.b, c.b, bra, {{c.a, c.b}}, RandomVector(), 2);
      std::vector<int> upper(counts.begin() + (c.b + 1), counts.end());
      EXPECT_EQ(upper, c.counts) << "(" << c.a << "," << c.b << ")";
    }
  }
  // The (5,2) holes of class (6,1), in either layout.
  ListCall call(5, 2, 2, 1, false);
  HRR::KetHRRFunctions[17](1, RandomVector(), call.ptrs.data());
  std::vector<int> holes;
  for (int P = 0; P < 84; ++P)
    if (call.areas[4][P] == Sentinel) holes.push_back(P);
  EXPECT_EQ(holes, (std::vector<int>{63, 66, 69, 72, 75, 78, 81, 82}));
  // The (4,5) ket member, class (7,1) in slot 9: the same holes in every row.
  ListCall k45(4, 5, 5, 2, false);
  HRR::EAND1B2KetHRRFunctions[14](2, RandomVector(), k45.ptrs.data());
  for (int row = 0; row < 2; ++row) {
    std::vector<int> h;
    for (int P = 0; P < 108; ++P)
      if (k45.areas[9][row * 108 + P] == Sentinel) h.push_back(P);
    EXPECT_EQ(h, (std::vector<int>{1, 2, 82, 84, 86, 87, 90, 93, 96, 99, 102, 105, 106}));
  }
}

// Result element (A, B) = sum_k C(B, k) V^(B-k) input(A + k) of class (a + |k|, 0).
double Binomial(int n, int k) {
  double r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}
template <class In>
double ClosedForm(Comp const& A, Comp const& B, Vec3D const& V, In in) {
  double s = 0;
  for (int kx = 0; kx <= B[0]; ++kx)
    for (int ky = 0; ky <= B[1]; ++ky)
      for (int kz = 0; kz <= B[2]; ++kz) {
        Comp Ak = {A[0] + kx, A[1] + ky, A[2] + kz};
        s += Binomial(B[0], kx) * Binomial(B[1], ky) * Binomial(B[2], kz) * std::pow(V.x, B[0] - kx) *
             std::pow(V.y, B[1] - ky) * std::pow(V.z, B[2] - kz) * in(Ak);
      }
  return s;
}

TEST(GTOHorizontalRecursionRelation, OlderResultsMatchBinomialExpansionAndZeroVector) {
  for (auto ab : {std::make_pair(2, 3), std::make_pair(5, 5), std::make_pair(6, 5)}) {
    const int a = ab.first, b = ab.second;
    HRR::HRRListFunction f = Older(a, b, false);
    ListCall call(a, b, b, 1, false);
    Vec3D V(0.3, -0.2, 0.25);
    f(1, V, call.ptrs.data());
    double* res = call.ptrs.back();
    for (auto const& A : Comps(a))
      for (auto const& B : Comps(b)) {
        double ref = ClosedForm(A, B, V, [&](Comp const& c) { return call.Input(c[0] + c[1] + c[2], Idx(c), 0); });
        EXPECT_NEAR(res[Idx(A) * NC(b) + Idx(B)], ref, 1e-12) << a << b;
      }
    ListCall zero(a, b, b, 2, true);
    HRR::HRRListFunction g = Older(a, b, true);
    g(2, Vec3D(0, 0, 0), zero.ptrs.data());
    for (auto const& A : Comps(a))
      for (auto const& B : Comps(b)) {
        Comp AB = {A[0] + B[0], A[1] + B[1], A[2] + B[2]};
        for (int k = 0; k < 2; ++k)
          EXPECT_EQ(zero.ptrs.back()[(Idx(A) * NC(b) + Idx(B)) * 2 + k], zero.Input(a + b, Idx(AB), k));
      }
  }
}

TEST(GTOHorizontalRecursionRelation, ListKernelsIgnoreEverythingForNonPositiveCount) {
  // The pointer list itself is null: a member that read it would crash.
  for (int n : {0, -1, -2147483647 - 1}) {
    for (auto table : {HRR::BraHRRFunctions, HRR::D1BraHRRA1Functions, HRR::D1BraHRRB1Functions,
                       HRR::KetHRRFunctions, HRR::D1KetHRRC1Functions, HRR::EAND1A2KetHRRFunctions,
                       HRR::EAND1B2KetHRRFunctions, HRR::D1BraHRRFunctions, HRR::EAND1KetHRRFunctions})
      for (int p = 0; p < 21; ++p) table[p](n, Vec3D(), nullptr);
    for (int p = 1; p < 21; ++p) HRR::D1KetHRRExtraCFunctions[p](n, Vec3D(), nullptr);
  }
  // Members with b = 0 and the empty derivative members ignore every argument.
  for (int n : {1, 5}) {
    HRR::KetHRRFunctions[15](n, Vec3D(), nullptr);
    HRR::BraHRRFunctions[10](n, Vec3D(), nullptr);
    HRR::EAND1KetHRRFunctions[0](n, Vec3D(), nullptr);
    HRR::D1BraHRRFunctions[3](n, Vec3D(), nullptr);
  }
}

TEST(GTOHorizontalRecursionRelation, DerivativeFamilyEveryTableSlot) {
  for (bool bra : {true, false}) {
    HRR::HRRListFunction const* table = bra ? HRR::D1BraHRRFunctions : HRR::EAND1KetHRRFunctions;
    for (int p = 21; p < 24; ++p) EXPECT_EQ(table[p], nullptr);
    EXPECT_NE(table[0], nullptr);
    for (int la = 1; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb) {
        const int p = lb + la * (la + 1) / 2, a = la - 1, b = lb + 1;
        ASSERT_NE(table[p], nullptr);
        if (b <= 1) {
          CheckList(table[p], a, b, 0, bra, {}, RandomVector());
          continue;
        }
        std::vector<std::pair<int, int>> whole = {{a, b - 1}, {a + 1, b - 1}};
        if (b >= 3) whole.push_back({a + 1, b - 2});
        auto counts = CheckList(table[p], a, b, b - 1, bra, whole, RandomVector());
        int total = 0;
        for (int c : counts) total += c;
        const std::map<std::pair<int, int>, int> stated = {{{1, 2}, 27}, {{1, 3}, 106}, {{3, 5}, 1357}, {{4, 6}, 3410}};
        auto it = stated.find({a, b});
        if (it != stated.end()) {
          EXPECT_EQ(total, it->second) << a << b;
        }
      }
  }
  EXPECT_EQ(HRR::EAND1KetHRRFunctions[0], HRR::EAND1KetHRRFunctions[1]);
}

TEST(GTOHorizontalRecursionRelation, DerivativeStatedSparseSets) {
  // DoHRRD1_1_3: (f,p) lacks (yyy,x), (yyz,x), (yzz,x), (zzz,x), (zzz,y).
  ListCall call(1, 3, 2, 1, true);
  HRR::D1BraHRRFunctions[5](1, RandomVector(), call.ptrs.data());
  std::vector<int> holes;
  for (int P = 0; P < 30; ++P)
    if (call.areas[6][P] == Sentinel) holes.push_back(P);
  EXPECT_EQ(holes, (std::vector<int>{18, 21, 24, 27, 28}));
}

// Energy path: row-form kernels, input rows of concatenated blocks e = a .. a+b.
void CheckEnergy(HRR::HRRFunction f, int a, int b, bool bra, int X) {
  int in = 0;
  std::vector<int> off;
  for (int e = a; e <= a + b; ++e) {
    off.push_back(in);
    in += NC(e);
  }
  const int out = NC(a) * NC(b);
  std::vector<double> input(static_cast<std::size_t>(in) * X), scratch(30000, Sentinel),
      result(static_cast<std::size_t>(out) * X + 7, Sentinel);
  for (auto& v : input) v = Rnd();
  std::vector<double> copy = input;
  Vec3D V = RandomVector();
  f(V, X, input.data(), scratch.data(), result.data());
  EXPECT_EQ(input, copy);
  for (double s : scratch) ASSERT_EQ(s, Sentinel);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(result[static_cast<std::size_t>(out) * X + k], Sentinel);
  Reference ref;
  ref.rule = RuleEnergy;
  ref.V = V;
  ref.input = [&](int e, int ia, int x) {
    int c = off[e - a] + ia;
    return bra ? input[static_cast<std::size_t>(c) * X + x] : input[static_cast<std::size_t>(x) * in + c];
  };
  for (int x = 0; x < X; ++x)
    for (auto const& A : Comps(a))
      for (auto const& B : Comps(b)) {
        int P = Idx(A) * NC(b) + Idx(B);
        double got = bra ? result[static_cast<std::size_t>(P) * X + x] : result[static_cast<std::size_t>(x) * out + P];
        double want = ref.Value(a, b, A, B, x);
        ASSERT_NEAR(got, want, 1e-13 * std::fabs(want)) << a << b << " bra " << bra << " P " << P;
      }
}

TEST(GTOHorizontalRecursionRelation, EnergyKernelsEverySlot) {
  for (int a = 0; a <= 5; ++a)
    for (int b = 0; b <= a; ++b) {
      const int p = b + a * (a + 1) / 2;
      if (b == 0) {
        EXPECT_EQ(HRR::KetHRRFuns[p], nullptr);
        EXPECT_EQ(HRR::BraHRRFuns[p], nullptr);
        continue;
      }
      ASSERT_NE(HRR::KetHRRFuns[p], nullptr);
      ASSERT_NE(HRR::BraHRRFuns[p], nullptr);
      for (int X : {1, 2, 5}) {
        CheckEnergy(HRR::KetHRRFuns[p], a, b, false, X);
        CheckEnergy(HRR::BraHRRFuns[p], a, b, true, X);
      }
    }
}

TEST(GTOHorizontalRecursionRelation, EnergyStatedCases) {
  // DoHRR_X_2_1 with X = 2: output 3k + i = CD_i in[k] + in[6 + j].
  std::vector<double> in(32), out(36), scr(1);
  for (auto& v : in) v = Rnd();
  Vec3D cd = RandomVector();
  HRR::DoHRR_X_2_1(cd, 2, in.data(), scr.data(), out.data());
  EXPECT_EQ(out[18 + 3 * 1 + 2], std::fma(cd.z, in[16 + 1], in[16 + 6 + 4]));  // (xy, z) from xyz
  EXPECT_EQ(out[3 * 5 + 0], std::fma(cd.x, in[5], in[6 + 5]));                // (zz, x) from xzz
  // DoHRR_1_1_X: (x, y) is out[X + j] = AB_y in[j] + in[4X + j].
  const int X = 3;
  std::vector<double> bin(9 * X), bout(9 * X);
  for (auto& v : bin) v = Rnd();
  HRR::DoHRR_1_1_X(cd, X, bin.data(), scr.data(), bout.data());
  for (int j = 0; j < X; ++j) EXPECT_EQ(bout[X + j], std::fma(cd.y, bin[j], bin[4 * X + j]));
  // Non-positive X touches nothing; zero vector gives the block a + b.
  std::vector<double> big(441 * 3, Sentinel), src(251 * 441);
  for (auto& v : src) v = Rnd();
  for (int p = 0; p < 21; ++p)
    if (HRR::KetHRRFuns[p]) {
      HRR::KetHRRFuns[p](cd, 0, nullptr, nullptr, nullptr);
      HRR::BraHRRFuns[p](cd, -3, nullptr, nullptr, nullptr);
    }
  HRR::DoHRR_5_5_X(Vec3D(0, 0, 0), 1, src.data(), nullptr, big.data());
  for (auto const& A : Comps(5))
    for (auto const& B : Comps(5)) {
      Comp AB = {A[0] + B[0], A[1] + B[1], A[2] + B[2]};
      EXPECT_EQ(big[Idx(A) * 21 + Idx(B)], src[21 + 28 + 36 + 45 + 55 + Idx(AB)]);
    }
  // Bra (5,5): the binomial closed form of the transfer.
  Vec3D ab(0.4, -0.3, 0.2);
  HRR::DoHRR_5_5_X(ab, 1, src.data(), nullptr, big.data());
  const int off[6] = {0, 21, 49, 85, 130, 185};
  for (auto const& A : Comps(5))
    for (auto const& B : Comps(5)) {
      double ref = ClosedForm(A, B, ab, [&](Comp const& c) { return src[off[c[0] + c[1] + c[2] - 5] + Idx(c)]; });
      EXPECT_NEAR(big[Idx(A) * 21 + Idx(B)], ref, 1e-12);
    }
}

// Generic routines: the level table of (eMin, n, eMax) with the first-direction rule.
void CheckGeneric(int eMin, int n, int eMax, int X, Vec3D V) {
  std::vector<std::pair<int, int>> entries;
  for (int k = 0; k <= n; ++k)
    for (int e = eMin; e <= eMax - k; ++e) entries.push_back({e, k});
  for (bool bra : {true, false}) {
    std::vector<std::vector<double>> areas;
    for (auto const& en : entries) {
      std::vector<double> a(static_cast<std::size_t>(NC(en.first) * NC(en.second) * (X > 0 ? X : 1)), Sentinel);
      if (en.second == 0)
        for (auto& v : a) v = Rnd();
      areas.push_back(a);
    }
    std::vector<double*> ptrs;
    for (auto& a : areas) ptrs.push_back(a.data());
    auto pos = [&](std::size_t s, int P, int x) {
      int size = NC(entries[s].first) * NC(entries[s].second);
      const int stride = X > 0 ? X : 1;
      return bra ? static_cast<std::size_t>(P) * stride + x : static_cast<std::size_t>(x) * size + P;
    };
    if (bra) {
      HRR::DoBraHRR_Generic(eMin, n, eMax, X, V, ptrs.data());
    } else {
      HRR::DoKetHRR_Generic(eMin, n, eMax, X, V, ptrs.data());
    }
    Reference ref;
    ref.rule = RuleFirst;
    ref.V = V;
    ref.input = [&](int e, int ia, int x) {
      for (std::size_t s = 0; s < entries.size(); ++s)
        if (entries[s] == std::make_pair(e, 0)) return areas[s][pos(s, ia, x)];
      return 0.0;
    };
    for (std::size_t s = 0; s < entries.size(); ++s) {
      if (entries[s].second == 0) continue;
      for (auto const& A : Comps(entries[s].first))
        for (auto const& B : Comps(entries[s].second))
          for (int x = 0; x < (X > 0 ? X : 1); ++x) {
            double got = areas[s][pos(s, Idx(A) * NC(entries[s].second) + Idx(B), x)];
            if (X <= 0) {
              EXPECT_EQ(got, Sentinel);
              continue;
            }
            EXPECT_EQ(got, ref.Value(entries[s].first, entries[s].second, A, B, x));
          }
    }
  }
}

TEST(GTOHorizontalRecursionRelation, GenericTransfers) {
  CheckGeneric(6, 5, 11, 2, RandomVector());   // an i shell pair: one result
  CheckGeneric(1, 2, 4, 3, RandomVector());    // several results in the last row
  CheckGeneric(0, 3, 2, 2, RandomVector());    // rows beyond eMax - eMin hold no entry
  CheckGeneric(5, 6, 11, 1, RandomVector());
  CheckGeneric(2, 2, 4, 0, RandomVector());    // X = 0 writes nothing
  CheckGeneric(2, 2, 4, -1, RandomVector());
  HRR::DoKetHRR_Generic(0, -1, -1, 3, Vec3D(), nullptr);  // eMax = -1: no index
  // n = 0 writes nothing: the row-0 entry is the result.
  std::vector<double> only(28, 1.5);
  double* e0 = only.data();
  HRR::DoBraHRR_Generic(6, 0, 6, 1, Vec3D(1, 2, 3), &e0);
  for (double v : only) EXPECT_EQ(v, 1.5);
  // Zero vector: (a, b) of (e, k) equals component a + b of (e + k, 0), bit for bit.
  std::vector<double> r0a(28), r0b(36), r0c(45), r1a(84), r1b(108), r2(168);
  for (auto* v : {&r0a, &r0b, &r0c})
    for (auto& x : *v) x = Rnd();
  double* list[6] = {r0a.data(), r0b.data(), r0c.data(), r1a.data(), r1b.data(), r2.data()};
  HRR::DoKetHRR_Generic(6, 2, 8, 1, Vec3D(0, 0, 0), list);
  for (auto const& A : Comps(6))
    for (auto const& B : Comps(2)) {
      Comp AB = {A[0] + B[0], A[1] + B[1], A[2] + B[2]};
      EXPECT_EQ(r2[Idx(A) * 6 + Idx(B)], r0c[Idx(AB)]);
    }
}

// Derivative-family members that stand in neither of the family's tables, by name: each side
// against the reference from its three whole classes (sentinels on every other element, no
// apex slot in the pointer list), the written count per copy, no table slot, nothing touched
// for a non-positive count, and bra and ket twins equal bit for bit at n = 1.
struct OutsideMember {
  int a, b;
  HRR::HRRListFunction bra, ket;  // null where the side has no such member
  int formed;                     // elements written per copy
};

class DerivativeOutsideTables : public ::testing::TestWithParam<OutsideMember> {};

TEST_P(DerivativeOutsideTables, AgreesWithTheRecurrence) {
  const OutsideMember m = GetParam();
  const int a = m.a, b = m.b;
  std::vector<std::pair<int, int>> whole;
  if (b >= 2) whole = {{a, b - 1}, {a + 1, b - 1}};
  if (b >= 3) whole.push_back({a + 1, b - 2});
  for (bool bra : {true, false}) {
    HRR::HRRListFunction f = bra ? m.bra : m.ket;
    if (!f) continue;
    SCOPED_TRACE(bra ? "bra" : "ket");
    for (int p = 0; p < 24; ++p) EXPECT_NE(f, (bra ? HRR::D1BraHRRFunctions : HRR::EAND1KetHRRFunctions)[p]) << p;
    for (int n : {0, -1, -2147483647 - 1}) f(n, Vec3D(), nullptr);
    if (b <= 1) {
      for (int n : {1, 5}) f(n, Vec3D(1, 2, 3), nullptr);
      continue;
    }
    for (int n : {1, 3}) {
      auto counts = CheckList(f, a, b, b - 1, bra, whole, RandomVector(), n);
      int total = 0;
      for (int c : counts) total += c;
      EXPECT_EQ(total, m.formed) << "n = " << n;
    }
  }
  if (m.bra && m.ket && b >= 2) {
    ListCall braCall(a, b, b - 1, 1, true);
    ListCall ketCall = braCall;
    for (std::size_t s = 0; s < ketCall.areas.size(); ++s) ketCall.ptrs[s] = ketCall.areas[s].data();
    const Vec3D V = RandomVector();
    m.bra(1, V, braCall.ptrs.data());
    m.ket(1, V, ketCall.ptrs.data());
    EXPECT_TRUE(braCall.areas == ketCall.areas);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Members, DerivativeOutsideTables,
    ::testing::Values(OutsideMember{0, 3, HRR::DoHRRD1_0_3_X, HRR::DoHRRD1_X_0_3, 50},
                      OutsideMember{1, 4, HRR::DoHRRD1_1_4_X, HRR::DoHRRD1_X_1_4, 270},
                      OutsideMember{2, 5, HRR::DoHRRD1_2_5_X, HRR::DoHRRD1_X_2_5, 906},
                      OutsideMember{0, 0, nullptr, HRR::DoHRRD1_X_0_0, 0},
                      OutsideMember{3, 6, HRR::DoHRRD1_3_6_X, HRR::DoHRRD1_X_3_6, 2449},
                      OutsideMember{4, 7, HRR::DoHRRD1_4_7_X, HRR::DoHRRD1_X_4_7, 5586},
                      OutsideMember{5, 1, HRR::DoHRRD1_5_1_X, HRR::DoHRRD1_X_5_1, 0},
                      OutsideMember{5, 2, HRR::DoHRRD1_5_2_X, HRR::DoHRRD1_X_5_2, 147},
                      OutsideMember{5, 3, HRR::DoHRRD1_5_3_X, HRR::DoHRRD1_X_5_3, 540},
                      OutsideMember{5, 4, HRR::DoHRRD1_5_4_X, HRR::DoHRRD1_X_5_4, 1290},
                      OutsideMember{5, 5, HRR::DoHRRD1_5_5_X, HRR::DoHRRD1_X_5_5, 2538},
                      OutsideMember{5, 6, HRR::DoHRRD1_5_6_X, HRR::DoHRRD1_X_5_6, 4533}),
    [](::testing::TestParamInfo<OutsideMember> const& info) {
      return "Range_" + std::to_string(info.param.a) + "_" + std::to_string(info.param.b);
    });

TEST(GTOHorizontalRecursionRelation, DerivativeOutsideTablesStatedHoles) {
  // DoHRRD1_0_3_X leaves (yy,x), (yz,x), (zz,x) and (zz,y) of (d,p) alone; DoHRRD1_X_5_3 leaves
  // (A,x) of (k,p) for the 8 A without an x exponent and (zzzzzzz,y).
  ListCall bra(0, 3, 2, 1, true);
  HRR::DoHRRD1_0_3_X(1, RandomVector(), bra.ptrs.data());
  std::vector<int> holes;
  for (int P = 0; P < 18; ++P)
    if (bra.areas[6][P] == Sentinel) holes.push_back(P);
  EXPECT_EQ(holes, (std::vector<int>{9, 12, 15, 16}));
  ListCall ket(5, 3, 2, 2, false);
  HRR::DoHRRD1_X_5_3(2, RandomVector(), ket.ptrs.data());
  for (int row = 0; row < 2; ++row) {
    holes.clear();
    for (int P = 0; P < 108; ++P)
      if (ket.areas[6][static_cast<std::size_t>(row * 108 + P)] == Sentinel) holes.push_back(P);
    EXPECT_EQ(holes, (std::vector<int>{84, 87, 90, 93, 96, 99, 102, 105, 106})) << "row " << row;
  }
}

}  // namespace
}  // namespace vexalo
