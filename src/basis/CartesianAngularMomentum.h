// One Cartesian component x^lx y^ly z^lz of a shell, and the walk through the components of
// consecutive shells in the program's order: lx descending, then ly descending.
#pragma once

namespace vexalo {

struct CartesianAngularMomentum {
  int l;
  int lx;
  int ly;
  int lz;

  // The s component.
  CartesianAngularMomentum() : l(0), lx(0), ly(0), lz(0) {}
  // The first component of shell l, (l, 0, 0).
  explicit CartesianAngularMomentum(int l) : l(l), lx(l), ly(0), lz(0) {}
  // Arguments are l, lx and ly (not lx, ly, lz); lz = l - lx - ly without any check.
  CartesianAngularMomentum(int l, int lx, int ly) : l(l), lx(lx), ly(ly), lz(l - lx - ly) {}
  ~CartesianAngularMomentum() {}

  int GetNumLLz() const { return (l + 1) * (l + 2) / 2; }
  static int GetNumLLz(int l) { return (l + 1) * (l + 2) / 2; }
  // Index within the shell: (l - lx)(l - lx + 1)/2 + lz.
  int GetIdx() const { return (l - lx) * (l - lx + 1) / 2 + lz; }
  // The component of shell l with index idx, 0 <= idx < (l+1)(l+2)/2.
  static CartesianAngularMomentum GetLLz(int l, int idx);

  CartesianAngularMomentum& operator=(CartesianAngularMomentum const& other) = default;
  CartesianAngularMomentum(CartesianAngularMomentum const& other) = default;
  // Next component; after (0, 0, l) the first component of shell l + 1.
  CartesianAngularMomentum& operator++();
};

}  // namespace vexalo
