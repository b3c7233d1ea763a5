// Lattice vectors from cell parameters and back, reciprocal vectors and volume.
#include "chem/Cell.h"

#include <cmath>

#include "system/Constants.h"

namespace vexalo {

namespace {
double Dot(const Vec3D& u, const Vec3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
Vec3D Cross(const Vec3D& u, const Vec3D& v) {
  return Vec3D(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}
double Norm(const Vec3D& u) { return std::sqrt(Dot(u, u)); }
}  // namespace

void Cell::Set(double a_, double b_, double c_, double alpha_, double beta_, double gamma_) {
  a = a_;
  b = b_;
  c = c_;
  alpha = alpha_;
  beta = beta_;
  gamma = gamma_;
  isPeriodic = true;
  const double cg = std::cos(gamma), sg = std::sin(gamma);
  const double cb = std::cos(beta), sb = std::sin(beta);
  const double ca = std::cos(alpha);
  // The unit vector along c is (cb, u, w), and u follows from vb . vc = b c cos(alpha), that is cb
  // * cg + u * sg = ca. With three right angles u is 0 and w is 1, up to rounding, so vc lies
  // along z. Gamma must not be 0 or pi, where sg vanishes.
  const double u = (ca - cb * cg) / sg;
  // The angles must be able to close a cell: 150, 60 and 60 degrees give u = -1.29 against sb * sb
  // = 0.75, and the root is NaN.
  const double w = std::sqrt(sb * sb - u * u);
  va = Vec3D(a, 0.0, 0.0);
  vb = Vec3D(b * cg, b * sg, 0.0);
  vc = Vec3D(c * cb, c * u, c * w);
  CalcReciprocalVectors();
}

// Keeps the vectors in the orientation given, without turning va onto x.
void Cell::Set(const Vec3D& va_, const Vec3D& vb_, const Vec3D& vc_) {
  va = va_;
  vb = vb_;
  vc = vc_;
  isPeriodic = true;
  a = Norm(va);
  b = Norm(vb);
  c = Norm(vc);
  alpha = std::acos(Dot(vb, vc) / (c * b));
  beta = std::acos(Dot(vc, va) / (c * a));
  gamma = std::acos(Dot(vb, va) / (b * a));
  CalcReciprocalVectors();
}

void Cell::GetVectors(Vec3D& va_, Vec3D& vb_, Vec3D& vc_) const {
  va_ = va;
  vb_ = vb;
  vc_ = vc;
}

void Cell::GetReciprocalVectors(Vec3D& ra_, Vec3D& rb_, Vec3D& rc_) const {
  ra_ = ra;
  rb_ = rb;
  rc_ = rc;
}

// Reads only va, vb and vc, so both Set overloads call it last. A left-handed set gives a negative
// volume, and s carries that sign, which keeps va . ra = 2 pi.
void Cell::CalcReciprocalVectors() {
  const Vec3D bc = Cross(vb, vc), ca = Cross(vc, va), ab = Cross(va, vb);
  volume = Dot(va, bc);
  const double s = 2.0 * Constants::PI / volume;
  ra = Vec3D(s * bc.x, s * bc.y, s * bc.z);
  rb = Vec3D(s * ca.x, s * ca.y, s * ca.z);
  rc = Vec3D(s * ab.x, s * ab.y, s * ab.z);
}

}  // namespace vexalo
