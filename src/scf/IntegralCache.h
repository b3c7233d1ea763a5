// Per-thread store of repulsion-integral sets between the iterations of one SCF: a bump
// allocator over one stretch of memory plus a map from block-quartet key to stored set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vexalo {

class IntegralCache {
 public:
  IntegralCache() = default;
  ~IntegralCache();
  IntegralCache(const IntegralCache&) = delete;
  IntegralCache& operator=(const IntegralCache&) = delete;

  void Initialize(std::size_t memory, std::size_t disk);
  const double* Find(unsigned long long key) const;
  // A region of `bytes` recorded under `key`, or null when it does not fit (an exact fill is
  // refused too).
  double* Save(unsigned long long key, unsigned long long bytes);
  void Reset();
  void Clear();
  uint64_t GetUsedMemorySize() const { return UsedMemorySize; }
  uint64_t GetUsedDiskSize() const { return UsedDiskSize; }

  uint64_t MaxMemorySize = 0;
  uint64_t UsedMemorySize = 0;
  uint64_t MaxDiskSize = 0;
  uint64_t UsedDiskSize = 0;
  std::unordered_map<unsigned long long, double*> Table;
  double* Storage = nullptr;
  uint64_t StorageLength = 0;
  double* NextFree = nullptr;
};

}  // namespace vexalo
