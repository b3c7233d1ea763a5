// Overlap, multipole and differential-operator matrices over a whole basis, block pair by
// block pair, with one polynomial-integral engine and buffer set per thread.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "basis/BasisSetData.h"
#include "basis/GTOPairData.h"
#include "chem/Vec3D.h"

namespace vexalo {

class GTOPolynomialIntegral;

class PolynomialMatrix {
 public:
  PolynomialMatrix(int maxL, int maxB, int maxOrder);
  ~PolynomialMatrix();
  PolynomialMatrix(const PolynomialMatrix&) = delete;
  PolynomialMatrix& operator=(const PolynomialMatrix&) = delete;

  // out[0 .. C(order)-1]: multipoles (x-Ox)^i (y-Oy)^j (z-Oz)^k about `origin`, overlap first.
  void CalcMultipole(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                     int angular_type, const Vec3D& origin, int order,
                     std::vector<Eigen::MatrixXd>& out) const;
  // out[0 .. C(order)-1]: partial-derivative operators acting on the ket function.
  void CalcDifferential(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                        int angular_type, int order, std::vector<Eigen::MatrixXd>& out) const;

  // out as CalcDifferential; derivs[3a + k][c] (zero on entry) the derivative of component c
  // with respect to coordinate k of atom a.
  void CalcDifferentialD1(const BasisSetData& basis, const std::vector<GTOPairData>& pairs,
                          int angular_type, int order, std::vector<Eigen::MatrixXd>& out,
                          std::vector<std::vector<Eigen::MatrixXd>>& derivs) const;

  // out[c] (n_A x n_B, sized and zeroed by the caller): the multipole matrices between the
  // functions of basisA (rows) and basisB (columns); both bases in the representation `type`,
  // the builder made for the larger l and B of the two.
  void CalcMultipoleBasisAB(const BasisSetData& basisA, const BasisSetData& basisB,
                            BasisSetData::AngularType type, const Vec3D& origin, int order,
                            std::vector<Eigen::MatrixXd>& out) const;
  // The Cartesian and spherical index tables of the pair of block blockA of basisA and block
  // blockB of basisB, each entry (index in A, index in B). Needs no builder state.
  static void BuildTwoIndexTablesAB(int blockA, int blockB, const BasisSetData& basisA,
                                    const BasisSetData& basisB, BasisSetData::AngularType type,
                                    GTOPairData& pair);

  int MaxL;
  int MaxB;
  int MaxOrder;
  std::vector<double*> Buffers;
  std::vector<double*> SphBuffers;
  std::vector<double*> D1Buffers;
  std::vector<double*> SphD1Buffers;
  std::vector<GTOPolynomialIntegral*> Integrals;

 private:
  enum Operator { Multipole, Differential };
  // Stores each value at its table entry (row, column) and, with `mirror`, at (column, row).
  void Fill(Operator op, const std::vector<GTOPairData>& pairs, int angular_type,
            const Vec3D& origin, int order, std::vector<Eigen::MatrixXd>& out,
            bool mirror = true) const;
};

}  // namespace vexalo
