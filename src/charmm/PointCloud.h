// Linked-cell neighbour lists kept as Verlet lists: rebuilt only when a point has moved more
// than half the skin since the last build.
#pragma once

#include <array>
#include <vector>

#include "chem/Vec3D.h"

namespace vexalo {

class PointCloud {
 public:
  struct LinkedListData {
    // The offsets (x, y, z) from a cell to its neighbour cells, wrapped round a periodic box.
    std::vector<std::array<int, 3>> stencil;
    bool periodic = false;
    std::vector<std::vector<int>> cell_points;
    std::vector<int> point_cells;
    int nx = 0, ny = 0, nz = 0;
    double width[3] = {0.0, 0.0, 0.0};  // the cell widths along the three axes
    Vec3D lower, upper;
    // The neighbour cells of `cell` (itself among them), each once.
    void NeighbourCells(int cell, std::vector<int>& out) const;
  };

  // Brings `pairs` up to date; `box` (Lx, Ly, Lz) is read only when `pbc` is set. Returns true
  // when the lists were rebuilt. A box that changed since the build by dL (the length of the
  // change of the three edges) shifts the images by up to dL, which leaves (skin - dL) / 2 for
  // the displacement of each point.
  bool UpdatePairLists(int n, const Vec3D* coords, double rcut, double skin, bool pbc,
                       const double* box, std::vector<std::vector<int>>& pairs);
  // Whether some point may have come closer than a list of this skin allows since `reference`
  // (n points, box `reference_box`) was taken: a point moved by more than (skin - dL) / 2, or no
  // room is left. Used by every list built with a buffer.
  static bool MovedBeyondHalfSkin(int n, const Vec3D* coords, const Vec3D* reference,
                                  const double* reference_box, double skin, bool pbc,
                                  const double* box);
  static void GetEndpoints(int n, const Vec3D* coords, Vec3D& lower, Vec3D& upper);
  // Cells no narrower than `cell`, each with the cells whose points can lie within `reach`
  // of its own.
  static void BuildLinkedLists(int n, const Vec3D* coords, double cell, double reach, bool pbc,
                               const double* box, LinkedListData& data);
  static void AssignPointsToLists(int n, const Vec3D* coords, bool pbc, const double* box,
                                  LinkedListData& data);

  std::vector<Vec3D> reference;
  // The number of builds so far: users of lists derived from `pairs` rebuild theirs when it
  // changes.
  long long builds = 0;
  double reference_box[3] = {0.0, 0.0, 0.0};
};

}  // namespace vexalo
