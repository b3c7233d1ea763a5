// The Cartesian components of a shell as the transfer-kernel tests count them: (x, y, z)
// exponents in the order x^l, x^(l-1) y, x^(l-1) z, ..., z^l, their index in that order, and
// the component of a vector along a direction.
#pragma once

#include <array>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {
namespace cartesian_components {

typedef std::array<int, 3> Comp;

// The number of components of angular momentum l; none for l < 0.
inline int NC(int l) { return l < 0 ? 0 : (l + 1) * (l + 2) / 2; }

// Every component of angular momentum l, in order.
inline std::vector<Comp> Comps(int l) {
  std::vector<Comp> v;
  for (int x = l; x >= 0; --x)
    for (int y = l - x; y >= 0; --y) v.push_back({x, y, l - x - y});
  return v;
}

// The place of a component in that order.
inline int Idx(Comp const& c) {
  const int r = c[1] + c[2];
  return r * (r + 1) / 2 + c[2];
}

// The component of v along direction d (0 x, 1 y, 2 z).
inline double Axis(Vec3D const& v, int d) { return d == 0 ? v.x : d == 1 ? v.y : v.z; }

}  // namespace cartesian_components
}  // namespace vexalo
