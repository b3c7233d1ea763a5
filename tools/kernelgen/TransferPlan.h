// Plan of a horizontal-recursion (transfer) kernel, shared by the transfer families:
//   (A, B) of class (e, j) = (A + 1_d, B - 1_d) of (e + 1, j - 1) + V_d (A, B - 1_d) of (e, j - 1),
// one fused multiply-add per element, V the first centre minus the second. A family supplies
// the direction rule d(A, B) and the classes it must deliver whole; the plan holds exactly the
// elements those classes need (closure from the top level down), in the evaluation order
// level 1 first, classes by ascending e, elements by ascending pair index.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "Cartesian.h"

namespace kernelgen {

// Direction (0, 1, 2 for x, y, z) in which B is lowered for the pair (A, B).
typedef int (*DirectionRule)(Comp const& A, Comp const& B);

struct TransferStep {
  int e, j, P;     // the element written: class (e, j), pair index P = index(A) NCart(j) + index(B)
  int d;           // lowering direction
  int lowP;        // (A, B - 1_d) in class (e, j - 1)
  int highP;       // (A + 1_d, B - 1_d) in class (e + 1, j - 1)
};

struct TransferPlan {
  int a = 0;    // lowest order on the first centre
  int b = 0;    // inputs (e, 0) for e = a .. a + b
  int top = 0;  // highest level computed
  std::vector<TransferStep> steps;
  // Written elements per class (e, j), j >= 1; read components per input class (e, 0).
  std::map<std::pair<int, int>, std::vector<bool>> written;
  std::size_t Count(int e, int j) const;
  bool InputsReadWhole() const;
};

TransferPlan BuildTransferPlan(int a, int b, int top, std::vector<std::pair<int, int>> const& whole,
                               DirectionRule rule);

// Direction rule of the energy-path kernels, on B alone: the first direction in x, y, z whose
// exponent is non-zero and at most the sum of the exponents after it; else the last non-zero.
int DirectionOnB(Comp const& A, Comp const& B);
// Direction rule of the older-signature and derivative kernels, on the pair: of the first two
// non-zero directions of B the one with the smaller exponent, the earlier on a tie; but for x
// and y, x whenever A has a z exponent; a single non-zero direction is taken as it is.
int DirectionOnPair(Comp const& A, Comp const& B);

}  // namespace kernelgen
