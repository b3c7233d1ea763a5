// Family "nuclear-attraction-vrr": Obara-Saika vertical recursion of the nuclear-attraction
// integrals [e|A(0)|0]^(m) of one primitive pair and one point charge.
//
// Rule. With L = a + b and the block list ordered by m from L down to 0 and, within one m, by
// e from 0 to L - m (block [e]^(m) at (L - m)(L - m + 1)/2 + e, nCart(e) values each):
//   [0]^(L) = prefactor * F_L(T)                      (the only Boys-function call);
//   [0]^(m) = (2T [0]^(m+1) + prefactorExpT) * r_m,   r_m the double nearest 1/(2m + 1),
//                                                     no factor for m = 0;
//   [e]^(m)(c) = PA_i [e-1]^(m)(c - 1_i) - PC_i [e-1]^(m+1)(c - 1_i)
//              + (c_i - 1) oneOver2Zeta ([e-2]^(m)(c - 2_i) - [e-2]^(m+1)(c - 2_i)),
// the last term only for c_i >= 2, along the axis i of the smallest non-zero power of c (the
// earlier of x, y, z on a tie). A member DoVRR_<a>_<b> writes every component of [e]^(0) for
// e = a..a+b and exactly the values these need; nothing else in the list is touched.
//
// Members: a = 0 with b = 0..6, DoVRR_1_6, a = 3 with b = 0..6, a = 4 with b = 0..7, a = 5
// with b = 0..5. The tables VRRFunctions (pair type p = lb + la(la+1)/2 of (la, lb), member
// (la, lb)) and D1VRRFunctions (member (a0, la + lb + 1 - a0), a0 = max(la - 1, 0)) map the
// members with a = 1, 2 onto the a = 0 member of the same total (and (2, 5) onto (1, 6)),
// whose written values are a superset.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Cartesian.h"
#include "Families.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOElectronNuclearAttractionIntegral";

// A value of the recursion: block e, level m, component c.
typedef std::tuple<int, int, Comp> Value;

int Axis(Comp const& c) {
  int best = -1;
  for (int i = 0; i < 3; ++i)
    if (c[i] > 0 && (best < 0 || c[i] < c[best])) best = i;
  return best;
}

// The member a, b: the closure of the values [e]^(0), e = a..a+b, under the recursion.
struct Kernel {
  int a, b, L;
  std::set<Value> needed;

  Kernel(int a, int b) : a(a), b(b), L(a + b) {
    for (int e = a; e <= L; ++e)
      for (Comp const& c : Components(e)) Need(e, 0, c);
  }
  void Need(int e, int m, Comp const& c) {
    if (!needed.insert(Value(e, m, c)).second) return;
    if (e == 0) {
      if (m < L) Need(0, m + 1, c);
      return;
    }
    const int i = Axis(c);
    Comp c1 = c;
    c1[i] -= 1;
    Need(e - 1, m, c1);
    Need(e - 1, m + 1, c1);
    if (c[i] >= 2) {
      Comp c2 = c1;
      c2[i] -= 1;
      Need(e - 2, m, c2);
      Need(e - 2, m + 1, c2);
    }
  }
  int Block(int e, int m) const { return (L - m) * (L - m + 1) / 2 + e; }
  std::string Ref(int e, int m, Comp const& c) const {
    return Format("b%d[%d]", Block(e, m), Index(c));
  }

  Member Emit() const {
    Member mem;
    const std::string name = Format("DoVRR_%d_%d", a, b);
    mem.declaration = Format("static void %s(VRRArgs const& args, double** blocks);", name.c_str());
    std::string s = Format("void %s::%s(VRRArgs const& args, double** blocks) {\n", Cls,
                           name.c_str());
    std::set<int> used;
    for (Value const& v : needed) used.insert(Block(std::get<0>(v), std::get<1>(v)));
    for (int k : used) s += Format("  double* const b%d = blocks[%d];\n", k, k);
    // The downward recursion in m is the only reader of twoT and the prefactor term.
    bool downward = false;
    for (int m = L - 1; m >= 0; --m) downward = downward || needed.count(Value(0, m, Comp{0, 0, 0}));
    if (downward) s += "  const double twoT = args.twoT, pet = args.prefactorExpT;\n";
    bool anyUpward = false;
    int maxLower = 0;
    for (Value const& v : needed)
      if (std::get<0>(v) > 0) {
        anyUpward = true;
        const Comp& c = std::get<2>(v);
        maxLower = std::max(maxLower, c[Axis(c)] - 1);
      }
    if (anyUpward) {
      s += "  const double PAx = args.PA.x, PAy = args.PA.y, PAz = args.PA.z;\n";
      s += "  const double PCx = args.PC.x, PCy = args.PC.y, PCz = args.PC.z;\n";
      for (int k = 1; k <= maxLower; ++k)
        s += k == 1 ? "  const double h1 = args.oneOver2Zeta;\n"
                    : Format("  const double h%d = %d * args.oneOver2Zeta;\n", k, k);
    }
    std::size_t statements = 0;
    const Comp s0{0, 0, 0};
    s += Format("  %s = args.prefactor * BoysFunction::Calc(args.T, %d);\n",
                Ref(0, L, s0).c_str(), L);
    ++statements;
    for (int m = L - 1; m >= 0; --m) {
      if (!needed.count(Value(0, m, s0))) continue;
      if (m == 0)
        s += Format("  %s = twoT * %s + pet;\n", Ref(0, 0, s0).c_str(), Ref(0, 1, s0).c_str());
      else
        s += Format("  %s = (twoT * %s + pet) * %s;\n", Ref(0, m, s0).c_str(),
                    Ref(0, m + 1, s0).c_str(), Literal(1.0 / (2 * m + 1)).c_str());
      ++statements;
    }
    const char* axes = "xyz";
    for (int e = 1; e <= L; ++e)
      for (int m = L - e; m >= 0; --m)
        for (Comp const& c : Components(e)) {
          if (!needed.count(Value(e, m, c))) continue;
          const int i = Axis(c);
          Comp c1 = c;
          c1[i] -= 1;
          std::string rhs = Format("PA%c * %s - PC%c * %s", axes[i], Ref(e - 1, m, c1).c_str(),
                                   axes[i], Ref(e - 1, m + 1, c1).c_str());
          if (c[i] >= 2) {
            Comp c2 = c1;
            c2[i] -= 1;
            rhs += Format(" + h%d * (%s - %s)", c[i] - 1, Ref(e - 2, m, c2).c_str(),
                          Ref(e - 2, m + 1, c2).c_str());
          }
          s += Format("  %s = %s;  // %s\n", Ref(e, m, c).c_str(), rhs.c_str(),
                      Letters(c).c_str());
          ++statements;
        }
    s += "}\n";
    mem.definition = s;
    mem.weight = statements;
    return mem;
  }
};

// The member that serves (a, b): a = 1, 2 with small b fold onto a = 0, (2, 5) onto (1, 6).
std::pair<int, int> Served(int a, int b) {
  if ((a == 1 || a == 2) && b <= 4) return {0, a + b};
  if (a == 2 && b == 5) return {1, 6};
  return {a, b};
}

}  // namespace

void BuildNuclearAttractionVRR(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Nuclear-attraction vertical-recursion kernels up to total angular momentum 11.";
  out.includes = {"basis/GTOElectronNuclearAttractionIntegral.h", "basis/BoysFunction.h"};

  std::vector<std::pair<int, int>> members;
  for (int b = 0; b <= 6; ++b) members.push_back({0, b});
  members.push_back({1, 6});
  for (int b = 0; b <= 6; ++b) members.push_back({3, b});
  for (int b = 0; b <= 7; ++b) members.push_back({4, b});
  for (int b = 0; b <= 5; ++b) members.push_back({5, b});
  Require(members.size() == 29, "29 nuclear-attraction kernels");

  std::set<std::pair<int, int>> built;
  for (auto const& ab : members) {
    Kernel k(ab.first, ab.second);
    // Every kernel computes all of [e]^(0), e = a..a+b.
    std::size_t finals = 0;
    for (Value const& v : k.needed)
      if (std::get<1>(v) == 0 && std::get<0>(v) >= ab.first) ++finals;
    std::size_t expect = 0;
    for (int e = ab.first; e <= k.L; ++e) expect += NCart(e);
    Require(finals == expect, Format("DoVRR_%d_%d writes every [e]^(0)", ab.first, ab.second));
    out.members.push_back(k.Emit());
    built.insert(ab);
  }
  // The folded members must write a superset of what their own rule asks for.
  for (int a = 1; a <= 2; ++a)
    for (int b = 0; b <= 5; ++b) {
      if (a == 1 && b == 5) continue;
      const std::pair<int, int> s = Served(a, b);
      if (s == std::make_pair(a, b)) continue;
      Kernel own(a, b), base(s.first, s.second);
      Require(own.L == base.L, "folded member has the same total");
      for (Value const& v : own.needed)
        Require(base.needed.count(v) == 1, Format("DoVRR_%d_%d covers DoVRR_%d_%d", s.first,
                                                  s.second, a, b));
    }

  std::string t;
  std::string energy, deriv;
  for (int la = 0; la <= 5; ++la)
    for (int lb = 0; lb <= la; ++lb) {
      const std::pair<int, int> e = Served(la, lb);
      const int a0 = la > 0 ? la - 1 : 0;
      const std::pair<int, int> d = Served(a0, la + lb + 1 - a0);
      Require(built.count(e) == 1 && built.count(d) == 1, "table entries exist");
      energy += Format("    &%s::DoVRR_%d_%d,\n", Cls, e.first, e.second);
      deriv += Format("    &%s::DoVRR_%d_%d,\n", Cls, d.first, d.second);
    }
  out.extraDeclarations.push_back("static const VRRFunction VRRFunctions[21];");
  out.extraDeclarations.push_back("static const VRRFunction D1VRRFunctions[21];");
  t += Format("const %s::VRRFunction %s::VRRFunctions[21] = {\n%s};\n\n", Cls, Cls, energy.c_str());
  t += Format("const %s::VRRFunction %s::D1VRRFunctions[21] = {\n%s};\n", Cls, Cls, deriv.c_str());
  out.tables = t;
}

}  // namespace kernelgen
