// Family "derivative-transfers": DoHRRD1_<a>_<b>_X (bra) and DoHRRD1_X_<a>_<b> (ket), the
// transfer kernels of the first-derivative paths.
//
// Rule. From the classes (e, 0), e = a .. a+b, the recursion of the older family (same
// direction rule on the pair, one fused multiply-add per element) fills the levels 1 .. b-1 in
// the pointer list (a,0) .. (a+b,0), (a,1) .. (a+b-1,1), .., (a,b-1), (a+1,b-1). For the shell
// pair (la, lb) = (a+1, b-1) the classes (la-1, lb), (la, lb) and (la, lb-1) are written whole:
// the top level (a, b-1), (a+1, b-1) and, for b >= 3, (a+1, b-2). Every other class receives
// exactly the elements that the level above reads; the rest of it keeps what the caller left.
// Members with b <= 1 are empty.
//
// Members: slot p of the two first-derivative tables D1BraHRRFunctions and EAND1KetHRRFunctions
// (24 entries, indexed by the pair type of (la, lb)) holds (la - 1, lb + 1); slot 0, the pair
// (s, s), holds the empty DoHRRD1_0_0_X (bra) and DoHRRD1_X_0_1 (ket); slots 21 .. 23 are null.
// The members that stand in neither of them come from DerivativeTransferOutsideTables.cpp, with
// the same rule.
//
// Two ket tables of the nuclear-attraction second-derivative path (no program path reads them)
// hold ket members of the family, by the pair type p = lb + la(la+1)/2, 0 <= lb <= la <= 5, one
// slot per pair type (21):
//   EAND2A2KetHRRFunctions[p] = DoHRRD1_X_<la>_<lb+1>, which writes (la, lb), (la+1, lb) and,
//   for lb >= 1, (la+1, lb-1) whole; for lb = 0 the member is empty;
//   EAND2B2KetHRRFunctions[p] = DoHRRD1_X_<la-1>_<lb+2> for la >= 1, which writes (la-1, lb+1),
//   (la, lb+1) and, for lb >= 1, (la, lb) whole (for lb = 0 that class is the input (la, 0));
//   slot 0, the pair (s, s), holds the older-signature DoHRR_X_0_1.
#include <map>
#include <set>

#include "DerivativeTransfer.h"
#include "Families.h"
#include "TransferEmit.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";

bool Emitted(FamilyOutput const& out, std::string const& name) {
  const std::string head = "static void " + name + "(";
  for (auto const& m : out.members)
    if (m.declaration.compare(0, head.size(), head) == 0) return true;
  return false;
}

// The ket tables of the second-derivative path: slot rule, the checks of every slot against the
// family's plans and the caller's reads, and the slots worked out for them.
std::string SecondDerivativeKetTables(FamilyOutput& out) {
  struct Slot {
    std::string name;
    int a, b;  // derivative member (a, b); a < 0 for the older-signature slot
  };
  auto a2 = [](int la, int lb) { return Slot{Format("DoHRRD1_X_%d_%d", la, lb + 1), la, lb + 1}; };
  auto b2 = [](int la, int lb) {
    return la == 0 ? Slot{"DoHRR_X_0_1", -1, -1} : Slot{Format("DoHRRD1_X_%d_%d", la - 1, lb + 2), la - 1, lb + 2};
  };
  struct Table {
    const char* name;
    bool isA2;
    std::map<int, std::string> worked;
  };
  const Table tables[] = {
      {"EAND2A2KetHRRFunctions", true,
       {{0, "DoHRRD1_X_0_1"}, {1, "DoHRRD1_X_1_1"}, {2, "DoHRRD1_X_1_2"}, {15, "DoHRRD1_X_5_1"},
        {16, "DoHRRD1_X_5_2"}, {17, "DoHRRD1_X_5_3"}, {18, "DoHRRD1_X_5_4"}, {19, "DoHRRD1_X_5_5"},
        {20, "DoHRRD1_X_5_6"}}},
      {"EAND2B2KetHRRFunctions", false,
       {{0, "DoHRR_X_0_1"}, {2, "DoHRRD1_X_0_3"}, {5, "DoHRRD1_X_1_4"}, {9, "DoHRRD1_X_2_5"},
        {14, "DoHRRD1_X_3_6"}, {20, "DoHRRD1_X_4_7"}}}};
  std::string t;
  for (auto const& tb : tables) {
    const bool isA2 = tb.isA2;
    out.extraDeclarations.push_back(Format("static const HRRListFunction %s[21];", tb.name));
    t += Format("const %s::HRRListFunction %s::%s[21] = {\n", Cls, Cls, tb.name);
    int p = 0, empty = 0;
    for (int la = 0; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb, ++p) {
        const Slot s = isA2 ? a2(la, lb) : b2(la, lb);
        const std::string what = Format("%s slot %d", tb.name, p);
        auto w = tb.worked.find(p);
        Require(w == tb.worked.end() || w->second == s.name, what + " holds " + s.name);
        t += "    " + s.name + ",\n";
        if (s.a < 0) continue;  // the older family's (0,1): its own rule, a <= 5, b <= a + 1
        Require(Emitted(out, s.name), what + ": " + s.name + " is a member of this family");
        const TransferPlan plan = DerivativeTransferPlan(s.a, s.b);
        if (plan.steps.empty()) {
          ++empty;
          continue;
        }
        // The classes the caller reads are written whole; the A2 caller finds them at the
        // slots N - 3, N - 2 and N - 5 of the member's N classes.
        std::vector<std::pair<int, int>> read = isA2 ? std::vector<std::pair<int, int>>{{la, lb}, {la + 1, lb}}
                                                     : std::vector<std::pair<int, int>>{{la - 1, lb + 1}, {la, lb + 1}};
        if (isA2 && lb >= 1) read.push_back({la + 1, lb - 1});
        if (!isA2 && s.b >= 3) read.push_back({la, lb});
        for (auto const& c : read)
          Require(plan.Count(c.first, c.second) == static_cast<std::size_t>(NCart(c.first) * NCart(c.second)),
                  what + Format(": (%d,%d) written whole", c.first, c.second));
        if (isA2) {
          const int N = (s.b + 1) * (s.b + 2) / 2;
          Require(SlotOf(plan, la, lb) == N - 3 && SlotOf(plan, la + 1, lb) == N - 2 &&
                      SlotOf(plan, la + 1, lb - 1) == N - 5,
                  what + ": the classes read stand at N - 3, N - 2 and N - 5");
        }
      }
    Require(p == 21, Format("%s: one slot per pair type", tb.name));
    Require(empty == (isA2 ? 6 : 0), Format("%s: %d empty members, those of the pairs with lb = 0", tb.name, empty));
    t += "};\n\n";
  }
  return t;
}

}  // namespace

TransferPlan DerivativeTransferPlan(int a, int b, DirectionRule rule) {
  if (b <= 1) return BuildTransferPlan(a, b, 0, {}, rule);
  std::vector<std::pair<int, int>> whole = {{a, b - 1}, {a + 1, b - 1}};
  if (b >= 3) whole.push_back({a + 1, b - 2});
  return BuildTransferPlan(a, b, b - 1, whole, rule);
}

void BuildDerivativeTransfers(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Derivative transfer kernels (pointer-list form), bra and ket sides.";
  out.includes = {"basis/GTOHorizontalRecursionRelation.h"};

  const std::map<std::pair<int, int>, std::size_t> known = {
      {{1, 2}, 27}, {{1, 3}, 106}, {{3, 5}, 1357}, {{4, 6}, 3410}};

  std::set<std::pair<int, int>> bra = {{0, 0}}, ket = {{0, 1}};
  for (int la = 1; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb) {
      bra.insert({la - 1, lb + 1});
      ket.insert({la - 1, lb + 1});
    }
  Require(bra.size() + ket.size() == 41, "derivative family: 41 members");

  for (int side = 1; side >= 0; --side)
    for (auto const& m : side ? bra : ket) {
      const int a = m.first, b = m.second;
      TransferPlan plan = DerivativeTransferPlan(a, b);
      Require(b <= 1 || plan.InputsReadWhole(), Format("derivative (%d,%d) reads its inputs whole", a, b));
      auto k = known.find(m);
      if (k != known.end())
        Require(plan.steps.size() == k->second, Format("derivative (%d,%d): %zu multiply-adds", a, b, plan.steps.size()));
      std::string name = side ? Format("DoHRRD1_%d_%d_X", a, b) : Format("DoHRRD1_X_%d_%d", a, b);
      std::string comment = Format("// (%d,%d), %s side: %zu multiply-adds per copy.\n", a, b, side ? "bra" : "ket",
                                   plan.steps.size());
      for (auto& mem : EmitListMember(Cls, name, comment, plan, side != 0)) out.members.push_back(mem);
    }
  AddDerivativeTransfersOutsideTables(out, {bra.begin(), bra.end()}, {ket.begin(), ket.end()});

  std::string t;
  for (int side = 1; side >= 0; --side) {
    const char* name = side ? "D1BraHRRFunctions" : "EAND1KetHRRFunctions";
    out.extraDeclarations.push_back(Format("static const HRRListFunction %s[24];", name));
    t += Format("const %s::HRRListFunction %s::%s[24] = {\n", Cls, Cls, name);
    t += side ? "    DoHRRD1_0_0_X,\n" : "    DoHRRD1_X_0_1,\n";
    for (int la = 1; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb)
        t += side ? Format("    DoHRRD1_%d_%d_X,\n", la - 1, lb + 1) : Format("    DoHRRD1_X_%d_%d,\n", la - 1, lb + 1);
    t += "    nullptr,\n    nullptr,\n    nullptr,\n};\n\n";
  }
  out.tables = t + SecondDerivativeKetTables(out);
}

}  // namespace kernelgen
