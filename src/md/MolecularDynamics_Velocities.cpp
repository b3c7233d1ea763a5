// Initial velocities: Maxwell-Boltzmann components without centre-of-mass motion and overall
// rotation, scaled to the target temperature over the degrees of freedom that remain.
#include <Eigen/Dense>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "md/MolecularDynamics.h"

namespace vexalo {

namespace {

// Works in two passes, as the tensor is taken about the centre that the first pass finds. Only the
// upper triangle is summed and then mirrored. Two masses of 10 at x = 0 and x = 2 give the centre
// x = 1 and the diagonal 0, 20, 20. With zero total mass the division is skipped.
void CentreAndInertia(int n, const double* m, const Vec3D* r, Vec3D& centre, Eigen::Matrix3d& I) {
  double total = 0.0;
  centre = Vec3D();
  for (int i = 0; i < n; ++i) {
    total += m[i];
    centre.x += m[i] * r[i].x;
    centre.y += m[i] * r[i].y;
    centre.z += m[i] * r[i].z;
  }
  if (total > 0.0) {
    centre.x /= total;
    centre.y /= total;
    centre.z /= total;
  }
  I.setZero();
  for (int i = 0; i < n; ++i) {
    const double dx = r[i].x - centre.x, dy = r[i].y - centre.y, dz = r[i].z - centre.z;
    I(0, 0) += m[i] * (dy * dy + dz * dz);
    I(1, 1) += m[i] * (dx * dx + dz * dz);
    I(2, 2) += m[i] * (dx * dx + dy * dy);
    I(0, 1) -= m[i] * dx * dy;
    I(0, 2) -= m[i] * dx * dz;
    I(1, 2) -= m[i] * dy * dz;
  }
  I(1, 0) = I(0, 1);
  I(2, 0) = I(0, 2);
  I(2, 1) = I(1, 2);
}

}  // namespace

// Starts from 3n and subtracts 3 for absent drift and 3 for absent rotation, or 2 if the atoms lie
// on a line. Three bent atoms in vacuum give 9 - 3 - 3 = 3, two atoms 6 - 3 - 2 = 1, and 100 atoms
// in a periodic cell 297. A single atom keeps its 3.
int MolecularDynamics::CountDegreesOfFreedom(int n, const double* masses, const Vec3D* coords,
                                             const Vec3D* velocities, bool periodic) {
  if (n <= 1) return 3 * n;
  Vec3D centre;
  Eigen::Matrix3d I;
  CentreAndInertia(n, masses, coords, centre, I);
  // Without velocities both motions count as removed, except that a periodic system keeps its
  // rotational part in either case.
  bool drift_removed = true, rotation_removed = !periodic;
  if (velocities != nullptr) {
    // Given velocities count as free of drift (rotation) when their total momentum (angular
    // momentum) vanishes against the sum of the atoms' own magnitudes.
    double p[3] = {0.0, 0.0, 0.0}, l[3] = {0.0, 0.0, 0.0}, pscale = 0.0, lscale = 0.0;
    for (int i = 0; i < n; ++i) {
      const Vec3D& v = velocities[i];
      const double dx = coords[i].x - centre.x, dy = coords[i].y - centre.y, dz = coords[i].z - centre.z;
      const double speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      p[0] += masses[i] * v.x;
      p[1] += masses[i] * v.y;
      p[2] += masses[i] * v.z;
      l[0] += masses[i] * (dy * v.z - dz * v.y);
      l[1] += masses[i] * (dz * v.x - dx * v.z);
      l[2] += masses[i] * (dx * v.y - dy * v.x);
      pscale += masses[i] * speed;
      lscale += masses[i] * speed * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const double pn = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double ln = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // Comparing with the summed magnitudes makes the test independent of units and system size.
    // The equality lets velocities that are all zero count as free of drift.
    drift_removed = pn <= 1e-6 * pscale;
    rotation_removed = rotation_removed && ln <= 1e-6 * lscale;
  }
  int dof = 3 * n;
  if (drift_removed) dof -= 3;
  if (rotation_removed) {
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(I);
    const Eigen::Vector3d moments = eigen.eigenvalues();
    // Eigen returns the eigenvalues in ascending order, so a smallest moment that vanishes against
    // the largest marks a line. Two atoms are named outright, so rounding cannot decide their
    // case.
    const bool linear = n == 2 || moments(0) <= 1e-8 * moments(2);
    dof -= linear ? 2 : 3;
  }
  return dof > 0 ? dof : 3 * n;
}

// Draws random components, removes drift and then rotation, and scales last, because both removals
// take kinetic energy away.
void MolecularDynamics::GenerateVelocities(double temperature, int n, const double* m,
                                           const Vec3D* r, Vec3D* v, int dof) const {
  boost::random::mt19937 generator(static_cast<uint32_t>(std::time(nullptr)));
  boost::random::normal_distribution<double> normal(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    v[i].z = normal(generator);
    v[i].y = normal(generator);
    v[i].x = normal(generator);
  }
  // Kept from before the removals as the yardstick for judging whether anything but rounding noise
  // is left.
  double raw = 0.0;
  for (int i = 0; i < n; ++i) raw += m[i] * (v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
  double total = 0.0;
  Vec3D p;
  for (int i = 0; i < n; ++i) {
    total += m[i];
    p.x += m[i] * v[i].x;
    p.y += m[i] * v[i].y;
    p.z += m[i] * v[i].z;
  }
  if (total > 0.0) {
    for (int i = 0; i < n; ++i) {
      v[i].x -= p.x / total;
      v[i].y -= p.y / total;
      v[i].z -= p.z / total;
    }
  }
  Vec3D centre;
  Eigen::Matrix3d I;
  CentreAndInertia(n, m, r, centre, I);
  Eigen::Vector3d L = Eigen::Vector3d::Zero();
  for (int i = 0; i < n; ++i) {
    const double dx = r[i].x - centre.x, dy = r[i].y - centre.y, dz = r[i].z - centre.z;
    L(0) += m[i] * (dy * v[i].z - dz * v[i].y);
    L(1) += m[i] * (dz * v[i].x - dx * v[i].z);
    L(2) += m[i] * (dx * v[i].y - dy * v[i].x);
  }
  const Eigen::Vector3d w = I.colPivHouseholderQr().solve(L);
  if (w.allFinite()) {
    for (int i = 0; i < n; ++i) {
      const double dx = r[i].x - centre.x, dy = r[i].y - centre.y, dz = r[i].z - centre.z;
      // Subtracts the cross product of w and the position relative to the centre. Since those
      // positions have a zero mass-weighted sum, this brings no drift back.
      v[i].x -= w(1) * dz - w(2) * dy;
      v[i].y -= w(2) * dx - w(0) * dz;
      v[i].z -= w(0) * dy - w(1) * dx;
    }
  }
  double A = 0.0;
  for (int i = 0; i < n; ++i) A += m[i] * (v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
  // Nothing is left to scale (one atom, or no mass): the system starts at rest.
  if (!(A > 1e-20 * raw) || total <= 0.0) {
    for (int i = 0; i < n; ++i) v[i] = Vec3D();
    return;
  }
  // Makes the sum of m*v*v equal to dof*R*T. For 3 degrees of freedom at 300 K that is about 7483
  // J/mol, so a quarter of it in A gives a factor of 2.
  const double s = std::sqrt(Rgas * temperature * dof / A);
  for (int i = 0; i < n; ++i) {
    v[i].x *= s;
    v[i].y *= s;
    v[i].z *= s;
  }
}

}  // namespace vexalo
