// Point-charge repulsion: plain pair loops without cut-off.
#include "scf/NuclearRepulsion.h"

#include <cmath>

namespace vexalo {

namespace {

// Returns the squared distance and also leaves the vector a - b in d, which the gradient methods
// below reuse as the direction of each pair's contribution.
inline double Squared(const Vec3D& a, const Vec3D& b, Vec3D& d) {
  d = Vec3D(a.x - b.x, a.y - b.y, a.z - b.z);
  return d.y * d.y + d.x * d.x + d.z * d.z;
}

}  // namespace

double NuclearRepulsion::CalcPointNuclearEnergy(const PointChargeList& list) const {
  double e = 0.0;
  Vec3D d;
  // With j below i, each unordered pair is counted once and no charge meets itself; a list of zero
  // or one charge gives 0.
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      double s = Squared(std::get<1>(list[i]), std::get<1>(list[j]), d);
      e += (std::get<0>(list[i]) * std::get<0>(list[j])) / std::sqrt(s);
    }
  return e;
}

double NuclearRepulsion::CalcPointNuclearEnergyGrad(const PointChargeList& list, Vec3D* G) const {
  // G must have room for list.size() entries; they are cleared first because the pair loop only
  // accumulates.
  for (size_t i = 0; i < list.size(); ++i) G[i] = Vec3D();
  double e = 0.0;
  Vec3D d;
  for (size_t i = 1; i < list.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      double inv = 1.0 / Squared(std::get<1>(list[i]), std::get<1>(list[j]), d);
      double t = std::get<0>(list[i]) * std::sqrt(inv) * std::get<0>(list[j]);
      e += t;
      // The derivative of t with respect to the first position is -t / r^2 times d, and the second
      // gets the opposite. Charges 1 and 2 at x = 2 and x = 0 give inv = 0.25, t = 1, f = -0.25,
      // so G[i].x = -0.5 and G[j].x = +0.5.
      double f = -(inv * t);
      G[i].x += f * d.x; G[i].y += f * d.y; G[i].z += f * d.z;
      G[j].x -= f * d.x; G[j].y -= f * d.y; G[j].z -= f * d.z;
    }
  return e;
}

double NuclearRepulsion::CalcPointNuclearEnergy(const PointChargeList& A,
                                                const PointChargeList& B) const {
  double e = 0.0;
  Vec3D d;
  // The full product of both lists is taken with no index test, so a position common to A and B
  // would make s zero.
  for (const auto& a : A)
    for (const auto& b : B) {
      double s = Squared(std::get<1>(a), std::get<1>(b), d);
      e += (std::get<0>(a) * std::get<0>(b)) / std::sqrt(s);
    }
  return e;
}

double NuclearRepulsion::CalcPointNuclearEnergyGrad(const PointChargeList& A,
                                                    const PointChargeList& B, Vec3D* GA,
                                                    Vec3D* GB) const {
  for (size_t i = 0; i < A.size(); ++i) GA[i] = Vec3D();
  for (size_t i = 0; i < B.size(); ++i) GB[i] = Vec3D();
  double e = 0.0;
  Vec3D d;
  for (size_t a = 0; a < A.size(); ++a)
    for (size_t b = 0; b < B.size(); ++b) {
      double inv = 1.0 / Squared(std::get<1>(A[a]), std::get<1>(B[b]), d);
      double t = std::get<0>(A[a]) * std::sqrt(inv) * std::get<0>(B[b]);
      e += t;
      double f = -(inv * t);
      GA[a].x += f * d.x; GA[a].y += f * d.y; GA[a].z += f * d.z;
      GB[b].x -= f * d.x; GB[b].y -= f * d.y; GB[b].z -= f * d.z;
    }
  return e;
}

}  // namespace vexalo
