// Family "repulsion-os-d1-vertical": the Obara-Saika first-derivative vertical kernels
// DoOSVRRD1_<la>_<lb>_<lc>_<ld> of the repulsion-integral engine for the s, p and d classes of
// quartet types 0 .. 20, and the table VRRD1Funs (types 0 .. 15).
//
// Rule. For the class (la lb|lc ld), L = la+lb+lc+ld, the member writes [a0|c0]^(0) for the
// union of the bra-derivative rectangle (|a| = max(la-1, 0) .. la+lb+1, |c| = lc .. lc+ld) and
// the ket-derivative rectangle (|a| = la .. la+lb, |c| = max(lc-1, 0) .. lc+ld+1): shells of a
// ascending, per component of a the ket shells F(e) ascending (F(e) the ket-derivative range for
// la <= e <= la+lb, the bra-derivative range otherwise), ket components innermost. From
// [s|s]^(m) = boys[L+1-m] every value comes from one raise:
//   bra: [a+1_i|c]^(m) = PA_i [a|c]^(m) - (rho/zeta)(P-Q)_i [a|c]^(m+1)
//        + N_i(a)/(2 zeta) ([a-1_i|c]^(m) - rho/zeta [a-1_i|c]^(m+1))
//        + N_i(c)/(2(zeta+eta)) [a|c-1_i]^(m+1)
//   ket: [a|c+1_i]^(m) = QC_i [a|c]^(m) + (rho/eta)(P-Q)_i [a|c]^(m+1)
//        + N_i(c)/(2 eta) ([a|c-1_i]^(m) - rho/eta [a|c-1_i]^(m+1))
//        + N_i(a)/(2(zeta+eta)) [a-1_i|c]^(m+1)
// Side: [e|0] bra, [0|f] ket; a class with both shells non-zero is raised on the bra side when
// its bra shell lies above la+lb, on the ket side otherwise, except in (dd|dp) and (dd|dd),
// whose sides per class and order come from their tables (LargeSides). Direction: of the directions with a
// non-zero exponent on the raised side, the one whose raise draws on the fewest values (2, plus
// 2 for a lowering term, plus 1 for a transfer term), x before y before z. Only the closure of
// the targets is formed, each value once; targets go to their output slots, every other value
// to a scratch slot that is reused once its value has no later reader (depth-first order). In
// (dd|dp) and (dd|dd) the statements come in root batches and a value holds its cell until the
// last root that depends on it is formed (RootBatches).
#include <algorithm>
#include <cctype>
#include <functional>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Families.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOElectronRepulsionIntegral";

int NCart(int l) { return (l + 1) * (l + 2) / 2; }

typedef std::array<int, 3> Tri;
std::vector<Tri> Components(int l) {
  std::vector<Tri> c;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) c.push_back({lx, ly, l - lx - ly});
  return c;
}
int Sum(Tri const& t) { return t[0] + t[1] + t[2]; }

struct Key {
  Tri a, c;
  int m;
  bool operator<(Key const& o) const {
    if (a != o.a) return a < o.a;
    if (c != o.c) return c < o.c;
    return m < o.m;
  }
};

struct Step {
  Key target;
  bool bra;
  int dir;
  std::vector<std::pair<std::string, Key>> terms;  // coefficient text, source
};

struct Quartet {
  int q, la, lb, lc, ld;
  int L() const { return la + lb + lc + ld; }
  std::string Name() const { return Format("DoOSVRRD1_%d_%d_%d_%d", la, lb, lc, ld); }
  int AMin() const { return std::max(la - 1, 0); }
  int AMax() const { return la + lb + 1; }
  std::array<int, 2> KetRange(int e) const {
    if (e >= la && e <= la + lb) return {std::max(lc - 1, 0), lc + ld + 1};
    return {lc, lc + ld};
  }
};

struct Plan {
  std::vector<Key> outputs;                 // in slot order
  std::map<Key, Step> steps;                // every formed value but [s|s]
  std::vector<Key> order;                   // evaluation order
  int scratch = 0;
  std::string body;
  std::set<std::string> reads;              // record fields read
};

// Sides of the classes with both shells non-zero for (dd|dp) and (dd|dd): one letter per order
// from 0 upward, B for a bra raise, K for a ket raise.
struct SideRow {
  int e, f;
  const char* dddd;
  const char* dddp;
};
const SideRow LargeSides[] = {
    {1, 1, "BBKBKKK", "KBBBBBK"}, {1, 2, "KKBKKK", "BKKKBK"}, {1, 3, "KKKKK", "KKBKK"},
    {1, 4, "BK", ""},             {2, 1, "KBBKKB", "KKBKB"},  {2, 2, "KBBKB", "KBBK"},
    {2, 3, "BKKB", "BBKB"},       {2, 4, "KK", "K"},          {2, 5, "K", ""},
    {3, 1, "BBKBBK", "BBK"},      {3, 2, "KBKKK", "BKB"},     {3, 3, "BBBK", "BKB"},
    {3, 4, "KK", "K"},            {3, 5, "K", ""},            {4, 1, "BBBK", "BK"},
    {4, 2, "KKK", "BB"},          {4, 3, "BKB", "KB"},        {4, 4, "KK", "K"},
    {4, 5, "K", ""},              {5, 2, "B", "B"},           {5, 3, "B", "B"},
    {5, 4, "B", ""}};

bool BraSide(Quartet const& mb, int e, int f, int m) {
  if (f == 0) return true;
  if (e == 0) return false;
  if (mb.q >= 19) {
    for (auto const& r : LargeSides)
      if (r.e == e && r.f == f) {
        const std::string sides = mb.q == 20 ? r.dddd : r.dddp;
        Require(m < static_cast<int>(sides.size()),
                Format("(%d, %d) at order %d in the side table of type %d", e, f, m, mb.q));
        return sides[static_cast<size_t>(m)] == 'B';
      }
    Require(false, Format("(%d, %d) in the side table of type %d", e, f, mb.q));
  }
  return e > mb.la + mb.lb;
}

Plan MakePlan(Quartet const& mb) {
  Plan p;
  for (int e = mb.AMin(); e <= mb.AMax(); ++e) {
    auto r = mb.KetRange(e);
    for (auto const& a : Components(e))
      for (int f = r[0]; f <= r[1]; ++f)
        for (auto const& c : Components(f)) p.outputs.push_back({a, c, 0});
  }
  std::vector<Key> work = p.outputs;
  std::set<Key> seen(work.begin(), work.end());
  while (!work.empty()) {
    Key k = work.back();
    work.pop_back();
    const int e = Sum(k.a), f = Sum(k.c);
    if (e == 0 && f == 0) continue;
    const bool bra = BraSide(mb, e, f, k.m);
    Tri const& up = bra ? k.a : k.c;
    Tri const& other = bra ? k.c : k.a;
    int best = -1, bestCost = 99;
    for (int i = 0; i < 3; ++i) {
      if (up[i] == 0) continue;
      const int cost = 2 + (up[i] >= 2 ? 2 : 0) + (other[i] != 0 ? 1 : 0);
      if (cost < bestCost) {
        bestCost = cost;
        best = i;
      }
    }
    Step s{k, bra, best, {}};
    const char* xyz = "xyz";
    Tri lowUp = up;
    lowUp[best] -= 1;
    auto make = [&](Tri const& u, Tri const& o, int m) {
      return bra ? Key{u, o, m} : Key{o, u, m};
    };
    if (bra) {
      s.terms.push_back({Format("PA%c", xyz[best]), make(lowUp, other, k.m)});
      s.terms.push_back({Format("-WP%c", xyz[best]), make(lowUp, other, k.m + 1)});
    } else {
      s.terms.push_back({Format("QC%c", xyz[best]), make(lowUp, other, k.m)});
      s.terms.push_back({Format("WQ%c", xyz[best]), make(lowUp, other, k.m + 1)});
    }
    if (lowUp[best] >= 1) {
      Tri low2 = lowUp;
      low2[best] -= 1;
      const int n = lowUp[best];
      const char* h = bra ? "oneOver2Zeta" : "oneOver2Eta";
      const char* r = bra ? "rhoOverZeta" : "rhoOverEta";
      s.terms.push_back({n == 1 ? std::string(h) : Format("%d.0 * %s", n, h),
                         make(low2, other, k.m)});
      s.terms.push_back({n == 1 ? Format("-%s * %s", h, r) : Format("-%d.0 * %s * %s", n, h, r),
                         make(low2, other, k.m + 1)});
    }
    if (other[best] >= 1) {
      Tri lowO = other;
      lowO[best] -= 1;
      const int n = other[best];
      s.terms.push_back({n == 1 ? std::string("oneOver2ZetaEta")
                                : Format("%d.0 * oneOver2ZetaEta", n),
                         make(lowUp, lowO, k.m + 1)});
    }
    for (auto const& t : s.terms)
      if (seen.insert(t.second).second) work.push_back(t.second);
    p.steps[k] = s;
  }
  // Orders never exceed L+1-|a|-|c|.
  for (auto const& kv : p.steps)
    Require(kv.first.m <= mb.L() + 1 - Sum(kv.first.a) - Sum(kv.first.c), "order bound");
  return p;
}

// Evaluation order (depth first from the targets, sources before their readers) and slots:
// targets in their output slots, other values in the lowest free scratch slot, freed after the
// last reader.
int CompIndex(Tri const& t) {
  const int l = Sum(t);
  return (l - t[0]) * (l - t[0] + 1) / 2 + t[2];
}

// Class order: order descending, then e+f, e, the component of a and that of c ascending.
bool ClassBefore(Key const& x, Key const& y) {
  if (x.m != y.m) return x.m > y.m;
  const int sx = Sum(x.a) + Sum(x.c), sy = Sum(y.a) + Sum(y.c);
  if (sx != sy) return sx < sy;
  if (Sum(x.a) != Sum(y.a)) return Sum(x.a) < Sum(y.a);
  if (CompIndex(x.a) != CompIndex(y.a)) return CompIndex(x.a) < CompIndex(y.a);
  return CompIndex(x.c) < CompIndex(y.c);
}

// Root-batch plan of (dd|dp) and (dd|dd): the roots (outputs that no raise reads) by e+f and
// output slot; per root, the not yet formed values of its dependency tree in class order, the
// root last. Every value is counted once per root whose tree holds it; after each root the
// counts of its tree drop by one and a scratch value at zero frees its cell. A new scratch value
// takes the free cell whose last occupant comes first in class order, else the next new cell.
struct RootPlanFigures {
  int roots = 0, maxBatch = 0, singleBatches = 0, reused = 0;
};

RootPlanFigures RootBatches(Plan& p, std::map<Key, int> const& outSlot, std::map<Key, int>* cell,
                            int* cells) {
  RootPlanFigures fig;
  std::set<Key> read;
  for (auto const& kv : p.steps)
    for (auto const& t : kv.second.terms) read.insert(t.second);
  std::vector<Key> roots;
  for (auto const& k : p.outputs)
    if (!read.count(k)) roots.push_back(k);
  std::stable_sort(roots.begin(), roots.end(), [&](Key const& x, Key const& y) {
    const int sx = Sum(x.a) + Sum(x.c), sy = Sum(y.a) + Sum(y.c);
    if (sx != sy) return sx < sy;
    return outSlot.at(x) < outSlot.at(y);
  });
  fig.roots = static_cast<int>(roots.size());
  std::vector<std::vector<Key>> trees;
  std::map<Key, int> count;
  for (auto const& r : roots) {
    std::set<Key> tree;
    std::vector<Key> stack = {r};
    while (!stack.empty()) {
      Key k = stack.back();
      stack.pop_back();
      if (p.steps.find(k) == p.steps.end() || !tree.insert(k).second) continue;
      for (auto const& t : p.steps.at(k).terms) stack.push_back(t.second);
    }
    trees.emplace_back(tree.begin(), tree.end());
    for (auto const& k : tree) ++count[k];
  }
  std::set<Key> formed;
  std::vector<std::pair<int, Key>> freeCells;  // cell, its last occupant
  *cells = 0;
  for (size_t r = 0; r < roots.size(); ++r) {
    std::vector<Key> batch;
    for (auto const& k : trees[r])
      if (!formed.count(k) && !(k.a == roots[r].a && k.c == roots[r].c && k.m == roots[r].m))
        batch.push_back(k);
    std::sort(batch.begin(), batch.end(), ClassBefore);
    batch.push_back(roots[r]);
    fig.maxBatch = std::max(fig.maxBatch, static_cast<int>(batch.size()));
    if (batch.size() == 1) ++fig.singleBatches;
    for (auto const& k : batch) {
      formed.insert(k);
      p.order.push_back(k);
      if (outSlot.count(k)) continue;
      if (!freeCells.empty()) {
        auto best = freeCells.begin();
        for (auto it = freeCells.begin(); it != freeCells.end(); ++it)
          if (ClassBefore(it->second, best->second)) best = it;
        (*cell)[k] = best->first;
        freeCells.erase(best);
        ++fig.reused;
      } else {
        (*cell)[k] = (*cells)++;
      }
    }
    for (auto const& k : trees[r])
      if (--count[k] == 0 && !outSlot.count(k)) freeCells.push_back({cell->at(k), k});
  }
  return fig;
}

void Allocate(Quartet const& mb, Plan& p) {
  std::map<Key, int> outSlot;
  for (size_t i = 0; i < p.outputs.size(); ++i) outSlot[p.outputs[i]] = static_cast<int>(i);
  std::map<Key, int> fixedCell;
  int fixedCells = 0;
  if (mb.q >= 19) {
    RootPlanFigures f = RootBatches(p, outSlot, &fixedCell, &fixedCells);
    const bool dd = mb.q == 20;
    Require(f.roots == (dd ? 1471 : 850), Format("roots of type %d: %d", mb.q, f.roots));
    Require(f.maxBatch == (dd ? 21 : 24), Format("largest batch of type %d: %d", mb.q, f.maxBatch));
    Require(f.singleBatches == (dd ? 768 : 458),
            Format("single-statement batches of type %d: %d", mb.q, f.singleBatches));
    Require(fixedCells == (dd ? 1742 : 1083), Format("work cells of type %d: %d", mb.q, fixedCells));
    Require(f.reused == (dd ? 647 : 258), Format("reused cells of type %d: %d", mb.q, f.reused));
    // The first batches: (dd|dd) root [p_x|d_xy], (dd|dp) root [d_xy|d_xz].
    auto K = [](Tri a, Tri c, int m) { return Key{a, c, m}; };
    const Tri s0 = {0, 0, 0}, px = {1, 0, 0}, py = {0, 1, 0}, dxy = {1, 1, 0}, dxz = {1, 0, 1};
    std::vector<Key> want;
    if (dd)
      want = {K(s0, px, 2), K(s0, px, 1), K(px, px, 1), K(s0, px, 0), K(px, px, 0), K(px, dxy, 0)};
    else
      want = {K(py, s0, 3),  K(py, s0, 2),  K(dxy, s0, 2), K(py, s0, 1),  K(dxy, s0, 1),
              K(dxy, px, 1), K(py, s0, 0),  K(dxy, s0, 0), K(dxy, px, 0), K(dxy, dxz, 0)};
    for (size_t i = 0; i < want.size(); ++i) {
      Key const& g = p.order[i];
      Require(g.a == want[i].a && g.c == want[i].c && g.m == want[i].m,
              Format("statement %zu of type %d", i, mb.q));
    }
    Require(outSlot.at(p.order.back()) == static_cast<int>(p.outputs.size()) - 1,
            "the last statement forms the last output");
  }
  std::set<Key> done;
  std::function<void(Key const&)> visit = [&](Key const& k) {
    if (done.count(k)) return;
    done.insert(k);
    auto it = p.steps.find(k);
    if (it == p.steps.end()) return;
    // Deepest source first keeps fewer values alive.
    std::vector<Key> src;
    for (auto const& t : it->second.terms) src.push_back(t.second);
    std::stable_sort(src.begin(), src.end(), [](Key const& x, Key const& y) {
      return Sum(x.a) + Sum(x.c) - x.m > Sum(y.a) + Sum(y.c) - y.m;
    });
    for (auto const& s : src) visit(s);
    p.order.push_back(k);
  };
  if (mb.q < 19)
    for (auto const& k : p.outputs) visit(k);
  std::map<Key, int> lastUse;
  for (size_t i = 0; i < p.order.size(); ++i)
    for (auto const& t : p.steps[p.order[i]].terms) lastUse[t.second] = static_cast<int>(i);
  std::map<Key, std::string> where;
  std::set<int> freeSlots;
  int top = 0;
  const int L = mb.L();
  auto ref = [&](Key const& k) -> std::string {
    if (Sum(k.a) == 0 && Sum(k.c) == 0) return Format("boys[%d]", L + 1 - k.m);
    return where.at(k);
  };
  std::map<int, std::vector<int>> releaseAt;  // step index -> scratch slots freed after it
  std::string body;
  for (size_t i = 0; i < p.order.size(); ++i) {
    Key const& k = p.order[i];
    Step const& s = p.steps[k];
    std::string rhs;
    for (auto const& t : s.terms) {
      std::string coef = t.first;
      bool neg = coef[0] == '-';
      if (neg) coef = coef.substr(1);
      rhs += Format(rhs.empty() ? "%s%s * %s" : " %s %s * %s", rhs.empty() ? (neg ? "-" : "") : (neg ? "-" : "+"),
                    coef.c_str(), ref(t.second).c_str());
      for (const char* f : {"PAx", "PAy", "PAz", "WPx", "WPy", "WPz", "QCx", "QCy", "QCz", "WQx",
                            "WQy", "WQz", "oneOver2ZetaEta", "oneOver2Zeta", "oneOver2Eta",
                            "rhoOverZeta", "rhoOverEta"})
        if (t.first.find(f) != std::string::npos) {
          // "oneOver2Zeta" is a prefix of "oneOver2ZetaEta": match whole names.
          const std::string name(f);
          size_t pos = t.first.find(name);
          while (pos != std::string::npos) {
            const size_t end = pos + name.size();
            if (end == t.first.size() || !std::isalnum(static_cast<unsigned char>(t.first[end])))
              p.reads.insert(name);
            pos = t.first.find(name, end);
          }
        }
    }
    // Free the scratch slots whose last reader is this step before choosing the target's slot:
    // the target may take a slot that one of its own sources held.
    for (auto const& t : s.terms) {
      auto lu = lastUse.find(t.second);
      if (lu == lastUse.end() || lu->second != static_cast<int>(i)) continue;
      if (outSlot.count(t.second) || (Sum(t.second.a) == 0 && Sum(t.second.c) == 0)) continue;
      auto w = where.find(t.second);
      if (w != where.end() && w->second.compare(0, 5, "work[") == 0) {
        freeSlots.insert(std::stoi(w->second.substr(5)));
        w->second = "";  // released
      }
    }
    std::string dest;
    auto o = outSlot.find(k);
    if (o != outSlot.end()) {
      dest = Format("vrrOut[%d]", o->second);
    } else if (mb.q >= 19) {
      dest = Format("work[%d]", fixedCell.at(k));
    } else {
      int slot;
      if (!freeSlots.empty()) {
        slot = *freeSlots.begin();
        freeSlots.erase(freeSlots.begin());
      } else {
        slot = top++;
      }
      dest = Format("work[%d]", slot);
    }
    body += "  " + dest + " = " + rhs + ";\n";
    where[k] = dest;
  }
  // [s|s]^(0) in the output is a copy of the Boys value.
  for (size_t i = 0; i < p.outputs.size(); ++i)
    if (Sum(p.outputs[i].a) == 0 && Sum(p.outputs[i].c) == 0)
      body = Format("  vrrOut[%zu] = boys[%d];\n", i, L + 1) + body;
  p.scratch = mb.q >= 19 ? fixedCells : top;
  p.body = body;
}

}  // namespace

void BuildRepulsionOSDerivativeVertical(FamilyOutput& out) {
  out.className = Cls;
  out.includes = {"basis/GTOElectronRepulsionIntegral.h"};
  out.summary = "Obara-Saika first-derivative vertical kernels of the repulsion-integral engine "
                "for s, p and d classes.";

  // The member table: quartet type, output count, scratch bound.
  struct Row {
    int la, lb, lc, ld, outputs, scratch;
  };
  const Row rows[21] = {{0, 0, 0, 0, 7, 0},     {1, 0, 0, 0, 19, 3},    {1, 0, 1, 0, 51, 18},
                        {1, 1, 0, 0, 47, 10},   {1, 1, 1, 0, 123, 43},  {1, 1, 1, 1, 279, 118},
                        {2, 0, 0, 0, 37, 10},   {2, 0, 1, 0, 99, 43},   {2, 0, 1, 1, 237, 118},
                        {2, 0, 2, 0, 192, 144}, {2, 1, 0, 0, 82, 23},   {2, 1, 1, 0, 214, 81},
                        {2, 1, 1, 1, 482, 204}, {2, 1, 2, 0, 412, 261}, {2, 1, 2, 1, 832, 522},
                        {2, 2, 0, 0, 148, 44},  {2, 2, 1, 0, 382, 162}, {2, 2, 1, 1, 836, 479},
                        {2, 2, 2, 0, 733, 444}, {2, 2, 2, 1, 1438, 1083},
                        {2, 2, 2, 2, 2449, 1742}};
  std::vector<Quartet> members;
  {
    std::vector<std::array<int, 2>> pairs;
    for (int a = 0; a <= 2; ++a)
      for (int b = 0; b <= a; ++b) pairs.push_back({a, b});
    for (size_t pb = 0; pb < pairs.size(); ++pb)
      for (size_t pk = 0; pk <= pb; ++pk) {
        const int q = static_cast<int>(pk + pb * (pb + 1) / 2);
        members.push_back({q, pairs[pb][0], pairs[pb][1], pairs[pk][0], pairs[pk][1]});
      }
  }
  Require(members.size() == 21, "21 members, quartet types 0 .. 20");
  std::string table = Format("%s::VRRFunction const %s::VRRD1Funs[16] = {\n", Cls, Cls);
  int maxOut = 0, maxScratch = 0;
  for (auto const& mb : members) {
    Row const& r = rows[mb.q];
    Require(r.la == mb.la && r.lb == mb.lb && r.lc == mb.lc && r.ld == mb.ld, "member table order");
    // Count formula of the layout.
    auto S = [](int u, int v) {
      int s = 0;
      for (int l = u; l <= v; ++l) s += NCart(l);
      return s;
    };
    const int N = S(mb.AMin(), mb.AMax()) * S(mb.lc, mb.lc + mb.ld) +
                  S(mb.la, mb.la + mb.lb) * (NCart(mb.lc + mb.ld + 1) + (mb.lc >= 1 ? NCart(mb.lc - 1) : 0));
    Plan p = MakePlan(mb);
    Allocate(mb, p);
    Require(static_cast<int>(p.outputs.size()) == N && N == r.outputs,
            Format("output count of %s", mb.Name().c_str()));
    Require(p.scratch <= r.scratch, Format("scratch of %s: %d above %d", mb.Name().c_str(),
                                           p.scratch, r.scratch));
    if (mb.q == 7)
      Require(p.steps.size() == 150, Format("(ds|ps) forms 150 values, not %zu", p.steps.size()));
    if (mb.q == 19)
      Require(p.steps.size() == 2779, Format("(dd|dp) forms 2779 values, not %zu", p.steps.size()));
    if (mb.q == 20)
      Require(p.steps.size() == 4838, Format("(dd|dd) forms 4838 values, not %zu", p.steps.size()));
    // Record fields: ket exponent fields only with a ket pair other than (s, s); none of the
    // exponent fields in (ss|ss).
    const bool ketSS = mb.lc == 0 && mb.ld == 0;
    Require((p.reads.count("oneOver2Eta") + p.reads.count("rhoOverEta") > 0) == !ketSS,
            "ket exponent fields read exactly by members with a ket pair");
    Require((p.reads.count("oneOver2Zeta") > 0) == (mb.q != 0), "bra exponent fields");
    if (mb.q <= 18) maxOut = std::max(maxOut, N);
    if (mb.q <= 15) maxScratch = std::max(maxScratch, r.scratch);
    std::string head;
    const char* fields[][2] = {{"PAx", "vrrArgs.PA.x"},
                               {"PAy", "vrrArgs.PA.y"},
                               {"PAz", "vrrArgs.PA.z"},
                               {"WPx", "vrrArgs.rhoOverZetaPQ.x"},
                               {"WPy", "vrrArgs.rhoOverZetaPQ.y"},
                               {"WPz", "vrrArgs.rhoOverZetaPQ.z"},
                               {"QCx", "vrrArgs.QC.x"},
                               {"QCy", "vrrArgs.QC.y"},
                               {"QCz", "vrrArgs.QC.z"},
                               {"WQx", "vrrArgs.rhoOverEtaPQ.x"},
                               {"WQy", "vrrArgs.rhoOverEtaPQ.y"},
                               {"WQz", "vrrArgs.rhoOverEtaPQ.z"},
                               {"oneOver2Zeta", "vrrArgs.oneOver2Zeta"},
                               {"rhoOverZeta", "vrrArgs.rhoOverZeta"},
                               {"oneOver2Eta", "vrrArgs.oneOver2Eta"},
                               {"rhoOverEta", "vrrArgs.rhoOverEta"},
                               {"oneOver2ZetaEta", "vrrArgs.oneOver2ZetaEta"}};
    for (auto const& f : fields)
      if (p.reads.count(f[0])) head += Format("  const double %s = %s;\n", f[0], f[1]);
    kernelgen::Member m;
    m.declaration = Format("static void %s(VRRArgs const& vrrArgs, double const* boys, double* work, "
                           "double* vrrOut);",
                           mb.Name().c_str());
    m.definition = Format("// (%d %d|%d %d), type %d: %d outputs, %zu values, %d scratch slots.\n"
                          "void %s::%s(VRRArgs const& vrrArgs, double const* boys, double* work, "
                          "double* vrrOut) {\n%s%s%s}\n",
                          mb.la, mb.lb, mb.lc, mb.ld, mb.q, N, p.steps.size(), p.scratch, Cls,
                          mb.Name().c_str(), p.scratch == 0 ? "  (void)work;\n" : "", head.c_str(),
                          p.body.c_str());
    m.weight = p.steps.size() + 10;
    out.members.push_back(m);
    if (mb.q <= 15) table += Format("    &%s::%s,\n", Cls, mb.Name().c_str());
  }
  Require(maxOut == 836 && maxScratch == 522, "largest output and scratch counts");
  table += "};\n";
  out.extraDeclarations.push_back("static VRRFunction const VRRD1Funs[16];");
  out.tables += table;
}

}  // namespace kernelgen
