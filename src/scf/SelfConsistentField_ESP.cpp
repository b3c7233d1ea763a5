// The electrostatic potential of the nuclei and the current electron density at one point.
#include <cmath>

#include "model/ComputationalData.h"
#include "scf/ElectronNuclearAttractionMatrix.h"
#include "scf/SelfConsistentField.h"

namespace vexalo {

double SelfConsistentField::CalcESP(const Vec3D& point, const ComputationalData& data) const {
  // Nuclei: the list holds -(Z - core electrons), so the potential is minus the sum of q / r.
  double nuclear = 0.0;
  for (const auto& charge : data.nuclear_charges) {
    const Vec3D& r = std::get<1>(charge);
    const double dx = r.x - point.x, dy = r.y - point.y, dz = r.z - point.z;
    nuclear -= std::get<0>(charge) / std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // Electrons: the attraction matrix of a unit negative charge at the point, traced with the
  // total density.
  ElectronNuclearAttractionMatrix builder(data.basis.GetMaxL(), data.basis.GetMaxB());
  PointChargeList probe;
  probe.emplace_back(-1.0, point);
  Eigen::MatrixXd v = Eigen::MatrixXd::Zero(data.num_basis, data.num_basis);
  builder.CalcPointElectricField(data.basis, data.pair_data, data.angular_type, probe, v);
  Eigen::MatrixXd p = BuildDensityAlpha;
  if (SCFType == U) p += BuildDensityBeta;
  return nuclear + p.cwiseProduct(v.transpose()).sum();
}

}  // namespace vexalo
