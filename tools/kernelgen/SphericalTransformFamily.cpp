// Family "spherical-transforms": Cartesian-to-spherical transform kernels up to h.
//
// Rule. Spherical function i (m = l - i) of shell l is sum_p c_l(i, p) * Cartesian function p,
// with the closed-formula weight of a Cartesian component (lx, ly, lz), each component
// normalised on its own (Schlegel and Frisch, Int. J. Quantum Chem. 54 (1995) 83, in real form):
//   a = |m|, g = l - lz - a, h = lx - m (m >= 0) or lx + m - 1 (m < 0); zero unless g, h even;
//   t = g/2, k = h/2;
//   N = sqrt((l+a)!) sqrt((l-a)!) [* sqrt 2 if m != 0] / (l! 2^a);
//   A = C(l, t) C(l-t, a+t) 4^-t N;
//   B = sum_{i=0..t} (-1)^(k+ly-i) C(t, i) C(a, ly-2i);
//   S = sqrt((2lx-1)!! (2ly-1)!! (2lz-1)!! / (2l-1)!!).
// The kernels fold (A*B)*S into one constant per term; a pair kernel folds the product of its
// two unrounded one-index constants, rounded once. Constants within a few ulps of +1 become
// plain copies or additions; zero weights give no term. The indexed lookup's tables hold the
// same values written with 15 decimals.
//
// Members: TransformOneIndex_<l>_X / _X_<l> (l = 0..5), TransformTwoIndex_<a>_<b>_X / _X_<a>_<b>
// (a >= b, a <= 5); the (a, 0) pair members forward to the one-index kernels.
#include <cmath>
#include <string>
#include <vector>

#include "Cartesian.h"
#include "Families.h"

namespace kernelgen {
namespace {

const int MaxL = 5;
const char* Cls = "CartesianSphericalTransformation";

// The numeric helpers exactly as the program's own (integer Pascal binomials; factorials and
// square-root factorials as products in rising order), so the constants are the same doubles.
int Binomial(int n, int k) {
  if (n < 0 || k < 0 || k > n) return 0;
  std::vector<long long> row(static_cast<std::size_t>(k) + 1, 0);
  row[0] = 1;
  for (int i = 1; i <= n; ++i)
    for (int j = std::min(i, k); j >= 1; --j) row[j] += row[j - 1];
  return static_cast<int>(row[k]);
}
double Factorial(int n) {
  if (n < 0) return 0.0;
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}
double SqrtFactorial(int n) {
  if (n < 0) return 0.0;
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= std::sqrt(static_cast<double>(i));
  return f;
}
double DoubleFactorial(int n) {
  double f = 1.0;
  for (int i = (n % 2 == 0) ? 2 : 1; i <= n; i += 2) f *= i;
  return f;
}

// (A*B)*S of the rule above (kernels); (S*B)*A when `functionOrder`, the order of the
// program's closed-formula function, from which the 15-decimal tables are printed.
double Weight(int l, int m, Comp const& c, bool functionOrder) {
  int lx = c[0], ly = c[1], lz = c[2];
  if (lx + ly + lz != l) return 0.0;
  int a = m < 0 ? -m : m;
  int g = l - lz - a;
  int h = m >= 0 ? lx - m : lx + m - 1;
  if (g % 2 != 0 || h % 2 != 0) return 0.0;
  int t = g / 2, k = h / 2;
  double N = SqrtFactorial(l + a) * SqrtFactorial(l - a);
  if (m != 0) N *= 1.4142135623730951;
  N /= Factorial(l) * std::ldexp(1.0, a);
  double A = (static_cast<double>(Binomial(l, t)) * static_cast<double>(Binomial(l - t, a + t))) *
             (std::ldexp(1.0, -2 * t) * N);
  double B = 0.0;
  for (int i = 0; i <= t; ++i) {
    int s = ((k + ly - i) % 2 != 0) ? -1 : 1;
    B += s * (Binomial(t, i) * Binomial(a, ly - 2 * i));
  }
  double S = std::sqrt(DoubleFactorial(2 * lx - 1) * DoubleFactorial(2 * ly - 1) *
                       DoubleFactorial(2 * lz - 1) / DoubleFactorial(2 * l - 1));
  return functionOrder ? (S * B) * A : (A * B) * S;
}
double KernelWeight(int l, int m, Comp const& c) { return Weight(l, m, c, false); }

bool NearUnit(double c) { return std::fabs(c - 1.0) < 1e-14; }

// g_l(i, p): unrounded one-index constants of shell l, [i][p].
std::vector<std::vector<double>> Weights(int l) {
  std::vector<Comp> comps = Components(l);
  std::vector<std::vector<double>> w(NSph(l), std::vector<double>(comps.size(), 0.0));
  for (int i = 0; i < NSph(l); ++i)
    for (std::size_t p = 0; p < comps.size(); ++p) w[i][p] = KernelWeight(l, l - i, comps[p]);
  return w;
}

struct Term {
  double c;
  int in;
};

// "out = sum of terms" with unit terms as plain additions; `ref(in)` names an input value.
template <class Ref>
std::string Sum(std::vector<Term> const& terms, Ref ref) {
  std::string s;
  bool first = true;
  for (auto const& t : terms) {
    bool unit = NearUnit(t.c);
    if (first) {
      s += unit ? ref(t.in) : Literal(t.c) + " * " + ref(t.in);
    } else if (unit) {
      s += " + " + ref(t.in);
    } else if (t.c < 0) {
      s += " - " + Literal(-t.c) + " * " + ref(t.in);
    } else {
      s += " + " + Literal(t.c) + " * " + ref(t.in);
    }
    first = false;
  }
  return s;
}

// The terms of each output value of the one-index (b < 0) or pair kernel, [output][term].
std::vector<std::vector<Term>> Terms(int la, int lb, std::size_t* units) {
  std::vector<std::vector<Term>> rows;
  auto wa = Weights(la);
  std::vector<std::vector<double>> wb = lb >= 0 ? Weights(lb) : std::vector<std::vector<double>>{{1.0}};
  int ncb = lb >= 0 ? NCart(lb) : 1, nsb = lb >= 0 ? NSph(lb) : 1;
  *units = 0;
  for (int i = 0; i < NSph(la); ++i)
    for (int j = 0; j < nsb; ++j) {
      std::vector<Term> row;
      for (int p = 0; p < NCart(la); ++p)
        for (int q = 0; q < ncb; ++q) {
          double c = wa[i][p] * wb[j][q];
          if (c == 0.0) continue;
          if (NearUnit(c)) ++*units;
          else Require(std::fabs(c - 1.0) > 0.0015, "pair constant near but not within rounding of 1");
          row.push_back(Term{c, p * ncb + q});
        }
      rows.push_back(row);
    }
  return rows;
}

std::size_t Count(std::vector<std::vector<Term>> const& rows) {
  std::size_t n = 0;
  for (auto const& r : rows) n += r.size();
  return n;
}

const char* Signature = "(int n, double const* in, double* out)";

Member OneIndex(int l, bool bra, std::size_t* terms) {
  std::size_t units;
  auto rows = Terms(l, -1, &units);
  *terms = Count(rows);
  std::string name = bra ? Format("TransformOneIndex_%d_X", l) : Format("TransformOneIndex_X_%d", l);
  Member m;
  m.declaration = "static void " + name + Signature + ";";
  std::string d = Format("// Shell l = %d, %s side: %zu terms, %zu of them plain copies or additions.\n",
                         l, bra ? "bra" : "ket", *terms, units);
  d += "void " + std::string(Cls) + "::" + name + Signature + " {\n  if (n <= 0) return;\n";
  if (bra) {
    d += "  const std::size_t N = static_cast<std::size_t>(n);\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      d += Format("  for (std::size_t k = 0; k < N; ++k) out[%zu * N + k] = ", i);
      d += Sum(rows[i], [](int p) { return Format("in[%d * N + k]", p); }) + ";\n";
    }
  } else {
    d += Format("  for (int r = 0; r < n; ++r) {\n    double const* __restrict x = in + static_cast<std::size_t>(r) * %d;\n"
                "    double* __restrict y = out + static_cast<std::size_t>(r) * %d;\n", NCart(l), NSph(l));
    for (std::size_t i = 0; i < rows.size(); ++i)
      d += Format("    y[%zu] = ", i) + Sum(rows[i], [](int p) { return Format("x[%d]", p); }) + ";\n";
    d += "  }\n";
  }
  d += "}\n";
  m.definition = d;
  m.weight = *terms;
  return m;
}

Member TwoIndex(int a, int b, bool bra, std::size_t expectTerms, std::size_t expectUnits) {
  std::string name = bra ? Format("TransformTwoIndex_%d_%d_X", a, b) : Format("TransformTwoIndex_X_%d_%d", a, b);
  Member m;
  m.declaration = "static void " + name + Signature + ";";
  std::string head = "void " + std::string(Cls) + "::" + name + Signature + " {\n";
  if (b == 0) {
    m.definition = Format("// Pair (%d, 0): the one-index kernel of shell %d.\n", a, a) + head +
                   (bra ? Format("  TransformOneIndex_%d_X(n, in, out);\n}\n", a)
                        : Format("  TransformOneIndex_X_%d(n, in, out);\n}\n", a));
    return m;
  }
  std::size_t units;
  auto rows = Terms(a, b, &units);
  Require(Count(rows) == expectTerms && units == expectUnits,
          Format("term counts of pair (%d, %d): %zu terms, %zu units", a, b, Count(rows), units));
  std::string d = Format("// Pair (%d, %d), %s side: %zu terms, %zu of them plain copies or additions.\n", a, b,
                         bra ? "bra" : "ket", Count(rows), units);
  d += head + "  if (n <= 0) return;\n";
  int nc = NCart(a) * NCart(b), ns = NSph(a) * NSph(b);
  if (bra) {
    d += "  const std::size_t N = static_cast<std::size_t>(n);\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      d += Format("  for (std::size_t k = 0; k < N; ++k) out[%zu * N + k] = ", i);
      d += Sum(rows[i], [](int p) { return Format("in[%d * N + k]", p); }) + ";\n";
    }
  } else {
    d += Format("  for (int r = 0; r < n; ++r) {\n    double const* __restrict x = in + static_cast<std::size_t>(r) * %d;\n"
                "    double* __restrict y = out + static_cast<std::size_t>(r) * %d;\n", nc, ns);
    for (std::size_t i = 0; i < rows.size(); ++i)
      d += Format("    y[%zu] = ", i) + Sum(rows[i], [](int p) { return Format("x[%d]", p); }) + ";\n";
    d += "  }\n";
  }
  d += "}\n";
  m.definition = d;
  m.weight = Count(rows);
  return m;
}

}  // namespace

void BuildSphericalTransforms(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Cartesian-to-spherical transform kernels and coefficient tables up to h.";
  out.includes = {"basis/CartesianSphericalTransformation.h"};

  // Checks of the rule against known constants: sqrt(3)/2 and -1/2 of d, the near-unit x of p.
  auto w2 = Weights(2);
  Require(w2[0][0] == 0.8660254037844388 && w2[2][0] == -0.5000000000000001, "d constants");
  Require(Weights(1)[0][0] == 1.0000000000000002 && Weights(1)[1][2] == 1.0, "p constants");
  Require(Weights(3)[0][0] == 0.790569415042095, "f constant of xxx in m = +3");

  const std::size_t oneTerms[MaxL + 1] = {1, 3, 8, 16, 28, 46};
  for (int l = 0; l <= MaxL; ++l)
    for (int bra = 1; bra >= 0; --bra) {
      std::size_t t;
      out.members.push_back(OneIndex(l, bra != 0, &t));
      Require(t == oneTerms[l], Format("one-index terms of l = %d", l));
    }
  // Unit terms per pair type, as the family's contract lists them.
  const std::size_t pairUnits[21] = {1, 3, 9, 4, 12, 16, 2, 6, 8, 4, 1, 3, 4, 2, 1, 1, 3, 4, 4, 1, 1};
  for (int a = 0; a <= MaxL; ++a)
    for (int b = 0; b <= a; ++b)
      for (int bra = 1; bra >= 0; --bra)
        out.members.push_back(TwoIndex(a, b, bra != 0, oneTerms[a] * oneTerms[b], pairUnits[a * (a + 1) / 2 + b]));

  // Dispatch tables by l and by pair type.
  out.extraDeclarations.push_back("static const TransformFunction TransformBraOneIndexFunctions[6];");
  out.extraDeclarations.push_back("static const TransformFunction TransformKetOneIndexFunctions[6];");
  out.extraDeclarations.push_back("static const TransformFunction TransformBraTwoIndexFunctions[21];");
  out.extraDeclarations.push_back("static const TransformFunction TransformKetTwoIndexFunctions[21];");
  std::string t;
  for (int bra = 1; bra >= 0; --bra) {
    t += Format("const %s::TransformFunction %s::Transform%sOneIndexFunctions[6] = {\n", Cls, Cls, bra ? "Bra" : "Ket");
    for (int l = 0; l <= MaxL; ++l)
      t += bra ? Format("    TransformOneIndex_%d_X,\n", l) : Format("    TransformOneIndex_X_%d,\n", l);
    t += "};\n\n";
  }
  for (int bra = 1; bra >= 0; --bra) {
    t += Format("const %s::TransformFunction %s::Transform%sTwoIndexFunctions[21] = {\n", Cls, Cls, bra ? "Bra" : "Ket");
    for (int a = 0; a <= MaxL; ++a)
      for (int b = 0; b <= a; ++b)
        t += bra ? Format("    TransformTwoIndex_%d_%d_X,\n", a, b) : Format("    TransformTwoIndex_X_%d_%d,\n", a, b);
    t += "};\n\n";
  }
  // Coefficient tables of the indexed lookup: the closed-formula values written with 15
  // decimals (the compiler reads each back as the nearest double), rows m = +l .. -l.
  for (int l = 1; l <= MaxL; ++l) {
    out.extraDeclarations.push_back(Format("static const double CoefficientC2S_%d[%d];", l, NSph(l) * NCart(l)));
    t += Format("const double %s::CoefficientC2S_%d[%d] = {\n", Cls, l, NSph(l) * NCart(l));
    std::vector<Comp> comps = Components(l);
    for (int i = 0; i < NSph(l); ++i) {
      t += "   ";
      for (auto const& c : comps) {
        double v = Weight(l, l - i, c, true);
        t += " " + (v == 0.0 ? std::string("0.0") : Format("%.15f", v)) + ",";
      }
      t += "\n";
    }
    t += "};\n\n";
  }
  out.tables = t;
}

}  // namespace kernelgen
