// Cartesian components of a shell in the program's order (lx descending, then ly descending)
// and the two-centre element notation shared by the transfer families.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kernelgen {

typedef std::array<int, 3> Comp;  // exponents (lx, ly, lz)

inline int NCart(int l) { return l < 0 ? 0 : (l + 1) * (l + 2) / 2; }
inline int NSph(int l) { return 2 * l + 1; }
inline int Index(Comp const& c) {
  int r = c[1] + c[2];
  return r * (r + 1) / 2 + c[2];
}
inline std::vector<Comp> Components(int l) {
  std::vector<Comp> v;
  for (int lx = l; lx >= 0; --lx)
    for (int ly = l - lx; ly >= 0; --ly) v.push_back(Comp{lx, ly, l - lx - ly});
  return v;
}
// Letter word of a component ("xxy"; "s" for l = 0).
inline std::string Letters(Comp const& c) {
  std::string s = std::string(c[0], 'x') + std::string(c[1], 'y') + std::string(c[2], 'z');
  return s.empty() ? "s" : s;
}

}  // namespace kernelgen
