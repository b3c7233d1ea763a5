// Family "energy-transfers": the transfer kernels of the repulsion energy path,
// DoHRR_X_<c>_<d> (ket side) and DoHRR_<a>_<b>_X (bra side), 1 <= b <= a <= 5.
//
// Rule. From the blocks e = a .. a+b of one input row (ket: a row of the vertical-recursion
// output; bra: one ket index, the components strided by X) build the pair (a, b) by
//   (A, B) = (A + 1_i, B - 1_i) + V_i (A, B - 1_i),
// one fused multiply-add per value, V the first centre minus the second. The direction i
// depends on B alone (DirectionOnB), so every target and intermediate with the same B is
// lowered alike. Exactly the values that the targets reach are formed, each once per row or
// ket index; intermediates stay in locals of that row (no scratch is used).
//
// Members and tables: one ket and one bra member per pair with b >= 1, in slot p = b + a(a+1)/2
// of KetHRRFuns and BraHRRFuns; the slots of pairs with b = 0 are empty (null).
#include "Families.h"
#include "TransferEmit.h"

namespace kernelgen {

void BuildEnergyTransfers(FamilyOutput& out) {
  const char* Cls = "GTOHorizontalRecursionRelation";
  out.className = Cls;
  out.summary = "Energy-path transfer kernels (row form), ket and bra sides, up to (h,h).";
  out.includes = {"basis/GTOHorizontalRecursionRelation.h"};
  // Multiply-adds per row or ket index of (1,1), (2,1), (2,2), (3,1) .. (5,5).
  const std::size_t fmas[15] = {9, 18, 79, 30, 129, 319, 45, 191, 464, 982, 63, 265, 636, 1338, 2250};
  int m = 0;
  for (int a = 1; a <= 5; ++a)
    for (int b = 1; b <= a; ++b, ++m) {
      TransferPlan plan = BuildTransferPlan(a, b, b, {{a, b}}, DirectionOnB);
      Require(plan.steps.size() == fmas[m], Format("energy (%d,%d): %zu multiply-adds", a, b, plan.steps.size()));
      Require(plan.InputsReadWhole(), Format("energy (%d,%d) reads every input value", a, b));
      for (int bra = 0; bra <= 1; ++bra) {
        std::string name = bra ? Format("DoHRR_%d_%d_X", a, b) : Format("DoHRR_X_%d_%d", a, b);
        Member mem;
        mem.declaration =
            "static void " + name + "(Vec3D const& V, int X, double const* in, double* scratch, double* out);";
        mem.definition = Format("// (%d,%d), %s side: %zu multiply-adds per %s.\n", a, b, bra ? "bra" : "ket",
                                plan.steps.size(), bra ? "ket index" : "row") +
                         EmitRowKernel(std::string(Cls) + "::" + name, plan, bra != 0);
        mem.weight = plan.steps.size() + 1;
        out.members.push_back(mem);
      }
    }
  std::string t;
  for (int bra = 0; bra <= 1; ++bra) {
    const char* name = bra ? "BraHRRFuns" : "KetHRRFuns";
    out.extraDeclarations.push_back(Format("static const HRRFunction %s[21];", name));
    t += Format("const %s::HRRFunction %s::%s[21] = {\n", Cls, Cls, name);
    for (int a = 0; a <= 5; ++a)
      for (int b = 0; b <= a; ++b) {
        if (b == 0) t += "    nullptr,\n";
        else t += bra ? Format("    DoHRR_%d_%d_X,\n", a, b) : Format("    DoHRR_X_%d_%d,\n", a, b);
      }
    t += "};\n\n";
  }
  out.tables = t;
}

}  // namespace kernelgen
