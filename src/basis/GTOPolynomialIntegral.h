// One-electron integrals whose operator is a polynomial in the coordinates or in the derivative
// operators, over one contracted shell pair: overlap, multipole moments about an origin,
// derivative-operator integrals (from which the kinetic energy is formed) and the first
// derivatives of the latter with respect to the bra centre. Obara-Saika one-dimensional tables.
#pragma once

#include "basis/GTOPairData.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOPolynomialIntegral {
 public:
  GTOPolynomialIntegral(int maxL, int maxOrder);
  ~GTOPolynomialIntegral();
  GTOPolynomialIntegral(const GTOPolynomialIntegral&) = delete;
  GTOPolynomialIntegral& operator=(const GTOPolynomialIntegral&) = delete;

  // out[q][op][ca][cb]: all Cartesian moments (x-Cx)^kx (y-Cy)^ky (z-Cz)^kz of orders 0..n.
  void CalcMultipole(GTOPairData const& pair, Vec3D const& origin, int n, double* out) const;
  // out[q][op][ca][cb]: <a| d^kx/dx^kx d^ky/dy^ky d^kz/dz^kz |b> of orders 0..n.
  void CalcDifferential(GTOPairData const& pair, int n, double* out) const;
  // out as CalcDifferential; dout: three arrays of the same layout, the derivatives with respect
  // to the x, y and z coordinates of the bra centre A (those for B are their negatives).
  void CalcDifferentialFirstDeriv(GTOPairData const& pair, int n, double* out,
                                  double* dout) const;

  // One-dimensional tables; row length of table k is J+1-k with J = lb + n (see the .cpp).
  void OverlapRecurrence(int la, int J, double PA, double PB, double oneOver2Zeta,
                         double* table) const;
  void MultipoleRecurrence(int la, int J, double PA, double PB, double oneOver2Zeta, int n,
                           double shift, double* table) const;
  void DifferentialRecurrence(int la, int J, double PA, double PB, double oneOver2Zeta, int n,
                              double twoBeta, double* table) const;

 private:
  enum Kind { Multipole, Differential, DifferentialFirstDeriv };
  void Calc(Kind kind, GTOPairData const& pair, Vec3D const& origin, int n, double* out,
            double* dout) const;

  int maxL;
  int maxOrder;
  long bufferSize;
  double* work;
};

}  // namespace vexalo
