// Point groups by vector algebra: the symmetry elements of a centred molecule are searched
// within a distance tolerance, the operations counted by kind, and the counts named through a
// table of point groups. Lists grow as needed.
#pragma once

#include <string>
#include <vector>

namespace vexalo {
namespace syva {

struct Point {
  double x, y, z;
};

// The counts of one search: centre of inversion, mirror planes, proper rotations other than
// the identity, improper rotations other than the inversion and the reflections, highest
// proper order, group order (ng = np = -1 for a linear molecule).
struct Counts {
  int ng = 0, ni = 0, nsg = 0, ncr = 0, nsr = 0, np = 0;
};

// Everything the search finds: the counts, the distinct axes and plane normals, and one atom
// permutation per distinct operation (the first is the identity).
struct Elements {
  Counts counts;
  std::vector<Point> axes;
  std::vector<Point> planes;
  std::vector<std::vector<int>> permutations;
};

// Centre of mass with the element masses of the atomic numbers, and the shift to it.
Point syva_cmass(const std::vector<int>& charges, const std::vector<Point>& coords);
void syva_cshift(const Point& centre, std::vector<Point>& coords);

// Searches the symmetry elements of atoms already centred at the origin.
Elements sym_elements(const std::vector<int>& charges, const std::vector<Point>& coords,
                      double delta);

// The three-character name of the counts (blank-padded), "C1" for a bare identity, or three
// blanks when no group has these counts.
std::string syva_point_group(const Counts& counts);

}  // namespace syva
}  // namespace vexalo
