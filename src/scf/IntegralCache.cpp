// The integral cache. Its storage is reserved as address space only: pages are mapped and
// zeroed by the system when the first set is written into them, so a large budget costs
// nothing until it is filled (a builder per atom of the density guess makes many caches).
#include "scf/IntegralCache.h"

#include <sys/mman.h>

#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

double* MapZeroPages(uint64_t length) {
  void* p = mmap(nullptr, length * sizeof(double), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<double*>(p);
}

}  // namespace

const double* QuartetTable::Find(unsigned long long key) const {
  if (entries.empty()) return nullptr;
  const size_t mask = entries.size() - 1;
  for (size_t i = Slot(key);; i = (i + 1) & mask) {
    const Entry& e = entries[i];
    if (e.key == key) return e.value;
    if (e.key == Empty) return nullptr;
  }
}

void QuartetTable::Insert(unsigned long long key, double* value) {
  if (2 * (count + 1) > entries.size()) Grow();
  const size_t mask = entries.size() - 1;
  for (size_t i = Slot(key);; i = (i + 1) & mask) {
    Entry& e = entries[i];
    if (e.key == key) return;
    if (e.key == Empty) {
      e.key = key;
      e.value = value;
      ++count;
      return;
    }
  }
}

void QuartetTable::Grow() {
  std::vector<Entry> old;
  old.swap(entries);
  const size_t capacity = old.empty() ? 1024 : 2 * old.size();
  entries.assign(capacity, Entry{Empty, nullptr});
  // The group hash spreads key / 64 over capacity / 64 groups of entries.
  shift = 64;
  for (size_t c = capacity; c > 1; c >>= 1) --shift;
  count = 0;
  for (const Entry& e : old)
    if (e.key != Empty) Insert(e.key, e.value);
}

void QuartetTable::clear() {
  entries.clear();
  entries.shrink_to_fit();
  count = 0;
  shift = 64;
}

IntegralCache::~IntegralCache() { Clear(); }

void IntegralCache::Initialize(std::size_t memory, std::size_t disk) {
  MaxMemorySize = memory;
  UsedMemorySize = 0;
  MaxDiskSize = disk;
  UsedDiskSize = 0;
  if (Storage) munmap(Storage, StorageLength * sizeof(double));
  Storage = nullptr;
  StorageLength = memory / 8;
  if (StorageLength > 0) {
    Storage = MapZeroPages(StorageLength);
    if (!Storage)
      RunStatus::ErrorTerminate(
          "Fail to allocate memory of %llu bytes = %s for \"IntegralCache\". (in %s at line %d, %s)",
          static_cast<unsigned long long>(MaxMemorySize), ByteToHuman(MaxMemorySize).c_str(),
          VEXALO_WHERE);
  }
  Table.clear();
  NextFree = Storage;
}

const double* IntegralCache::Find(unsigned long long key) const {
  return Table.Find(key);
}

double* IntegralCache::Save(unsigned long long key, unsigned long long bytes) {
  if (UsedMemorySize + bytes >= MaxMemorySize) return nullptr;
  UsedMemorySize += bytes;
  double* region = NextFree;
  Table.Insert(key, region);
  NextFree += bytes / 8;
  return region;
}

void IntegralCache::Reset() {
  UsedMemorySize = 0;
  UsedDiskSize = 0;
  Table.clear();
  NextFree = Storage;
}

void IntegralCache::Clear() {
  if (Storage) munmap(Storage, StorageLength * sizeof(double));
  Storage = nullptr;
  StorageLength = 0;
  NextFree = nullptr;
  MaxMemorySize = UsedMemorySize = MaxDiskSize = UsedDiskSize = 0;
  Table.clear();
}

}  // namespace vexalo
