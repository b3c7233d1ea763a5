// Family "repulsion-rys-energy": the Rys-quadrature vertical kernels DoDRKVRR_<la>_<lb>_<lc>_<ld>
// of the repulsion energy, one per quartet type 0 .. 230 (every class with l <= 5), their
// two-dimensional routines DoDRKVRR_<la>_<lb>_<lc>_<ld>_Core, their component index tables
// Rys_<la>_<lb>_<lc>_<ld>_theta_<e>_0_<f>_0_0_indices and the table VRRFunctions.
//
// Rule. For the class (la lb|lc ld), L = la+lb+lc+ld, n = L/2 + 1 roots, shape (E, F) =
// (la+lb, lc+ld), B = (lb+1)(ld+1) blocks [e0|f0], e = la .. E outer, f = lc .. F inner, laid
// back to back from buffer entry 0 (bra component outer); entries B .. B+4 hold the roots, the
// weights and the x, y, z tables of (E+1)(F+1) doubles. A call clears the blocks, takes the
// roots (1-3: CalcRootsWeights_123, 4: _4, 5: _5, 6-9: _Generic<double>, 10-11:
// _Generic<long double>) and per root u with weight w forms
//   C00 = PA - u (rho/zeta)(P-Q),  D00 = u (rho/eta)(P-Q) + QC,
//   B10 = fma(-u, rho/zeta, 1) / (2 zeta),  B01 = fma(-u, rho/eta, 1) / (2 eta),
//   B00 = u / (2(zeta+eta)),  F = w prefactor;
// with I(0, 0) = 1 the core of the shape fills each axis's table I(e, f), e <= E, f <= F, stored
// by e+f ascending, then e ascending:
//   e-side: I(e, f) = C00 I(e-1, f) + (e-1) B10 I(e-2, f) + f B00 I(e-1, f-1)
//   f-side: I(e, f) = D00 I(e, f-1) + (f-1) B01 I(e, f-2) + e B00 I(e-1, f-1)
// the f-side for e = 0 and for f = 1 with e >= 2, the e-side everywhere else; the multiples k B
// are formed once (B + B for k = 2, k B for k >= 3), every entry is kept in a local and written
// once, and only the first slot is read. Then every element j of block k, with the triple
// (x, y, z) of its index table (positions of Ix(ax, cx), Iy(ay, cy), Iz(az, cz)), becomes
// fma(Ix[x] Iy[y], F Iz[z], element): roots in stored order, one fused multiply-add each.
// (ss|ss) reads no table and calls no core: its element is fma(1 * 1, F * 1, element).
//
// Everything but the root routine depends on the shape only, so the members of one shape are
// emitted together: one core body (named after the shape's first member in quartet-type order,
// the other _Core names forward to it) and one storage per distinct index-table content, the
// other names of that content referring to it.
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

// Position of I(e, f) in an (E, F) table, by counting the entries of lower totals.
int Position(int E, int F, int e, int f) {
  int s = e + f, pos = 0;
  for (int k = 0; k < s; ++k) pos += std::min(k, E) - std::max(0, k - F) + 1;
  return pos + e - std::max(0, s - F);
}

// The same position in closed form: N(e+f) + e - max(0, e+f-F), with N(t) the number of
// entries of total below t.
int ClosedPosition(int E, int F, int e, int f) {
  auto T = [](int k) { return k > 0 ? k * (k + 1) / 2 : 0; };
  const int t = e + f;
  const int N = T(t) - T(t - E - 1) - T(t - F - 1) + T(t - E - F - 2);
  return N + e - std::max(0, t - F);
}

struct Spec {
  int q, la, lb, lc, ld;
  int E() const { return la + lb; }
  int F() const { return lc + ld; }
  int L() const { return E() + F(); }
  int n() const { return L() / 2 + 1; }
  int B() const { return (lb + 1) * (ld + 1); }
  int S() const { return (E() + 1) * (F() + 1); }
  std::string Digits() const { return Format("%d_%d_%d_%d", la, lb, lc, ld); }
  std::string Name() const { return "DoDRKVRR_" + Digits(); }
  // Block k: [e0|f0] with e = la + k / (ld+1), f = lc + k % (ld+1).
  int BlockE(int k) const { return la + k / (ld + 1); }
  int BlockF(int k) const { return lc + k % (ld + 1); }
  long long BlockLength(int k) const { return 1LL * NCart(BlockE(k)) * NCart(BlockF(k)); }
  long long N() const {
    long long sb = 0, sk = 0;
    for (int e = la; e <= E(); ++e) sb += NCart(e);
    for (int f = lc; f <= F(); ++f) sk += NCart(f);
    return sb * sk;
  }
  // Doubles of the older driver's contiguous scratch: blocks, roots, weights, three tables.
  long long DriverArea() const { return N() + 2LL * n() + 3LL * S(); }
};

// Index table of block [e0|f0] in an (E, F) shape: (x, y, z) per element, bra outer.
std::vector<int> IndexTable(int E, int F, int e, int f) {
  std::vector<int> t;
  for (auto const& a : Components(e))
    for (auto const& c : Components(f))
      for (int i = 0; i < 3; ++i) t.push_back(Position(E, F, a[i], c[i]));
  return t;
}

std::string TableName(Spec const& s, int e, int f) {
  return Format("Rys_%s_theta_%d_0_%d_0_0_indices", s.Digits().c_str(), e, f);
}

std::string CoreSignature(std::string const& qualifiedName) {
  return Format("void %s(double C00, double B10, double D00, double B01, double B00, double* I)",
                qualifiedName.c_str());
}

// Straight-line body of the (E, F) routine; returns the number of entries written.
std::string CoreBody(int E, int F, int* written) {
  const int S = (E + 1) * (F + 1);
  std::vector<std::array<int, 2>> order(static_cast<size_t>(S));
  for (int e = 0; e <= E; ++e)
    for (int f = 0; f <= F; ++f) order[static_cast<size_t>(Position(E, F, e, f))] = {e, f};
  std::set<std::string> multiples;
  auto mul = [&](const char* c, int k) {
    if (k == 1) return std::string(c);
    std::string n = Format("%s_%d", c, k);
    multiples.insert(n);
    return n;
  };
  auto I = [](int e, int f) { return Format("I%d_%d", e, f); };
  bool reads[5] = {false, false, false, false, false};  // C00 B10 D00 B01 B00
  std::string body;
  for (int p = 1; p < S; ++p) {
    const int e = order[static_cast<size_t>(p)][0], f = order[static_cast<size_t>(p)][1];
    const bool fSide = e == 0 || (f == 1 && e >= 2);
    std::string lead;
    std::vector<std::array<std::string, 2>> terms;
    if (fSide) {
      lead = "D00 * " + I(e, f - 1);
      reads[2] = true;
      if (f >= 2) {
        terms.push_back({mul("B01", f - 1), I(e, f - 2)});
        reads[3] = true;
      }
      if (e >= 1) {
        terms.push_back({mul("B00", e), I(e - 1, f - 1)});
        reads[4] = true;
      }
    } else {
      lead = "C00 * " + I(e - 1, f);
      reads[0] = true;
      if (e >= 2) {
        terms.push_back({mul("B10", e - 1), I(e - 2, f)});
        reads[1] = true;
      }
      if (f >= 1) {
        terms.push_back({mul("B00", f), I(e - 1, f - 1)});
        reads[4] = true;
      }
    }
    std::string rhs = lead;
    for (auto const& t : terms) rhs += " + " + t[0] + " * " + t[1];
    body += Format("  const double %s = %s;\n  I[%d] = %s;\n", I(e, f).c_str(), rhs.c_str(), p,
                   I(e, f).c_str());
  }
  Require(S == 1 || Position(E, F, E, F) == S - 1, "the last slot holds I(E, F)");
  std::string head;
  if (S > 1) head += "  const double I0_0 = I[0];\n";
  for (const char* c : {"B10", "B01", "B00"})
    for (int k = 2; k <= 2 * MaxL; ++k)
      if (multiples.count(Format("%s_%d", c, k))) {
        if (k == 2)
          head += Format("  const double %s_2 = %s + %s;\n", c, c, c);
        else
          head += Format("  const double %s_%d = %d.0 * %s;\n", c, k, k, c);
      }
  // The inputs a shape does not read.
  Require(reads[0] == (E >= 1) && reads[1] == (E >= 2) && reads[2] == (F >= 1) &&
              reads[3] == (F >= 2) && reads[4] == (F >= 1),
          Format("inputs read by the (%d, %d) routine", E, F));
  const char* names[5] = {"C00", "B10", "D00", "B01", "B00"};
  for (int k = 0; k < 5; ++k)
    if (!reads[k]) head += Format("  (void)%s;\n", names[k]);
  if (S == 1) head += "  (void)I;\n";
  *written = S - 1;
  return head + body;
}

std::string RootCall(int n) {
  if (n <= 3) return Format("RysPolynomial::CalcRootsWeights_123(%d, args.T, roots, weights);", n);
  if (n == 4) return "RysPolynomial::CalcRootsWeights_4(args.T, roots, weights);";
  if (n == 5) return "RysPolynomial::CalcRootsWeights_5(args.T, roots, weights);";
  if (n <= 9)
    return Format("RysPolynomial::CalcRootsWeights_Generic<double>(%d, args.T, roots, weights);", n);
  return Format("RysPolynomial::CalcRootsWeights_Generic<long double>(%d, args.T, roots, weights);",
                n);
}

struct Shape {
  int E, F;
  std::vector<Spec> members;
};

}  // namespace

void BuildRepulsionRysEnergy(FamilyOutput& out) {
  out.className = Cls;
  out.includes = {"basis/GTOElectronRepulsionIntegral.h", "basis/RysPolynomial.h"};
  out.summary = "Rys-quadrature vertical kernels of the repulsion energy, their two-dimensional "
                "routines and component index tables.";

  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a <= MaxL; ++a)
    for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
  std::vector<Spec> specs;
  for (size_t pb = 0; pb < pairs.size(); ++pb)
    for (size_t pk = 0; pk <= pb; ++pk) {
      const int q = static_cast<int>(pk + pb * (pb + 1) / 2);
      Require(q == static_cast<int>(specs.size()), "quartet type order");
      specs.push_back({q, pairs[pb][0], pairs[pb][1], pairs[pk][0], pairs[pk][1]});
    }
  Require(specs.size() == 231, "231 members");
  {
    std::set<std::string> names;
    for (auto const& s : specs) names.insert(s.Name());
    Require(names.size() == 231, "231 distinct member names");
  }

  // Members by root count, 1 .. 11.
  {
    const int want[12] = {0, 2, 7, 18, 32, 44, 47, 39, 25, 12, 4, 1};
    int got[12] = {};
    for (auto const& s : specs) {
      Require(s.n() >= 1 && s.n() <= 11, "root counts 1 .. 11");
      ++got[s.n()];
    }
    for (int n = 1; n <= 11; ++n) Require(got[n] == want[n], Format("members with %d roots", n));
  }

  // Storage order: closed form, the worked orders, the largest table.
  for (int E = 0; E <= 2 * MaxL; ++E)
    for (int F = 0; F <= 2 * MaxL; ++F) {
      std::set<int> seen;
      for (int e = 0; e <= E; ++e)
        for (int f = 0; f <= F; ++f) {
          Require(Position(E, F, e, f) == ClosedPosition(E, F, e, f), "closed position rule");
          seen.insert(Position(E, F, e, f));
          if (e + f <= std::min(E, F))
            Require(Position(E, F, e, f) == (e + f) * (e + f + 1) / 2 + e, "low-total positions");
          if (F == 0) Require(Position(E, F, e, f) == e, "positions of a single column");
        }
      Require(static_cast<int>(seen.size()) == (E + 1) * (F + 1) && *seen.rbegin() == (E + 1) * (F + 1) - 1,
              "positions are a permutation");
    }
  {
    auto orderOf = [](int E, int F) {
      std::vector<std::array<int, 2>> o((E + 1) * (F + 1));
      for (int e = 0; e <= E; ++e)
        for (int f = 0; f <= F; ++f) o[static_cast<size_t>(Position(E, F, e, f))] = {e, f};
      std::string s;
      for (auto const& x : o) s += Format("%d%d ", x[0], x[1]);
      return s;
    };
    Require(orderOf(2, 2) == "00 01 10 02 11 20 12 21 22 ", "order of shape (2, 2)");
    Require(orderOf(3, 1) == "00 01 10 11 20 21 30 31 ", "order of shape (3, 1)");
    Require(orderOf(3, 4) ==
                "00 01 10 02 11 20 03 12 21 30 04 13 22 31 14 23 32 24 33 34 ",
            "order of shape (3, 4)");
    Require(Position(10, 10, 10, 10) == 120, "last slot of shape (10, 10)");
  }

  // Shapes in order of first appearance; 75, distributed over emax as stated.
  std::vector<Shape> shapes;
  std::map<std::array<int, 2>, size_t> shapeIndex;
  for (auto const& s : specs) {
    std::array<int, 2> key = {s.E(), s.F()};
    auto it = shapeIndex.find(key);
    if (it == shapeIndex.end()) {
      it = shapeIndex.emplace(key, shapes.size()).first;
      shapes.push_back({s.E(), s.F(), {}});
    }
    shapes[it->second].members.push_back(s);
  }
  Require(shapes.size() == 75, "75 shapes");
  {
    const int want[11] = {1, 2, 3, 5, 7, 9, 9, 9, 9, 10, 11};
    const int maxF[11] = {0, 1, 2, 4, 6, 8, 8, 8, 8, 9, 10};
    int got[11] = {};
    for (auto const& sh : shapes) {
      ++got[sh.E];
      Require(sh.F <= maxF[sh.E], "fmax range of each emax");
    }
    for (int E = 0; E <= 10; ++E) Require(got[E] == want[E], Format("shapes with emax %d", E));
  }

  // Sizes of the worked classes.
  auto byName = [&](const char* digits) -> Spec const& {
    for (auto const& s : specs)
      if (s.Digits() == digits) return s;
    Require(false, std::string("no member ") + digits);
    return specs[0];
  };
  {
    Spec const& p = byName("1_1_1_1");
    Require(p.L() == 4 && p.n() == 3 && p.E() == 2 && p.F() == 2 && p.S() == 9 && p.B() == 4 &&
                p.N() == 81,
            "(pp|pp) quantities");
    const long long want[9] = {0, 9, 27, 45, 81, 84, 87, 96, 105};
    long long off = 0;
    for (int k = 0; k < 4; ++k) {
      Require(off == want[k], "(pp|pp) block offsets");
      off += p.BlockLength(k);
    }
    Require(p.BlockLength(0) == 9 && p.BlockLength(1) == 18 && p.BlockLength(2) == 18 &&
                p.BlockLength(3) == 36 && p.BlockE(1) == 1 && p.BlockF(1) == 2,
            "(pp|pp) blocks");
    Require(off + 0 == want[4] && off + p.n() == want[5] && off + 2 * p.n() == want[6] &&
                off + 2 * p.n() + p.S() == want[7] && off + 2 * p.n() + 2 * p.S() == want[8] &&
                p.DriverArea() == 114,
            "(pp|pp) scratch layout");
    Spec const& h = byName("5_5_5_5");
    Require(h.N() == 63001 && h.n() == 11 && h.S() == 121 && h.DriverArea() == 63386 &&
                h.B() == 36 && h.B() + 5 == 41,
            "(hh|hh) quantities");
    Require(byName("0_0_0_0").n() == 1 && byName("1_0_0_0").n() == 1 &&
                byName("1_1_1_0").n() == 2 && byName("2_0_0_0").B() == 1,
            "root counts of odd L");
  }

  // Index tables: 1665 names (all but (ss|ss)), 932,849 elements, sizes 3 .. 4356, positions
  // up to 120, and the worked contents.
  {
    long long names = 0, elements = 0;
    size_t smallest = 1u << 30, largest = 0;
    int top = 0;
    for (auto const& s : specs) {
      if (s.q == 0) continue;
      for (int k = 0; k < s.B(); ++k) {
        std::vector<int> t = IndexTable(s.E(), s.F(), s.BlockE(k), s.BlockF(k));
        Require(static_cast<long long>(t.size()) == 3 * s.BlockLength(k), "index table length");
        ++names;
        elements += static_cast<long long>(t.size() / 3);
        smallest = std::min(smallest, t.size() / 3);
        largest = std::max(largest, t.size() / 3);
        for (int v : t) top = std::max(top, v);
        const int P = Position(s.E(), s.F(), s.BlockE(k), s.BlockF(k));
        Require(t[0] == P && t[1] == 0 && t[2] == 0 && t[t.size() - 3] == 0 &&
                    t[t.size() - 2] == 0 && t[t.size() - 1] == P,
                "first and last element of every index table");
      }
    }
    Require(names == 1665, "1665 index tables");
    Require(elements == 932849, "932,849 index-table elements");
    Require(smallest == 3 && largest == 4356 && top == 120, "index table sizes and positions");
    const std::vector<int> pp = {4, 0, 0, 2, 1, 0, 2, 0, 1, 1, 2, 0, 0, 4,
                                 0, 0, 2, 1, 1, 0, 2, 0, 1, 2, 0, 0, 4};
    Require(IndexTable(2, 2, 1, 1) == pp, "Rys_1_1_1_1_theta_1_0_1_0_0_indices");
    const std::vector<int> pd = {6, 0, 0, 4, 1, 0, 4, 0, 1, 2, 3, 0, 2, 1, 1, 2, 0, 3,
                                 3, 2, 0, 1, 4, 0, 1, 2, 1, 0, 6, 0, 0, 4, 1, 0, 2, 3,
                                 3, 0, 2, 1, 1, 2, 1, 0, 4, 0, 3, 2, 0, 1, 4, 0, 0, 6};
    Require(IndexTable(2, 2, 1, 2) == pd, "Rys_1_1_1_1_theta_1_0_2_0_0_indices");
    const std::vector<int> ds = {2, 0, 0, 1, 1, 0, 1, 0, 1, 0, 2, 0, 0, 1, 1, 0, 0, 2};
    Require(IndexTable(2, 0, 2, 0) == ds, "Rys_2_0_0_0_theta_2_0_0_0_0_indices");
    const std::vector<int> ps = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Require(IndexTable(1, 0, 1, 0) == ps && IndexTable(2, 0, 1, 0) == ps,
            "Rys_1_0_0_0_theta_1_0_0_0_0_indices and Rys_1_1_0_0_theta_1_0_0_0_0_indices");
    const std::vector<int> pp11 = {3, 0, 0, 2, 1, 0, 2, 0, 1, 1, 2, 0, 0, 3,
                                   0, 0, 2, 1, 1, 0, 2, 0, 1, 2, 0, 0, 3};
    Require(IndexTable(1, 1, 1, 1) == pp11, "Rys_1_0_1_0_theta_1_0_1_0_0_indices");
  }

  std::string table = Format("%s::DRKVRRFunction const %s::VRRFunctions[%d] = {\n", Cls, Cls,
                             static_cast<int>(specs.size()) + 1);
  for (auto const& s : specs) table += Format("    &%s::%s,\n", Cls, s.Name().c_str());
  table += "    nullptr,\n};\n";

  long long storedElements = 0;
  for (auto const& sh : shapes) {
    const int E = sh.E, F = sh.F, S = (E + 1) * (F + 1);
    Member m;
    int written = 0;
    const std::string body = CoreBody(E, F, &written);
    const std::string coreName = sh.members[0].Name() + "_Core";
    std::string def = Format("// Shape (%d, %d): %d entries.\n", E, F, S);
    def += CoreSignature(Format("%s::%s", Cls, coreName.c_str())) + " {\n" + body + "}\n";
    m.declaration = "static " + CoreSignature(coreName) + ";";
    for (size_t k = 1; k < sh.members.size(); ++k) {
      const std::string other = sh.members[k].Name() + "_Core";
      m.declaration += "\nstatic " + CoreSignature(other) + ";";
      def += CoreSignature(Format("%s::%s", Cls, other.c_str())) +
             Format(" {\n  %s(C00, B10, D00, B01, B00, I);\n}\n", coreName.c_str());
    }
    // Index tables of the shape: one storage per block (e, f), the other names refer to it.
    std::map<std::array<int, 2>, std::string> stored;
    const long long storedBefore = storedElements;
    for (auto const& s : sh.members) {
      if (s.q == 0) continue;
      for (int k = 0; k < s.B(); ++k) {
        const int e = s.BlockE(k), f = s.BlockF(k);
        const std::string name = TableName(s, e, f);
        auto it = stored.find({e, f});
        if (it == stored.end()) {
          std::vector<int> t = IndexTable(E, F, e, f);
          def += Format("static const std::int32_t %s[%zu] = {", name.c_str(), t.size());
          for (size_t i = 0; i < t.size(); ++i)
            def += Format("%s%s%d", i ? "," : "", i % 48 == 0 ? "\n" : "", t[i]);
          def += "};\n";
          storedElements += static_cast<long long>(t.size() / 3);
          stored[{e, f}] = name;
        } else {
          def += Format("static const std::int32_t (&%s)[%lld] = %s;\n", name.c_str(),
                        3 * s.BlockLength(k), it->second.c_str());
        }
      }
    }
    for (auto const& s : sh.members) {
      const int n = s.n(), B = s.B();
      std::string b = Format(
          "// (%d %d|%d %d), type %d: %d block(s), %d root(s), %lld doubles.\n"
          "void %s::%s(VRRArgs const& args, double** buffers) {\n"
          "  double* __restrict roots = buffers[%d];\n"
          "  double* __restrict weights = buffers[%d];\n"
          "  double* __restrict Ix = buffers[%d];\n"
          "  double* __restrict Iy = buffers[%d];\n"
          "  double* __restrict Iz = buffers[%d];\n"
          "  for (int k = 0; k < %lld; ++k) buffers[0][k] = 0.0;\n"
          "  %s\n"
          "  for (int i = 0; i < %d; ++i) {\n"
          "    const double u = roots[i];\n"
          "    const Vec3D C00(args.PA.x - u * args.rhoOverZetaPQ.x, args.PA.y - u * "
          "args.rhoOverZetaPQ.y,\n"
          "                    args.PA.z - u * args.rhoOverZetaPQ.z);\n"
          "    const Vec3D D00(u * args.rhoOverEtaPQ.x + args.QC.x, u * args.rhoOverEtaPQ.y + "
          "args.QC.y,\n"
          "                    u * args.rhoOverEtaPQ.z + args.QC.z);\n"
          "    const double B10 = std::fma(-u, args.rhoOverZeta, 1.0) * args.oneOver2Zeta;\n"
          "    const double B01 = std::fma(-u, args.rhoOverEta, 1.0) * args.oneOver2Eta;\n"
          "    const double B00 = u * args.oneOver2ZetaEta;\n"
          "    const double F = weights[i] * args.prefactor;\n"
          "    Ix[0] = 1.0;\n"
          "    Iy[0] = 1.0;\n"
          "    Iz[0] = 1.0;\n",
          s.la, s.lb, s.lc, s.ld, s.q, B, n, s.N(), Cls, s.Name().c_str(), B, B + 1, B + 2, B + 3,
          B + 4, s.N(), RootCall(n).c_str(), n);
      if (s.q == 0) {
        b += "    (void)C00;\n    (void)D00;\n    (void)B10;\n    (void)B01;\n    (void)B00;\n"
             "    buffers[0][0] = std::fma(Ix[0] * Iy[0], F * Iz[0], buffers[0][0]);\n";
      } else {
        b += Format("    %s(C00.x, B10, D00.x, B01, B00, Ix);\n"
                    "    %s(C00.y, B10, D00.y, B01, B00, Iy);\n"
                    "    %s(C00.z, B10, D00.z, B01, B00, Iz);\n",
                    coreName.c_str(), coreName.c_str(), coreName.c_str());
        for (int k = 0; k < B; ++k)
          b += Format("    DRKAccumulate<%lld>(buffers[%d], %s, Ix, Iy, Iz, F);\n",
                      s.BlockLength(k), k, TableName(s, s.BlockE(k), s.BlockF(k)).c_str());
      }
      b += "  }\n}\n";
      def += b;
      m.declaration += "\n" + Format("static void %s(VRRArgs const& args, double** buffers);",
                                     s.Name().c_str());
    }
    m.definition = def;
    m.weight = static_cast<size_t>(written) * 2 + sh.members.size() * 30 +
               static_cast<size_t>(S) * sh.members.size() +
               static_cast<size_t>(storedElements - storedBefore) / 8;
    out.members.push_back(m);
  }
  Require(storedElements > 0 && storedElements <= 932849, "index-table storage");

  out.extraDeclarations.push_back("typedef void (*DRKVRRFunction)(VRRArgs const&, double**);");
  out.extraDeclarations.push_back(Format("static DRKVRRFunction const VRRFunctions[%d];",
                                         static_cast<int>(specs.size()) + 1));
  out.extraDeclarations.push_back(
      "// One block of a Rys energy kernel and one root: element k gains (Ix[x] Iy[y]) (F Iz[z])\n"
      "// as one fused multiply-add, (x, y, z) being record k of the block's index table.\n"
      "template <int Count>\n"
      "static inline void DRKAccumulate(double* __restrict out, std::int32_t const* __restrict t,\n"
      "                                 double const* __restrict Ix, double const* __restrict Iy,\n"
      "                                 double const* __restrict Iz, double F) {\n"
      "  for (int k = 0; k < Count; ++k) {\n"
      "    const double g = Ix[t[3 * k]] * Iy[t[3 * k + 1]];\n"
      "    const double h = F * Iz[t[3 * k + 2]];\n"
      "    out[k] = std::fma(g, h, out[k]);\n"
      "  }\n"
      "}");
  out.tables += table;
}

}  // namespace kernelgen
