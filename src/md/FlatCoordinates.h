// Atom-wise vectors (coordinates, gradients) as one flat vector x1, y1, z1, x2, ... for the
// linear algebra of the searches, and back.
#pragma once

#include <Eigen/Dense>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

inline Eigen::VectorXd Vec3DToEigenVec(const std::vector<Vec3D>& v) {
  Eigen::VectorXd out(3 * v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    out(3 * i) = v[i].x;
    out(3 * i + 1) = v[i].y;
    out(3 * i + 2) = v[i].z;
  }
  return out;
}

inline std::vector<Vec3D> EigenVecToVec3D(const Eigen::VectorXd& v) {
  std::vector<Vec3D> out(v.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) out[i] = Vec3D(v(3 * i), v(3 * i + 1), v(3 * i + 2));
  return out;
}

}  // namespace vexalo
