// Family "repulsion-d1-vertical": the Rys first-derivative vertical kernels
// DoDRKVRRD1_<a>_<b>_<c>_<d> of the repulsion-integral engine, one per quartet type 0 .. 230, their
// two-dimensional cores DoDRKVRRD1_<a>_<b>_<c>_<d>_Core, their index tables and the table
// D1VRRFunctions.
//
// Rule. For the class (la lb|lc ld): a = max(la-1, 0), b = la+lb+1-a, c = max(lc-1, 0),
// d = lc+ld+1-c; the bra top is A = a+b and the ket top C = c+d. The member fills the blocks
// [e0|f0], e = a .. A, f = c .. C, e outer, laid back to back from buffer slot 0 (block (e, f) in
// slot (e-a)(d+1) + (f-c), N(e)N(f) doubles, bra component outer); the last block, [A|C], is
// cleared and never computed (no first derivative raises both sides). Slots nb .. nb+4 hold the
// n = (A+C)/2 + 1 roots, the weights and the x, y, z tables, slot nb+5 the member's scratch of
// D1VRRScratchSize[q] doubles. Per root u with weight w:
//   C00 = PA - u (rho/zeta)(P-Q),  D00 = u (rho/eta)(P-Q) + QC,
//   B10 = (1 - u rho/zeta) / (2 zeta),  B01 = (1 - u rho/eta) / (2 eta),  B00 = u / (2(zeta+eta)),
//   scale = w prefactor;
// the core fills I(e, f), e <= A, f <= C, without the corner I(A, C), in diagonal order (e+f
// ascending, then e ascending) from I(0, 0) = 1:
//   raise e: I(e, f) = C00 I(e-1, f) + (e-1) B10 I(e-2, f) + f B00 I(e-1, f-1)
//   raise f: I(e, f) = D00 I(e, f-1) + (f-1) B01 I(e, f-2) + e B00 I(e-1, f-1)
// raising f for e = 0 and for f = 1 with e >= 2, raising e for every other entry. Each element of
// a computed block is the sum from 0, over the roots in ascending order, of
// (Ix[tx] Iy[ty]) (scale Iz[tz]), one fused multiply-add per root, with (tx, ty, tz) the diagonal
// positions of (ax, cx), (ay, cy), (az, cz); the block [0|0] (a = c = 0) is the sum of the
// scales. Per root, scale Iz is formed once per entry and Ix Iy once per (tx, ty) pair of the
// shape (Rys_<...>_pairs), both kept entry-major over the roots (root innermost), so
// the block's index table Rys_<a>_<b>_<c>_<d>_theta_<e>_0_<f>_0_0_indices holds per element the
// pair's index and tz, and an element reads n contiguous values of each of its two rows. It is
// written once (the same sum, in the same order, as accumulating the roots into a cleared block)
// and the corner block is cleared.
//
// Everything depends on the shape (A, C) only, so the members of one shape are emitted together:
// one core body (named after the first member of the shape in quartet-type order, the other
// members' _Core names forward to it) and one copy of each index table of that shape.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Families.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOElectronRepulsionIntegral";
const int MaxL = 5;

int NCart(int l) { return (l + 1) * (l + 2) / 2; }

typedef std::array<int, 3> Tri;
std::vector<Tri> Components(int l) {
  std::vector<Tri> c;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) c.push_back({lx, ly, l - lx - ly});
  return c;
}

// Position of I(e, f) in the diagonal order of an (E, F) table.
int DiagPos(int E, int F, int e, int f) {
  int s = e + f, pos = 0;
  for (int k = 0; k < s; ++k) pos += std::min(k, E) - std::max(0, k - F) + 1;
  return pos + e - std::max(0, s - F);
}

struct Spec {
  int q, la, lb, lc, ld;
  int a, b, c, d;
  int A() const { return a + b; }
  int C() const { return c + d; }
  int n() const { return (a + b + c + d) / 2 + 1; }
  int nb() const { return (b + 1) * (d + 1); }
  std::string Digits() const { return Format("%d_%d_%d_%d", a, b, c, d); }
  std::string Name() const { return "DoDRKVRRD1_" + Digits(); }
  long long Total() const {
    long long sb = 0, sk = 0;
    for (int e = a; e <= A(); ++e) sb += NCart(e);
    for (int f = c; f <= C(); ++f) sk += NCart(f);
    return sb * sk;
  }
  long long Piece() const {
    return Total() + 2LL * n() + 3LL * (A() + 1) * (C() + 1);
  }
};

Spec MakeSpec(int q, int la, int lb, int lc, int ld) {
  Spec s{q, la, lb, lc, ld, std::max(la - 1, 0), 0, std::max(lc - 1, 0), 0};
  s.b = la + lb + 1 - s.a;
  s.d = lc + ld + 1 - s.c;
  return s;
}

// Index table of block (e, f) in an (E, F) table: (tx, ty, tz) per element.
std::vector<int> IndexTable(int E, int F, int e, int f) {
  std::vector<int> t;
  for (auto const& ce : Components(e))
    for (auto const& cf : Components(f))
      for (int i = 0; i < 3; ++i) t.push_back(DiagPos(E, F, ce[i], cf[i]));
  return t;
}

std::string TableName(Spec const& s, int e, int f) {
  return Format("Rys_%s_theta_%d_0_%d_0_0_indices", s.Digits().c_str(), e, f);
}

std::string CoreName(Spec const& s) { return s.Name() + "_Core"; }

std::string CoreDeclaration(std::string const& name) {
  return Format("static void %s(double C00, double B10, double D00, double B01, double B00, "
                "double* table);",
                name.c_str());
}

// Straight-line body of the (E, F) core; returns the statement count.
std::string CoreBody(int E, int F, int* statements) {
  std::set<std::string> used;
  auto mul = [&](const char* c, int k) {
    if (k == 1) return std::string(c);
    std::string n = Format("%s_%d", c, k);
    used.insert(n);
    return n;
  };
  auto I = [&](int e, int f) { return Format("t[%d]", DiagPos(E, F, e, f)); };
  std::string body;
  int count = 0;
  bool readsB01 = false;
  const int last = (E + 1) * (F + 1) - 1;
  std::vector<std::array<int, 2>> order(static_cast<size_t>(last));
  for (int e = 0; e <= E; ++e)
    for (int f = 0; f <= F; ++f)
      if (e != E || f != F) order[static_cast<size_t>(DiagPos(E, F, e, f))] = {e, f};
  for (int p = 1; p < last; ++p) {
    const int e = order[static_cast<size_t>(p)][0], f = order[static_cast<size_t>(p)][1];
    Require(DiagPos(E, F, e, f) == p, "diagonal positions are a permutation");
    const bool raiseF = e == 0 || (f == 1 && e >= 2);
    // First term (C00 or D00 times the entry one step lower), then the others as (factor, entry).
    std::string lead;
    std::vector<std::array<std::string, 2>> terms;
    if (raiseF) {
      lead = "D00, " + I(e, f - 1);
      if (f >= 2) {
        terms.push_back({mul("B01", f - 1), I(e, f - 2)});
        readsB01 = true;
      }
      if (e >= 1) terms.push_back({mul("B00", e), I(e - 1, f - 1)});
    } else {
      lead = "C00, " + I(e - 1, f);
      if (e >= 2) terms.push_back({mul("B10", e - 1), I(e - 2, f)});
      if (f >= 1) terms.push_back({mul("B00", f), I(e - 1, f - 1)});
    }
    std::string rhs;
    if (terms.empty())
      rhs = lead.substr(0, 3) + " * " + lead.substr(5);
    else if (terms.size() == 1)
      rhs = "std::fma(" + lead + ", " + terms[0][0] + " * " + terms[0][1] + ")";
    else
      rhs = "std::fma(" + lead + ", std::fma(" + terms[0][0] + ", " + terms[0][1] + ", " +
            terms[1][0] + " * " + terms[1][1] + "))";
    body += Format("  t[%d] = %s;\n", p, rhs.c_str());
    ++count;
  }
  std::string head = "  double* __restrict t = table;\n";
  for (const char* c : {"B10", "B01", "B00"})
    for (int k = 2; k <= 2 * MaxL + 2; ++k)
      if (used.count(Format("%s_%d", c, k)))
        head += Format("  const double %s_%d = %d.0 * %s;\n", c, k, k, c);
  if (!readsB01) head += "  (void)B01;\n";
  if (E <= 1) head += "  (void)B10;\n";
  *statements = count;
  return head + body;
}

struct Shape {
  int E, F;
  std::vector<Spec> members;
};

}  // namespace

void BuildRepulsionDerivativeVertical(FamilyOutput& out) {
  out.className = Cls;
  out.includes = {"basis/GTOElectronRepulsionIntegral.h", "basis/RysPolynomial.h"};
  out.summary = "Rys first-derivative vertical kernels of the repulsion-integral engine, their "
                "two-dimensional cores and index tables.";

  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a <= MaxL; ++a)
    for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
  std::vector<Spec> specs;
  for (size_t pb = 0; pb < pairs.size(); ++pb)
    for (size_t pk = 0; pk <= pb; ++pk) {
      const int q = static_cast<int>(pk + pb * (pb + 1) / 2);
      Require(q == static_cast<int>(specs.size()), "quartet type order");
      specs.push_back(MakeSpec(q, pairs[pb][0], pairs[pb][1], pairs[pk][0], pairs[pk][1]));
    }

  // Member counts of the bands of the family, by quartet type and bra pair.
  auto countIf = [&](int q0, int q1, auto pred) {
    int k = 0;
    for (auto const& s : specs)
      if (s.q >= q0 && s.q <= q1 && pred(s)) ++k;
    return k;
  };
  Require(specs.size() == 231, "231 members");
  Require(countIf(0, 20, [](Spec const& s) { return s.a <= 1; }) == 21,
          "21 members with bra lower index 0 or 1, types 0 .. 20");
  Require(countIf(21, 35, [](Spec const& s) { return s.la == 3 && s.lb <= 1; }) == 15,
          "15 members for the bra pairs (f,s), (f,p), types 21 .. 35");
  Require(countIf(36, 48, [](Spec const& s) { return s.la == 3 && s.lb >= 2; }) == 13,
          "13 members for (f,d) and (f,f) up to (ff|ds), types 36 .. 48");
  Require(countIf(49, 119, [](Spec const& s) { return s.la >= 3; }) == 71,
          "71 members from (ff|dp) to (gg|gg), types 49 .. 119");
  Require(countIf(120, 198, [](Spec const& s) { return s.la == 5 && s.lb <= 4; }) == 79,
          "79 members from (hs|ss) to (hg|fd), types 120 .. 198");
  Require(countIf(199, 209, [](Spec const& s) { return s.la == 5 && s.lb == 4; }) == 11,
          "11 members (hg|ff) .. (hg|hg), types 199 .. 209");
  Require(countIf(210, 218, [](Spec const& s) { return s.lb == 5 && s.lc <= 3; }) == 9,
          "9 members (hh|ss) .. (hh|fd), types 210 .. 218");
  Require(countIf(219, 224, [](Spec const& s) { return s.lb == 5 && s.lc >= 3 && s.lc <= 4; }) ==
              6,
          "6 members (hh|ff) .. (hh|gg), types 219 .. 224");
  Require(countIf(225, 230, [](Spec const& s) { return s.lb == 5 && s.lc == 5; }) == 6,
          "6 members (hh|hs) .. (hh|hh), types 225 .. 230");
  {
    std::set<std::string> names;
    for (auto const& s : specs) names.insert(s.Name());
    Require(names.size() == 231, "231 distinct member names");
  }

  // Documented values of the rule.
  auto byName = [&](const char* digits) -> Spec const& {
    for (auto const& s : specs)
      if (s.Digits() == digits) return s;
    Require(false, std::string("no member ") + digits);
    return specs[0];
  };
  Require(specs[0].Digits() == "0_1_0_1" && specs[5].Digits() == "0_3_0_3" &&
              specs[6].Digits() == "1_2_0_1" && specs[49].Digits() == "2_5_1_3" &&
              specs[55].Digits() == "3_2_0_1" && specs[230].Digits() == "4_7_4_7",
          "members at types 0, 5, 6, 49, 55, 230");
  Require(byName("1_2_0_1").Total() == 76 && byName("1_2_0_1").Piece() == 106, "(ds|ss) sizes");
  Require(byName("1_4_1_4").Total() == 3025 && byName("1_4_1_4").Piece() == 3145, "(dd|dd) sizes");
  Require(byName("3_2_0_1").Total() == 184 && byName("3_2_0_1").Piece() == 228, "(gs|ss) sizes");
  Require(byName("2_5_1_3").Total() == 3944 && byName("2_5_1_3").Piece() == 4076, "(ff|dp) sizes");
  Require(byName("4_6_2_5").Total() * 8 == 246848 && byName("4_6_4_6").Total() * 8 == 566048,
          "(hg|ff), (hg|hg) bytes cleared");
  Require(byName("4_7_4_7").Total() == 118336 && byName("4_7_4_7").n() == 12 &&
              byName("4_7_4_7").nb() + 5 == 69,
          "(hh|hh) sizes");
  Require(DiagPos(10, 7, 4, 1) == 19 && DiagPos(10, 7, 4, 2) == 25 && DiagPos(10, 7, 9, 7) == 85 &&
              DiagPos(10, 7, 10, 6) == 86,
          "positions of the (10, 7) table");
  Require(DiagPos(10, 5, 1, 5) == 21 && DiagPos(10, 5, 6, 0) == 26 && DiagPos(10, 5, 10, 4) == 64,
          "positions of the (10, 5) table");
  Require(DiagPos(11, 7, 10, 7) == 93 && DiagPos(11, 7, 11, 6) == 94 &&
              DiagPos(11, 11, 10, 11) == 141 && DiagPos(11, 11, 11, 10) == 142,
          "positions of the (11, 7) and (11, 11) tables");
  {
    // (7, 4) storage, row by row.
    const int rows[8][5] = {{0, 1, 3, 6, 10},     {2, 4, 7, 11, 15},    {5, 8, 12, 16, 20},
                            {9, 13, 17, 21, 25},  {14, 18, 22, 26, 30}, {19, 23, 27, 31, 34},
                            {24, 28, 32, 35, 37}, {29, 33, 36, 38, -1}};
    for (int e = 0; e <= 7; ++e)
      for (int f = 0; f <= 4; ++f)
        if (rows[e][f] >= 0) Require(DiagPos(7, 4, e, f) == rows[e][f], "(7, 4) storage");
  }
  {
    std::vector<int> t = IndexTable(3, 1, 1, 1);
    const std::vector<int> want = {3, 0, 0, 2, 1, 0, 2, 0, 1, 1, 2, 0, 0, 3,
                                   0, 0, 2, 1, 1, 0, 2, 0, 1, 2, 0, 0, 3};
    Require(t == want, "index table of [1|1] of DoDRKVRRD1_1_2_0_1");
    t = IndexTable(6, 6, 6, 5);
    Require(t.size() == 588 * 3 && t[0] == 47 && t[1] == 0 && t[2] == 0 && t[3] == 45 &&
                t[4] == 1 && t[5] == 0 && t[6] == 45 && t[7] == 0 && t[8] == 1,
            "index table of [6|5] of DoDRKVRRD1_2_4_2_4");
    t = IndexTable(4, 5, 4, 4);
    Require(t.size() == 225 * 3 && t[0] == 28 && t[1] == 0 && t[2] == 0,
            "index table of [4|4] of DoDRKVRRD1_2_2_1_4");
    t = IndexTable(7, 3, 7, 2);
    Require(t[0] == 30 && t[1] == 0 && t[2] == 0, "index table of [7|2] of DoDRKVRRD1_2_5_1_2");
    t = IndexTable(10, 7, 4, 2);
    Require(t[0] == 25 && t[1] == 0 && t[2] == 0 && t[3] == 19 && t[4] == 1 && t[5] == 0,
            "index table of [4|2] of DoDRKVRRD1_4_6_2_5");
  }
  {
    // Distinct index-table contents in two bands, over all their names.
    auto distinct = [&](int q0, int q1, int* names) {
      std::set<std::vector<int>> contents;
      *names = 0;
      for (auto const& s : specs) {
        if (s.q < q0 || s.q > q1) continue;
        for (int e = s.a; e <= s.A(); ++e)
          for (int f = s.c; f <= s.C(); ++f) {
            if ((e == s.A() && f == s.C()) || (e == 0 && f == 0)) continue;
            ++*names;
            contents.insert(IndexTable(s.A(), s.C(), e, f));
          }
      }
      return static_cast<int>(contents.size());
    };
    int names = 0;
    Require(distinct(21, 35, &names) == 77 && names == 169, "types 21 .. 35: 169 tables, 77 distinct");
    Require(distinct(36, 48, &names) == 112 && names == 224,
            "types 36 .. 48: 224 tables, 112 distinct");
  }

  // Shapes in order of first appearance.
  std::vector<Shape> shapes;
  std::map<std::array<int, 2>, size_t> shapeIndex;
  for (auto const& s : specs) {
    std::array<int, 2> key = {s.A(), s.C()};
    auto it = shapeIndex.find(key);
    if (it == shapeIndex.end()) {
      shapeIndex[key] = shapes.size();
      shapes.push_back({s.A(), s.C(), {}});
      it = shapeIndex.find(key);
    }
    shapes[it->second].members.push_back(s);
  }
  {
    // The shapes of the members from (ff|dp) to (hg|fd): 49 pairs.
    std::set<std::array<int, 2>> mid;
    for (auto const& s : specs)
      if (s.q >= 49 && s.q <= 198) mid.insert({s.A(), s.C()});
    Require(mid.size() == 49, "49 core shapes for types 49 .. 198");
    std::set<std::array<int, 2>> low;
    for (auto const& s : specs)
      if (s.q <= 20) low.insert({s.A(), s.C()});
    Require(low.size() == 15, "15 core shapes for types 0 .. 20");
  }

  std::string table = Format("%s::D1VRRFunction const %s::D1VRRFunctions[%d] = {\n", Cls, Cls,
                             static_cast<int>(specs.size()));
  for (auto const& s : specs) table += Format("    &%s::%s,\n", Cls, s.Name().c_str());
  table += "};\n";

  std::vector<int> scratch(specs.size(), -1);
  for (auto const& sh : shapes) {
    const int E = sh.E, F = sh.F;
    const int entries = (E + 1) * (F + 1) - 1;
    Member m;
    int statements = 0;
    const std::string body = CoreBody(E, F, &statements);
    const std::string coreName = CoreName(sh.members[0]);
    std::string def = Format("// Shape (%d, %d): %d table entries.\n", E, F, entries);
    def += Format("void %s::%s(double C00, double B10, double D00, double B01, double B00, "
                  "double* table) {\n",
                  Cls, coreName.c_str()) +
           body + "}\n";
    m.declaration = CoreDeclaration(coreName);
    for (size_t k = 1; k < sh.members.size(); ++k) {
      const std::string other = CoreName(sh.members[k]);
      m.declaration += "\n" + CoreDeclaration(other);
      def += Format("void %s::%s(double C00, double B10, double D00, double B01, double B00, "
                    "double* table) {\n  %s(C00, B10, D00, B01, B00, table);\n}\n",
                    Cls, other.c_str(), coreName.c_str());
    }
    // The (x, y) position pairs that the blocks of the shape read, in ascending order: the
    // products Ix Iy are formed once per pair and root.
    std::set<std::array<int, 2>> pairSet;
    for (auto const& s : sh.members)
      for (int e = s.a; e <= s.A(); ++e)
        for (int f = s.c; f <= s.C(); ++f) {
          if ((e == s.A() && f == s.C()) || (e == 0 && f == 0)) continue;
          std::vector<int> t = IndexTable(E, F, e, f);
          for (size_t k = 0; k < t.size(); k += 3) pairSet.insert({t[k], t[k + 1]});
        }
    std::map<std::array<int, 2>, int> pairIndex;
    const std::string pairName = Format("Rys_%s_pairs", sh.members[0].Digits().c_str());
    def += Format("static const int %s[%zu] = {", pairName.c_str(), 2 * pairSet.size());
    {
      int k = 0;
      for (auto const& pr : pairSet) {
        def += Format("%s%s%d,%d", k ? "," : "", k % 12 == 0 ? "\n" : "", pr[0], pr[1]);
        pairIndex[pr] = k++;
      }
    }
    def += "};\n";
    const int NP = static_cast<int>(pairSet.size());
    // Index tables of the shape, one copy per block under the name of the first member that has
    // it (the other members' names refer to that copy): per element the index of its (x, y)
    // pair and the z position.
    std::map<std::array<int, 2>, std::string> stored;
    size_t records = 0;
    for (auto const& s : sh.members)
      for (int e = s.a; e <= s.A(); ++e)
        for (int f = s.c; f <= s.C(); ++f) {
          if ((e == s.A() && f == s.C()) || (e == 0 && f == 0)) continue;
          const std::string name = TableName(s, e, f);
          auto it = stored.find({e, f});
          if (it == stored.end()) {
            std::vector<int> t = IndexTable(E, F, e, f);
            def += Format("static const int %s[%zu] = {", name.c_str(), 2 * (t.size() / 3));
            for (size_t i = 0; i < t.size(); i += 3)
              def += Format("%s%s%d,%d", i ? "," : "", i % 36 == 0 ? "\n" : "",
                            pairIndex.at({t[i], t[i + 1]}), t[i + 2]);
            def += "};\n";
            records += t.size() / 3;
            stored[{e, f}] = name;
          } else {
            def += Format("static const int (&%s)[%d] = %s;\n", name.c_str(),
                          2 * NCart(e) * NCart(f), it->second.c_str());
          }
        }
    for (auto const& s : sh.members) {
      const int n = s.n(), nb = s.nb();
      const long long corner = static_cast<long long>(NCart(s.A())) * NCart(s.C());
      std::string b = Format(
          "// (%d %d|%d %d), type %d: blocks [%d..%d|%d..%d], %d roots, %lld doubles.\n"
          "void %s::%s(VRRArgs const& args, double** S) {\n"
          "  constexpr int n = %d, nb = %d, NE = %d;\n"
          "  double* __restrict roots = S[nb];\n"
          "  double* __restrict weights = S[nb + 1];\n"
          "  double* __restrict Ix = S[nb + 2];\n"
          "  double* __restrict Iy = S[nb + 3];\n"
          "  double* __restrict Iz = S[nb + 4];\n"
          "  RysPolynomial::Calc<n>(args.T, roots, weights);\n"
          "  // Scratch, entry-major over the roots: Z[p n + i] = scale Iz(p) of root i, then the pair\n"
          "  // products P[j n + i] = Ix(px) Iy(py) of pair j.\n"
          "  double* __restrict Z = S[nb + 5];\n"
          "  double* __restrict P = Z + NE * n;\n"
          "  for (int i = 0; i < n; ++i) {\n"
          "    const double u = roots[i];\n"
          "    const double C00x = args.PA.x - u * args.rhoOverZetaPQ.x;\n"
          "    const double C00y = args.PA.y - u * args.rhoOverZetaPQ.y;\n"
          "    const double C00z = args.PA.z - u * args.rhoOverZetaPQ.z;\n"
          "    const double D00x = u * args.rhoOverEtaPQ.x + args.QC.x;\n"
          "    const double D00y = u * args.rhoOverEtaPQ.y + args.QC.y;\n"
          "    const double D00z = u * args.rhoOverEtaPQ.z + args.QC.z;\n"
          "    const double B10 = std::fma(-u, args.rhoOverZeta, 1.0) * args.oneOver2Zeta;\n"
          "    const double B01 = std::fma(-u, args.rhoOverEta, 1.0) * args.oneOver2Eta;\n"
          "    const double B00 = u * args.oneOver2ZetaEta;\n"
          "    const double scale = weights[i] * args.prefactor;\n"
          "    Ix[0] = 1.0;\n"
          "    Iy[0] = 1.0;\n"
          "    Iz[0] = 1.0;\n"
          "    %s(C00x, B10, D00x, B01, B00, Ix);\n"
          "    %s(C00y, B10, D00y, B01, B00, Iy);\n"
          "    %s(C00z, B10, D00z, B01, B00, Iz);\n"
          "    for (int p = 0; p < NE; ++p) Z[p * n + i] = scale * Iz[p];\n"
          "    for (int j = 0; j < %d; ++j) P[j * n + i] = Ix[%s[2 * j]] * Iy[%s[2 * j + 1]];\n"
          "  }\n",
          s.la, s.lb, s.lc, s.ld, s.q, s.a, s.A(), s.c, s.C(), n, s.Total(), Cls,
          s.Name().c_str(), n, nb, entries, coreName.c_str(), coreName.c_str(), coreName.c_str(),
          NP, pairName.c_str(), pairName.c_str());
      scratch[static_cast<size_t>(s.q)] = entries * n + NP * n;
      int slot = 0;
      for (int e = s.a; e <= s.A(); ++e)
        for (int f = s.c; f <= s.C(); ++f, ++slot) {
          if (e == s.A() && f == s.C()) {
            b += Format("  for (int k = 0; k < %lld; ++k) S[%d][k] = 0.0;\n", corner, slot);
            continue;
          }
          if (e == 0 && f == 0) {
            b += "  {\n    double acc = 0.0;\n    for (int i = 0; i < n; ++i) acc += Z[i];\n"
                 "    S[0][0] = acc;\n  }\n";
            continue;
          }
          b += Format("  D1Sum<%d, n>(S[%d], %s, P, Z);\n", NCart(e) * NCart(f), slot,
                      TableName(s, e, f).c_str());
        }
      Require(slot == nb, "block slots");
      b += "}\n";
      def += b;
      m.declaration += "\n" + Format("static void %s(VRRArgs const& args, double** S);",
                                     s.Name().c_str());
    }
    m.definition = def;
    m.weight = static_cast<size_t>(statements) * 2 + records / 40 + sh.members.size() * 30;
    out.members.push_back(m);
  }
  Require(shapes.size() == 75, "75 core shapes");
  for (int v : scratch) Require(v > 0, "scratch size of every member");

  out.extraDeclarations.push_back("typedef void (*D1VRRFunction)(VRRArgs const&, double**);");
  out.extraDeclarations.push_back(Format("static D1VRRFunction const D1VRRFunctions[%d];",
                                         static_cast<int>(specs.size())));
  out.extraDeclarations.push_back(
      "// One block of a first-derivative member: element k is the sum from 0 over the roots, in\n"
      "// ascending order, of (Ix[tx] Iy[ty]) (scale Iz[tz]), one fused multiply-add per root;\n"
      "// record k of the index table holds the index of the pair (tx, ty) in P and tz. Four\n"
      "// elements are summed side by side.\n"
      "template <int Count, int N>\n"
      "static inline void D1Sum(double* __restrict out, int const* __restrict t,\n"
      "                         double const* __restrict P, double const* __restrict Z) {\n"
      "  constexpr int Main = Count / 4 * 4;\n"
      "  for (int k = 0; k < Main; k += 4) {\n"
      "    double const* p0 = P + t[2 * k] * N;\n"
      "    double const* z0 = Z + t[2 * k + 1] * N;\n"
      "    double const* p1 = P + t[2 * k + 2] * N;\n"
      "    double const* z1 = Z + t[2 * k + 3] * N;\n"
      "    double const* p2 = P + t[2 * k + 4] * N;\n"
      "    double const* z2 = Z + t[2 * k + 5] * N;\n"
      "    double const* p3 = P + t[2 * k + 6] * N;\n"
      "    double const* z3 = Z + t[2 * k + 7] * N;\n"
      "    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;\n"
      "    for (int i = 0; i < N; ++i) {\n"
      "      a0 = std::fma(p0[i], z0[i], a0);\n"
      "      a1 = std::fma(p1[i], z1[i], a1);\n"
      "      a2 = std::fma(p2[i], z2[i], a2);\n"
      "      a3 = std::fma(p3[i], z3[i], a3);\n"
      "    }\n"
      "    out[k] = a0;\n"
      "    out[k + 1] = a1;\n"
      "    out[k + 2] = a2;\n"
      "    out[k + 3] = a3;\n"
      "  }\n"
      "  for (int k = Main; k < Count; ++k) {\n"
      "    double const* p = P + t[2 * k] * N;\n"
      "    double const* z = Z + t[2 * k + 1] * N;\n"
      "    double a = 0.0;\n"
      "    for (int i = 0; i < N; ++i) a = std::fma(p[i], z[i], a);\n"
      "    out[k] = a;\n"
      "  }\n"
      "}");
  out.extraDeclarations.push_back(Format("static const int D1VRRScratchSize[%d];",
                                         static_cast<int>(specs.size())));
  table += Format("const int %s::D1VRRScratchSize[%d] = {", Cls, static_cast<int>(specs.size()));
  for (size_t q = 0; q < scratch.size(); ++q)
    table += Format("%s%s%d", q ? "," : "", q % 12 == 0 ? "\n    " : "", scratch[q]);
  table += "};\n";
  out.tables += table;
}

}  // namespace kernelgen
