// Per-thread store of repulsion-integral sets between the iterations of one SCF: a bump
// allocator over one stretch of memory plus a map from block-quartet key to stored set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexalo {

// Key -> stored set, open addressing with linear probing over a power-of-two table of
// (key, pointer) entries. The builder asks for the keys of one bra pair in ascending order, so
// runs of 64 consecutive keys are hashed as a group onto consecutive entries: the look-ups of
// one bra pair then walk memory forward instead of jumping. Keys are unique; the table doubles
// when it is half full.
class QuartetTable {
 public:
  const double* Find(unsigned long long key) const;
  // Records key -> value unless the key is present already.
  void Insert(unsigned long long key, double* value);
  void clear();
  size_t size() const { return count; }

 private:
  static constexpr unsigned long long Empty = ~0ULL;
  struct Entry {
    unsigned long long key;
    double* value;
  };
  size_t Slot(unsigned long long key) const {
    const size_t group = static_cast<size_t>(((key >> 6) * 0x9E3779B97F4A7C15ULL) >> shift);
    return (group + static_cast<size_t>(key & 63)) & (entries.size() - 1);
  }
  void Grow();
  std::vector<Entry> entries;
  size_t count = 0;
  int shift = 64;
};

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
  QuartetTable Table;
  double* Storage = nullptr;
  uint64_t StorageLength = 0;
  double* NextFree = nullptr;
};

}  // namespace vexalo
