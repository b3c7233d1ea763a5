// The three-vector of the whole program: coordinates, gradients, forces, velocities, lattice
// vectors. Plain data with no arithmetic; vector arithmetic is written on the components.
#pragma once

namespace vexalo {

struct Vec3D {
  double x, y, z;
  Vec3D() : x(0.0), y(0.0), z(0.0) {}
  Vec3D(double x, double y, double z) : x(x), y(y), z(z) {}
};

}  // namespace vexalo
