// The CHARMM force field: the pairs of the real-space loops, taken from the pair list after each
// of its builds (the partners below each atom, without the excluded ones).
#include <omp.h>

#include "charmm/CHARMMPotential.h"

namespace vexalo {

void CHARMMPotential::UpdateShortRangePairs(const Vec3D* coords) {
  point_cloud.UpdatePairLists(num_atoms, coords, rcutoff, 2.5, use_pbc, box, pair_list);
  // The list may also have been rebuilt by another caller of the point cloud since the last
  // derivation.
  if (short_pairs_build == point_cloud.builds &&
      static_cast<int>(short_pair_start.size()) == num_atoms + 1)
    return;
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
