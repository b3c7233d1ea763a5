// One real solid harmonic (l, m) of a shell, and the walk m = +l down to -l through the
// components of consecutive shells.
#pragma once

namespace vexalo {

struct SphericalAngularMomentum {
  int l;
  int m;

  // The first component of shell l, m = +l.
  explicit SphericalAngularMomentum(int l) : l(l), m(l) {}
  ~SphericalAngularMomentum() {}

  int GetNumLLz() const { return 2 * l + 1; }
  static int GetNumLLz(int l) { return 2 * l + 1; }
  // The component with index i of shell l: m = l - i.
  static SphericalAngularMomentum GetLLz(int l, int i) {
    SphericalAngularMomentum s(l);
    s.m = l - i;
    return s;
  }

  // m decreases by one; after m = -l the first component of shell l + 1.
  SphericalAngularMomentum& operator++() {
    if (m > -l) {
      --m;
    } else {
      ++l;
      m = l;
    }
    return *this;
  }
};

}  // namespace vexalo
