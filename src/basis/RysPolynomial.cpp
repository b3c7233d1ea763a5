// Rys quadrature: the dispatcher over the number of roots and the fixed-n entry points.
#include "basis/RysPolynomial.h"

#include "system/RunStatus.h"

namespace vexalo {

// The caller must pass 1, 2 or 3: a value other than 1 or 2 takes the three-point branch, which
// writes three entries into each array.
void RysPolynomial::CalcRootsWeights_123(int n, double x, double* roots, double* weights) {
  if (n == 1)
    Calc<1>(x, roots, weights);
  else if (n == 2)
    Calc<2>(x, roots, weights);
  else
    Calc<3>(x, roots, weights);
}

void RysPolynomial::CalcRootsWeights_4(double x, double* roots, double* weights) {
  Calc<4>(x, roots, weights);
}

void RysPolynomial::CalcRootsWeights_5(double x, double* roots, double* weights) {
  Calc<5>(x, roots, weights);
}

void RysPolynomial::CalcRootsWeights(int n, double x, double* roots, double* weights) {
  // The template argument of Calc has to be known at compile time, so the run-time n is mapped to
  // one instantiation per case, 1 to MaxN. A larger MaxN needs new cases here as well as new table
  // rows.
  switch (n) {
    // An empty rule is valid and leaves both arrays untouched.
    case 0: return;
    case 1:
    case 2:
    case 3: CalcRootsWeights_123(n, x, roots, weights); return;
    case 4: CalcRootsWeights_4(x, roots, weights); return;
    case 5: CalcRootsWeights_5(x, roots, weights); return;
    case 6: Calc<6>(x, roots, weights); return;
    case 7: Calc<7>(x, roots, weights); return;
    case 8: Calc<8>(x, roots, weights); return;
    case 9: Calc<9>(x, roots, weights); return;
    case 10: Calc<10>(x, roots, weights); return;
    case 11: Calc<11>(x, roots, weights); return;
    case 12: Calc<12>(x, roots, weights); return;
    case 13: Calc<13>(x, roots, weights); return;
    // Negative n ends the run here too, not just n above MaxN.
    default:
      RunStatus::ErrorTerminate(
          "Cannot calculate the roots and weights of Rys polynomial of degree %d. The maximal "
          "degree is %d. (in %s at line %d, %s)",
          n, MaxN, VEXALO_WHERE);
  }
}

}  // namespace vexalo
