// Linked-cell neighbour lists: the cell grid, point assignment and the neighbour search.
#include "charmm/PointCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// The cell offsets along one axis of n cells of width a (each neighbour position once), with the
// least distance between points of two cells that far apart: (|offset| - 1) a, on a periodic
// axis through the nearer way round; only those whose squared distance is within reach2.
struct AxisOffset {
  int offset;
  double gap;
};

std::vector<AxisOffset> AxisOffsets(int n, double a, bool periodic, double reach2) {
  std::vector<AxisOffset> out;
  for (int d = periodic ? 0 : -(n - 1); d <= n - 1; ++d) {
    const int steps = periodic ? std::min(d, n - d) : std::abs(d);
    const double gap = std::max(0, steps - 1) * a;
    if (gap * gap <= reach2) out.push_back({d, gap});
  }
  return out;
}

// The edges of the region the cells cover: the box, or the points' bounding box (from `lower`
// to `upper`) without periodic boundaries.
void Extent(int n, const Vec3D* coords, bool pbc, const double* box, double* extent,
            Vec3D& lower, Vec3D& upper) {
  if (pbc) {
    for (int a = 0; a < 3; ++a) extent[a] = box[a];
    return;
  }
  PointCloud::GetEndpoints(n, coords, lower, upper);
  extent[0] = n > 0 ? upper.x - lower.x : 0.0;
  extent[1] = n > 0 ? upper.y - lower.y : 0.0;
  extent[2] = n > 0 ? upper.z - lower.z : 0.0;
}

}  // namespace

void PointCloud::BuildLinkedLists(int n, const Vec3D* coords, double cell, double reach, bool pbc,
                                  const double* box, LinkedListData& d) {
  double extent[3];
  Extent(n, coords, pbc, box, extent, d.lower, d.upper);
  // A periodic axis is cut into equal cells no narrower than `cell`; an open one into cells of
  // that width from its lowest point.
  int counts[3];
  for (int a = 0; a < 3; ++a) {
    counts[a] = pbc ? std::max(1, static_cast<int>(extent[a] / cell))
                    : static_cast<int>(extent[a] / cell) + 1;
    d.width[a] = pbc ? extent[a] / counts[a] : cell;
  }
  d.nx = counts[0];
  d.ny = counts[1];
  d.nz = counts[2];
  const int ncells = d.nx * d.ny * d.nz;
  d.cell_points.assign(ncells, std::vector<int>());
  // The neighbours of a cell, as offsets the same for every cell: those of the cells whose
  // points can come within `reach` of its points (the bound is widened by a relative 1e-9
  // against the rounding of the cell assignment).
  const double reach2 = reach * reach * (1.0 + 1e-9);
  const std::vector<AxisOffset> ox = AxisOffsets(d.nx, d.width[0], pbc, reach2),
                                oy = AxisOffsets(d.ny, d.width[1], pbc, reach2),
                                oz = AxisOffsets(d.nz, d.width[2], pbc, reach2);
  d.stencil.clear();
  for (const AxisOffset& z : oz)
    for (const AxisOffset& y : oy)
      for (const AxisOffset& x : ox)
        if (z.gap * z.gap + y.gap * y.gap + x.gap * x.gap <= reach2)
          d.stencil.push_back({x.offset, y.offset, z.offset});
  d.periodic = pbc;
}

void PointCloud::LinkedListData::NeighbourCells(int cell, std::vector<int>& out) const {
  out.clear();
  const int i[3] = {cell % nx, (cell / nx) % ny, cell / (nx * ny)};
  const int counts[3] = {nx, ny, nz};
  for (const std::array<int, 3>& o : stencil) {
    int j[3];
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
      j[a] = periodic ? (i[a] + o[a]) % counts[a] : i[a] + o[a];
      inside &= j[a] >= 0 && j[a] < counts[a];
    }
    if (inside) out.push_back((j[2] * ny + j[1]) * nx + j[0]);
  }
}

void PointCloud::AssignPointsToLists(int n, const Vec3D* coords, bool pbc, const double* box,
                                     LinkedListData& d) {
  const double inv[3] = {1.0 / d.width[0], 1.0 / d.width[1], 1.0 / d.width[2]};
  d.point_cells.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    double p[3] = {coords[i].x, coords[i].y, coords[i].z};
    int c[3];
    const int counts[3] = {d.nx, d.ny, d.nz};
    const double low[3] = {d.lower.x, d.lower.y, d.lower.z};
    for (int a = 0; a < 3; ++a) {
      double v = pbc ? p[a] - box[a] * std::floor(p[a] / box[a]) : p[a] - low[a];
      c[a] = static_cast<int>(v * inv[a]);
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
  // Cells of rl / k. Finer cells take fewer candidates per point (their neighbour cells hug the
  // sphere of radius rl), coarser ones gather the candidates of a cell for more points at a
  // time; the k (of a few) with the least estimated work is taken. A sparse set of points
  // spread over a huge extent (or a huge box) would need an enormous grid of mostly empty
  // cells, so the edge grows until the grid holds at most a few cells per point. The neighbour
  // cells are those within rl, whatever their size.
  double extent[3];
  Vec3D lower, upper;
  Extent(n, coords, pbc, box, extent, lower, upper);
  const double limit = std::max(4096.0, 8.0 * n);
  auto cells = [&](double e) {
    double c = 1.0;
    for (double x : extent) c *= std::floor(x / e) + 1.0;
    return c;
  };
  const int chunk = std::max(16, n / 64);
  LinkedListData d;
  double least = 0.0;
  for (double k : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0}) {
    double edge = rl / k;
    while (!(cells(edge) <= limit)) edge *= 1.25;
    LinkedListData trial;
    BuildLinkedLists(n, coords, edge, rl, pbc, box, trial);
    // m candidates per cell, one distance per point and candidate, and about eight times
    // that for gathering and ordering the candidates of each piece of a cell.
    const double ncells = static_cast<double>(trial.cell_points.size());
    const double m = static_cast<double>(trial.stencil.size()) * n / ncells;
    const double work = m * (n + 8.0 * (ncells + static_cast<double>(n) / chunk));
    if (d.cell_points.empty() || work < least) {
      least = work;
      d = std::move(trial);
    }
  }
  AssignPointsToLists(n, coords, pbc, box, d);
  const int ncells = static_cast<int>(d.cell_points.size());
  // The points in cell order, cut into pieces of one cell each, at most `chunk` points long;
  // the threads take the pieces in turn and keep the candidates of the cell they are in.
  std::vector<int> ordered;
  ordered.reserve(n);
  std::vector<int> piece_start, piece_cell;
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
    // lists come out sorted), with their coordinates side by side for the distance pass. They
    // are put in order through a bit per point when that is cheaper than sorting them.
    std::vector<int> candidates, hits;
    std::vector<double> cx, cy, cz, r2;
    std::vector<unsigned long long> marks;
    std::vector<int> neighbours;
    int current = -1;
#pragma omp for schedule(dynamic, 1)
    for (int p = 0; p < pieces; ++p) {
      if (piece_cell[p] != current) {
        current = piece_cell[p];
        d.NeighbourCells(current, neighbours);
        size_t m = 0;
        for (int c : neighbours) m += d.cell_points[c].size();
        const size_t words = (static_cast<size_t>(n) + 63) / 64;
        candidates.resize(m);
        int* out = candidates.data();
        if (words <= 8 * m) {
          marks.assign(words, 0);
          for (int c : neighbours)
            for (int j : d.cell_points[c]) marks[j >> 6] |= 1ULL << (j & 63);
          for (size_t w = 0; w < words; ++w)
            for (unsigned long long bits = marks[w]; bits != 0; bits &= bits - 1)
              *out++ = static_cast<int>(64 * w) + __builtin_ctzll(bits);
        } else {
          for (int c : neighbours)
            out = std::copy(d.cell_points[c].begin(), d.cell_points[c].end(), out);
          std::sort(candidates.begin(), candidates.end());
        }
        cx.resize(m);
        cy.resize(m);
        cz.resize(m);
        // The squared distances run to a whole number of masks, the last ones beyond reach.
        r2.assign((m + 63) / 64 * 64, std::numeric_limits<double>::infinity());
        hits.resize(m);
        double *px = cx.data(), *py = cy.data(), *pz = cz.data();
        for (size_t k = 0; k < m; ++k) {
          const Vec3D& q = coords[candidates[k]];
          px[k] = q.x;
          py[k] = q.y;
          pz[k] = q.z;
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
        // The hits of 64 candidates at a time as the bits of a mask (the point itself, which
        // is among the candidates, left out), taken out in order.
        const int self = static_cast<int>(
            std::lower_bound(candidates.begin(), candidates.end(), i) - candidates.begin());
        int count = 0;
        for (int b = 0; b < m; b += 64) {
          unsigned long long mask = 0;
          for (unsigned long long c = 0; c < 64; ++c)
            mask |= (R[b + c] <= rl2 ? 1ULL : 0ULL) << c;
          // The padding past the last candidate is beyond every finite reach; a reach whose
          // square overflows would take it in, so it is cut off by its position.
          if (m - b < 64) mask &= (1ULL << (m - b)) - 1;
          if (self >= b && self < b + 64) mask &= ~(1ULL << (self - b));
          for (; mask != 0; mask &= mask - 1) hits[count++] = candidates[b + __builtin_ctzll(mask)];
        }
        pairs[i].assign(hits.begin(), hits.begin() + count);
      }
    }
  }
  ++builds;
  return true;
}

}  // namespace vexalo
