// Cartesian component walk and the index-to-component inverse.
#include "basis/CartesianAngularMomentum.h"

#include <cmath>

namespace vexalo {

CartesianAngularMomentum CartesianAngularMomentum::GetLLz(int l, int idx) {
  // Row r = l - lx is the largest r with r(r+1)/2 <= idx. The estimate never lies above the
  // true row, so only upward steps are needed.
  int r = static_cast<int>(std::floor(std::sqrt(2.0 * idx + 4.0))) - 2;
  if (r < 0) r = 0;
  while (r < idx - r * (r + 1) / 2) ++r;
  int lz = idx - r * (r + 1) / 2;
  return CartesianAngularMomentum(l, l - r, r - lz);
}

CartesianAngularMomentum& CartesianAngularMomentum::operator++() {
  if (ly > 0) {
    --ly;
    ++lz;
  } else if (lx > 0) {
    --lx;
    ly = l - lx;
    lz = 0;
  } else {
    ++l;
    lx = l;
    ly = 0;
    lz = 0;
  }
  return *this;
}

}  // namespace vexalo
