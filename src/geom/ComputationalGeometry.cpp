// Distances, angles, dihedrals and out-of-plane angles with their Cartesian gradients, the
// centre of a point set and the orthonormal complement of a set of vectors.
#include "geom/ComputationalGeometry.h"

#include <cmath>
#include <cstdlib>

#include "system/Constants.h"

namespace vexalo {

namespace {

// Small vector helpers carry the geometry routines, which work from differences of points and give
// angles in radians. The gradient routines return the value and write one vector per point into
// the caller's array; those vectors sum to zero, because moving all points together changes
// nothing. Near-straight arrangements branch off before a vanishing cross product or sine is
// divided by. The complement routine works on Eigen vectors instead and draws from std::rand, so
// its columns depend on the generator's state.
inline Vec3D Sub(const Vec3D& u, const Vec3D& v) { return Vec3D(u.x - v.x, u.y - v.y, u.z - v.z); }
inline Vec3D Add(const Vec3D& u, const Vec3D& v) { return Vec3D(u.x + v.x, u.y + v.y, u.z + v.z); }
inline Vec3D Scale(double s, const Vec3D& u) { return Vec3D(s * u.x, s * u.y, s * u.z); }
inline double Dot(const Vec3D& u, const Vec3D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
inline Vec3D Cross(const Vec3D& u, const Vec3D& v) {
  return Vec3D(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}
inline double Norm(const Vec3D& u) { return std::sqrt(Dot(u, u)); }
// v / |v| without any test on the length.
inline Vec3D Unit(const Vec3D& v) { return Scale(1.0 / std::sqrt(Dot(v, v)), v); }

// A torsion half (a, b, c) or (b, c, d) counts as collinear at the bond-angle routines' bound:
// |cos| >= 0.999999. Its plane is then undefined and the torsion contributes nothing.
const double kStraightCosine = 0.999999;

}  // namespace

// Null weights count each point as 1.0, so (0,0,0) and (2,0,0) give (1,0,0). n must be positive,
// as it is the divisor.
Vec3D ComputationalGeometry::CalcCenter(int n, const Vec3D* points, const double* weights) {
  Vec3D c;
  for (int i = 0; i < n; ++i) {
    double w = weights ? weights[i] : 1.0;
    c.x += w * points[i].x;
    c.y += w * points[i].y;
    c.z += w * points[i].z;
  }
  return Scale(1.0 / n, c);
}

double ComputationalGeometry::CalcLength(const Vec3D& a, const Vec3D& b) { return Norm(Sub(a, b)); }

// The points must be distinct, since the length is a divisor. For a = (3,4,0) and b at the origin
// the length is 5 and d[0] is (0.6, 0.8, 0).
double ComputationalGeometry::CalcLengthD1(const Vec3D& a, const Vec3D& b, Vec3D* d) {
  Vec3D r = Sub(a, b);
  double len = Norm(r);
  d[0] = Scale(1.0 / len, r);
  d[1] = Scale(-1.0, d[0]);
  return len;
}

double ComputationalGeometry::CalcAngle(const Vec3D& a, const Vec3D& b, const Vec3D& c) {
  double cosine = Dot(Unit(Sub(a, b)), Unit(Sub(c, b)));
  // Snapping to the exact limits also keeps acos inside its domain when rounding lifts the cosine
  // past 1. The bound corresponds to about 0.0014 rad.
  if (cosine >= 0.999999) return 0.0;
  if (cosine <= -0.999999) return Constants::PI;
  return std::acos(cosine);
}

double ComputationalGeometry::CalcAngleD1(const Vec3D& a, const Vec3D& b, const Vec3D& c,
                                          Vec3D* d) {
  Vec3D ab = Sub(a, b), cb = Sub(c, b);
  Vec3D u = Unit(ab), v = Unit(cb);
  double cosine = Dot(u, v);
  if (cosine >= 0.999999 || cosine <= -0.999999) {
    d[0] = d[1] = d[2] = Vec3D();
    return cosine >= 0.999999 ? 0.0 : Constants::PI;
  }
  // The unit normal of the plane turns each arm's direction into the in-plane direction that opens
  // the angle; a shorter arm gives a larger gradient.
  Vec3D w = Unit(Cross(u, v));
  d[0] = Scale(1.0 / Norm(ab), Cross(u, w));
  d[2] = Scale(1.0 / Norm(cb), Cross(w, v));
  d[1] = Scale(-1.0, Add(d[0], d[2]));
  return std::acos(cosine);
}

double ComputationalGeometry::CalcDihedralD1(const Vec3D& a, const Vec3D& b, const Vec3D& c,
                                             const Vec3D& d, Vec3D* g) {
  Vec3D r1 = Sub(b, a), r2 = Sub(c, b), r3 = Sub(d, c);
  double l1 = Norm(r1), l2 = Norm(r2), l3 = Norm(r3);
  Vec3D e1 = Scale(1.0 / l1, r1), e2 = Scale(1.0 / l2, r2), e3 = Scale(1.0 / l3, r3);
  Vec3D c12 = Cross(e1, e2), c23 = Cross(e2, e3);
  double k2 = Dot(e1, e2), k3 = Dot(e2, e3);
  // A collinear half has no plane: the torsion is undefined there, and it is taken as zero with
  // zero gradients, as the bond angle is at a straight arrangement.
  if (std::fabs(k2) >= kStraightCosine || std::fabs(k3) >= kStraightCosine) {
    g[0] = g[1] = g[2] = g[3] = Vec3D();
    return 0.0;
  }
  Vec3D nA = Unit(c12), nB = Unit(c23), m = Unit(Cross(nB, e2));
  // atan2 keeps the sign and the full range from -pi to pi, which acos of the normals would lose.
  // With a = (1,0,0), b = (0,0,0), c = (0,0,1), d = (0,1,1) it gives +pi/2.
  double phi = std::atan2(Dot(nA, m), Dot(nA, nB));
  // c12 has the length of the sine, so dividing by the squared sine and l1 leaves a gradient of
  // length 1 / (l1 sin). The reversed difference k2 * k2 - 1 supplies the minus sign.
  g[0] = Scale(1.0 / ((k2 * k2 - 1.0) * l1), c12);
  g[3] = Scale(1.0 / ((1.0 - k3 * k3) * l3), c23);
  Vec3D t = Sub(Scale(k3 * l3, g[3]), Scale(k2 * l1, g[0]));
  g[1] = Add(Scale(-1.0, g[0]), Scale(1.0 / l2, t));
  g[2] = Scale(-1.0, Add(Add(g[0], g[1]), g[3]));
  return phi;
}

double ComputationalGeometry::CalcOutOfPlane(const Vec3D& a, const Vec3D& b, const Vec3D& c,
                                             const Vec3D& d) {
  Vec3D b1 = Sub(b, a), b2 = Sub(c, b), b3 = Sub(d, c);
  Vec3D c23 = Cross(b2, b3);
  // The factor |b2| gives both arguments the same scale, so no vector needs normalising. The sign
  // agrees with CalcDihedralD1.
  return std::atan2(Norm(b2) * Dot(b1, c23), Dot(Cross(b1, b2), c23));
}

double ComputationalGeometry::CalcOutOfPlaneD1(const Vec3D& a, const Vec3D& b, const Vec3D& c,
                                               const Vec3D& d, Vec3D* g) {
  Vec3D ab = Sub(a, b), cb = Sub(c, b), dc = Sub(d, c);
  double lu = Norm(ab), lw = Norm(cb), lv = Norm(dc);
  Vec3D u = Scale(1.0 / lu, ab), w = Scale(1.0 / lw, cb), v = Scale(1.0 / lv, dc);
  double cu = Dot(u, w), cv = Dot(v, w);
  Vec3D p0, p1, p2, p3;
  // Each half is tested alone: a straight one leaves its two parts at zero while the other still
  // contributes. The bound is on the squared cosine, so it is tighter than the one in
  // CalcDihedralD1.
  if (!(cu * cu > 0.999999)) {
    Vec3D uw = Cross(u, w);
    p0 = Scale(1.0 / ((1.0 - cu * cu) * lu), uw);
    p2 = Scale(cu / ((1.0 - cu * cu) * lw), uw);
  }
  if (!(cv * cv > 0.999999)) {
    Vec3D vw = Cross(v, w);
    p1 = Scale(1.0 / ((1.0 - cv * cv) * lv), vw);
    p3 = Scale(cv / ((1.0 - cv * cv) * lw), vw);
  }
  g[0] = p0;
  g[1] = Sub(Add(Scale(-1.0, p0), p2), p3);
  g[2] = Add(Sub(p1, p2), p3);
  g[3] = Scale(-1.0, p1);
  return CalcOutOfPlane(a, b, c, d);
}

void ComputationalGeometry::DoSchmidtOrthogonalization(const std::vector<Eigen::VectorXd>& vectors,
                                                       Eigen::MatrixXd& complement) {
  const int m = static_cast<int>(vectors.size());
  if (m == 0) return;
  const int n = static_cast<int>(vectors[0].size());
  const int k = n - m;
  // With no input vectors, or none left to find, the caller's matrix stays untouched.
  if (k <= 0) return;
  // Modified Gram-Schmidt on copies of the given vectors; a vector that reduces to zero stays.
  std::vector<Eigen::VectorXd> basis(vectors);
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < j; ++i) basis[j] -= basis[i].dot(basis[j]) * basis[i];
    double norm2 = basis[j].squaredNorm();
    if (norm2 > 0.0) basis[j] /= std::sqrt(norm2);
  }
  complement.resize(n, k);
  for (int c = 0; c < k; ++c)
    for (int r = 0; r < n; ++r)
      complement(r, c) = 2.0 * static_cast<double>(std::rand()) / RAND_MAX - 1.0;
  // Columns are finished left to right, each cleared of the given vectors and then of the finished
  // columns before it; later columns still hold random numbers. Three dimensions and one given
  // vector yield a 3 x 2 result.
  for (int c = 0; c < k; ++c) {
    Eigen::VectorXd col = complement.col(c);
    for (int i = 0; i < m; ++i) col -= basis[i].dot(col) * basis[i];
    for (int i = 0; i < c; ++i) col -= complement.col(i).dot(col) * complement.col(i);
    double norm2 = col.squaredNorm();
    if (norm2 > 0.0) col /= std::sqrt(norm2);
    complement.col(c) = col;
  }
}

}  // namespace vexalo
