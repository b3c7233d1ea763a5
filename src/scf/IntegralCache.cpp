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
  auto it = Table.find(key);
  return it == Table.end() ? nullptr : it->second;
}

double* IntegralCache::Save(unsigned long long key, unsigned long long bytes) {
  if (UsedMemorySize + bytes >= MaxMemorySize) return nullptr;
  UsedMemorySize += bytes;
  double* region = NextFree;
  Table.emplace(key, region);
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
