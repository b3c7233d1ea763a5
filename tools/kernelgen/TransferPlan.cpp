// Needed-set closure and evaluation order of the transfer kernels; the two direction rules.
#include "TransferPlan.h"

#include "Emitter.h"

namespace kernelgen {

// Tests x, then y, then z, so the order of the ifs is part of the rule. B = (2, 1, 0) fails the x
// test since 2 > 1 and gives y; B = (1, 1, 0) passes it on the tie and gives x.
int DirectionOnB(Comp const& /*A*/, Comp const& B) {
  if (B[0] > 0 && (B[1] + B[2] == 0 || B[0] <= B[1] + B[2])) return 0;
  if (B[1] > 0 && (B[2] == 0 || B[1] <= B[2])) return 1;
  if (B[2] > 0) return 2;
  // Reached only when B has no positive exponent; BuildTransferPlan's exponent check then rejects
  // the result.
  return B[1] > 0 ? 1 : 0;
}

int DirectionOnPair(Comp const& A, Comp const& B) {
  const int nonzero = (B[0] > 0) + (B[1] > 0) + (B[2] > 0);
  if (nonzero == 1) return B[0] > 0 ? 0 : B[1] > 0 ? 1 : 2;
  // The z exponent of B plays no part here: B = (2, 1, 1) gives y when A has no z exponent,
  // otherwise x.
  if (B[0] > 0 && B[1] > 0) return (B[1] < B[0] && A[2] == 0) ? 1 : 0;
  if (B[0] > 0) return B[2] < B[0] ? 2 : 0;
  return B[2] < B[1] ? 2 : 1;
}

// A class outside the plan counts as 0, the same as one with no element marked.
std::size_t TransferPlan::Count(int e, int j) const {
  auto it = written.find({e, j});
  if (it == written.end()) return 0;
  std::size_t n = 0;
  for (bool w : it->second) n += w;
  return n;
}

bool TransferPlan::InputsReadWhole() const {
  for (int e = a; e <= a + b; ++e)
    if (Count(e, 0) != static_cast<std::size_t>(NCart(e))) return false;
  return true;
}

TransferPlan BuildTransferPlan(int a, int b, int top, std::vector<std::pair<int, int>> const& whole,
                               DirectionRule rule) {
  TransferPlan plan;
  plan.a = a;
  plan.b = b;
  plan.top = top;
  // Each level has one class fewer: a = 2, b = 2, top = 2 gives e = 2..4, 2..3 and 2. Operand (e +
  // 1, j - 1) therefore always exists.
  for (int j = 0; j <= top; ++j)
    for (int e = a; e <= a + b - j; ++e)
      plan.written[{e, j}] = std::vector<bool>(static_cast<std::size_t>(NCart(e) * NCart(j)), false);
  for (auto const& c : whole) {
    auto it = plan.written.find(c);
    Require(it != plan.written.end(), "a whole class outside the level triangle");
    it->second.assign(it->second.size(), true);
  }
  auto mark = [&](int e, int j, Comp const& A, Comp const& B) {
    plan.written[{e, j}][static_cast<std::size_t>(Index(A) * NCart(j) + Index(B))] = true;
  };
  // Closure from the top level down: each needed element makes its two operands needed.
  for (int j = top; j >= 1; --j)
    for (int e = a; e <= a + b - j; ++e) {
      // This reference stays valid while marking, because marks go only to level j - 1, whose
      // vectors already exist in the map.
      auto const& need = plan.written[{e, j}];
      std::vector<Comp> ca = Components(e), cb = Components(j);
      for (std::size_t ia = 0; ia < ca.size(); ++ia)
        for (std::size_t ib = 0; ib < cb.size(); ++ib) {
          if (!need[ia * cb.size() + ib]) continue;
          Comp A = ca[ia], B = cb[ib];
          int d = rule(A, B);
          Require(B[d] > 0, "direction without exponent");
          // B stays lowered for both operands, while A is raised only after the first is marked.
          B[d] -= 1;
          mark(e, j - 1, A, B);
          A[d] += 1;
          mark(e + 1, j - 1, A, B);
        }
    }
  // Evaluation order: level 1 first, classes by ascending e, elements by ascending index.
  for (int j = 1; j <= top; ++j)
    for (int e = a; e <= a + b - j; ++e) {
      auto const& w = plan.written[{e, j}];
      std::vector<Comp> ca = Components(e), cb = Components(j);
      for (std::size_t ia = 0; ia < ca.size(); ++ia)
        for (std::size_t ib = 0; ib < cb.size(); ++ib) {
          if (!w[ia * cb.size() + ib]) continue;
          Comp A = ca[ia], B = cb[ib];
          TransferStep s;
          s.e = e;
          s.j = j;
          s.P = static_cast<int>(ia * cb.size() + ib);
          // The rule must return the same direction as in the closure pass, or a step would read
          // an operand never marked.
          s.d = rule(A, B);
          B[s.d] -= 1;
          s.lowP = Index(A) * NCart(j - 1) + Index(B);
          A[s.d] += 1;
          s.highP = Index(A) * NCart(j - 1) + Index(B);
          plan.steps.push_back(s);
        }
    }
  return plan;
}

}  // namespace kernelgen
