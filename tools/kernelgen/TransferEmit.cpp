// Straight-line emission of transfer kernels in the pointer-list and the row forms.
#include "TransferEmit.h"

#include <algorithm>
#include <map>

#include "Emitter.h"

namespace kernelgen {

static const char* Axis[3] = {"Vx", "Vy", "Vz"};

int SlotOf(TransferPlan const& plan, int e, int j) {
  return j * (plan.b + 1) - j * (j - 1) / 2 + (e - plan.a);
}

// Body of the steps [first, last) of a plan: slot pointers, then one pass over the count
// values (bra) or the rows (ket) with those steps inside.
static std::string ListBody(TransferPlan const& plan, bool bra, std::size_t first, std::size_t last) {
  std::string d = "  const double Vx = V.x, Vy = V.y, Vz = V.z;\n";
  std::map<int, std::pair<int, int>> used;  // slot -> class, for the slots these steps touch
  for (std::size_t i = first; i < last; ++i) {
    auto const& s = plan.steps[i];
    used[SlotOf(plan, s.e, s.j)] = {s.e, s.j};
    used[SlotOf(plan, s.e, s.j - 1)] = {s.e, s.j - 1};
    used[SlotOf(plan, s.e + 1, s.j - 1)] = {s.e + 1, s.j - 1};
  }
  for (auto const& u : used)
    d += Format("  %s* __restrict s%d = v[%d];\n", u.second.second == 0 ? "double const" : "double", u.first, u.first);
  if (bra) {
    // One pass over the count values with the steps inside: every element is still one fused
    // multiply-add of the same operands, so the values are those of element-by-element loops,
    // and the unit compiles several times faster than thousands of small loops.
    d += "  const std::size_t N = static_cast<std::size_t>(n);\n  for (std::size_t k = 0; k < N; ++k) {\n";
    for (std::size_t i = first; i < last; ++i) {
      auto const& s = plan.steps[i];
      int t = SlotOf(plan, s.e, s.j), lo = SlotOf(plan, s.e, s.j - 1), hi = SlotOf(plan, s.e + 1, s.j - 1);
      d += Format("    s%d[%d * N + k] = std::fma(%s, s%d[%d * N + k], s%d[%d * N + k]);\n", t, s.P, Axis[s.d], lo,
                  s.lowP, hi, s.highP);
    }
    d += "  }\n";
  } else {
    d += "  for (int r = 0; r < n; ++r) {\n";
    for (std::size_t i = first; i < last; ++i) {
      auto const& s = plan.steps[i];
      int t = SlotOf(plan, s.e, s.j), lo = SlotOf(plan, s.e, s.j - 1), hi = SlotOf(plan, s.e + 1, s.j - 1);
      d += Format("    s%d[%d] = std::fma(%s, s%d[%d], s%d[%d]);\n", t, s.P, Axis[s.d], lo, s.lowP, hi, s.highP);
    }
    for (auto const& u : used)
      d += Format("    s%d += %d;\n", u.first, NCart(u.second.first) * NCart(u.second.second));
    d += "  }\n";
  }
  return d;
}

std::vector<Member> EmitListMember(std::string const& cls, std::string const& name, std::string const& comment,
                                   TransferPlan const& plan, bool bra, std::size_t chunkSteps) {
  const std::string sig = "(int n, Vec3D const& V, double** v)";
  Member main;
  main.declaration = "static void " + name + sig + ";";
  main.weight = plan.steps.size() + 1;
  std::string d = comment + "void " + cls + "::" + name + sig + " {\n";
  if (plan.steps.empty()) {
    main.definition = d + "  // Nothing to transfer: the single input is the result.\n  (void)n;\n  (void)V;\n  (void)v;\n}\n";
    return {main};
  }
  d += "  if (n <= 0) return;\n";
  const std::size_t chunks = (plan.steps.size() + chunkSteps - 1) / chunkSteps;
  if (chunks == 1) {
    main.definition = d + ListBody(plan, bra, 0, plan.steps.size()) + "}\n";
    return {main};
  }
  // Large plans run as consecutive parts, each a pass of its own over the count values or
  // rows: a part starts after the earlier parts have written all their elements, so every
  // element still follows its operands and takes the same values.
  std::vector<Member> parts;
  const std::size_t per = (plan.steps.size() + chunks - 1) / chunks;
  for (std::size_t c = 0; c < chunks; ++c) {
    std::size_t first = c * per, last = std::min(plan.steps.size(), first + per);
    std::string part = Format("%s_Part%zu", name.c_str(), c);
    Member m;
    m.declaration = "static void " + part + sig + ";";
    m.definition = Format("// Steps %zu .. %zu of %s.\n", first, last - 1, name.c_str()) + "void " + cls + "::" + part +
                   sig + " {\n" + ListBody(plan, bra, first, last) + "}\n";
    m.weight = last - first + 1;
    parts.push_back(m);
    d += "  " + part + "(n, V, v);\n";
  }
  main.definition = d + "}\n";
  main.weight = 1;
  parts.insert(parts.begin(), main);
  return parts;
}

std::string EmitRowKernel(std::string const& qualifiedName, TransferPlan const& plan, bool bra) {
  const int a = plan.a, b = plan.b;
  std::map<int, int> offset;  // component offset of input class e within a row
  int in = 0;
  for (int e = a; e <= a + b; ++e) {
    offset[e] = in;
    in += NCart(e);
  }
  const int out = NCart(a) * NCart(b);
  // Intermediates (levels 1 .. b-1) get consecutive local slots in evaluation order.
  std::map<std::pair<int, std::pair<int, int>>, int> local;
  for (auto const& s : plan.steps)
    if (s.j < b) local[{s.e, {s.j, s.P}}] = static_cast<int>(local.size());
  auto ref = [&](int e, int j, int P) -> std::string {
    if (j == 0) return bra ? Format("in[%d * X + x]", offset[e] + P) : Format("i[%d]", offset[e] + P);
    if (j == b) return bra ? Format("out[%d * X + x]", P) : Format("o[%d]", P);
    return Format("t[%d]", local.at({e, {j, P}}));
  };
  std::string d = "void " + qualifiedName + "(Vec3D const& V, int X, double const* in, double*, double* out) {\n";
  d += "  if (X <= 0) return;\n  const double Vx = V.x, Vy = V.y, Vz = V.z;\n";
  if (bra)
    // Input and output never overlap; without their aliasing checks the loop over the ket
    // index runs on vector lanes, each lane the same multiply-adds as the scalar loop.
    d += "#pragma GCC ivdep\n  for (int x = 0; x < X; ++x) {\n";
  else
    d += Format("  for (int r = 0; r < X; ++r) {\n    double const* __restrict i = in + static_cast<std::size_t>(r) * %d;\n"
                "    double* __restrict o = out + static_cast<std::size_t>(r) * %d;\n", in, out);
  if (!local.empty()) d += Format("    double t[%zu];\n", local.size());
  for (auto const& s : plan.steps)
    d += "    " + ref(s.e, s.j, s.P) + " = std::fma(" + Axis[s.d] + ", " + ref(s.e, s.j - 1, s.lowP) + ", " +
         ref(s.e + 1, s.j - 1, s.highP) + ");\n";
  d += "  }\n}\n";
  return d;
}

}  // namespace kernelgen
