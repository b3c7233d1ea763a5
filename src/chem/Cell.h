// The periodic box: lattice lengths and angles, lattice and reciprocal vectors, volume.
#pragma once

#include "chem/Vec3D.h"

namespace vexalo {

class Cell {
 public:
  bool isPeriodic = false;
  double a = 0.0, b = 0.0, c = 0.0;
  // Radians: alpha between b and c, beta between c and a, gamma between a and b.
  double alpha = 0.0, beta = 0.0, gamma = 0.0;
  Vec3D va, vb, vc;
  // Reciprocal vectors with the factor 2 pi: va . ra = 2 pi.
  Vec3D ra, rb, rc;
  // Signed triple product va . (vb x vc).
  double volume = 0.0;

  Cell() {}
  ~Cell() {}

  // Standard orientation: va along x, vb in the xy plane.
  void Set(double a, double b, double c, double alpha, double beta, double gamma);
  void Set(const Vec3D& va, const Vec3D& vb, const Vec3D& vc);
  void GetVectors(Vec3D& va, Vec3D& vb, Vec3D& vc) const;
  void GetReciprocalVectors(Vec3D& ra, Vec3D& rb, Vec3D& rc) const;
  // The volume when periodic, 0 otherwise.
  double GetVolume() const { return isPeriodic ? volume : 0.0; }
  void CalcReciprocalVectors();
};

}  // namespace vexalo
