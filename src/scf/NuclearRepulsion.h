// Classical Coulomb energy of point-charge lists and its gradient with respect to positions.
#pragma once

#include <tuple>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

using PointChargeList = std::vector<std::tuple<double, Vec3D>>;

class NuclearRepulsion {
 public:
  // Sum over pairs within one list of q_i q_j / r_ij.
  double CalcPointNuclearEnergy(const PointChargeList& list) const;
  // The same energy; G (one entry per charge) is overwritten with dE/dr.
  double CalcPointNuclearEnergyGrad(const PointChargeList& list, Vec3D* G) const;
  // Sum over every pair (a in A, b in B).
  double CalcPointNuclearEnergy(const PointChargeList& A, const PointChargeList& B) const;
  double CalcPointNuclearEnergyGrad(const PointChargeList& A, const PointChargeList& B, Vec3D* GA,
                                    Vec3D* GB) const;
};

}  // namespace vexalo
