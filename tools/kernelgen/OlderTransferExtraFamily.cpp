// Family "older-transfers-extra": further members of the older-signature pointer-list transfer
// family of "older-transfers" (OlderTransferFamily.cpp), with its rule, direction rule
// (DirectionOnPair), slot order, layouts and emission unchanged, and the three ket tables of the
// nuclear-attraction second-derivative path that hold older-signature members. No program path
// calls these members or reads the tables.
//
// Members, bra DoHRR_<a>_<b>_X and ket DoHRR_X_<a>_<b> unless noted:
//   (l, l + 2) for l = 0 .. 3, and (4, 6);
//   (5, 7);
//   (6, 6), bra only;
//   (7, 4) and (7, 5).
// Tables by the pair type p = lb + la(la+1)/2 (0 <= lb <= la <= 5), 21 slots each:
//   EAND2B4KetHRRFunctions[p] = DoHRR_X_<la>_<lb+2>;
//   EAND2A4KetHRRFunctions[p] = DoHRR_X_<la+2>_<lb>; the slots 15 .. 18 of the pairs (5, 0) ..
//   (5, 3) would hold the members (7, 0) .. (7, 3), which this program does not build, and are
//   null;
//   EAND2A2B2KetHRRFunctions[p] = DoHRR_X_<la+1>_<lb+1>, members of "older-transfers" but for
//   slot 20 of the pair (5, 5), which would hold the ket member (6, 6), not built, and is null.
// Every count known for these plans is checked here: multiply-adds per level and per class,
// per direction, the sizes other direction rules would give, and the whole (0, 2) plan.
#include <array>
#include <map>

#include "Families.h"
#include "TransferEmit.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";

TransferPlan Plan(int a, int b, DirectionRule rule = DirectionOnPair) {
  return BuildTransferPlan(a, b, b, {{a, b}}, rule);
}

// Direction rules the plans are compared with: the pair rule without its A_z condition, the
// first non-zero axis of B, and the smallest non-zero exponent of B (earlier axis on a tie).
int RuleWithoutAz(Comp const& A, Comp const& B) {
  Comp noZ = {A[0], A[1], 0};
  return DirectionOnPair(noZ, B);
}
int RuleFirstAxis(Comp const&, Comp const& B) { return B[0] > 0 ? 0 : B[1] > 0 ? 1 : 2; }
int RuleSmallest(Comp const&, Comp const& B) {
  int best = -1;
  for (int d = 0; d < 3; ++d)
    if (B[d] > 0 && (best < 0 || B[d] < B[best])) best = d;
  return best;
}

struct Known {
  int a, b;
  std::vector<std::vector<int>> perClass;  // level j = 1 .. b: counts per class e = a .. a+b-j
  std::array<int, 3> byAxis;               // whole plan along x, y, z (0 where not known)
  std::array<int, 3> resultByAxis;         // result class along x, y, z (0 where not known)
  std::map<int, int> other;                // 0: without A_z, 1: first axis, 2: smallest -> size
};

const std::vector<Known>& KnownPlans() {
  static const std::vector<Known> k = {
      {0, 2, {{3, 6}, {6}}, {5, 5, 5}, {0, 0, 0}, {}},
      {1, 3, {{9, 18, 21}, {13, 22}, {30}}, {39, 39, 35}, {0, 0, 0}, {{0, 110}, {1, 116}}},
      {2, 4, {{18, 30, 40, 42}, {24, 36, 46}, {51, 66}, {90}}, {174, 140, 129}, {0, 0, 0}, {}},
      {3, 5,
       {{30, 45, 63, 72, 75}, {42, 57, 75, 84}, {72, 92, 108}, {132, 159}, {210}},
       {547, 400, 369}, {0, 0, 0}, {{0, 1205}, {1, 1455}}},
      {4, 6,
       {{45, 63, 84, 101, 111, 116}, {65, 83, 104, 121, 131}, {100, 123, 144, 160}, {175, 209, 234}, {285, 324},
        {420}},
       {1440, 929, 829}, {0, 0, 0}, {{0, 2766}, {1, 3640}, {2, 2791}}},
      {5, 7,
       {{63, 84, 108, 135, 151, 158, 167}, {93, 114, 138, 165, 181, 187}, {138, 164, 188, 215, 231},
        {222, 262, 292, 311}, {369, 416, 456}, {543, 601}, {756}},
       {3291, 1844, 1773}, {471, 138, 147}, {{2, 5745}}},
      {6, 6,
       {{84, 108, 135, 156, 170, 177}, {126, 150, 177, 198, 212}, {196, 227, 254, 274}, {336, 382, 415}, {539, 592},
        {784}},
       {2703, 1584, 1405}, {490, 154, 140}, {}},
      {7, 4, {{108, 135, 155, 162}, {164, 191, 211}, {316, 351}, {540}}, {0, 0, 0}, {0, 0, 0}, {}},
      {7, 5,
       {{108, 135, 165, 182, 189}, {164, 191, 221, 238}, {272, 308, 336}, {488, 539}, {756}},
       {1935, 1228, 1129}, {0, 0, 0}, {}},
  };
  return k;
}

void CheckKnown(Known const& k, TransferPlan const& plan) {
  const int a = k.a, b = k.b;
  Require(plan.InputsReadWhole(), Format("older (%d,%d) reads its inputs whole", a, b));
  Require(static_cast<int>(k.perClass.size()) == b, "one count row per level");
  std::size_t total = 0;
  for (int j = 1; j <= b; ++j) {
    auto const& row = k.perClass[static_cast<std::size_t>(j - 1)];
    Require(static_cast<int>(row.size()) == b - j + 1, Format("(%d,%d) level %d: one count per class", a, b, j));
    for (int e = a; e <= a + b - j; ++e) {
      const std::size_t c = plan.Count(e, j);
      Require(c == static_cast<std::size_t>(row[static_cast<std::size_t>(e - a)]),
              Format("older (%d,%d): class (%d,%d) writes %zu elements", a, b, e, j, c));
      total += c;
    }
  }
  Require(total == plan.steps.size(), "every written element is one step");
  Require(plan.Count(a, b) == static_cast<std::size_t>(NCart(a) * NCart(b)), "the result is written whole");
  std::array<int, 3> axis = {0, 0, 0}, resultAxis = {0, 0, 0};
  for (auto const& s : plan.steps) {
    ++axis[s.d];
    if (s.j == b) ++resultAxis[s.d];
  }
  if (k.byAxis[0] > 0)
    Require(axis == k.byAxis, Format("older (%d,%d): %d/%d/%d steps along x/y/z", a, b, axis[0], axis[1], axis[2]));
  if (k.resultByAxis[0] > 0)
    Require(resultAxis == k.resultByAxis, Format("older (%d,%d): result %d/%d/%d along x/y/z", a, b, resultAxis[0],
                                                 resultAxis[1], resultAxis[2]));
  const DirectionRule others[3] = {RuleWithoutAz, RuleFirstAxis, RuleSmallest};
  for (auto const& o : k.other) {
    const std::size_t size = Plan(a, b, others[o.first]).steps.size();
    Require(size == static_cast<std::size_t>(o.second),
            Format("older (%d,%d) under direction rule %d: %zu steps", a, b, o.first, size));
  }
}

// The whole (0, 2) plan: (class e, level j, pair index, direction, low index, high index).
void CheckPlan02(TransferPlan const& plan) {
  const int want[15][6] = {{0, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1}, {0, 1, 2, 2, 0, 2}, {1, 1, 0, 0, 0, 0},
                           {1, 1, 1, 1, 0, 1}, {1, 1, 2, 2, 0, 2}, {1, 1, 4, 1, 1, 3}, {1, 1, 5, 2, 1, 4},
                           {1, 1, 8, 2, 2, 5}, {0, 2, 0, 0, 0, 0}, {0, 2, 1, 0, 1, 1}, {0, 2, 2, 0, 2, 2},
                           {0, 2, 3, 1, 1, 4}, {0, 2, 4, 1, 2, 5}, {0, 2, 5, 2, 2, 8}};
  Require(plan.steps.size() == 15, "the (0,2) plan has 15 steps");
  for (std::size_t i = 0; i < 15; ++i) {
    auto const& s = plan.steps[i];
    const int got[6] = {s.e, s.j, s.P, s.d, s.lowP, s.highP};
    for (int c = 0; c < 6; ++c) Require(got[c] == want[i][c], Format("(0,2) plan step %zu", i + 1));
  }
}

}  // namespace

void BuildOlderTransfersExtra(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Further older-signature transfer kernels (pointer-list form) and the second-derivative ket tables.";
  out.includes = {"basis/GTOHorizontalRecursionRelation.h"};

  // (a, b) -> sides built: 1 bra, 2 ket.
  std::map<std::pair<int, int>, int> members;
  for (int l = 0; l <= 3; ++l) members[{l, l + 2}] = 3;
  members[{4, 6}] = 3;
  members[{5, 7}] = 3;
  members[{6, 6}] = 1;
  members[{7, 4}] = 3;
  members[{7, 5}] = 3;

  // The ket family of the older signature: the 33 members of "older-transfers", these, and the
  // five members (6, 6) and (7, 0) .. (7, 3) that are not built make 46.
  int ket = 0;
  for (auto const& m : members) ket += (m.second & 2) ? 1 : 0;
  Require(33 + ket + 5 == 46, "older ket family: 46 members with the five left out");

  std::map<std::pair<int, int>, const Known*> known;
  for (auto const& k : KnownPlans()) known[{k.a, k.b}] = &k;
  Require(known.size() == members.size(), "a known count set for every member");

  for (auto const& m : members) {
    const int a = m.first.first, b = m.first.second;
    TransferPlan plan = Plan(a, b);
    auto k = known.find(m.first);
    Require(k != known.end(), Format("older (%d,%d): counts known", a, b));
    CheckKnown(*k->second, plan);
    if (a == 0 && b == 2) CheckPlan02(plan);
    for (int bra = 1; bra >= 0; --bra) {
      if (!(m.second & (bra ? 1 : 2))) continue;
      std::string name = bra ? Format("DoHRR_%d_%d_X", a, b) : Format("DoHRR_X_%d_%d", a, b);
      std::string comment = Format("// (%d,%d), %s side: %zu multiply-adds per %s.\n", a, b, bra ? "bra" : "ket",
                                   plan.steps.size(), bra ? "count value" : "row");
      for (auto& mem : EmitListMember(Cls, name, comment, plan, bra != 0)) out.members.push_back(mem);
    }
  }

  // The older family's own members: a <= 5 with b <= a + 1, and a = 6 with b <= 5.
  auto built = [&](int a, int b) {
    if (a >= 0 && a <= 5 && b >= 0 && b <= a + 1) return true;
    if (a == 6 && b >= 0 && b <= 5) return true;
    auto it = members.find({a, b});
    return it != members.end() && (it->second & 2);
  };
  struct Table {
    const char* name;
    int da, db;                       // member (la + da, lb + db)
    int nulls;                        // slots without a built member
    std::map<int, std::string> held;  // slots worked out for the table ("" for null)
  };
  const Table tables[] = {
      {"EAND2B4KetHRRFunctions", 0, 2, 0, {{0, "DoHRR_X_0_2"}, {2, "DoHRR_X_1_3"}, {5, "DoHRR_X_2_4"}, {9, "DoHRR_X_3_5"},
                                        {14, "DoHRR_X_4_6"}, {20, "DoHRR_X_5_7"}}},
      {"EAND2A4KetHRRFunctions", 2, 0, 4, {{15, ""}, {16, ""}, {17, ""}, {18, ""}, {19, "DoHRR_X_7_4"},
                                        {20, "DoHRR_X_7_5"}}},
      {"EAND2A2B2KetHRRFunctions", 1, 1, 1, {{19, "DoHRR_X_6_5"}, {20, ""}}}};
  std::string t;
  for (auto const& tb : tables) {
    int nulls = 0, p = 0;
    out.extraDeclarations.push_back(Format("static const HRRListFunction %s[21];", tb.name));
    t += Format("const %s::HRRListFunction %s::%s[21] = {\n", Cls, Cls, tb.name);
    for (int la = 0; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb, ++p) {
        const int a = la + tb.da, b = lb + tb.db;
        const std::string name = built(a, b) ? Format("DoHRR_X_%d_%d", a, b) : "";
        auto h = tb.held.find(p);
        Require(h == tb.held.end() || h->second == name, Format("table %s: slot %d", tb.name, p));
        if (name.empty()) {
          // Only the members this program leaves out: (7, 0) .. (7, 3) and the ket (6, 6).
          Require((a == 7 && b <= 3) || (a == 6 && b == 6), Format("table %s: member (%d,%d) missing", tb.name, a, b));
          t += "    nullptr,\n";
          ++nulls;
          continue;
        }
        t += "    " + name + ",\n";
      }
    t += "};\n\n";
    Require(p == 21, Format("table %s: one slot per pair type", tb.name));
    Require(nulls == tb.nulls, Format("table %s: %d slots without a member", tb.name, nulls));
  }
  out.tables = t;
}

}  // namespace kernelgen
