// Members of the derivative-transfer family (rule in DerivativeTransferFamily.cpp) that stand
// in neither of its first-derivative tables (the ket members other than (0, 0) stand in its
// second-derivative ket tables): DoHRRD1_<a>_<b>_X (bra) and DoHRRD1_X_<a>_<b> (ket) for the
// ranges beyond the pairs (la, lb), la >= lb, la <= 5 of the live paths, and the empty ket
// member (0, 0). Each is emitted from the family's plan exactly as a live member would be:
// the three classes (a, b-1), (a+1, b-1), (a+1, b-2) whole, the rest of levels 1 .. b-1 only
// as far as the level above reads it, one fused multiply-add per element.
//
// Every count known for a member is checked here against its plan: the elements formed in
// each class, the elements of (a+1, b-2) that no step reads, the elements whose axis differs
// from the first non-zero exponent of the second component, the steps per axis, the sizes of
// the triangle, and, for two members, what the rule would form without its condition on the
// z exponent of the first component.
#include <array>
#include <map>
#include <set>

#include "DerivativeTransfer.h"
#include "TransferEmit.h"

namespace kernelgen {
namespace {

const char* Cls = "GTOHorizontalRecursionRelation";

// The pair rule with the first component's z exponent ignored.
int DirectionOnPairWithoutZ(Comp const& A, Comp const& B) {
  Comp Az = A;
  Az[2] = 0;
  return DirectionOnPair(Az, B);
}

int FirstNonZero(Comp const& B) { return B[0] > 0 ? 0 : B[1] > 0 ? 1 : 2; }

struct Known {
  int a, b;
  bool bra, ket;
  std::size_t formed;                          // elements per copy
  std::vector<int> perClass;                   // formed per class, slot order, levels 1 .. b-1
  int full = -1;                               // elements of levels 1 .. b-1 in full
  int area = -1;                               // doubles per copy of every slot, apex included
  int inputs = -1;                             // doubles per copy of the input classes
  int unreadThird = -1;                        // elements of (a+1, b-2) that no step reads
  int withoutZ = -1;                           // formed by the rule without the z condition
  std::vector<int> offAxisPerLevel;            // index = level; empty when not known
  std::map<std::pair<int, int>, int> offAxisPerClass;
  std::array<int, 3> axes = {{-1, -1, -1}};    // steps along x, y, z
};

std::vector<Known> Members() {
  std::vector<Known> m;
  auto add = [&](int a, int b, bool bra, bool ket, std::size_t formed, std::vector<int> per) -> Known& {
    Known k;
    k.a = a;
    k.b = b;
    k.bra = bra;
    k.ket = ket;
    k.formed = formed;
    k.perClass = per;
    m.push_back(k);
    return m.back();
  };
  // Ranges (0,3), (1,4), (2,5) on both sides, the empty ket member (0,0), the range (3,6).
  {
    Known& k = add(0, 3, true, true, 50, {3, 9, 14, 6, 18});
    k.full = 54;
    k.area = 84;
    k.unreadThird = 0;
  }
  {
    Known& k = add(1, 4, true, true, 270, {9, 18, 30, 35, 13, 36, 39, 30, 60});
    k.full = 306;
    k.area = 406;
    k.unreadThird = 9;
  }
  {
    Known& k = add(2, 5, true, true, 906, {18, 30, 45, 57, 60, 24, 46, 61, 69, 51, 100, 105, 90, 150});
    k.full = 1102;
    k.area = 1344;
    k.unreadThird = 14;
  }
  add(0, 0, false, true, 0, {});
  {
    Known& k = add(3, 6, true, true, 2449, {30, 45, 63, 84, 95, 99, 42, 65, 83, 104, 115, 72, 130, 154, 153, 132,
                                            225, 233, 210, 315});
    k.full = 3080;
    k.unreadThird = 25;
    k.withoutZ = 2269;
  }
  // The range (4,7) on both sides.
  {
    Known& k = add(4, 7, true, true, 5586, {45, 63, 84, 108, 127, 139, 145, 65, 93, 114, 138, 157, 169, 100, 156,
                                             184, 207, 213, 175, 282, 322, 318, 285, 441, 448, 420, 588});
    k.full = 7300;
    k.unreadThird = 39;
    k.withoutZ = 5007;
    k.offAxisPerLevel = {0, 0, 0, 88, 167, 261, 210};
  }
  // First index 5, second index 1 .. 4, on both sides; (5,1) is empty.
  add(5, 1, true, true, 0, {});
  {
    Known& k = add(5, 2, true, true, 147, {63, 84});
    k.full = 147;
  }
  {
    Known& k = add(5, 3, true, true, 540, {63, 84, 99, 126, 168});
    k.unreadThird = 0;
  }
  {
    Known& k = add(5, 4, true, true, 1290, {63, 84, 108, 121, 99, 168, 157, 210, 280});
    k.full = 1390;
    k.unreadThird = 35;
    k.offAxisPerLevel = {0, 0, 0, 111};
    k.offAxisPerClass = {{{5, 3}, 48}, {{6, 3}, 63}};
  }
  // The range (5,5) on both sides.
  {
    Known& k = add(5, 5, true, true, 2538, {63, 84, 108, 126, 132, 93, 133, 157, 168, 183, 280, 276, 315, 420});
    k.full = 2920;
    k.area = 3612;
    k.unreadThird = 35;
    k.axes = {{1134, 749, 655}};
  }
  // The range (5,6) on both sides.
  {
    Known& k = add(5, 6, true, true, 4533, {63, 84, 108, 135, 150, 156, 93, 126, 150, 177, 192, 156, 245, 277, 267,
                                            282, 420, 423, 441, 588});
    k.full = 5467;
    k.inputs = 329;
    k.axes = {{2126, 1241, 1166}};
  }
  return m;
}

std::string Name(int a, int b, bool bra) {
  return bra ? Format("DoHRRD1_%d_%d_X", a, b) : Format("DoHRRD1_X_%d_%d", a, b);
}

void Check(Known const& k, TransferPlan const& plan) {
  const int a = k.a, b = k.b;
  const std::string what = Format("derivative (%d,%d)", a, b);
  Require(plan.steps.size() == k.formed, Format("%s: %zu elements formed", what.c_str(), k.formed));
  if (b <= 1) return;
  Require(plan.InputsReadWhole(), what + " reads its inputs whole");
  // Formed elements per class, in slot order.
  std::vector<int> per;
  int full = 0, area = 0, inputs = 0;
  for (int j = 0; j <= b; ++j)
    for (int e = a; e <= a + b - j; ++e) {
      area += NCart(e) * NCart(j);
      if (j == 0) inputs += NCart(e);
      if (j >= 1 && j <= b - 1) {
        per.push_back(static_cast<int>(plan.Count(e, j)));
        full += NCart(e) * NCart(j);
      }
    }
  if (!k.perClass.empty()) Require(per == k.perClass, what + ": formed elements per class");
  if (k.full >= 0) Require(full == k.full, what + Format(": %d elements in levels 1 .. b-1", k.full));
  if (k.area >= 0) Require(area == k.area, what + Format(": %d doubles per copy", k.area));
  if (k.inputs >= 0) Require(inputs == k.inputs, what + Format(": %d input doubles per copy", k.inputs));
  // Elements read by some step, per class.
  std::set<std::tuple<int, int, int>> read;
  for (auto const& s : plan.steps) {
    read.insert(std::make_tuple(s.e, s.j - 1, s.lowP));
    read.insert(std::make_tuple(s.e + 1, s.j - 1, s.highP));
  }
  if (k.unreadThird >= 0 && b >= 3) {
    int unread = 0;
    auto const& w = plan.written.at({a + 1, b - 2});
    for (std::size_t P = 0; P < w.size(); ++P)
      if (w[P] && !read.count(std::make_tuple(a + 1, b - 2, static_cast<int>(P)))) ++unread;
    Require(unread == k.unreadThird, what + Format(": %d elements of (%d,%d) unread", k.unreadThird, a + 1, b - 2));
  }
  // Every other formed element of levels below b-1 is read, and the top level is not.
  for (auto const& s : plan.steps) {
    const bool isRead = read.count(std::make_tuple(s.e, s.j, s.P)) != 0;
    if (s.j == b - 1) Require(!isRead, what + ": the top level is never read");
    else if (!(s.e == a + 1 && s.j == b - 2)) Require(isRead, what + ": no dead element outside the results");
  }
  // Axes: the first non-zero exponent at levels 1 and 2, the stated departures above.
  std::vector<int> offLevel(static_cast<std::size_t>(b), 0);
  std::map<std::pair<int, int>, int> offClass;
  std::array<int, 3> axes = {{0, 0, 0}};
  for (auto const& s : plan.steps) {
    ++axes[static_cast<std::size_t>(s.d)];
    Comp B = Components(s.j)[static_cast<std::size_t>(s.P % NCart(s.j))];
    if (s.d != FirstNonZero(B)) {
      ++offLevel[static_cast<std::size_t>(s.j)];
      ++offClass[{s.e, s.j}];
    }
  }
  Require(b < 2 || offLevel[1] == 0, what + ": level 1 on the first non-zero axis");
  Require(b < 3 || offLevel[2] == 0, what + ": level 2 on the first non-zero axis");
  if (!k.offAxisPerLevel.empty()) Require(offLevel == k.offAxisPerLevel, what + ": elements off the first axis per level");
  for (auto const& c : k.offAxisPerClass)
    Require(offClass[c.first] == c.second, what + Format(": %d elements of (%d,%d) off the first axis", c.second,
                                                         c.first.first, c.first.second));
  if (k.axes[0] >= 0) Require(axes == k.axes, what + ": steps per axis");
  if (k.withoutZ >= 0)
    Require(DerivativeTransferPlan(a, b, DirectionOnPairWithoutZ).steps.size() == static_cast<std::size_t>(k.withoutZ),
            what + Format(": %d elements without the z condition", k.withoutZ));
}

}  // namespace

void AddDerivativeTransfersOutsideTables(FamilyOutput& out, std::vector<std::pair<int, int>> const& liveBra,
                                         std::vector<std::pair<int, int>> const& liveKet) {
  const std::vector<Known> members = Members();
  for (int side = 1; side >= 0; --side) {
    std::set<std::pair<int, int>> live(side ? liveBra.begin() : liveKet.begin(), side ? liveBra.end() : liveKet.end());
    for (auto const& k : members) {
      if (!(side ? k.bra : k.ket)) continue;
      Require(!live.count({k.a, k.b}), Format("derivative (%d,%d) is not a live member", k.a, k.b));
      TransferPlan plan = DerivativeTransferPlan(k.a, k.b);
      Check(k, plan);
      std::string comment = Format("// (%d,%d), %s side, in no first-derivative table: %zu multiply-adds per copy.\n",
                                   k.a, k.b, side ? "bra" : "ket", plan.steps.size());
      for (auto& mem : EmitListMember(Cls, Name(k.a, k.b, side != 0), comment, plan, side != 0))
        out.members.push_back(mem);
    }
  }
}

}  // namespace kernelgen
