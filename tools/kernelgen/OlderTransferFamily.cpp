// Family "older-transfers": the pointer-list transfer kernels DoHRR_<a>_<b>_X (bra) and
// DoHRR_X_<a>_<b> (ket) of the nuclear-attraction paths and the repulsion gradient path.
//
// Rule. From the classes (e, 0), e = a .. a+b, in slots 0 .. b, build (a, b) in the last slot by
//   (A, B) of (e, j) = (A + 1_d, B - 1_d) of (e + 1, j - 1) + V_d (A, B - 1_d) of (e, j - 1),
// one fused multiply-add per element, V the first centre minus the second. The direction d
// depends on the pair (A, B) (DirectionOnPair). The intermediate classes (e, j), 1 <= j < b,
// live in the caller's slots j(b+1) - j(j-1)/2 + (e-a) and receive exactly the elements that
// the result needs; the rest of them is left as the caller had it. Members with b = 0 are empty.
// Bra layout: element P of count value k at P*n + k; ket layout: row r at r*N(e)N(j) + P.
//
// Members: every (a, b) with a <= 5 and b <= a + 1, and a = 6 with b <= 5 (33 per side), which
// are exactly the members the eight dispatch tables below name.
#include <map>
#include <set>

#include "Families.h"
#include "TransferEmit.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";

TransferPlan Plan(int a, int b) { return BuildTransferPlan(a, b, b, {{a, b}}, DirectionOnPair); }

}  // namespace

void BuildOlderTransfers(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Older-signature transfer kernels (pointer-list form), bra and ket sides.";
  out.includes = {"basis/GTOHorizontalRecursionRelation.h"};

  // Multiply-adds per count value or row, known for these members.
  const std::map<std::pair<int, int>, std::size_t> known = {
      {{0, 1}, 3},     {{1, 1}, 9},     {{1, 2}, 41},    {{2, 1}, 18},    {{2, 2}, 79},
      {{2, 3}, 209},   {{3, 1}, 30},    {{3, 2}, 129},   {{3, 3}, 334},   {{3, 4}, 701},
      {{4, 1}, 45},    {{4, 2}, 191},   {{4, 3}, 488},   {{4, 4}, 1019},  {{4, 5}, 1898},
      {{5, 1}, 63},    {{5, 2}, 265},   {{5, 3}, 671},   {{5, 4}, 1397},  {{5, 5}, 2588},
      {{5, 6}, 4354},  {{6, 5}, 3386}};

  std::set<std::pair<int, int>> members;
  for (int a = 0; a <= 6; ++a)
    for (int b = 0; b <= (a <= 5 ? a + 1 : 5); ++b) members.insert({a, b});
  Require(members.size() == 33, "older family: 33 members per side");

  for (auto const& m : members) {
    const int a = m.first, b = m.second;
    TransferPlan plan = Plan(a, b);
    Require(b == 0 || plan.InputsReadWhole(), Format("older (%d,%d) reads its inputs whole", a, b));
    auto k = known.find(m);
    if (k != known.end())
      Require(plan.steps.size() == k->second, Format("older (%d,%d): %zu multiply-adds", a, b, plan.steps.size()));
    for (int bra = 1; bra >= 0; --bra) {
      std::string name = bra ? Format("DoHRR_%d_%d_X", a, b) : Format("DoHRR_X_%d_%d", a, b);
      std::string comment = Format("// (%d,%d), %s side: %zu multiply-adds per %s.\n", a, b, bra ? "bra" : "ket",
                                   plan.steps.size(), bra ? "count value" : "row");
      for (auto& mem : EmitListMember(Cls, name, comment, plan, bra != 0)) out.members.push_back(mem);
    }
  }

  // Dispatch tables by the pair type p = lb + la(la+1)/2 of the caller's pair (la >= lb, la <= 5).
  struct Table {
    const char* name;
    bool bra;
    int da, db;  // member (la + da, lb + db)
  };
  const Table tables[] = {
      {"BraHRRFunctions", true, 0, 0},         {"D1BraHRRA1Functions", true, 1, 0},
      {"D1BraHRRB1Functions", true, 0, 1},     {"KetHRRFunctions", false, 0, 0},
      {"D1KetHRRC1Functions", false, 1, 0},    {"D1KetHRRExtraCFunctions", false, -1, 0},
      {"EAND1A2KetHRRFunctions", false, 1, 0}, {"EAND1B2KetHRRFunctions", false, 0, 1}};
  std::string t;
  for (auto const& tb : tables) {
    out.extraDeclarations.push_back(Format("static const HRRListFunction %s[21];", tb.name));
    t += Format("const %s::HRRListFunction %s::%s[21] = {\n", Cls, Cls, tb.name);
    for (int la = 0; la <= 5; ++la)
      for (int lb = 0; lb <= la; ++lb) {
        int a = la + tb.da, b = lb + tb.db;
        if (a < 0) {
          t += "    nullptr,\n";
          continue;
        }
        Require(members.count({a, b}) == 1, Format("table %s names a member that is not built", tb.name));
        t += tb.bra ? Format("    DoHRR_%d_%d_X,\n", a, b) : Format("    DoHRR_X_%d_%d,\n", a, b);
      }
    t += "};\n\n";
  }
  out.tables = t;
}

}  // namespace kernelgen
