// Vector helpers and the torsion angle with its derivatives, shared by the plain and the
// alchemical bonded terms of the CHARMM force field.
#pragma once

#include <cmath>

#include "system/Vec3D.h"

namespace vexalo {
namespace charmm_bonded {

struct V {
  double x, y, z;
};
inline V Sub(const Vec3D& a, const Vec3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(const V& a, const V& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V Cross(const V& a, const V& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V Scale(const V& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline void Add(Vec3D& g, const V& v) {
  g.x += v.x;
  g.y += v.y;
  g.z += v.z;
}
inline void Subtract(Vec3D& g, const V& v) {
  g.x -= v.x;
  g.y -= v.y;
  g.z -= v.z;
}

// Torsion angle of four points (IUPAC sign) and its derivatives with respect to each point.
struct Torsion {
  double phi;
  V di, dj, dk, dl;
};

inline Torsion TorsionOf(V b1, V b2, V b3) {
  Torsion t;
  const double l1 = std::sqrt(Dot(b1, b1)), l2 = std::sqrt(Dot(b2, b2)), l3 = std::sqrt(Dot(b3, b3));
  const V e1 = Scale(b1, 1.0 / l1), e2 = Scale(b2, 1.0 / l2), e3 = Scale(b3, 1.0 / l3);
  const V m1 = Cross(e1, e2), m2 = Cross(e2, e3);
  const double n1 = std::sqrt(Dot(m1, m1)), n2 = std::sqrt(Dot(m2, m2));
  const V N1 = Scale(m1, 1.0 / n1), N2 = Scale(m2, 1.0 / n2);
  t.phi = std::atan2(Dot(e2, Cross(N1, N2)), Dot(N1, N2));
  const double cos1 = Dot(e1, e2), cos2 = Dot(e2, e3);
  t.di = Scale(m1, -1.0 / (l1 * (1.0 - cos1 * cos1)));
  t.dl = Scale(m2, 1.0 / (l3 * (1.0 - cos2 * cos2)));
  const double f1 = l1 * (-cos1) / l2 - 1.0, f2 = l3 * (-cos2) / l2;
  t.dj = {f1 * t.di.x - f2 * t.dl.x, f1 * t.di.y - f2 * t.dl.y, f1 * t.di.z - f2 * t.dl.z};
  t.dk = {-(t.di.x + t.dj.x + t.dl.x), -(t.di.y + t.dj.y + t.dl.y), -(t.di.z + t.dj.z + t.dl.z)};
  return t;
}

}  // namespace charmm_bonded
}  // namespace vexalo
