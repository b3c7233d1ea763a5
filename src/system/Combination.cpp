// Subset enumeration.
#include "system/Combination.h"

namespace vexalo {

void Combination::Generate(int k, std::vector<std::vector<int>>& list) const {
  list.clear();
  if (k < 1 || k > n) return;
  std::vector<int> work(k);
  Fill(k, n, work, list);
}

// Fills slots 0..c-1 with values below m: slot c-1 runs upward, the lower slots below it.
void Combination::Fill(int c, int m, std::vector<int>& work,
                       std::vector<std::vector<int>>& list) const {
  if (c > m) return;
  if (c == 1) {
    for (int v = 0; v < m; ++v) {
      work[0] = v;
      list.push_back(work);
    }
    return;
  }
  for (int v = c - 1; v < m; ++v) {
    work[c - 1] = v;
    Fill(c - 1, v, work, list);
  }
}

}  // namespace vexalo
