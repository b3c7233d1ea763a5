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
// Members: slot p of the two tables (24 entries, indexed by the pair type of (la, lb)) holds
// (la - 1, lb + 1); slot 0, the pair (s, s), holds the empty DoHRRD1_0_0_X (bra) and
// DoHRRD1_X_0_1 (ket); slots 21 .. 23 are null. The members that stand in neither table come
// from DerivativeTransferOutsideTables.cpp, with the same rule.
#include <map>
#include <set>

#include "DerivativeTransfer.h"
#include "Families.h"
#include "TransferEmit.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";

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
  out.tables = t;
}

}  // namespace kernelgen
