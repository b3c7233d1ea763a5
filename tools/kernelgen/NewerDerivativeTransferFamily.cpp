// Family "newer-derivative-transfers": the first-derivative transfer kernels in the argument
// style of the energy transfers, DoHRRD1_<a>_<b>_X (bra) and DoHRRD1_X_<c>_<d> (ket), for every
// pair with the first momentum 1 .. 5 and the second not larger. They overload the names of the
// pointer-list derivative family. No program path calls them and no table holds them.
//
// Rule. For the bra pair (a, b) the classes [e| = (e, 0), e = a-1 .. a+b+1, held for n ket
// values (component k of ket value i at k*n + i), become
//   outAm1 = (a-1, b), outAp1 = (a+1, b), outBm1 = (a, b-1), outBp1 = (a, b+1);
// for the ket pair (c, d) the rows of |f) = (f, 0), f = c-1 .. c+d+1 (one row per bra value),
// become outCm1 = (c-1, d), outC = (c, d), outCp1 = (c+1, d), one row each per bra value. Every
// value of level l2 >= 1 is one fused multiply-add
//   (l1, l2)[p, q] = V_j (l1, l2-1)[p, q-1_j] + (l1+1, l2-1)[p+1_j, q-1_j],
// V = A - B (bra) or C - D (ket), j fixed by q alone (DirectionOnB). Classes of second momentum
// 0 among the bra outputs are bit copies of the input. Exactly the values the outputs reach
// are formed, each once per index of the other side.
//
// Plan (the same for every index): the walked values are the outputs in a fixed order: bra
// walk A over (a-1, b), walk B over (a, b+1) and (a, b-1) together, walk C over (a+1, b); ket
// all of (c-1, d), (c, d), (c+1, d); first index in canonical order, second index in the
// layer order (SecondBefore). A walked value not yet formed has the missing part of its
// transfer tree (the value and everything below it down to level 1, plus the bra copies)
// formed in node order (level, l1, index of p, index of q). Output values are stored in their
// outputs and read back from there; every other value of level >= 1 takes a work double. After
// a walked value is written, the intermediates of its tree that the tree of no later formed
// walked value holds give up their doubles; a new intermediate takes the released double whose
// last holder comes first in node order, else opens the next one. The number opened is the
// work size S of the member.
//
// Members of more than PartSteps steps run their steps as consecutive parts <name>_Part<k>,
// called in turn for each index, so that the compiler sees functions of moderate size.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Cartesian.h"
#include "Families.h"
#include "TransferPlan.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";
const std::size_t PartSteps = 1100;

typedef long long Key;  // node order: level, l1, index of p, index of q

struct Val {
  int l1 = 0, l2 = 0;
  Comp p{{0, 0, 0}}, q{{0, 0, 0}};
  Key key() const { return ((Key(l2) * 32 + l1) * 128 + Index(p)) * 128 + Index(q); }
};

std::string Name(Val const& v) {
  return Format("(%d,%d)[%s,%s]", v.l1, v.l2, Letters(v.p).c_str(), Letters(v.q).c_str());
}

// Layer order of second-index components: compare, for k = 1, 2, .., the code 4u + 2v + w of
// the axes whose exponent is at least k; the larger code comes first.
bool SecondBefore(Comp const& a, Comp const& b) {
  for (int k = 1; k <= 16; ++k) {
    int ca = 4 * (a[0] >= k) + 2 * (a[1] >= k) + (a[2] >= k);
    int cb = 4 * (b[0] >= k) + 2 * (b[1] >= k) + (b[2] >= k);
    if (ca != cb) return ca > cb;
  }
  return false;
}

std::vector<Comp> SecondOrder(std::vector<int> const& degrees) {
  std::vector<Comp> v;
  for (int l : degrees)
    if (l >= 0)
      for (auto const& c : Components(l)) v.push_back(c);
  std::stable_sort(v.begin(), v.end(), SecondBefore);
  return v;
}

enum Kind { Source, Copy, Output, Intermediate };

struct Step {
  Val v;
  Kind kind;
  int out = -1, elem = 0;  // output number and element within it (Copy, Output)
  int slot = -1;           // Intermediate
  int dir = -1;            // level >= 1
  Val low, high;
};

struct Plan {
  bool bra = false;
  int a = 0, b = 0;           // the pair
  int firstIn = 0;            // input classes firstIn .. firstIn + b + 2
  int perIndexIn = 0;         // doubles per index of the other side
  int outClass[4][2] = {};    // (l1, l2) of each output
  int nOut = 0;
  std::vector<Step> steps;
  std::vector<std::size_t> walkEnd;  // bra: first step after walk A, after walk B
  std::map<std::pair<int, int>, int> intermediates;  // class -> values formed
  std::set<Key> inputsRead;
  int S = 0;
  int fmas = 0, copies = 0;
  std::string peakBefore;
  int axis[3] = {0, 0, 0};
};

int InputOffset(Plan const& pl, int e) {
  int o = 0;
  for (int f = pl.firstIn; f < e; ++f) o += NCart(f);
  return o;
}

Kind Classify(Plan const& pl, Val const& v, int* out) {
  for (int k = 0; k < pl.nOut; ++k)
    if (pl.outClass[k][0] == v.l1 && pl.outClass[k][1] == v.l2) {
      *out = k;
      return v.l2 == 0 ? Copy : Output;
    }
  return v.l2 == 0 ? Source : Intermediate;
}

void Terms(Val const& v, int* dir, Val* low, Val* high) {
  *dir = DirectionOnB(v.p, v.q);
  *low = v;
  low->l2 -= 1;
  low->q[*dir] -= 1;
  *high = *low;
  high->l1 += 1;
  high->p[*dir] += 1;
}

// The transfer tree of v: v and everything below it of level >= 1, with the copy nodes.
void Tree(Plan const& pl, Val const& v, std::map<Key, Val>& t) {
  int out = -1;
  if (Classify(pl, v, &out) == Source) return;
  if (!t.emplace(v.key(), v).second) return;
  if (v.l2 == 0) return;
  int d;
  Val lo, hi;
  Terms(v, &d, &lo, &hi);
  Tree(pl, lo, t);
  Tree(pl, hi, t);
}

Plan MakePlan(bool bra, int a, int b) {
  Plan pl;
  pl.bra = bra;
  pl.a = a;
  pl.b = b;
  pl.firstIn = a - 1;
  for (int e = a - 1; e <= a + b + 1; ++e) pl.perIndexIn += NCart(e);
  const int cls[4][2] = {{a - 1, b}, {a + 1, b}, {a, b - 1}, {a, b + 1}};
  pl.nOut = bra ? 4 : 3;
  for (int k = 0; k < pl.nOut; ++k) {
    pl.outClass[k][0] = bra ? cls[k][0] : a - 1 + k;
    pl.outClass[k][1] = bra ? cls[k][1] : b;
  }
  if (!bra && b == 0) return pl;  // the three classes are the inputs themselves
  if (bra && b == 0) pl.outClass[2][0] = -99;  // (a, -1) does not exist: outBm1 is not touched

  // The walked values.
  std::vector<Val> walk;
  std::vector<std::size_t> walkSplit;
  auto add = [&](int l1, Comp const& p, Comp const& q) {
    Val v;
    v.l1 = l1;
    v.p = p;
    v.q = q;
    v.l2 = q[0] + q[1] + q[2];
    walk.push_back(v);
  };
  if (bra) {
    for (auto const& p : Components(a - 1))
      for (auto const& q : SecondOrder({b})) add(a - 1, p, q);
    walkSplit.push_back(walk.size());
    for (auto const& p : Components(a))
      for (auto const& q : SecondOrder({b + 1, b - 1})) add(a, p, q);
    walkSplit.push_back(walk.size());
    for (auto const& p : Components(a + 1))
      for (auto const& q : SecondOrder({b})) add(a + 1, p, q);
  } else {
    for (int l1 = a - 1; l1 <= a + 1; ++l1)
      for (auto const& p : Components(l1))
        for (auto const& q : SecondOrder({b})) add(l1, p, q);
  }

  // Forming: which walked values are formed, and the steps each one adds.
  std::set<Key> formed;
  struct Formed {
    Val w;
    std::map<Key, Val> tree;
    std::size_t firstStep, lastStep;
  };
  std::vector<Formed> fw;
  std::size_t split = 0;
  for (std::size_t k = 0; k < walk.size(); ++k) {
    while (split < walkSplit.size() && walkSplit[split] == k) {
      pl.walkEnd.push_back(pl.steps.size());
      ++split;
    }
    if (formed.count(walk[k].key())) continue;
    Formed f;
    f.w = walk[k];
    Tree(pl, walk[k], f.tree);
    Require(f.tree.rbegin()->first == walk[k].key(), "a walked value comes last in its tree");
    f.firstStep = pl.steps.size();
    for (auto const& n : f.tree) {
      if (!formed.insert(n.first).second) continue;
      Step s;
      s.v = n.second;
      s.kind = Classify(pl, s.v, &s.out);
      if (s.kind == Copy || s.kind == Output) s.elem = Index(s.v.p) * NCart(s.v.l2) + Index(s.v.q);
      if (s.v.l2 >= 1) Terms(s.v, &s.dir, &s.low, &s.high);
      pl.steps.push_back(s);
    }
    f.lastStep = pl.steps.size();
    fw.push_back(f);
  }
  while (split < walkSplit.size()) {
    pl.walkEnd.push_back(pl.steps.size());
    ++split;
  }

  // Release: each intermediate belongs to the last formed walked value whose tree holds it.
  std::map<Key, std::size_t> owner;
  for (std::size_t k = 0; k < fw.size(); ++k)
    for (auto const& n : fw[k].tree) owner[n.first] = k;
  std::map<Key, int> slotOf;
  std::map<Key, int> released;  // last holder -> slot
  int held = 0, most = 0;
  for (std::size_t k = 0; k < fw.size(); ++k) {
    for (std::size_t i = fw[k].firstStep; i < fw[k].lastStep; ++i) {
      Step& s = pl.steps[i];
      if (s.kind != Intermediate) continue;
      if (!released.empty()) {
        s.slot = released.begin()->second;
        released.erase(released.begin());
      } else {
        s.slot = pl.S++;
      }
      slotOf[s.v.key()] = s.slot;
      ++held;
    }
    if (held > most) {
      most = held;
      pl.peakBefore = Name(fw[k].w);
    }
    for (auto const& n : fw[k].tree) {
      int out;
      if (Classify(pl, n.second, &out) != Intermediate || owner[n.first] != k) continue;
      released[n.first] = slotOf.at(n.first);
      --held;
    }
  }
  Require(most == pl.S, "the work size is the peak of held intermediates");
  Require(held == 0, "every intermediate is released by the end of an index");

  // Counts.
  for (auto const& s : pl.steps) {
    if (s.kind == Copy) ++pl.copies;
    else ++pl.fmas;
    if (s.kind == Intermediate) ++pl.intermediates[{s.v.l1, s.v.l2}];
    if (s.dir >= 0) ++pl.axis[s.dir];
    for (Val const* t : {&s.low, &s.high})
      if (s.dir >= 0 && t->l2 == 0) pl.inputsRead.insert(t->key());
    if (s.kind == Copy) pl.inputsRead.insert(s.v.key());
  }
  return pl;
}

// Intermediates per class as the member tables state them: "(l1,l2) m" for a whole class,
// "(l1,l2) m/t" for m of its t values, separated by commas or semicolons.
std::map<std::pair<int, int>, int> ParseCounts(std::string const& s) {
  std::map<std::pair<int, int>, int> r;
  std::size_t i = 0;
  while ((i = s.find('(', i)) != std::string::npos) {
    char* end = nullptr;
    int l1 = static_cast<int>(std::strtol(s.c_str() + i + 1, &end, 10));
    int l2 = static_cast<int>(std::strtol(end + 1, &end, 10));
    int m = static_cast<int>(std::strtol(end + 1, &end, 10));
    int t = *end == '/' ? static_cast<int>(std::strtol(end + 1, &end, 10)) : m;
    Require(t == NCart(l1) * NCart(l2), Format("class size of (%d,%d) in a count table", l1, l2));
    r[{l1, l2}] = m;
    i = static_cast<std::size_t>(end - s.c_str());
  }
  return r;
}

struct Expected {
  bool bra;
  int a, b;
  int S;                      // work doubles
  int fmas;                   // fused multiply-adds per index
  const char* intermediates;  // intermediates per class ("" for none)
  int walkA, walkB;  // bra: last step of walk A and of walk B (-1: not stated)
  const char* peak;  // walked value before which S is first reached, or nullptr
};

const Expected Table[] = {
    // Bra side.
    {true, 1, 0, 0, 9, "", -1, -1, nullptr},
    {true, 1, 1, 3, 48, "(1,1) 9", 5, 46, "(1,2)[x,xx]"},
    {true, 2, 0, 0, 18, "", -1, -1, nullptr},
    {true, 2, 1, 3, 93, "(2,1) 18", 14, 93, "(2,2)[xx,xx]"},
    {true, 2, 2, 44, 258, "(1,1) 9, (3,1) 30, (4,1) 39/45; (2,2) 24/36", 40, 227, "(2,3)[yz,xzz]"},
    {true, 3, 0, 0, 30, "", -1, -1, nullptr},
    {true, 3, 1, 3, 153, "(3,1) 30", 27, 156, "(3,2)[xxx,xx]"},
    {true, 3, 2, 64, 415, "(2,1) 18, (4,1) 45, (5,1) 56/63; (3,2) 40/60", 78, 372, "(3,3)[yzz,xzz]"},
    {true, 3, 3, 154, 886,
     "(2,1) 18, (3,1) 30, (4,1) 45, (5,1) 63, (6,1) 68/84; (2,2) 24/36, (4,2) 60/90, (5,2) 78/126; (3,3) 80/100", 200,
     802, "(3,4)[yyz,xzzz]"},
    {true, 4, 0, 0, 45, "", -1, -1, nullptr},
    {true, 4, 1, 3, 228, "(4,1) 45", 44, 235, "(4,2)[xxxx,xx]"},
    {true, 4, 2, 88, 610, "(3,1) 30, (5,1) 63, (6,1) 76/84; (4,2) 60/90", 128, 553, "(4,3)[yzzz,xzz]"},
    {true, 4, 3, 200, 1286,
     "(3,1) 30, (4,1) 45, (5,1) 63, (6,1) 84, (7,1) 90/108; (3,2) 40/60, (5,2) 84/126, (6,2) 105/168; (4,3) 120/150",
     318, 1181, "(4,4)[yyyz,xzzz]"},
    {true, 4, 4, 571, 2388,
     "(3,1) 30, (4,1) 45, (5,1) 63, (6,1) 84, (7,1) 99/108, (8,1) 105/135; (3,2) 40/60, (4,2) 60/90, (5,2) 84/126, "
     "(6,2) 105/168, (7,2) 120/216; (3,3) 80/100, (5,3) 168/210, (6,3) 195/280; (4,4) 180/225",
     680, 2073, "(4,5)[yyyy,xxxyy]"},
    {true, 5, 0, 0, 63, "", -1, -1, nullptr},
    {true, 5, 1, 3, 318, "(5,1) 63", 65, 330, "(5,2)[xxxxx,xx]"},
    {true, 5, 2, 116, 843, "(4,1) 45, (6,1) 84, (7,1) 99/108; (5,2) 84/126", -1, -1, nullptr},
    {true, 5, 3, 251, 1762,
     "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 108, (8,1) 115/135; (4,2) 60/90, (6,2) 112/168, (7,2) 136/216; "
     "(5,3) 168/210",
     -1, -1, nullptr},
    {true, 5, 4, 723, 3249,
     "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 108, (8,1) 125/135, (9,1) 132/165; (4,2) 60/90, (5,2) 84/126, "
     "(6,2) 112/168, (7,2) 136/216, (8,2) 153/270; (4,3) 120/150, (6,3) 224/280, (7,3) 255/360; (5,4) 252/315",
     -1, -1, nullptr},
    {true, 5, 5, 1026, 5279,
     "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 108, (8,1) 135, (9,1) 150/165, (10,1) 150/198; (4,2) 45/90, "
     "(5,2) 84/126, (6,2) 105/168, (7,2) 129/216, (8,2) 135/270, (9,2) 150/330; (4,3) 75/150, (5,3) 168/210, "
     "(6,3) 203/280, (7,3) 171/360, (8,3) 198/450; (4,4) 180/225, (6,4) 336/420, (7,4) 381/540; (5,5) 378/441",
     -1, -1, nullptr},
    // Ket side.
    {false, 1, 0, 0, 0, "", -1, -1, nullptr},
    {false, 1, 1, 0, 30, "", -1, -1, nullptr},
    {false, 2, 0, 0, 0, "", -1, -1, nullptr},
    {false, 2, 1, 0, 57, "", -1, -1, nullptr},
    {false, 2, 2, 26, 210, "(1,1) 9, (2,1) 18, (3,1) 30, (4,1) 39/45", -1, -1, "(2,2)[zz,xx]"},
    {false, 3, 0, 0, 0, "", -1, -1, nullptr},
    {false, 3, 1, 0, 93, "", -1, -1, nullptr},
    {false, 3, 2, 40, 335, "(2,1) 18, (3,1) 30, (4,1) 45, (5,1) 56/63", -1, -1, "(3,2)[zzz,xx]"},
    {false, 3, 3, 156, 736,
     "(2,1) 18, (3,1) 30, (4,1) 45, (5,1) 63, (6,1) 68/84; (2,2) 24/36, (3,2) 40/60, (4,2) 60/90, (5,2) 78/126", -1,
     -1, "(4,3)[xxxx,yyy]"},
    {false, 4, 0, 0, 0, "", -1, -1, nullptr},
    {false, 4, 1, 0, 138, "", -1, -1, nullptr},
    {false, 4, 2, 57, 490, "(3,1) 30, (4,1) 45, (5,1) 63, (6,1) 76/84", -1, -1, "(4,2)[zzzz,xx]"},
    {false, 4, 3, 216, 1061,
     "(3,1) 30, (4,1) 45, (5,1) 63, (6,1) 84, (7,1) 90/108; (3,2) 40/60, (4,2) 60/90, (5,2) 84/126, (6,2) 105/168",
     -1, -1, "(5,3)[xxxxx,yyy]"},
    {false, 4, 4, 542, 2088,
     "(3,1) 30, (4,1) 45, (5,1) 63, (6,1) 84, (7,1) 99/108, (8,1) 105/135; (3,2) 40/60, (4,2) 60/90, (5,2) 84/126, "
     "(6,2) 105/168, (7,2) 120/216; (3,3) 80/100, (4,3) 120/150, (5,3) 168/210, (6,3) 195/280",
     -1, -1, "(5,4)[xxxxx,yyyy]"},
    {false, 5, 0, 0, 0, "", -1, -1, nullptr},
    {false, 5, 1, 0, 192, "", -1, -1, nullptr},
    {false, 5, 2, 77, 675, "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 99/108", -1, -1, nullptr},
    {false, 5, 3, 286, 1447,
     "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 108, (8,1) 115/135; (4,2) 60/90, (5,2) 84/126, (6,2) 112/168, "
     "(7,2) 136/216",
     -1, -1, nullptr},
    {false, 5, 4, 718, 2829,
     "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 108, (8,1) 125/135, (9,1) 132/165; (4,2) 60/90, (5,2) 84/126, "
     "(6,2) 112/168, (7,2) 136/216, (8,2) 153/270; (4,3) 120/150, (5,3) 168/210, (6,3) 224/280, (7,3) 255/360",
     -1, -1, nullptr},
    {false, 5, 5, 1352, 4502,
     "(4,1) 45, (5,1) 63, (6,1) 84, (7,1) 108, (8,1) 135, (9,1) 150/165, (10,1) 150/198; (4,2) 45/90, "
     "(5,2) 63/126, (6,2) 84/168, (7,2) 108/216, (8,2) 135/270, (9,2) 150/330; (4,3) 75/150, (5,3) 105/210, "
     "(6,3) 140/280, (7,3) 171/360, (8,3) 198/450; (4,4) 180/225, (5,4) 252/315, (6,4) 336/420, (7,4) 381/540",
     -1, -1, nullptr},
};

// Worked plan rows: step, value formed, where it is written.
struct Row {
  int step;
  const char* value;
  const char* written;
};
const Row Bra32Rows[] = {
    {0, "(2,1)[xx,y]", "w0"},
    {1, "(3,1)[xxx,y]", "outBm1 1"},
    {2, "(2,2)[xx,xy]", "outAm1 1"},
    {3, "(2,1)[xx,z]", "w1"},
    {4, "(3,1)[xxx,z]", "outBm1 2"},
    {5, "(2,2)[xx,xz]", "outAm1 2"},
    {6, "(2,1)[xx,x]", "w2"},
    {7, "(3,1)[xxx,x]", "outBm1 0"},
    {8, "(2,2)[xx,xx]", "outAm1 0"},
    {9, "(3,1)[xxy,z]", "outBm1 5"},
    {10, "(2,2)[xx,yz]", "outAm1 4"},
    {11, "(3,1)[xxy,y]", "outBm1 4"},
    {12, "(2,2)[xx,yy]", "outAm1 3"},
    {13, "(3,1)[xxz,z]", "outBm1 8"},
    {14, "(2,2)[xx,zz]", "outAm1 5"},
    {79, "(4,1)[xxxx,z]", "w0"},
    {80, "(4,1)[xxxy,z]", "w1"},
    {81, "(5,1)[xxxxy,z]", "w2"},
    {82, "(3,2)[xxx,yz]", "w3"},
    {83, "(4,2)[xxxx,yz]", "outAp1 4"},
    {84, "(3,3)[xxx,xyz]", "outBp1 4"},
    {85, "(4,1)[xxxx,x]", "w3"},
    {86, "(4,1)[xxxy,x]", "w4"},
    {87, "(5,1)[xxxxy,x]", "w5"},
    {88, "(3,2)[xxx,xx]", "w6"},
    {89, "(4,2)[xxxy,xx]", "outAp1 6"},
    {90, "(3,3)[xxx,xxy]", "outBp1 1"},
    {91, "(4,1)[xxxx,y]", "w7"},
    {92, "(4,1)[xxxy,y]", "w8"},
    {93, "(5,1)[xxxxy,y]", "w9"},
    {94, "(3,2)[xxx,yy]", "w10"},
    {95, "(4,2)[xxxx,yy]", "outAp1 3"},
    {96, "(3,3)[xxx,xyy]", "outBp1 3"},
    {97, "(4,1)[xxxz,x]", "w11"},
    {98, "(5,1)[xxxxz,x]", "w12"},
    {99, "(4,2)[xxxz,xx]", "outAp1 12"},
    {100, "(3,3)[xxx,xxz]", "outBp1 2"},
    {101, "(4,1)[xxxz,z]", "w13"},
    {102, "(5,1)[xxxxz,z]", "w14"},
    {103, "(3,2)[xxx,zz]", "w15"},
    {104, "(4,2)[xxxx,zz]", "outAp1 5"},
    {105, "(3,3)[xxx,xzz]", "outBp1 5"},
    {106, "(5,1)[xxxxx,x]", "w16"},
    {107, "(4,2)[xxxx,xx]", "outAp1 0"},
    {108, "(3,3)[xxx,xxx]", "outBp1 0"},
    {109, "(4,1)[xxxz,y]", "w3"},
    {110, "(5,1)[xxxyz,y]", "w16"},
    {111, "(4,2)[xxxz,yy]", "outAp1 15"},
    {112, "(3,3)[xxx,yyz]", "outBp1 7"},
    {113, "(5,1)[xxxyz,z]", "w6"},
    {372, "(3,3)[zzz,zzz]", "outBp1 99"},
    {373, "(5,1)[xxxxx,y]", "w50"},
    {374, "(4,2)[xxxx,xy]", "outAp1 1"},
    {375, "(5,1)[xxxxx,z]", "w7"},
    {376, "(4,2)[xxxx,xz]", "outAp1 2"},
    {377, "(4,2)[xxxy,xy]", "outAp1 7"},
    {378, "(4,2)[xxxy,xz]", "outAp1 8"}};
const Row Ket33Rows[] = {
    {0, "(2,1)[xx,z]", "w0"},
    {1, "(3,1)[xxx,z]", "w1"},
    {2, "(3,1)[xxy,z]", "w2"},
    {3, "(4,1)[xxxy,z]", "w3"},
    {4, "(2,2)[xx,yz]", "w4"},
    {5, "(3,2)[xxx,yz]", "w5"},
    {6, "(2,3)[xx,xyz]", "outCm1 4"},
    {7, "(2,1)[xx,x]", "w4"},
    {8, "(3,1)[xxx,x]", "w6"},
    {9, "(3,1)[xxy,x]", "w7"},
    {10, "(4,1)[xxxy,x]", "w8"},
    {11, "(2,2)[xx,xx]", "w9"},
    {12, "(3,2)[xxy,xx]", "w10"},
    {13, "(2,3)[xx,xxy]", "outCm1 1"},
    {14, "(2,1)[xx,y]", "w11"},
    {15, "(3,1)[xxx,y]", "w12"},
    {16, "(3,1)[xxy,y]", "w13"},
    {17, "(4,1)[xxxy,y]", "w14"},
    {18, "(2,2)[xx,yy]", "w15"},
    {19, "(3,2)[xxx,yy]", "w16"},
    {20, "(2,3)[xx,xyy]", "outCm1 3"},
    {21, "(3,1)[xxz,x]", "w17"},
    {22, "(4,1)[xxxz,x]", "w18"},
    {23, "(3,2)[xxz,xx]", "w19"},
    {24, "(2,3)[xx,xxz]", "outCm1 2"},
    {25, "(3,1)[xxz,z]", "w20"},
    {26, "(4,1)[xxxz,z]", "w21"},
    {27, "(2,2)[xx,zz]", "w22"},
    {28, "(3,2)[xxx,zz]", "w23"},
    {29, "(2,3)[xx,xzz]", "outCm1 5"},
    {30, "(4,1)[xxxx,x]", "w24"},
    {31, "(3,2)[xxx,xx]", "w25"},
    {32, "(2,3)[xx,xxx]", "outCm1 0"},
    {33, "(3,1)[xxz,y]", "w4"},
    {34, "(4,1)[xxyz,y]", "w9"},
    {35, "(3,2)[xxz,yy]", "w26"},
    {36, "(2,3)[xx,yyz]", "outCm1 7"},
    {37, "(4,1)[xxyz,z]", "w27"},
    {38, "(3,2)[xxy,zz]", "w28"},
    {39, "(2,3)[xx,yzz]", "outCm1 8"},
    {40, "(4,1)[xxyy,y]", "w29"},
    {41, "(3,2)[xxy,yy]", "w30"},
    {42, "(2,3)[xx,yyy]", "outCm1 6"},
    {43, "(4,1)[xxzz,z]", "w11"},
    {44, "(3,2)[xxz,zz]", "w15"},
    {45, "(2,3)[xx,zzz]", "outCm1 9"}};

const char* OutName(bool bra, int k) {
  static const char* b[4] = {"outAm1", "outAp1", "outBm1", "outBp1"};
  static const char* c[3] = {"outCm1", "outC", "outCp1"};
  return bra ? b[k] : c[k];
}

std::string Written(Plan const& pl, Step const& s) {
  if (s.kind == Intermediate) return Format("w%d", s.slot);
  return Format("%s %d", OutName(pl.bra, s.out), s.elem);
}

// Values of output k that the steps [first, last) write.
int Writes(Plan const& pl, int k, std::size_t first, std::size_t last) {
  int c = 0;
  for (std::size_t i = first; i < last; ++i) c += pl.steps[i].kind == Output && pl.steps[i].out == k;
  return c;
}

int StepOpening(Plan const& pl, int slot) {
  for (std::size_t i = 0; i < pl.steps.size(); ++i)
    if (pl.steps[i].slot == slot) return static_cast<int>(i);
  return -1;
}

void CheckPlan(Plan const& pl, Expected const& x, std::string const& name) {
  const char* n = name.c_str();
  Require(pl.S == x.S, Format("%s: %d work doubles", n, pl.S));
  Require(pl.fmas == x.fmas, Format("%s: %d multiply-adds", n, pl.fmas));
  Require(pl.intermediates == ParseCounts(x.intermediates), Format("%s: intermediates per class", n));
  if (x.walkA >= 0)
    Require(pl.walkEnd.size() == 2 && int(pl.walkEnd[0]) - 1 == x.walkA && int(pl.walkEnd[1]) - 1 == x.walkB,
            Format("%s: the three walks", n));
  if (x.peak) Require(pl.peakBefore == x.peak, Format("%s: peak before %s", n, pl.peakBefore.c_str()));
  // Copies: the inputs of second momentum 0 among the bra outputs.
  int copies = 0;
  if (x.bra && x.b == 0) copies = NCart(x.a - 1) + NCart(x.a + 1);
  if (x.bra && x.b == 1) copies = NCart(x.a);
  Require(pl.copies == copies, Format("%s: %d copies", n, pl.copies));
  // Every input value is read, except by the empty ket members.
  const int inputs = (!x.bra && x.b == 0) ? 0 : pl.perIndexIn;
  Require(static_cast<int>(pl.inputsRead.size()) == inputs,
          Format("%s: reads %zu input values", n, pl.inputsRead.size()));
  // Every output value is written once.
  std::size_t outs = 0, wanted = 0;
  for (auto const& s : pl.steps) outs += s.kind == Output || s.kind == Copy;
  if (x.bra || x.b > 0)
    for (int k = 0; k < pl.nOut; ++k)
      if (pl.outClass[k][0] >= 0) wanted += NCart(pl.outClass[k][0]) * NCart(pl.outClass[k][1]);
  Require(outs == wanted, Format("%s: %zu output values", n, outs));
}

void CheckWorkedRows(Plan const& pl, Row const* rows, std::size_t count, std::string const& name) {
  for (std::size_t k = 0; k < count; ++k) {
    Step const& s = pl.steps.at(static_cast<std::size_t>(rows[k].step));
    Require(Name(s.v) == rows[k].value && Written(pl, s) == rows[k].written,
            Format("%s step %d: %s into %s", name.c_str(), rows[k].step, Name(s.v).c_str(), Written(pl, s).c_str()));
  }
}

std::string Ref(Plan const& pl, Val const& v, int slotOfIntermediate) {
  int out = -1;
  Kind k = Classify(pl, v, &out);
  if (k == Source || k == Copy) {
    int pos = InputOffset(pl, v.l1) + Index(v.p);
    return pl.bra ? Format("s[%d * N]", pos) : Format("s[%d]", pos);
  }
  if (k == Output) {
    int el = Index(v.p) * NCart(v.l2) + Index(v.q);
    return pl.bra ? Format("o%d[%d * N]", out, el) : Format("o%d[%d]", out, el);
  }
  return Format("w[%d]", slotOfIntermediate);
}

std::string Body(Plan const& pl, std::size_t first, std::size_t last, std::map<Key, int> const& slot,
                 const char* indent) {
  static const char* Axis[3] = {"Vx", "Vy", "Vz"};
  std::string d;
  for (std::size_t i = first; i < last; ++i) {
    Step const& s = pl.steps[i];
    int sl = s.kind == Intermediate ? s.slot : -1;
    std::string target = Ref(pl, s.v, sl);
    if (s.kind == Copy) {
      int pos = InputOffset(pl, s.v.l1) + Index(s.v.p);
      d += Format("%so%d[%d * N] = s[%d * N];\n", indent, s.out, s.elem, pos);
      continue;
    }
    auto term = [&](Val const& t) {
      auto it = slot.find(t.key());
      return Ref(pl, t, it == slot.end() ? -1 : it->second);
    };
    d += Format("%s%s = std::fma(%s, %s, %s);\n", indent, target.c_str(), Axis[s.dir], term(s.low).c_str(),
                term(s.high).c_str());
  }
  return d;
}

void Emit(Plan const& pl, std::string const& name, FamilyOutput& out) {
  const bool bra = pl.bra;
  const char* names[4] = {bra ? "outAm1" : "outCm1", bra ? "outAp1" : "outC", bra ? "outBm1" : "outCp1", "outBp1"};
  std::string sigAnon = "(Vec3D const&, int, double const*, double*";
  for (int k = 0; k < pl.nOut; ++k) sigAnon += ", double*";
  sigAnon += ")";
  Member main;
  main.declaration = "static void " + name + sigAnon + ";";
  std::string head = Format("// (%d,%d), %s side: %d multiply-adds%s per %s, %d work doubles.\n", pl.a, pl.b,
                            bra ? "bra" : "ket", pl.fmas,
                            pl.copies ? Format(" and %d copies", pl.copies).c_str() : "",
                            bra ? "ket value" : "bra row", pl.S);
  if (pl.steps.empty()) {
    main.definition = head + "void " + Cls + "::" + name + sigAnon + " {}\n";
    out.members.push_back(main);
    return;
  }
  // Work doubles held by the values, as the steps assign them.
  std::map<Key, int> slot;
  for (auto const& s : pl.steps)
    if (s.kind == Intermediate) slot[s.v.key()] = s.slot;
  // A double is reused only after every reader of its previous holder has run, and a value is
  // only read while held, so one map from value to double serves every read.
  const bool usesWork = pl.S > 0;
  const bool usesBm1 = !(bra && pl.b == 0);
  std::string d = head + "void " + Cls + "::" + name +
                  Format("(Vec3D const& %s, int n, double const* in, double*%s", bra ? "ab" : "cd",
                         usesWork ? " work" : "");
  for (int k = 0; k < pl.nOut; ++k) {
    const bool named = k != 2 || usesBm1;
    d += std::string(", double*") + (named ? " " : "") + (named ? names[k] : "");
  }
  d += ") {\n  if (n <= 0) return;\n";
  d += Format("  const double Vx = %s.x, Vy = %s.y, Vz = %s.z;\n", bra ? "ab" : "cd", bra ? "ab" : "cd",
              bra ? "ab" : "cd");
  d += "  const std::size_t N = static_cast<std::size_t>(n);\n";
  if (usesWork) d += "  double* __restrict w = work;\n";
  d += "  for (std::size_t i = 0; i < N; ++i) {\n";
  if (bra) {
    d += "    double const* __restrict s = in + i;\n";
    for (int k = 0; k < pl.nOut; ++k)
      if (k != 2 || usesBm1) d += Format("    double* __restrict o%d = %s + i;\n", k, names[k]);
  } else {
    d += Format("    double const* __restrict s = in + i * %d;\n", pl.perIndexIn);
    for (int k = 0; k < pl.nOut; ++k)
      d += Format("    double* __restrict o%d = %s + i * %d;\n", k, names[k],
                  NCart(pl.outClass[k][0]) * NCart(pl.outClass[k][1]));
  }
  std::string partArgs = "Vx, Vy, Vz, N, s";
  std::string partSig = "(double Vx, double Vy, double Vz, std::size_t N, double const* __restrict s";
  std::string partDecl = "(double, double, double, std::size_t, double const*";
  if (usesWork) {
    partArgs += ", w";
    partSig += ", double* __restrict w";
    partDecl += ", double*";
  }
  for (int k = 0; k < pl.nOut; ++k)
    if (k != 2 || usesBm1) {
      partArgs += Format(", o%d", k);
      partSig += Format(", double* __restrict o%d", k);
      partDecl += ", double*";
    }
  partSig += ")";
  partDecl += ")";
  const std::size_t parts = (pl.steps.size() + PartSteps - 1) / PartSteps;
  if (parts <= 1) {
    d += Body(pl, 0, pl.steps.size(), slot, "    ");
    d += "  }\n}\n";
    main.definition = d;
    main.weight = pl.steps.size() + 1;
    out.members.push_back(main);
    return;
  }
  // Consecutive parts for one index: each runs after the parts before it, so every value is
  // formed after its terms, in the same order as one straight body.
  std::vector<Member> ps;
  const std::size_t per = (pl.steps.size() + parts - 1) / parts;
  for (std::size_t c = 0; c < parts; ++c) {
    std::size_t first = c * per, last = std::min(pl.steps.size(), first + per);
    std::string part = Format("%s_Part%zu", name.c_str(), c);
    Member m;
    m.declaration = "static void " + part + partDecl + ";";
    m.definition = Format("// Steps %zu .. %zu of %s for one index.\n", first, last - 1, name.c_str()) + "void " +
                   Cls + "::" + part + partSig + " {\n" + Body(pl, first, last, slot, "  ") + "}\n";
    m.weight = last - first + 1;
    ps.push_back(m);
    d += "    " + part + "(" + partArgs + ");\n";
  }
  d += "  }\n}\n";
  main.definition = d;
  main.weight = 1 + parts;
  out.members.push_back(main);
  for (auto& m : ps) out.members.push_back(m);
}

}  // namespace

void BuildNewerDerivativeTransfers(FamilyOutput& out) {
  out.className = Cls;
  out.summary = "Derivative transfer kernels (input, work, output form), bra and ket sides, up to (h,h).";
  out.includes = {"basis/GTOHorizontalRecursionRelation.h"};
  for (auto const& x : Table) {
    Plan pl = MakePlan(x.bra, x.a, x.b);
    std::string name = x.bra ? Format("DoHRRD1_%d_%d_X", x.a, x.b) : Format("DoHRRD1_X_%d_%d", x.a, x.b);
    CheckPlan(pl, x, name);
    if (name == "DoHRRD1_3_2_X") {
      CheckWorkedRows(pl, Bra32Rows, sizeof Bra32Rows / sizeof Bra32Rows[0], name);
      Require(StepOpening(pl, 63) == 335 && pl.steps.back().elem == 88 && pl.steps.back().out == 1,
              "DoHRRD1_3_2_X: the last double opened at step 335, the last value outAp1 88");
      Require(Writes(pl, 2, 0, pl.walkEnd[0]) == 25 && Writes(pl, 1, pl.walkEnd[1], pl.steps.size()) == 35,
              "DoHRRD1_3_2_X: 25 values of outBm1 in walk A, 35 of outAp1 in walk C");
    }
    if (name == "DoHRRD1_X_3_3") {
      CheckWorkedRows(pl, Ket33Rows, sizeof Ket33Rows / sizeof Ket33Rows[0], name);
      Require(StepOpening(pl, 155) == 449 && pl.steps.back().elem == 149 && pl.steps.back().out == 2,
              "DoHRRD1_X_3_3: the last double opened at step 449, the last value outCp1 149");
    }
    // Multipliers of the (h,h) members: steps per displacement component.
    if (name == "DoHRRD1_X_5_5")
      Require(pl.axis[0] == 1678 && pl.axis[1] == 1492 && pl.axis[2] == 1332, "DoHRRD1_X_5_5: steps per axis");
    if (name == "DoHRRD1_5_5_X") {
      Require(pl.axis[0] == 2203 && pl.axis[1] == 1660 && pl.axis[2] == 1416, "DoHRRD1_5_5_X: steps per axis");
      Require(Writes(pl, 2, 0, pl.walkEnd[0]) == 213 && Writes(pl, 1, 0, pl.walkEnd[0]) == 0 &&
                  Writes(pl, 1, pl.walkEnd[1], pl.steps.size()) == 165,
              "DoHRRD1_5_5_X: 213 values of (5,4) and none of (6,5) in the first walk, 165 of (6,5) in the last");
    }
    Emit(pl, name, out);
  }
}

}  // namespace kernelgen
