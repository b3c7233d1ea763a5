// Linked-cell neighbour lists: the cell grid, point assignment and the neighbour search.
#include "charmm/PointCloud.h"

#include <algorithm>
#include <cmath>

namespace vexalo {

void PointCloud::GetEndpoints(int n, const Vec3D* c, Vec3D& lower, Vec3D& upper) {
  lower = Vec3D(1e10, 1e10, 1e10);
  upper = Vec3D(-1e10, -1e10, -1e10);
  for (int i = 0; i < n; ++i) {
    lower.x = std::min(lower.x, c[i].x);
    lower.y = std::min(lower.y, c[i].y);
    lower.z = std::min(lower.z, c[i].z);
    upper.x = std::max(upper.x, c[i].x);
    upper.y = std::max(upper.y, c[i].y);
    upper.z = std::max(upper.z, c[i].z);
  }
}

namespace {

// Neighbour positions of cell position i on a periodic axis of n cells, each taken once.
void PeriodicRange(int i, int n, std::vector<int>& out) {
  out.clear();
  int lower = (i == 0) ? -2 : i - 1;
  int upper = (i == n - 2) ? i + 2 : i + 1;
  upper = std::min(upper, lower + n - 1);
  for (int p = lower; p <= upper; ++p) out.push_back(((p % n) + n) % n);
}

}  // namespace

void PointCloud::BuildLinkedLists(int n, const Vec3D* coords, double cell, bool pbc,
                                  const double* box, LinkedListData& d) {
  double extent[3];
  if (pbc) {
    extent[0] = box[0];
    extent[1] = box[1];
    extent[2] = box[2];
  } else {
    GetEndpoints(n, coords, d.lower, d.upper);
    extent[0] = n > 0 ? d.upper.x - d.lower.x : 0.0;
    extent[1] = n > 0 ? d.upper.y - d.lower.y : 0.0;
    extent[2] = n > 0 ? d.upper.z - d.lower.z : 0.0;
  }
  d.nx = static_cast<int>(extent[0] / cell) + 1;
  d.ny = static_cast<int>(extent[1] / cell) + 1;
  d.nz = static_cast<int>(extent[2] / cell) + 1;
  const int ncells = d.nx * d.ny * d.nz;
  d.neighbour_cells.assign(ncells, std::vector<int>());
  d.cell_points.assign(ncells, std::vector<int>());
  std::vector<int> rx, ry, rz;
  for (int iz = 0; iz < d.nz; ++iz)
    for (int iy = 0; iy < d.ny; ++iy)
      for (int ix = 0; ix < d.nx; ++ix) {
        std::vector<int>& list = d.neighbour_cells[(iz * d.ny + iy) * d.nx + ix];
        list.reserve(27);
        if (!pbc) {
          for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
              for (int dz = -1; dz <= 1; ++dz) {
                int jx = ix + dx, jy = iy + dy, jz = iz + dz;
                if (jx < 0 || jy < 0 || jz < 0 || jx >= d.nx || jy >= d.ny || jz >= d.nz) continue;
                list.push_back((jz * d.ny + jy) * d.nx + jx);
              }
        } else {
          PeriodicRange(ix, d.nx, rx);
          PeriodicRange(iy, d.ny, ry);
          PeriodicRange(iz, d.nz, rz);
          for (int jz : rz)
            for (int jy : ry)
              for (int jx : rx) list.push_back((jz * d.ny + jy) * d.nx + jx);
        }
      }
}

void PointCloud::AssignPointsToLists(int n, const Vec3D* coords, double cell, bool pbc,
                                     const double* box, LinkedListData& d) {
  const double inv = 1.0 / cell;
  d.point_cells.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    double p[3] = {coords[i].x, coords[i].y, coords[i].z};
    int c[3];
    const int counts[3] = {d.nx, d.ny, d.nz};
    const double low[3] = {d.lower.x, d.lower.y, d.lower.z};
    for (int a = 0; a < 3; ++a) {
      double v = pbc ? p[a] - box[a] * std::floor(p[a] / box[a]) : p[a] - low[a];
      c[a] = static_cast<int>(v * inv);
      // Rounding can put a coordinate just below L into the position one past the last cell.
      if (c[a] >= counts[a]) c[a] = counts[a] - 1;
      if (c[a] < 0) c[a] = 0;
    }
    int index = (c[2] * d.ny + c[1]) * d.nx + c[0];
    d.point_cells[i] = index;
    d.cell_points[index].push_back(i);
  }
}

bool PointCloud::MovedBeyondHalfSkin(int n, const Vec3D* coords, const Vec3D* reference,
                                     const double* reference_box, double skin, bool pbc,
                                     const double* box) {
  double box_change = 0.0;
  if (pbc)
    for (int a = 0; a < 3; ++a)
      box_change += (box[a] - reference_box[a]) * (box[a] - reference_box[a]);
  const double room = 0.5 * (skin - std::sqrt(box_change));
  double worst = 0.0;
#pragma omp simd reduction(max : worst)
  for (int i = 0; i < n; ++i) {
    const double dx = coords[i].x - reference[i].x, dy = coords[i].y - reference[i].y,
                 dz = coords[i].z - reference[i].z;
    worst = std::max(worst, dx * dx + dy * dy + dz * dz);
  }
  return !(room > 0.0) || !(worst <= room * room);
}

bool PointCloud::UpdatePairLists(int n, const Vec3D* coords, double rcut, double skin, bool pbc,
                                 const double* box, std::vector<std::vector<int>>& pairs) {
  if (pairs.empty() || static_cast<int>(reference.size()) != n) {
    reference.assign(n, Vec3D());
  } else if (!MovedBeyondHalfSkin(n, coords, reference.data(), reference_box, skin, pbc, box)) {
    return false;
  }
  for (int i = 0; i < n; ++i) reference[i] = coords[i];
  for (int a = 0; a < 3; ++a) reference_box[a] = pbc ? box[a] : 0.0;
  const double rl = rcut + skin;
  const double rl2 = rl * rl;
  // Cells of edge rl; a sparse set of points spread over a huge extent (or a huge box) would
  // need an enormous grid of mostly empty cells, so the edge grows until the grid holds at most
  // a few cells per point. Cells no smaller than rl keep the search exact.
  double edge = rl;
  {
    double extent[3];
    if (pbc) {
      extent[0] = box[0];
      extent[1] = box[1];
      extent[2] = box[2];
    } else {
      Vec3D lower, upper;
      GetEndpoints(n, coords, lower, upper);
      extent[0] = n > 0 ? upper.x - lower.x : 0.0;
      extent[1] = n > 0 ? upper.y - lower.y : 0.0;
      extent[2] = n > 0 ? upper.z - lower.z : 0.0;
    }
    const double limit = std::max(4096.0, 8.0 * n);
    auto cells = [&](double e) {
      double c = 1.0;
      for (double x : extent) c *= std::floor(x / e) + 1.0;
      return c;
    };
    while (!(cells(edge) <= limit)) edge *= 1.25;
  }
  LinkedListData d;
  BuildLinkedLists(n, coords, edge, pbc, box, d);
  AssignPointsToLists(n, coords, edge, pbc, box, d);
  const int ncells = static_cast<int>(d.cell_points.size());
  // The points in cell order, cut into pieces of one cell each, at most `chunk` points long;
  // the threads take the pieces in turn and keep the candidates of the cell they are in.
  std::vector<int> ordered;
  ordered.reserve(n);
  std::vector<int> piece_start, piece_cell;
  const int chunk = std::max(16, n / 64);
  for (int c = 0; c < ncells; ++c) {
    const std::vector<int>& points = d.cell_points[c];
    for (size_t k = 0; k < points.size(); k += chunk) {
      piece_start.push_back(static_cast<int>(ordered.size() + k));
      piece_cell.push_back(c);
    }
    ordered.insert(ordered.end(), points.begin(), points.end());
  }
  piece_start.push_back(n);
  const int pieces = static_cast<int>(piece_cell.size());
  pairs.resize(n);
  const double inv_box[3] = {pbc ? 1.0 / box[0] : 0.0, pbc ? 1.0 / box[1] : 0.0,
                             pbc ? 1.0 / box[2] : 0.0};
#pragma omp parallel
  {
    // The candidates of a cell: the points of its neighbour cells in ascending order (the
    // lists come out sorted), with their coordinates side by side for the distance pass.
    std::vector<int> candidates, hits;
    std::vector<double> cx, cy, cz, r2;
    int current = -1;
#pragma omp for schedule(dynamic, 1)
    for (int p = 0; p < pieces; ++p) {
      if (piece_cell[p] != current) {
        current = piece_cell[p];
        candidates.clear();
        for (int c : d.neighbour_cells[current]) {
          const std::vector<int>& points = d.cell_points[c];
          const size_t middle = candidates.size();
          candidates.insert(candidates.end(), points.begin(), points.end());
          std::inplace_merge(candidates.begin(), candidates.begin() + middle, candidates.end());
        }
        const size_t m = candidates.size();
        cx.resize(m);
        cy.resize(m);
        cz.resize(m);
        r2.resize(m);
        hits.resize(m);
        for (size_t k = 0; k < m; ++k) {
          cx[k] = coords[candidates[k]].x;
          cy[k] = coords[candidates[k]].y;
          cz[k] = coords[candidates[k]].z;
        }
      }
      const int m = static_cast<int>(candidates.size());
      const double* X = cx.data();
      const double* Y = cy.data();
      const double* Z = cz.data();
      double* R = r2.data();
      for (int k = piece_start[p]; k < piece_start[p + 1]; ++k) {
        const int i = ordered[k];
        const double xi = coords[i].x, yi = coords[i].y, zi = coords[i].z;
        if (pbc) {
          // The nearest image through the inverse box lengths and round-to-nearest: where
          // that picks another image than rounding the quotient half away from zero would,
          // both images lie half a box away, at the same distance up to rounding.
#pragma omp simd
          for (int c = 0; c < m; ++c) {
            double vx = xi - X[c], vy = yi - Y[c], vz = zi - Z[c];
            vx -= box[0] * std::nearbyint(vx * inv_box[0]);
            vy -= box[1] * std::nearbyint(vy * inv_box[1]);
            vz -= box[2] * std::nearbyint(vz * inv_box[2]);
            R[c] = vx * vx + vy * vy + vz * vz;
          }
        } else {
#pragma omp simd
          for (int c = 0; c < m; ++c) {
            const double vx = xi - X[c], vy = yi - Y[c], vz = zi - Z[c];
            R[c] = vx * vx + vy * vy + vz * vz;
          }
        }
        int count = 0;
        for (int c = 0; c < m; ++c) {
          const int j = candidates[c];
          hits[count] = j;
          count += (R[c] <= rl2) & (j != i);
        }
        pairs[i].assign(hits.begin(), hits.begin() + count);
      }
    }
  }
  ++builds;
  return true;
}

}  // namespace vexalo
