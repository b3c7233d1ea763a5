// Family "second-derivative-transfers": DoHRRD2_<a>_<b>_X (bra) and DoHRRD2_X_<a>_<b> (ket), the
// transfer kernels of the nuclear-attraction second derivatives, with the ket table
// EAND2KetHRRFunctions and the caller's offset tables D2HRRDisps_<la>_<lb>, D2HRRDispBank,
// NumD2HRRDispBank and D2HRRSizeBank. No program path calls any of them.
//
// Rule. From the classes (e, 0), e = a .. a+b, in slots 0 .. b, the recursion
//   (A, B) of (e, f) = (A + 1_d, B - 1_d) of (e + 1, f - 1) + V_d (A, B - 1_d) of (e, f - 1),
// one fused multiply-add per element, V the first centre minus the second, fills the levels
// f = 1 .. b-2 in the slots f(b+1) - f(f-1)/2 + (e-a). The direction d depends on the pair
// (DirectionOnPair: a single non-zero exponent of B is taken as it is; of the first two non-zero
// directions p, q of B, q when B_q < B_p, except x for (x, y) when A has a z exponent; p
// otherwise). The six classes (a+2-p, b-2-q), p + q <= 2, are delivered whole where their level
// is at least 1; every other class receives exactly the elements that the level above reads, and
// the rest of it keeps what the caller left. Members with b = 2 have no level and are empty.
// Order: levels upwards, classes by ascending e, elements by ascending pair index. The ket side
// runs the whole plan row by row in one loop (row r of class (e, f) at r*N(e)N(f)). The bra side
// (element P of count value k at P*n + k) runs the plan inside one pass over the count values,
// in consecutive parts above ChunkSteps elements: the values are independent, so every element
// takes the bits of an element-by-element pass, and the units compile in seconds rather than
// minutes (thousands of separate short loops).
//
// Members: (a, b) = (la - 2, lb + 2) for every shell pair 2 <= la <= 5, 0 <= lb <= la, and the
// empty (0, 2) among them, both sides: 18 per side. Slot p = lb + la(la+1)/2 of EAND2KetHRRFunctions holds
// the ket member of (la, lb) for la >= 2, the empty DoHRRD2_X_0_2 for (0,0) and (1,0), and the
// first-derivative DoHRRD1_X_0_2 for (1,1); slots 21 .. 23 are null.
//
// Offset tables: for each pair type the whole transfer triangle f = 0 .. b, e = a .. a+b-f of
// a = max(la - 2, 0), b = la + lb - a, in the slot numbering above, each class N(e)N(f) doubles per
// item packed back to back: the start of every class, their number and the total.
#include <map>
#include <set>
#include <tuple>

#include "Families.h"
#include "TransferEmit.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";

typedef std::pair<int, int> AB;
typedef std::pair<int, int> Class;  // (e, f)

std::vector<Class> ResultClasses(int a, int b) {
  std::vector<Class> r;
  for (int p = 0; p <= 2; ++p)
    for (int q = 0; p + q <= 2; ++q)
      if (b - 2 - q >= 1) r.push_back({a + 2 - p, b - 2 - q});
  return r;
}

TransferPlan Plan(int a, int b, DirectionRule rule) {
  if (b <= 2) return BuildTransferPlan(a, b, 0, {}, rule);
  return BuildTransferPlan(a, b, b - 2, ResultClasses(a, b), rule);
}

int FirstAxis(Comp const& /*A*/, Comp const& B) { return B[0] > 0 ? 0 : B[1] > 0 ? 1 : 2; }

// Elements of class (e, f) that some step of the plan reads.
std::size_t ReadCount(TransferPlan const& plan, int e, int f) {
  std::set<int> read;
  for (auto const& s : plan.steps) {
    if (s.j - 1 != f) continue;
    if (s.e == e) read.insert(s.lowP);
    if (s.e + 1 == e) read.insert(s.highP);
  }
  return read.size();
}

std::size_t OutputSize(TransferPlan const& plan) {
  std::size_t n = 0;
  for (int f = 1; f <= plan.top; ++f)
    for (int e = plan.a; e <= plan.a + plan.b - f; ++e) n += static_cast<std::size_t>(NCart(e) * NCart(f));
  return n;
}

// Stated written counts of one class: slot (-1 where not stated), class, count, result class.
struct ClassCount {
  int slot, e, f;
  std::size_t count;
  int result;  // 1 result, 0 not, -1 not stated
};

void CheckClasses(TransferPlan const& plan, std::vector<ClassCount> const& stated, bool complete) {
  const int a = plan.a, b = plan.b;
  std::vector<Class> results = ResultClasses(a, b);
  std::set<Class> named;
  for (auto const& c : stated) {
    std::string what = Format("second-derivative (%d,%d), class (%d,%d)", a, b, c.e, c.f);
    if (c.slot >= 0) Require(SlotOf(plan, c.e, c.f) == c.slot, what + ": slot");
    Require(plan.Count(c.e, c.f) == c.count, Format("%s: %zu written elements", what.c_str(), plan.Count(c.e, c.f)));
    bool isResult = false;
    for (auto const& r : results) isResult = isResult || r == Class(c.e, c.f);
    if (c.result >= 0) Require(isResult == (c.result == 1), what + ": result class");
    named.insert({c.e, c.f});
  }
  // Every output class not named is written whole (or, for a complete table, none is left over).
  for (int f = 1; f <= plan.top; ++f)
    for (int e = a; e <= a + b - f; ++e) {
      if (named.count({e, f})) continue;
      Require(!complete, Format("second-derivative (%d,%d): class (%d,%d) missing from its table", a, b, e, f));
      Require(plan.Count(e, f) == static_cast<std::size_t>(NCart(e) * NCart(f)),
              Format("second-derivative (%d,%d): class (%d,%d) written whole", a, b, e, f));
    }
}

// The counts the family's description states, member by member.
void CheckStatedCounts(std::map<AB, TransferPlan> const& plans) {
  // Elements per item (count value or row), the same on both sides.
  const std::map<AB, std::size_t> perItem = {
      {{0, 2}, 0},    {{0, 3}, 30},   {{0, 4}, 115},   {{1, 2}, 0},    {{1, 3}, 57},   {{1, 4}, 210},
      {{1, 5}, 514},  {{2, 2}, 0},    {{2, 3}, 93},    {{2, 4}, 335},  {{2, 5}, 803},  {{2, 6}, 1578},
      {{3, 2}, 0},    {{3, 3}, 138},  {{3, 4}, 490},   {{3, 5}, 1159}, {{3, 6}, 2261}, {{3, 7}, 3980}};
  for (auto const& k : perItem) {
    auto it = plans.find(k.first);
    if (it == plans.end()) continue;
    Require(it->second.steps.size() == k.second,
            Format("second-derivative (%d,%d): %zu multiply-adds per item", k.first.first, k.first.second,
                   it->second.steps.size()));
  }
  for (auto const& p : plans) {
    const int b = p.first.second;
    int outputs = 0;
    for (int f = 1; f <= p.second.top; ++f) outputs += b - f + 1;
    Require(outputs == (b >= 2 ? b * (b + 1) / 2 - 3 : 0), "second-derivative: output slot count");
  }

  // Classes written in part (the others of these members whole).
  const std::map<AB, std::vector<ClassCount>> partial = {
      {{0, 3}, {}},
      {{0, 4}, {{-1, 3, 1, 25, 0}}},
      {{1, 3}, {}},
      {{1, 4}, {{-1, 4, 1, 39, 0}}},
      {{1, 5}, {{-1, 5, 1, 52, 0}, {-1, 1, 2, 13, 0}, {-1, 4, 2, 61, 0}}},
      {{2, 3}, {}},
      {{2, 4}, {{-1, 5, 1, 56, 0}}},
      {{2, 5}, {{-1, 6, 1, 72, 0}, {-1, 2, 2, 27, 0}, {-1, 5, 2, 88, 0}}}};
  for (auto const& m : partial) {
    auto it = plans.find(m.first);
    if (it != plans.end()) CheckClasses(it->second, m.second, false);
  }
  // Full slot tables.
  const std::map<AB, std::vector<ClassCount>> full = {
      {{3, 3}, {{4, 3, 1, 30, 1}, {5, 4, 1, 45, 1}, {6, 5, 1, 63, 1}}},
      {{3, 4},
       {{5, 3, 1, 30, 0}, {6, 4, 1, 45, 1}, {7, 5, 1, 63, 1}, {8, 6, 1, 76, 0}, {9, 3, 2, 60, 1}, {10, 4, 2, 90, 1},
        {11, 5, 2, 126, 1}}},
      {{2, 6},
       {{7, 2, 1, 18, 0},   {8, 3, 1, 30, 0},   {9, 4, 1, 45, 0},   {10, 5, 1, 63, 0},  {11, 6, 1, 77, 0},
        {12, 7, 1, 81, 0},  {13, 2, 2, 24, 0},  {14, 3, 2, 46, 0},  {15, 4, 2, 90, 1},  {16, 5, 2, 88, 0},
        {17, 6, 2, 97, 0},  {18, 2, 3, 51, 0},  {19, 3, 3, 100, 1}, {20, 4, 3, 150, 1}, {21, 5, 3, 153, 0},
        {22, 2, 4, 90, 1},  {23, 3, 4, 150, 1}, {24, 4, 4, 225, 1}}},
      {{3, 5},
       {{6, 3, 1, 30, 0},   {7, 4, 1, 45, 0},   {8, 5, 1, 63, 1},   {9, 6, 1, 84, 0},   {10, 7, 1, 95, 0},
        {11, 3, 2, 46, 0},  {12, 4, 2, 90, 1},  {13, 5, 2, 126, 1}, {14, 6, 2, 120, 0}, {15, 3, 3, 100, 1},
        {16, 4, 3, 150, 1}, {17, 5, 3, 210, 1}}},
      {{3, 6},
       {{7, 3, 1, 30, 0},   {8, 4, 1, 45, 0},   {9, 5, 1, 63, 0},   {10, 6, 1, 84, 0},  {11, 7, 1, 100, 0},
        {12, 8, 1, 105, 0}, {13, 3, 2, 42, 0},  {14, 4, 2, 70, 0},  {15, 5, 2, 126, 1}, {16, 6, 2, 120, 0},
        {17, 7, 2, 130, 0}, {18, 3, 3, 86, 0},  {19, 4, 3, 150, 1}, {20, 5, 3, 210, 1}, {21, 6, 3, 210, 0},
        {22, 3, 4, 150, 1}, {23, 4, 4, 225, 1}, {24, 5, 4, 315, 1}}},
      {{3, 7},
       {{8, 3, 1, 30, 0},    {9, 4, 1, 45, 0},    {10, 5, 1, 63, 0},   {11, 6, 1, 84, 0},   {12, 7, 1, 108, 0},
        {13, 8, 1, 121, 0},  {14, 9, 1, 126, 0},  {15, 3, 2, 42, 0},   {16, 4, 2, 65, 0},   {17, 5, 2, 99, 0},
        {18, 6, 2, 120, 0},  {19, 7, 2, 138, 0},  {20, 8, 2, 151, 0},  {21, 3, 3, 72, 0},   {22, 4, 3, 130, 0},
        {23, 5, 3, 210, 1},  {24, 6, 3, 211, 0},  {25, 7, 3, 206, 0},  {26, 3, 4, 132, 0},  {27, 4, 4, 225, 1},
        {28, 5, 4, 315, 1},  {29, 6, 4, 321, 0},  {30, 3, 5, 210, 1},  {31, 4, 5, 315, 1},  {32, 5, 5, 441, 1}}}};
  for (auto const& m : full) {
    auto it = plans.find(m.first);
    if (it != plans.end()) CheckClasses(it->second, m.second, true);
  }
  // (2,6) as the bra table states it: the classes written in part.
  if (plans.count({2, 6}))
    CheckClasses(plans.at({2, 6}),
                 {{-1, 6, 1, 77, 0}, {-1, 7, 1, 81, 0}, {-1, 2, 2, 24, 0}, {-1, 3, 2, 46, 0}, {-1, 5, 2, 88, 0},
                  {-1, 6, 2, 97, 0}, {-1, 2, 3, 51, 0}, {-1, 5, 3, 153, 0}},
                 false);

  // Sizes of all output classes.
  const std::map<AB, std::size_t> outputSize = {{{2, 6}, 1813}, {{3, 4}, 498}, {{3, 5}, 1234}, {{3, 6}, 2555},
                                                {{3, 7}, 4736}};
  for (auto const& k : outputSize)
    if (plans.count(k.first))
      Require(OutputSize(plans.at(k.first)) == k.second, "second-derivative: output class sizes");

  // Elements per level.
  const std::map<AB, std::vector<std::size_t>> perLevel = {{{3, 5}, {317, 382, 460}}, {{3, 6}, {427, 488, 656, 690}}};
  for (auto const& k : perLevel) {
    if (!plans.count(k.first)) continue;
    std::vector<std::size_t> n(k.second.size(), 0);
    for (auto const& s : plans.at(k.first).steps) ++n.at(static_cast<std::size_t>(s.j - 1));
    Require(n == k.second, Format("second-derivative (%d,%d): elements per level", k.first.first, k.first.second));
  }
  // Elements per direction.
  const std::map<AB, std::vector<std::size_t>> perAxis = {{{3, 5}, {484, 355, 320}}, {{3, 6}, {1018, 662, 581}}};
  for (auto const& k : perAxis) {
    if (!plans.count(k.first)) continue;
    std::vector<std::size_t> n(3, 0);
    for (auto const& s : plans.at(k.first).steps) ++n[static_cast<std::size_t>(s.d)];
    Require(n == k.second, Format("second-derivative (%d,%d): elements per direction", k.first.first, k.first.second));
  }
  // Elements lowered along another direction than the first non-zero one of B, by class.
  auto offAxis = [](TransferPlan const& plan) {
    std::map<Class, std::size_t> n;
    std::size_t y = 0, z = 0;
    for (auto const& s : plan.steps) {
      Comp B = Components(s.j)[static_cast<std::size_t>(s.P % NCart(s.j))];
      if (s.d == FirstAxis(B, B)) continue;
      ++n[{s.e, s.j}];
      (s.d == 1 ? y : z) += 1;
    }
    return std::make_tuple(n, y, z);
  };
  if (plans.count({3, 5})) {
    auto r = offAxis(plans.at({3, 5}));
    Require(std::get<0>(r) == std::map<Class, std::size_t>{{{3, 3}, 24}, {{4, 3}, 35}, {{5, 3}, 48}},
            "second-derivative (3,5): elements off the first direction");
  }
  if (plans.count({3, 6})) {
    auto r = offAxis(plans.at({3, 6}));
    Require(std::get<0>(r) == std::map<Class, std::size_t>{{{3, 3}, 14}, {{4, 3}, 35}, {{5, 3}, 48}, {{6, 3}, 27},
                                                           {{3, 4}, 28}, {{4, 4}, 40}, {{5, 4}, 54}},
            "second-derivative (3,6): elements off the first direction");
  }
  if (plans.count({3, 7})) {
    TransferPlan const& plan = plans.at({3, 7});
    auto r = offAxis(plan);
    std::size_t off = 0;
    for (auto const& c : std::get<0>(r)) off += c.second;
    Require(plan.steps.size() - off == 3432 && std::get<1>(r) == 98 && std::get<2>(r) == 450,
            "second-derivative (3,7): 3432 first-direction, 98 y and 450 z elements");
    Require(Plan(3, 7, FirstAxis).steps.size() == 4260, "second-derivative (3,7): 4260 along the first direction");
    Require(ReadCount(plan, 5, 3) == 183 && ReadCount(plan, 4, 4) == 200 && ReadCount(plan, 5, 4) == 282 &&
                ReadCount(plan, 3, 5) == 0 && ReadCount(plan, 4, 5) == 0 && ReadCount(plan, 5, 5) == 0,
            "second-derivative (3,7): result elements read by later elements");
    // First and last element: (3,1)[xxx, x] from (4,0)[xxxx] and (3,0)[xxx] along x; (5,5)[zzzzz, zzzzz]
    // from (6,4)[zzzzzz, zzzz] and (5,4)[zzzzz, zzzz] along z.
    auto const &f = plan.steps.front(), &l = plan.steps.back();
    Require(f.e == 3 && f.j == 1 && f.P == 0 && f.d == 0 && f.lowP == 0 && f.highP == 0 && l.e == 5 && l.j == 5 &&
                l.P == 440 && l.d == 2 && l.lowP == 314 && l.highP == 419,
            "second-derivative (3,7): first and last element");
  }
  // Result classes below the top level that no element of the member reads in part.
  const std::vector<std::tuple<AB, Class, std::size_t>> unread = {
      {{2, 6}, {4, 2}, 20}, {{2, 6}, {3, 3}, 14}, {{2, 6}, {4, 3}, 20}, {{3, 5}, {4, 2}, 20}, {{3, 5}, {5, 2}, 27},
      {{3, 5}, {5, 1}, 0},  {{3, 6}, {5, 2}, 27}, {{3, 6}, {4, 3}, 20}, {{3, 6}, {5, 3}, 27}, {{1, 5}, {2, 2}, 9},
      {{1, 5}, {3, 2}, 14}};
  for (auto const& u : unread) {
    auto it = plans.find(std::get<0>(u));
    if (it == plans.end()) continue;
    Class c = std::get<1>(u);
    Require(static_cast<std::size_t>(NCart(c.first) * NCart(c.second)) - ReadCount(it->second, c.first, c.second) ==
                std::get<2>(u),
            Format("second-derivative (%d,%d): unread elements of (%d,%d)", std::get<0>(u).first, std::get<0>(u).second,
                   c.first, c.second));
  }
  for (AB m : {AB{3, 5}, AB{3, 6}, AB{3, 7}})
    if (plans.count(m)) Require(plans.at(m).InputsReadWhole(), "second-derivative: every input element read");
  // Worked directions ('x', 'y', 'z'; '-' for an element that is not written).
  struct Worked {
    int a, b, e, f;
    const char *E, *F;
    char d;
  };
  const Worked worked[] = {
      {1, 5, 1, 3, "x", "xxy", 'y'},          {1, 5, 1, 3, "y", "xxy", 'y'},
      {1, 5, 1, 3, "z", "xxy", 'x'},          {2, 6, 4, 4, "xxyy", "xxxz", 'z'},
      {2, 6, 4, 4, "xxyz", "xxxy", 'x'},      {2, 6, 4, 4, "xxyy", "xxyz", 'y'},
      {3, 5, 3, 3, "xxx", "xxy", 'y'},        {3, 5, 3, 3, "xxz", "xxy", 'x'},
      {3, 5, 3, 3, "xxx", "xxz", 'z'},        {3, 6, 4, 4, "xxxx", "xxyz", 'y'},
      {3, 6, 4, 4, "xxxz", "xxyz", 'x'},      {3, 6, 5, 4, "zzzzz", "yyyz", 'z'},
      {3, 6, 3, 3, "xxz", "xxy", 'x'},        {3, 6, 3, 3, "xxx", "xxy", '-'},
      {3, 6, 3, 3, "xxx", "xxz", 'z'},        {3, 6, 3, 3, "xxz", "xxz", '-'},
      {3, 7, 5, 5, "xxxxx", "xxxxy", 'y'},    {3, 7, 5, 5, "xxxxz", "xxxxy", 'x'},
      {3, 7, 5, 5, "xxxxx", "xxyyz", 'x'},    {3, 7, 5, 5, "yyyyy", "xxxxz", 'z'},
      {3, 7, 5, 3, "xxxxx", "xxy", 'y'},      {3, 7, 5, 3, "xxxxz", "xxy", 'x'},
      {3, 7, 6, 4, "xxxxxx", "xxxy", '-'},    {3, 7, 3, 3, "xxx", "xxz", '-'},
      {3, 7, 7, 3, "zzzzzzz", "xxz", '-'}};
  auto word = [](const char* w) {
    Comp c{0, 0, 0};
    for (const char* p = w; *p; ++p) ++c[static_cast<std::size_t>(*p - 'x')];
    return c;
  };
  for (auto const& w : worked) {
    auto it = plans.find({w.a, w.b});
    if (it == plans.end()) continue;
    const int P = Index(word(w.E)) * NCart(w.f) + Index(word(w.F));
    char d = '-';
    for (auto const& s : it->second.steps)
      if (s.e == w.e && s.j == w.f && s.P == P) d = static_cast<char>('x' + s.d);
    Require(d == w.d, Format("second-derivative (%d,%d): (%d,%d)[%s, %s]", w.a, w.b, w.e, w.f, w.E, w.F));
  }
  if (plans.count({3, 7})) {
    // No element with F = xxz of (3,3) or (7,3) is written.
    TransferPlan const& plan = plans.at({3, 7});
    for (int e : {3, 7})
      for (Comp const& E : Components(e))
        Require(!plan.written.at({e, 3})[static_cast<std::size_t>(Index(E) * NCart(3) + Index(Comp{2, 0, 1}))],
                "second-derivative (3,7): F = xxz left out");
  }
  // Worked operand positions of (0,3): (2,1)[zz, y] from (3,0)[yzz] and (2,0)[zz].
  if (plans.count({0, 3})) {
    bool found = false;
    for (auto const& s : plans.at({0, 3}).steps)
      if (s.e == 2 && s.j == 1 && s.P == 16) found = s.d == 1 && s.highP == 8 && s.lowP == 5;
    Require(found, "second-derivative (0,3): (2,1)[zz, y]");
  }
}

// Offset tables of the caller: the transfer triangle of every pair type.
std::string OffsetTables(FamilyOutput& out) {
  std::string t, bank = "", num = "", size = "";
  for (int la = 0; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb) {
      const int a = la >= 2 ? la - 2 : 0, b = la + lb - a;
      std::vector<int> disps;
      int total = 0;
      for (int f = 0; f <= b; ++f)
        for (int e = a; e <= a + b - f; ++e) {
          disps.push_back(total);
          total += NCart(e) * NCart(f);
        }
      Require(disps.size() == static_cast<std::size_t>((b + 1) * (b + 2) / 2), "second-derivative: triangle entries");
      if (la == 3 && lb == 3)
        Require(disps == std::vector<int>{0, 3, 9, 19, 34, 55, 83, 92, 110, 140, 185, 248, 266, 302, 362, 452, 482,
                                          542, 642, 687, 777} &&
                    total == 840,
                "second-derivative: offsets of the pair (3,3)");
      out.extraDeclarations.push_back(Format("static const int D2HRRDisps_%d_%d[%zu];", la, lb, disps.size()));
      t += Format("const int %s::D2HRRDisps_%d_%d[%zu] = {", Cls, la, lb, disps.size());
      for (std::size_t k = 0; k < disps.size(); ++k) t += Format("%s%d", k ? ", " : "", disps[k]);
      t += "};\n";
      bank += Format("    D2HRRDisps_%d_%d,\n", la, lb);
      num += Format("%s%zu", num.empty() ? "" : ", ", disps.size());
      size += Format("%s%d", size.empty() ? "" : ", ", total);
    }
  out.extraDeclarations.push_back("static const int* const D2HRRDispBank[21];");
  out.extraDeclarations.push_back("static const int NumD2HRRDispBank[21];");
  out.extraDeclarations.push_back("static const int D2HRRSizeBank[21];");
  t += Format("\nconst int* const %s::D2HRRDispBank[21] = {\n%s};\n", Cls, bank.c_str());
  t += Format("const int %s::NumD2HRRDispBank[21] = {%s};\n", Cls, num.c_str());
  t += Format("const int %s::D2HRRSizeBank[21] = {%s};\n\n", Cls, size.c_str());
  return t;
}

}  // namespace

void BuildSecondDerivativeTransfers(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Second-derivative transfer kernels (pointer-list form), bra and ket sides.";
  out.includes = {"basis/GTOHorizontalRecursionRelation.h"};

  std::set<AB> members = {{0, 2}};
  for (int la = 2; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb) members.insert({la - 2, lb + 2});
  Require(members.size() == 18, "second-derivative family: 18 members per side");

  std::map<AB, TransferPlan> plans;
  for (auto const& m : members) plans[m] = Plan(m.first, m.second, DirectionOnPair);
  CheckStatedCounts(plans);

  for (int side = 1; side >= 0; --side)
    for (auto const& m : members) {
      const int a = m.first, b = m.second;
      TransferPlan const& plan = plans.at(m);
      std::string name = side ? Format("DoHRRD2_%d_%d_X", a, b) : Format("DoHRRD2_X_%d_%d", a, b);
      std::string comment = Format("// (%d,%d), %s side: %zu multiply-adds per %s.\n", a, b, side ? "bra" : "ket",
                                   plan.steps.size(), side ? "count value" : "row");
      // A ket member is one loop over the rows around its whole plan; a bra member above
      // ChunkSteps elements runs as consecutive parts, each one pass over the count values.
      const std::size_t chunk = side ? ChunkSteps : plan.steps.size() + 1;
      for (auto& mem : EmitListMember(Cls, name, comment, plan, side != 0, chunk)) out.members.push_back(mem);
    }

  out.extraDeclarations.push_back("static const HRRListFunction EAND2KetHRRFunctions[24];");
  std::string t = Format("const %s::HRRListFunction %s::EAND2KetHRRFunctions[24] = {\n", Cls, Cls);
  for (int la = 0; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb) {
      if (la == 1 && lb == 1) {
        t += "    DoHRRD1_X_0_2,\n";
        continue;
      }
      AB m = la >= 2 ? AB{la - 2, lb + 2} : AB{0, 2};
      Require(members.count(m) == 1, "EAND2KetHRRFunctions names a member that is not built");
      t += Format("    DoHRRD2_X_%d_%d,\n", m.first, m.second);
    }
  t += "    nullptr,\n    nullptr,\n    nullptr,\n};\n\n";
  out.tables = t + OffsetTables(out);
}

}  // namespace kernelgen
