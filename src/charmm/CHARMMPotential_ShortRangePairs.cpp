// The CHARMM force field: the pairs of the real-space loops, taken from the pair list after each
// of its builds (the partners below each atom, without the excluded ones).
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "charmm/CHARMMPotential.h"

namespace vexalo {

namespace {

// The pairs of `row` (m partners of atom i) within `radius` of it, in their order, to `out`;
// returns their number. The distances are formed side by side, a block at a time.
int Prune(const CHARMMPotential& ff, const Vec3D* x, int i, const int* row, int m, double radius,
          int* out) {
  constexpr int Block = 64;
  const double r2max = radius * radius;
  const Vec3D xi = x[i];
  double r2[Block];
  int count = 0;
  for (int b = 0; b < m; b += Block) {
    const int l = std::min(Block, m - b);
    const int* js = row + b;
    if (ff.use_pbc) {
#pragma omp simd
      for (int k = 0; k < l; ++k) {
        Vec3D d(xi.x - x[js[k]].x, xi.y - x[js[k]].y, xi.z - x[js[k]].z);
        ff.CalcNearestImage(d);
        r2[k] = d.x * d.x + d.y * d.y + d.z * d.z;
      }
    } else {
#pragma omp simd
      for (int k = 0; k < l; ++k) {
        const Vec3D d(xi.x - x[js[k]].x, xi.y - x[js[k]].y, xi.z - x[js[k]].z);
        r2[k] = d.x * d.x + d.y * d.y + d.z * d.z;
      }
    }
    for (int k = 0; k < l; ++k) {
      out[count] = js[k];
      count += !(r2[k] > r2max);
    }
  }
  return count;
}

}  // namespace

void CHARMMPotential::UpdateShortRangePairs(const Vec3D* coords) {
  point_cloud.UpdatePairLists(num_atoms, coords, rcutoff, 2.5, use_pbc, box, pair_list);
  // The list may also have been rebuilt by another caller of the point cloud since the last
  // derivation.
  if (short_pairs_build != point_cloud.builds ||
      static_cast<int>(short_pair_start.size()) != num_atoms + 1)
    DeriveShortRangePairs();
  // Pruned again after a derivation, or when an atom may have come from beyond
  // rcutoff + InnerSkin to within the cutoff.
  const bool due = inner_pairs_build != short_pairs_build ||
                   static_cast<int>(inner_reference.size()) != num_atoms ||
                   PointCloud::MovedBeyondHalfSkin(num_atoms, coords, inner_reference.data(),
                                                   inner_reference_box, InnerSkin, use_pbc, box);
  if (!due) return;
  inner_pairs_build = short_pairs_build;
  inner_reference.assign(coords, coords + num_atoms);
  for (int a = 0; a < 3; ++a) inner_reference_box[a] = use_pbc ? box[a] : 0.0;
  inner_pairs.resize(short_pairs.size());
  inner_pair_end.resize(num_atoms);
  const double radius = rcutoff + InnerSkin;
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < num_atoms; ++i) {
    const int b = short_pair_start[i];
    inner_pair_end[i] = b + Prune(*this, coords, i, short_pairs.data() + b,
                                  short_pair_start[i + 1] - b, radius, inner_pairs.data() + b);
  }
}

void CHARMMPotential::DeriveShortRangePairs() {
  short_pairs_build = point_cloud.builds;
  short_pair_start.assign(num_atoms + 1, 0);
  // Both passes walk the sorted list of each atom up to the atom itself, stepping over the
  // excluded partners (sorted too) on the way.
  auto walk = [this](int i, auto&& take) {
    const std::vector<int>& skip = excluded_below[i];
    size_t next = 0;
    for (int j : pair_list[i]) {
      if (j >= i) break;
      while (next < skip.size() && skip[next] < j) ++next;
      if (next < skip.size() && skip[next] == j) continue;
      take(j);
    }
  };
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < num_atoms; ++i) {
    int count = 0;
    walk(i, [&count](int) { ++count; });
    short_pair_start[i + 1] = count;
  }
  for (int i = 0; i < num_atoms; ++i) short_pair_start[i + 1] += short_pair_start[i];
  short_pairs.resize(short_pair_start[num_atoms]);
#pragma omp parallel for schedule(dynamic, 16)
  for (int i = 0; i < num_atoms; ++i) {
    int* out = short_pairs.data() + short_pair_start[i];
    walk(i, [&out](int j) { *out++ = j; });
  }
}

}  // namespace vexalo
