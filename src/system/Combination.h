// The k-element subsets of n items, in colexicographic order (by largest element first).
#pragma once

#include <vector>

namespace vexalo {

class Combination {
 public:
  explicit Combination(int n) : n(n) {}
  // Replaces `list` with every k-subset of {0..n-1}, each in increasing order; empty for k > n.
  void Generate(int k, std::vector<std::vector<int>>& list) const;

 private:
  void Fill(int c, int m, std::vector<int>& work, std::vector<std::vector<int>>& list) const;
  int n;
};

}  // namespace vexalo
