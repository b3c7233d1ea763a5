// Family "repulsion-vertical": the vertical-recursion members DoOSVRR_<la>_<lb>_<lc>_<ld> of the
// repulsion-integral engine for every class with l <= 5 (quartet types 0 .. 230), the Rys
// single-root two-dimensional kernels they use, and the table VRRFuns.
//
// Obara-Saika rule (members with la <= 3, or la >= 4 and L <= 8). From the Boys values
// [0|0]^(m) = boys[L - m] every needed [e0|f0]^(m) is made once by
//   bra step along i: [e|f]^(m) = PA_i [e'|f]^(m) + WP_i [e'|f]^(m+1)
//                     + e'_i/(2 zeta) ([e'-1_i|f]^(m) - rho/zeta [e'-1_i|f]^(m+1))
//                     + f_i/(2(zeta+eta)) [e'|f-1_i]^(m+1),              e' = e - 1_i;
//   ket step along i: the mirror image with QC, WQ, 1/(2 eta), rho/eta,
// WP = -(rho/zeta)(P - Q), WQ = (rho/eta)(P - Q). Blocks with one side zero use the step of that
// side; blocks with both sides use one kind throughout, bra steps (plan K) or ket steps (plan B),
// whichever needs fewer intermediates (K on a tie). The direction of a step is the first of x, y,
// z meeting the first satisfiable condition of: lowered exponent 1 and other side's exponent 0;
// lowered exponent 1; other side's exponent 0; any non-zero lowered exponent. Only intermediates
// that the targets need are formed, each target in output order right after the ones it needs
// that are not yet made. Targets go straight into out, the rest into local values (into scratch
// in members cut into parts).
//
// Rys rule (la >= 4 and L >= 9): n = L/2 + 1 roots; per root the x, y and z two-dimensional
// tables I(e, f), e <= la+lb, f <= lc+ld, by the recurrence with fewer terms (bra on a tie):
//   bra: I(e+1, f) = C00 I(e, f) + e B10 I(e-1, f) + f B00 I(e, f-1)
//   ket: I(e, f+1) = D00 I(e, f) + f B01 I(e, f-1) + e B00 I(e-1, f)
// stored in diagonal order (e + f ascending, then e ascending); the z table starts at
// weight * prefactor. The products Ix Iy are formed once per root for every pair of
// (x, y) entries that some output uses, then out += P * Iz through constant index lists.
// The roots are taken in groups: the x, y and z tables of a group are copied side by side
// (root innermost), the products of a pair are formed for the whole group at once, and each
// output adds the group's terms in root order in a register, so every output is the same
// chain of multiply-adds over the roots 0 .. n-1 whatever the groups. The outputs are summed
// pair by pair, in runs of at most SumRun outputs of one pair whose products are loaded once.
// All n roots form one group where the group's products and tables fit the engine's
// scratch with at most MaxRootGroup roots; otherwise the fewest groups that fit, of
// G = ceil(n / groups) roots each but the last. A single group starts each output's chain
// at zero in its register instead of clearing out first.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Families.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOElectronRepulsionIntegral";
const int MaxL = 5;

int NCart(int l) { return (l + 1) * (l + 2) / 2; }

// Classes with every l <= RunMaxL (quartet types 0 .. 20) also get a run form
// DoOSVRRRun_<la>_<lb>_<lc>_<ld>: the member's statements for the primitive quartets of a run on
// vector lanes, each lane the same chain of operations as the member, in the table VRRRunFuns
// (null for (ss|ss), which has no statements).
const int RunMaxL = 2;

// Most roots in one group of the Rys-form accumulation.
const int MaxRootGroup = 8;
// Most outputs of one pair summed with its products held in registers.
const int SumRun = 4;
// The engine's scratch doubles (GTOElectronRepulsionIntegral::ScratchBufferSize).
const int ScratchDoubles = 30000;

// Roots per group of an n-root member whose group takes perRoot scratch doubles a root on
// top of fixed ones.
int RootGroupSize(int n, int fixed, int perRoot) {
  const int fit = std::min(MaxRootGroup, (ScratchDoubles - fixed) / perRoot);
  Require(fit >= 1, "Rys form fits the engine's scratch doubles");
  const int groups = (n + fit - 1) / fit;
  return (n + groups - 1) / groups;
}

typedef std::array<int, 3> Tri;
std::vector<Tri> Components(int l) {
  std::vector<Tri> c;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) c.push_back({lx, ly, l - lx - ly});
  return c;
}
int Sum(Tri const& t) { return t[0] + t[1] + t[2]; }

std::string Name(const char* base, int la, int lb, int lc, int ld) {
  return Format("%s_%d_%d_%d_%d", base, la, lb, lc, ld);
}

bool IsRysForm(int la, int lb, int lc, int ld) { return la >= 4 && la + lb + lc + ld >= 9; }

// ---------------------------------------------------------------------------------------------
// Obara-Saika form.

struct Key {
  Tri e, f;
  int m;
  bool operator<(Key const& o) const {
    if (e != o.e) return e < o.e;
    if (f != o.f) return f < o.f;
    return m < o.m;
  }
};

struct Step {
  bool bra;  // bra step (lower e) or ket step (lower f)
  int dir;
};

// Direction of a step by the rungs of the family rule.
int Direction(Tri const& lowered, Tri const& other) {
  for (int rung = 0; rung < 4; ++rung)
    for (int i = 0; i < 3; ++i) {
      if (lowered[i] < 1) continue;
      bool ok = rung == 0   ? (lowered[i] == 1 && other[i] == 0)
                : rung == 1 ? lowered[i] == 1
                : rung == 2 ? other[i] == 0
                            : true;
      if (ok) return i;
    }
  Require(false, "no direction for a vertical step");
  return 0;
}

Step ChooseStep(Key const& k, bool planK) {
  bool bra;
  if (Sum(k.e) == 0)
    bra = false;
  else if (Sum(k.f) == 0)
    bra = true;
  else
    bra = planK;
  return {bra, bra ? Direction(k.e, k.f) : Direction(k.f, k.e)};
}

// Sources of a step, each with its integer factor (0 for the two leading terms).
struct Term {
  Key src;
  int kind;  // 0: coefficient PA/QC, 1: WP/WQ, 2: lowered pair at m, 3: lowered pair at m+1,
             // 4: transfer term
  int factor;
};

std::vector<Term> Sources(Key const& k, Step s) {
  std::vector<Term> t;
  Tri e = k.e, f = k.f;
  int i = s.dir;
  if (s.bra) {
    Tri e1 = e;
    e1[i] -= 1;
    t.push_back({{e1, f, k.m}, 0, 0});
    t.push_back({{e1, f, k.m + 1}, 1, 0});
    if (e1[i] >= 1) {
      Tri e2 = e1;
      e2[i] -= 1;
      t.push_back({{e2, f, k.m}, 2, e1[i]});
      t.push_back({{e2, f, k.m + 1}, 3, e1[i]});
    }
    if (f[i] >= 1) {
      Tri f1 = f;
      f1[i] -= 1;
      t.push_back({{e1, f1, k.m + 1}, 4, f[i]});
    }
  } else {
    Tri f1 = f;
    f1[i] -= 1;
    t.push_back({{e, f1, k.m}, 0, 0});
    t.push_back({{e, f1, k.m + 1}, 1, 0});
    if (f1[i] >= 1) {
      Tri f2 = f1;
      f2[i] -= 1;
      t.push_back({{e, f2, k.m}, 2, f1[i]});
      t.push_back({{e, f2, k.m + 1}, 3, f1[i]});
    }
    if (e[i] >= 1) {
      Tri e1 = e;
      e1[i] -= 1;
      t.push_back({{e1, f1, k.m + 1}, 4, e[i]});
    }
  }
  return t;
}

bool IsBase(Key const& k) { return Sum(k.e) == 0 && Sum(k.f) == 0; }

// All intermediates (base values excluded) that the targets need under one plan.
std::set<Key> Closure(std::vector<Key> const& targets, bool planK) {
  std::set<Key> need;
  std::vector<Key> stack(targets.begin(), targets.end());
  while (!stack.empty()) {
    Key k = stack.back();
    stack.pop_back();
    if (IsBase(k) || need.count(k)) continue;
    need.insert(k);
    for (auto const& t : Sources(k, ChooseStep(k, planK))) stack.push_back(t.src);
  }
  return need;
}

std::string Direction3(int i) { return std::string(1, "xyz"[i]); }

// The Obara-Saika member of the class and, when run is given, its run form (see RunMaxL).
Member BuildObaraSaika(int la, int lb, int lc, int ld, Member* run = nullptr) {
  const int L = la + lb + lc + ld;
  const std::string name = Name("DoOSVRR", la, lb, lc, ld);
  // Output layout: rows over e = la .. la+lb, columns over f = lc .. lc+ld.
  std::map<Key, int> outIdx;
  std::vector<Key> targets;
  int cols = 0;
  for (int f = lc; f <= lc + ld; ++f) cols += NCart(f);
  {
    int row = 0;
    for (int e = la; e <= la + lb; ++e)
      for (auto const& ce : Components(e)) {
        int col = 0;
        for (int f = lc; f <= lc + ld; ++f)
          for (auto const& cf : Components(f)) {
            Key k{ce, cf, 0};
            outIdx[k] = row * cols + col;
            targets.push_back(k);
            ++col;
          }
        ++row;
      }
  }
  std::set<Key> needK = Closure(targets, true), needB = Closure(targets, false);
  const bool planK = needK.size() <= needB.size();
  // The plan's intermediate counts of the documented members.
  if (la == 1 && lb == 1 && lc == 1 && ld == 1) Require(needK.size() == 141, "(pp|pp): 141 intermediates");
  if (la == 2 && lb == 2 && lc == 2 && ld == 2)
    Require(std::min(needK.size(), needB.size()) == 2061, "(dd|dd): 2061 intermediates");
  std::set<Key> const& need = planK ? needK : needB;

  // Emission order: the targets in output order, each right after the intermediates it
  // needs that are not yet made (sources first), so a value is read soon after it is made.
  std::vector<Key> order;
  {
    std::set<Key> done;
    std::function<void(Key const&)> visit = [&](Key const& k) {
      if (IsBase(k) || done.count(k)) return;
      done.insert(k);
      for (auto const& t : Sources(k, ChooseStep(k, planK))) visit(t.src);
      order.push_back(k);
    };
    for (auto const& k : targets) visit(k);
  }
  Require(order.size() == need.size(), "every needed intermediate is made once");
  // Members of more than WholeStatements statements are cut into parts of at most
  // ChunkStatements statements, each its own function on the same arrays, so the compiler's
  // cost stays linear in the member's size. Members up to WholeStatements stay one function:
  // a cut between two parts sends every value the second part reads through memory, which
  // costs members up to (dd|dd) more than their longer compile. The intermediates of a whole
  // member are local values (the compiler keeps them in registers or spills them as it sees
  // fit, instead of a store and a load per value); those of a member in parts go to scratch.
  const size_t ChunkStatements = 400, WholeStatements = 2100;
  const size_t nChunks =
      order.size() <= WholeStatements ? 1 : (order.size() + ChunkStatements - 1) / ChunkStatements;
  std::map<Key, std::string> where;
  std::set<Key> local;
  int nScratch = 0, nLocal = 0;
  for (auto const& k : order) {
    auto it = outIdx.find(k);
    if (it != outIdx.end()) {
      where[k] = Format("o[%d]", it->second);
    } else if (nChunks <= 1) {
      where[k] = Format("s%d", nLocal++);
      local.insert(k);
    } else {
      where[k] = Format("s[%d]", nScratch++);
    }
  }
  auto operand = [&](Key const& k) -> std::string {
    if (IsBase(k)) return Format("b[%d]", L - k.m);
    return where.at(k);
  };

  // One statement per intermediate, with the constants it uses.
  std::vector<std::string> stmts;
  std::vector<std::set<std::string>> stmtUses;
  for (auto const& k : order) {
    std::set<std::string> used;
    Step s = ChooseStep(k, planK);
    auto terms = Sources(k, s);
    const std::string d = Direction3(s.dir);
    std::string c0 = s.bra ? "PA" + d : "QC" + d;
    std::string c1 = s.bra ? "WP" + d : "WQ" + d;
    used.insert(c0);
    used.insert(c1);
    std::string expr = Format("%s * %s", c0.c_str(), operand(terms[0].src).c_str());
    expr = Format("std::fma(%s, %s, %s)", c1.c_str(), operand(terms[1].src).c_str(),
                  expr.c_str());
    for (size_t t = 2; t < terms.size(); ++t) {
      if (terms[t].kind == 2) {
        std::string half = Format("%s_%d", s.bra ? "o2z" : "o2e", terms[t].factor);
        std::string mr = s.bra ? "mrz" : "mre";
        used.insert(half);
        used.insert(mr);
        expr = Format("std::fma(%s, std::fma(%s, %s, %s), %s)", half.c_str(), mr.c_str(),
                      operand(terms[t + 1].src).c_str(), operand(terms[t].src).c_str(),
                      expr.c_str());
        ++t;
      } else if (terms[t].kind == 4) {
        std::string tr = Format("o2ze_%d", terms[t].factor);
        used.insert(tr);
        expr = Format("std::fma(%s, %s, %s)", tr.c_str(), operand(terms[t].src).c_str(),
                      expr.c_str());
      }
    }
    stmts.push_back(Format(local.count(k) ? "  const double %s = %s;\n" : "  %s = %s;\n",
                           where[k].c_str(), expr.c_str()));
    stmtUses.push_back(used);
  }
  // The record values a member reads: from the record (args) or, in the run form, from lane t
  // of the run's arrays (a).
  auto constants = [&](std::set<std::string> const& used, bool run) {
    auto vec = [&](const char* field, int i) {
      return run ? Format("a.%s[%d][t]", field, i) : Format("args.%s.%s", field, Direction3(i).c_str());
    };
    auto scalar = [&](const char* field) {
      return run ? Format("a.%s[t]", field) : Format("args.%s", field);
    };
    std::string head;
    for (int i = 0; i < 3; ++i) {
      std::string d = Direction3(i);
      if (used.count("PA" + d))
        head += Format("  const double PA%s = %s;\n", d.c_str(), vec("PA", i).c_str());
      if (used.count("WP" + d))
        head += Format("  const double WP%s = -%s;\n", d.c_str(), vec("rhoOverZetaPQ", i).c_str());
      if (used.count("QC" + d))
        head += Format("  const double QC%s = %s;\n", d.c_str(), vec("QC", i).c_str());
      if (used.count("WQ" + d))
        head += Format("  const double WQ%s = %s;\n", d.c_str(), vec("rhoOverEtaPQ", i).c_str());
    }
    if (used.count("mrz")) head += Format("  const double mrz = -%s;\n", scalar("rhoOverZeta").c_str());
    if (used.count("mre")) head += Format("  const double mre = -%s;\n", scalar("rhoOverEta").c_str());
    for (int f = 1; f <= 2 * MaxL; ++f) {
      if (used.count(Format("o2z_%d", f)))
        head += Format("  const double o2z_%d = %d.0 * %s;\n", f, f, scalar("oneOver2Zeta").c_str());
      if (used.count(Format("o2e_%d", f)))
        head += Format("  const double o2e_%d = %d.0 * %s;\n", f, f, scalar("oneOver2Eta").c_str());
      if (used.count(Format("o2ze_%d", f)))
        head += Format("  const double o2ze_%d = %d.0 * %s;\n", f, f,
                       scalar("oneOver2ZetaEta").c_str());
    }
    return head;
  };
  std::string parts, calls;
  std::string body;
  if (nChunks <= 1) {
    std::set<std::string> used;
    for (auto const& u : stmtUses) used.insert(u.begin(), u.end());
    body = constants(used, false);
    for (auto const& st : stmts) body += st;
  } else {
    for (size_t c = 0; c < nChunks; ++c) {
      std::set<std::string> used;
      std::string text;
      for (size_t i = c * ChunkStatements; i < std::min(stmts.size(), (c + 1) * ChunkStatements);
           ++i) {
        used.insert(stmtUses[i].begin(), stmtUses[i].end());
        text += stmts[i];
      }
      std::string pname = Format("%s_Part%zu", name.c_str(), c);
      parts += Format("__attribute__((noinline)) static void %s(%s::VRRArgs const& args, "
                      "double const* __restrict b, double* __restrict s, "
                      "double* __restrict o) {\n",
                      pname.c_str(), Cls) +
               (text.find("b[") == std::string::npos ? "  (void)b;\n" : "") +
               (text.find("s[") == std::string::npos ? "  (void)s;\n" : "") +
               constants(used, false) + text + "}\n";
      calls += Format("  %s(args, b, %s, o);\n", pname.c_str(), nScratch ? "s" : "scratch");
    }
    body = calls;
  }
  Member m;
  m.declaration = Format("static void %s(VRRArgs const& args, double const* boys, double* scratch, "
                         "double* out);",
                         name.c_str());
  std::string prolog = "  double const* __restrict b = boys;\n  double* __restrict o = out;\n";
  if (nScratch) prolog += "  double* __restrict s = scratch;\n";
  std::string unused;
  if (!nScratch && nChunks <= 1) unused += "  (void)scratch;\n";
  if (order.empty()) unused += "  (void)args;\n";
  m.definition = parts +
                 Format("// (%d %d|%d %d), Obara-Saika form, plan %s: %zu intermediates, %d local, "
                        "%d in scratch.\n"
                        "void %s::%s(VRRArgs const& args, double const* boys, double* scratch, "
                        "double* out) {\n",
                        la, lb, lc, ld, planK ? "K" : "B", need.size(), nLocal, nScratch, Cls,
                        name.c_str()) +
                 prolog + unused +
                 (order.empty() ? std::string("  o[0] = b[0];\n") : body) + "}\n";
  m.weight = order.size() + 1;
  if (run && !order.empty()) {
    // The run form: the same statements for lanes t = 0 .. count-1 of a run, Boys values and
    // outputs one array of RunLanes per index.
    Require(nChunks <= 1, "run members stay one function");
    std::set<std::string> used;
    for (auto const& u : stmtUses) used.insert(u.begin(), u.end());
    const std::regex boysRef("\\bb\\[(\\d+)\\]"), outRef("\\bo\\[(\\d+)\\]");
    std::string lanes;
    for (auto const& st : stmts) {
      std::string r = std::regex_replace(st, boysRef, "b[$1 * RunLanes + t]");
      lanes += "  " + std::regex_replace(r, outRef, "o[$1 * RunLanes + t]");
    }
    std::string head = constants(used, true), indented;
    for (size_t p = 0, q; p < head.size(); p = q + 1) {
      q = head.find('\n', p);
      indented += "  " + head.substr(p, q - p + 1);
    }
    const std::string runName = Name("DoOSVRRRun", la, lb, lc, ld);
    run->declaration = Format("static void %s(int count, VRRRunArgs const& a, double const* boys, "
                              "double* out);",
                              runName.c_str());
    run->definition =
        Format("// (%d %d|%d %d), Obara-Saika form on the lanes of a run.\n"
               "void %s::%s(int count, VRRRunArgs const& a, double const* boys, double* out) {\n"
               "  double const* __restrict b = boys;\n  double* __restrict o = out;\n"
               "#pragma omp simd\n  for (int t = 0; t < count; ++t) {\n",
               la, lb, lc, ld, Cls, runName.c_str()) +
        indented + lanes + "  }\n}\n";
    run->weight = 2 * order.size() + 1;
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Rys form.

// Position of I(e, f) in the diagonal order of an (E, F) table.
int DiagPos(int E, int F, int e, int f) {
  int n = e + f, pos = 0;
  for (int k = 0; k < n; ++k) pos += std::min(k, E) - std::max(0, k - F) + 1;
  return pos + e - std::max(0, n - F);
}

// The name of the single-root kernel of (E, F): after the first Rys-form class in quartet-type
// order with these sums.
std::string SingleKernelName(int E, int F) {
  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a <= MaxL; ++a)
    for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
  for (size_t pb = 0; pb < pairs.size(); ++pb)
    for (size_t pk = 0; pk <= pb; ++pk) {
      int la = pairs[pb][0], lb = pairs[pb][1], lc = pairs[pk][0], ld = pairs[pk][1];
      if (IsRysForm(la, lb, lc, ld) && la + lb == E && lc + ld == F)
        return Name("DoDRKVRRSingle", la, lb, lc, ld);
    }
  Require(false, "no Rys-form class for a single-root kernel");
  return "";
}

Member BuildSingleRoot(int E, int F) {
  const std::string name = SingleKernelName(E, F);
  const int N = (E + 1) * (F + 1);
  std::string body;
  auto I = [&](int e, int f) { return Format("t[%d]", DiagPos(E, F, e, f)); };
  std::set<std::string> used;
  auto mul = [&](const char* c, int k) {
    std::string n = Format("%s_%d", c, k);
    used.insert(n);
    return n;
  };
  // Column f = 0, then f = 1 .. F: I(0, f), I(1, f), e = 2 .. E.
  for (int e = 1; e <= E; ++e) {
    if (e == 1)
      body += Format("  %s = C00 * %s;\n", I(1, 0).c_str(), I(0, 0).c_str());
    else
      body += Format("  %s = std::fma(C00, %s, %s * %s);\n", I(e, 0).c_str(), I(e - 1, 0).c_str(),
                     mul("B10", e - 1).c_str(), I(e - 2, 0).c_str());
  }
  for (int f = 1; f <= F; ++f) {
    if (f == 1)
      body += Format("  %s = D00 * %s;\n", I(0, 1).c_str(), I(0, 0).c_str());
    else
      body += Format("  %s = std::fma(D00, %s, %s * %s);\n", I(0, f).c_str(), I(0, f - 1).c_str(),
                     mul("B01", f - 1).c_str(), I(0, f - 2).c_str());
    if (E >= 1)
      body += Format("  %s = std::fma(C00, %s, %s * %s);\n", I(1, f).c_str(), I(0, f).c_str(),
                     mul("B00", f).c_str(), I(0, f - 1).c_str());
    for (int e = 2; e <= E; ++e) {
      if (f == 1)
        body += Format("  %s = std::fma(D00, %s, %s * %s);\n", I(e, 1).c_str(), I(e, 0).c_str(),
                       mul("B00", e).c_str(), I(e - 1, 0).c_str());
      else
        body += Format("  %s = std::fma(C00, %s, std::fma(%s, %s, %s * %s));\n", I(e, f).c_str(),
                       I(e - 1, f).c_str(), mul("B10", e - 1).c_str(), I(e - 2, f).c_str(),
                       mul("B00", f).c_str(), I(e - 1, f - 1).c_str());
    }
  }
  std::string head;
  for (const char* c : {"B10", "B01", "B00"})
    for (int k = 1; k <= 2 * MaxL; ++k)
      if (used.count(Format("%s_%d", c, k)))
        head += k == 1 ? Format("  const double %s_1 = %s;\n", c, c)
                       : Format("  const double %s_%d = %d.0 * %s;\n", c, k, k, c);
  std::string unused;
  if (F == 0) unused = "  (void)D00;\n  (void)B01;\n  (void)B00;\n";
  else if (!used.count("B01_1") && F <= 1) unused = "  (void)B01;\n";
  Member m;
  m.declaration = Format("static void %s(double C00, double B10, double D00, double B01, double "
                         "B00, double* table);",
                         name.c_str());
  m.definition = Format("// Two-dimensional Rys table, e <= %d, f <= %d (%d entries, diagonal order).\n"
                        "void %s::%s(double C00, double B10, double D00, double B01, double B00, "
                        "double* table) {\n  double* __restrict t = table;\n",
                        E, F, N, Cls, name.c_str()) +
                 unused + head + body + "}\n";
  m.weight = N;
  return m;
}

Member BuildRys(int la, int lb, int lc, int ld) {
  const int L = la + lb + lc + ld, E = la + lb, F = lc + ld;
  const int n = L / 2 + 1, S = (E + 1) * (F + 1);
  const std::string name = Name("DoOSVRR", la, lb, lc, ld);
  // Pair list: every (pos(ex, fx), pos(ey, fy)) with ex + ey <= E and fx + fy <= F, ascending.
  std::vector<std::array<int, 2>> pairs;
  for (int ex = 0; ex <= E; ++ex)
    for (int fx = 0; fx <= F; ++fx)
      for (int ey = 0; ex + ey <= E; ++ey)
        for (int fy = 0; fx + fy <= F; ++fy)
          pairs.push_back({DiagPos(E, F, ex, fx), DiagPos(E, F, ey, fy)});
  std::sort(pairs.begin(), pairs.end());
  std::map<std::array<int, 2>, int> pairPos;
  for (size_t i = 0; i < pairs.size(); ++i) pairPos[pairs[i]] = static_cast<int>(i);
  const int M = static_cast<int>(pairs.size());
  Require(pairs[0] == (std::array<int, 2>{0, 0}), "first Rys pair is (0, 0)");
  std::vector<std::array<int, 2>> sums;
  for (int e = la; e <= E; ++e)
    for (auto const& ce : Components(e))
      for (int f = lc; f <= F; ++f)
        for (auto const& cf : Components(f))
          sums.push_back({pairPos.at({DiagPos(E, F, ce[0], cf[0]), DiagPos(E, F, ce[1], cf[1])}),
                          DiagPos(E, F, ce[2], cf[2])});
  const int nOut = static_cast<int>(sums.size());
  if (la == 4 && lb == 0 && lc == 3 && ld == 2) {
    // The documented rows of the telling member (4 0|3 2).
    Require(M == 315 && nOut == 690, "(4 0|3 2): 315 pairs, 690 outputs");
    Require(pairs[29] == (std::array<int, 2>{0, 29}) && pairs[30] == (std::array<int, 2>{1, 0}) &&
                pairs[45] == (std::array<int, 2>{1, 16}) &&
                pairs[314] == (std::array<int, 2>{29, 0}),
            "(4 0|3 2) pair list");
    Require(sums[0] == (std::array<int, 2>{307, 0}) && sums[1] == (std::array<int, 2>{297, 0}) &&
                sums[2] == (std::array<int, 2>{296, 1}) && sums[3] == (std::array<int, 2>{277, 0}) &&
                sums[689] == (std::array<int, 2>{0, 29}),
            "(4 0|3 2) sum list");
  }
  std::string pairName = Name("DRKVRRPairIndices", la, lb, lc, ld);
  std::string sumName = Name("DRKVRRSumIndices", la, lb, lc, ld);
  std::string data = Format("static const int %s[] = {%d", pairName.c_str(), M);
  for (size_t i = 0; i < pairs.size(); ++i)
    data += Format(",%s%d,%d", i % 12 == 0 ? "\n" : "", pairs[i][0], pairs[i][1]);
  data += "};\n";
  // The outputs of one pair share its products: per pair, its outputs in order, cut into
  // runs of at most SumRun; the runs of each length c form one section of the sum table,
  // records {pair, z0, k0, .., z(c-1), k(c-1)}, longest runs first.
  std::vector<std::vector<std::array<int, 2>>> byPair(M);
  for (int k = 0; k < nOut; ++k) byPair[sums[k][0]].push_back({sums[k][1], k});
  std::vector<std::vector<int>> sections(SumRun + 1);
  std::vector<int> runs(SumRun + 1, 0);
  int covered = 0;
  for (int j = 0; j < M; ++j)
    for (size_t first = 0; first < byPair[j].size(); first += SumRun) {
      const int c = static_cast<int>(std::min<size_t>(SumRun, byPair[j].size() - first));
      sections[c].push_back(j);
      for (int t = 0; t < c; ++t) {
        sections[c].push_back(byPair[j][first + t][0]);
        sections[c].push_back(byPair[j][first + t][1]);
      }
      ++runs[c];
      covered += c;
    }
  Require(covered == nOut, "every Rys output in one run");
  data += Format("static const int %s[] = {", sumName.c_str());
  int nData = 0;
  for (int c = SumRun; c >= 1; --c)
    for (int v : sections[c]) {
      data += Format("%s%s%d", nData ? "," : "", nData % 24 == 0 ? "\n" : "", v);
      ++nData;
    }
  data += "};\n";

  const std::string kernel = SingleKernelName(E, F);
  const int G = RootGroupSize(n, 2 * n + 3 * S, M + 3 * S);
  Require(2 * n + 3 * S + G * (M + 3 * S) <= ScratchDoubles,
          "Rys form fits the engine's 30000 scratch doubles");
  std::string b = Format(
      "  constexpr int n = %d, S = %d, M = %d, G = %d;\n"
      "  double* __restrict o = out;\n"
      "  double* __restrict r = scratch;\n"
      "  double* __restrict w = scratch + n;\n"
      "  double* __restrict Ix = scratch + 2 * n;\n"
      "  double* __restrict Iy = Ix + S;\n"
      "  double* __restrict Iz = Iy + S;\n"
      "  double* __restrict P = Iz + S;\n"
      "  double* __restrict Z = P + G * M;\n"
      "  double* __restrict X = Z + G * S;\n"
      "  double* __restrict Y = X + G * S;\n"
      "  (void)boys;\n"
      "  RysPolynomial::Calc<n>(args.T, r, w);\n"
      "%s"
      "  const int* __restrict pl = %s + 1;\n"
      "  const int* __restrict sl = %s;\n"
      "  for (int g = 0; g < n; g += G) {\n"
      "    const int gn = n - g < G ? n - g : G;\n"
      "    for (int q = 0; q < gn; ++q) {\n"
      "    const double u = r[g + q];\n"
      "    const double C00x = std::fma(-u, args.rhoOverZetaPQ.x, args.PA.x);\n"
      "    const double C00y = std::fma(-u, args.rhoOverZetaPQ.y, args.PA.y);\n"
      "    const double C00z = std::fma(-u, args.rhoOverZetaPQ.z, args.PA.z);\n"
      "    const double B10 = std::fma(-u, args.rhoOverZeta, 1.0) * args.oneOver2Zeta;\n",
      n, S, M, G, G >= n ? "" : Format("  for (int k = 0; k < %d; ++k) o[k] = 0.0;\n", nOut).c_str(),
      pairName.c_str(), sumName.c_str());
  if (F >= 1)
    b += "    const double D00x = std::fma(u, args.rhoOverEtaPQ.x, args.QC.x);\n"
         "    const double D00y = std::fma(u, args.rhoOverEtaPQ.y, args.QC.y);\n"
         "    const double D00z = std::fma(u, args.rhoOverEtaPQ.z, args.QC.z);\n"
         "    const double B00 = u * args.oneOver2ZetaEta;\n";
  else
    b += "    const double D00x = 0.0, D00y = 0.0, D00z = 0.0, B00 = 0.0;\n";
  if (F >= 2)
    b += "    const double B01 = std::fma(-u, args.rhoOverEta, 1.0) * args.oneOver2Eta;\n";
  else
    b += "    const double B01 = 0.0;\n";
  // The products Ix Iy of one group, the group's roots side by side.
  auto products = [&](int gn) {
    return Format("      for (int q = 0; q < %d; ++q) P[q] = 1.0;\n"
                  "      for (int j = 1; j < M; ++j) {\n"
                  "        const double* __restrict x = X + G * pl[2 * j];\n"
                  "        const double* __restrict y = Y + G * pl[2 * j + 1];\n"
                  "        double* __restrict p = P + G * j;\n"
                  "        for (int q = 0; q < %d; ++q) p[q] = x[q] * y[q];\n"
                  "      }\n",
                  gn, gn);
  };
  // The accumulation of one group: a chain over the group's roots per output, unrolled for
  // the group sizes this member meets (n = qn G + rest), the products of a run's pair held
  // in registers for the run's outputs.
  auto accumulate = [&](int gn) {
    std::string a = "      const int* __restrict e = sl;\n";
    for (int c = SumRun; c >= 1; --c) {
      if (!runs[c]) continue;
      a += Format("      for (int h = 0; h < %d; ++h, e += %d) {\n"
                  "        const double* __restrict p = P + G * e[0];\n",
                  runs[c], 1 + 2 * c);
      for (int q = 0; q < gn; ++q) a += Format("        const double p%d = p[%d];\n", q, q);
      for (int t = 0; t < c; ++t) {
        a += Format("        {\n"
                    "          const double* __restrict z = Z + G * e[%d];\n",
                    1 + 2 * t);
        a += G >= n ? "          double acc = 0.0;\n"
                    : Format("          double acc = o[e[%d]];\n", 2 + 2 * t);
        for (int q = 0; q < gn; ++q)
          a += Format("          acc = std::fma(p%d, z[%d], acc);\n", q, q);
        a += Format("          o[e[%d]] = acc;\n        }\n", 2 + 2 * t);
      }
      a += "      }\n";
    }
    return a;
  };
  b += Format(
      "    Ix[0] = 1.0;\n"
      "    Iy[0] = 1.0;\n"
      "    Iz[0] = w[g + q] * args.prefactor;\n"
      "    %s(C00x, B10, D00x, B01, B00, Ix);\n"
      "    %s(C00y, B10, D00y, B01, B00, Iy);\n"
      "    %s(C00z, B10, D00z, B01, B00, Iz);\n"
      "    for (int j = 0; j < S; ++j) {\n"
      "      X[G * j + q] = Ix[j];\n"
      "      Y[G * j + q] = Iy[j];\n"
      "      Z[G * j + q] = Iz[j];\n"
      "    }\n"
      "    }\n",
      kernel.c_str(), kernel.c_str(), kernel.c_str());
  const int rest = n % G;
  if (rest == 0) {
    b += products(G) + accumulate(G);
  } else if (n < G) {
    b += products(rest) + accumulate(rest);
  } else {
    b += "    if (gn == G) {\n" + products(G) + accumulate(G) + "    } else {\n" + products(rest) +
         accumulate(rest) + "    }\n";
  }
  b += "  }\n";
  Member m;
  m.declaration = Format("static void %s(VRRArgs const& args, double const* boys, double* scratch, "
                         "double* out);",
                         name.c_str());
  m.definition = data + Format("// (%d %d|%d %d), Rys form: %d roots, %d pairs, %d outputs.\n"
                               "void %s::%s(VRRArgs const& args, double const* boys, double* "
                               "scratch, double* out) {\n",
                               la, lb, lc, ld, n, M, nOut, Cls, name.c_str()) +
                 b + "}\n";
  m.weight = static_cast<size_t>(nOut) / 4 + M / 4 + 50;
  return m;
}

}  // namespace

void BuildRepulsionVertical(FamilyOutput& out) {
  out.className = Cls;
  out.includes = {"basis/GTOElectronRepulsionIntegral.h", "basis/RysPolynomial.h"};
  out.summary = "Vertical-recursion members of the repulsion-integral engine (Obara-Saika and "
                "Rys forms) and the Rys single-root kernels.";
  std::vector<std::array<int, 2>> pairs;
  for (int a = 0; a <= MaxL; ++a)
    for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
  std::set<std::array<int, 2>> singles;
  std::string table = Format("%s::VRRFunction const %s::VRRFuns[%d] = {\n", Cls, Cls,
                             static_cast<int>(pairs.size() * (pairs.size() + 1) / 2));
  std::string runTable = Format("%s::VRRRunFunction const %s::VRRRunFuns[21] = {\n", Cls, Cls);
  int q = 0, nRun = 0;
  for (size_t pb = 0; pb < pairs.size(); ++pb)
    for (size_t pk = 0; pk <= pb; ++pk, ++q) {
      int la = pairs[pb][0], lb = pairs[pb][1], lc = pairs[pk][0], ld = pairs[pk][1];
      Require(q == static_cast<int>(pk + pb * (pb + 1) / 2), "quartet type order");
      if (IsRysForm(la, lb, lc, ld)) {
        out.members.push_back(BuildRys(la, lb, lc, ld));
        singles.insert({la + lb, lc + ld});
      } else if (std::max({la, lb, lc, ld}) <= RunMaxL) {
        Member run;
        out.members.push_back(BuildObaraSaika(la, lb, lc, ld, &run));
        if (!run.declaration.empty()) out.members.push_back(run);
        runTable += run.declaration.empty()
                        ? "    nullptr,\n"
                        : Format("    &%s::%s,\n", Cls, Name("DoOSVRRRun", la, lb, lc, ld).c_str());
        ++nRun;
      } else {
        out.members.push_back(BuildObaraSaika(la, lb, lc, ld));
      }
      table += Format("    &%s::%s,\n", Cls, Name("DoOSVRR", la, lb, lc, ld).c_str());
    }
  table += "};\n";
  runTable += "};\n";
  Require(nRun == 21, "run forms of the 21 quartet types up to d");
  out.extraDeclarations.push_back(Format("static VRRRunFunction const VRRRunFuns[%d];", nRun));
  table += runTable;
  Require(q == 231, "231 quartet types");
  Require(singles.size() == 49, "49 single-root kernels");
  for (auto const& ef : singles) out.members.push_back(BuildSingleRoot(ef[0], ef[1]));
  out.extraDeclarations.push_back(Format("static VRRFunction const VRRFuns[%d];", q));
  out.tables += table;
}

}  // namespace kernelgen
