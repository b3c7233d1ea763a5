// Link-atom placement and the chain rule of its gradient.
#include "geom/IMOMMEngine.h"

#include <cmath>

namespace vexalo {

// The two points must differ, as their distance rho is a divisor. The boundary Jacobian is s (I -
// e e^T), and the QM one is the identity minus it, so shifting both atoms shifts the link equally.
// For a bond along x with s = 0.7 the diagonals are (0, 0.7, 0.7) and (1, 0.3, 0.3).
Vec3D IMOMMEngine::Place(WilsonB& record, const Vec3D& q, const Vec3D& m) {
  const double r[3] = {m.x - q.x, m.y - q.y, m.z - q.z};
  const double rho = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  const double e[3] = {r[0] / rho, r[1] / rho, r[2] / rho};
  const double d = record.distance, s = d / rho;
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < 3; ++l) {
      double mm = s * ((k == l ? 1.0 : 0.0) - e[k] * e[l]);
      record.jacobianMM[3 * k + l] = mm;
      record.jacobianQM[3 * k + l] = (k == l ? 1.0 : 0.0) - mm;
    }
  }
  return Vec3D(q.x + d * e[0], q.y + d * e[1], q.z + d * e[2]);
}

Vec3D IMOMMEngine::Push(int qmIndex, int mmIndex, const Vec3D& qmPosition,
                        const Vec3D& mmPosition, double distance) {
  WilsonB record;
  record.qmIndex = qmIndex;
  record.mmIndex = mmIndex;
  record.distance = distance;
  Vec3D link = Place(record, qmPosition, mmPosition);
  // The record is stored after Place has filled its Jacobians. Its position in the list is the
  // index Update expects.
  wilsonBs.push_back(record);
  return link;
}

Vec3D IMOMMEngine::Update(int i, const Vec3D& qmPosition, const Vec3D& mmPosition) {
  return Place(wilsonBs[i], qmPosition, mmPosition);
}

// The Jacobians must come from the geometry at which the gradients were computed, so Push or
// Update comes first.
void IMOMMEngine::Transform(std::vector<Vec3D>& gradients) const {
  for (const WilsonB& w : wilsonBs) {
    const Vec3D gq = gradients[w.qmIndex];
    const Vec3D gl = gradients[w.mmIndex];
    const double l[3] = {gl.x, gl.y, gl.z};
    double toQM[3], toMM[3];
    // Transposed Jacobians times the link gradient: column k of J dotted with gL.
    for (int k = 0; k < 3; ++k) {
      toQM[k] = toMM[k] = 0.0;
      for (int r = 0; r < 3; ++r) {
        toQM[k] += w.jacobianQM[3 * r + k] * l[r];
        toMM[k] += w.jacobianMM[3 * r + k] * l[r];
      }
    }
    // The QM atom keeps its own gradient and gains a share, so several links on one QM atom add
    // up. The boundary slot held the link gradient and is overwritten, so a second call would
    // transform the result again.
    gradients[w.qmIndex] = Vec3D(gq.x + toQM[0], gq.y + toQM[1], gq.z + toQM[2]);
    gradients[w.mmIndex] = Vec3D(toMM[0], toMM[1], toMM[2]);
  }
}

}  // namespace vexalo
