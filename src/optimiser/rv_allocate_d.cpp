// Guarded allocation: a request either succeeds or ends the run through rv_fail, so no caller
// tests it.
#include "optimiser/rv_allocate_d.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_serial_d.h"

namespace rivevu {

namespace {

// Status codes of a failed request, as the "Error number" line reports them.
constexpr int32_t kStatusAllocated = 1;
constexpr int32_t kStatusOverflow = 2;
constexpr int32_t kStatusNoMemory = 3;

// A negative extent counts as zero, so a request for -3 elements gives an allocated array without
// elements and not an error.
int32_t Clamp(int32_t n) { return n < 0 ? 0 : n; }

template <typename T>
void Allocate(Array<T>& a, int32_t n1, int32_t n2, int32_t n3, const char* routine) {
  n1 = Clamp(n1);
  n2 = Clamp(n2);
  n3 = Clamp(n3);
  int32_t status = 0;
  // The product is formed in 128 bits because three extents near 2^31 times 8 bytes reach about
  // 2^96, which would wrap in 64 bits and slip past the limit below.
  const unsigned __int128 bytes =
      static_cast<unsigned __int128>(n1) * n2 * n3 * sizeof(T);
  // The handle is tested before the size, so a second request for the same array is reported as
  // such even when it is also too large.
  if (a.allocated()) {
    status = kStatusAllocated;
  } else if (bytes > static_cast<unsigned __int128>(PTRDIFF_MAX)) {
    status = kStatusOverflow;
  } else {
    try {
      a.Acquire(n1, n2, n3);
    } catch (const std::bad_alloc&) {
      status = kStatusNoMemory;
    }
  }
  if (status == 0) return;
  std::fprintf(stderr, "Allocation error in %s\n", routine);
  std::fflush(stderr);
  // The run ends through the library's failure path: its arrays are released and the host
  // reports the cause as any other error.
  const std::string name(routine);
  if (status == kStatusAllocated)
    rv_fail(name + " of an array that is already allocated");
  else if (status == kStatusOverflow)
    rv_fail(name + " of an array too large for the address range");
  else
    rv_fail(name + ": out of memory");
}

// Unlike Allocate, a misuse here ends the process directly with exit code 1 and does not pass
// through rv_fail.
template <typename T>
void Deallocate(Array<T>& a, const char* routine) {
  if (a.allocated()) {
    a.Release();
    return;
  }
  std::fprintf(stderr, "Deallocation error in %s\n", routine);
  std::fprintf(stderr, "Fatal: %s of an array that holds no storage\n", routine);
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace

template <typename T>
void Array<T>::Acquire(int32_t n1, int32_t n2, int32_t n3) {
  // Storage comes first: if assign throws, the extents and the flag still describe an empty
  // handle. Elements start at zero; extents 3, 2, 1 give six of them. The flag is kept apart from
  // the size because an array without elements is allocated too.
  data_.assign(static_cast<size_t>(n1) * n2 * n3, T());
  n1_ = n1;
  n2_ = n2;
  n3_ = n3;
  allocated_ = true;
}

template <typename T>
void Array<T>::Release() {
  // Swapping with a temporary gives the memory back; clear would keep the capacity.
  std::vector<T>().swap(data_);
  n1_ = n2_ = n3_ = 0;
  allocated_ = false;
}

// The member templates are defined in this source file, so other sources can link only these two
// element types; logical is int32_t and needs no instance of its own.
template class Array<double>;
template class Array<int32_t>;

void allocate_r1(Array<double>& a, int32_t n) { Allocate(a, n, 1, 1, "allocate_r1"); }
void allocate_r2(Array<double>& a, int32_t n, int32_t m) { Allocate(a, n, m, 1, "allocate_r2"); }
void allocate_r3(Array<double>& a, int32_t n, int32_t m, int32_t k) {
  Allocate(a, n, m, k, "allocate_r3");
}
void allocate_i1(Array<int32_t>& a, int32_t n) { Allocate(a, n, 1, 1, "allocate_i1"); }
void allocate_i2(Array<int32_t>& a, int32_t n, int32_t m) { Allocate(a, n, m, 1, "allocate_i2"); }
void allocate_l1(Array<logical>& a, int32_t n) { Allocate(a, n, 1, 1, "allocate_l1"); }
void deallocate_r1(Array<double>& a) { Deallocate(a, "deallocate_r1"); }
void deallocate_r2(Array<double>& a) { Deallocate(a, "deallocate_r2"); }
void deallocate_r3(Array<double>& a) { Deallocate(a, "deallocate_r3"); }
void deallocate_i1(Array<int32_t>& a) { Deallocate(a, "deallocate_i1"); }
void deallocate_i2(Array<int32_t>& a) { Deallocate(a, "deallocate_i2"); }
void deallocate_l1(Array<logical>& a) { Deallocate(a, "deallocate_l1"); }

// The exit call is reached only if rv_mpi_abort returns, and keeps the promise that this routine
// does not.
void allocate_error(int32_t status) {
  std::printf(" Error number %11d\n", status);
  std::fflush(stdout);
  rv_mpi_abort();
  std::exit(1);
}

}  // namespace rivevu
