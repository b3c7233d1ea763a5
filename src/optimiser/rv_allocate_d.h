// Guarded allocation of the library's arrays: every array handle is empty or allocated, indexed
// from 1 in every dimension with the first index running fastest (column order). Allocating an
// allocated handle, releasing an empty one or running out of memory ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rivevu {

// Booleans of the library's arrays and records are 32-bit flags.
using logical = int32_t;

template <typename T>
class Array {
 public:
  bool allocated() const { return allocated_; }
  int32_t extent(int dim) const { return dim == 1 ? n1_ : (dim == 2 ? n2_ : n3_); }
  size_t size() const { return data_.size(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

  T& operator()(int32_t i) { return data_[static_cast<size_t>(i - 1)]; }
  const T& operator()(int32_t i) const { return data_[static_cast<size_t>(i - 1)]; }
  T& operator()(int32_t i, int32_t j) {
    return data_[static_cast<size_t>(i - 1) + static_cast<size_t>(j - 1) * n1_];
  }
  const T& operator()(int32_t i, int32_t j) const {
    return data_[static_cast<size_t>(i - 1) + static_cast<size_t>(j - 1) * n1_];
  }
  T& operator()(int32_t i, int32_t j, int32_t k) {
    return data_[static_cast<size_t>(i - 1) +
                 (static_cast<size_t>(j - 1) + static_cast<size_t>(k - 1) * n2_) * n1_];
  }
  const T& operator()(int32_t i, int32_t j, int32_t k) const {
    return data_[static_cast<size_t>(i - 1) +
                 (static_cast<size_t>(j - 1) + static_cast<size_t>(k - 1) * n2_) * n1_];
  }
  void fill(const T& value) { data_.assign(data_.size(), value); }

  // Used only by the allocation routines below.
  void Acquire(int32_t n1, int32_t n2, int32_t n3);
  void Release();

 private:
  std::vector<T> data_;
  int32_t n1_ = 0, n2_ = 0, n3_ = 0;
  bool allocated_ = false;
};

void allocate_r1(Array<double>& a, int32_t n);
void allocate_r2(Array<double>& a, int32_t n, int32_t m);
void allocate_r3(Array<double>& a, int32_t n, int32_t m, int32_t k);
void allocate_i1(Array<int32_t>& a, int32_t n);
void allocate_i2(Array<int32_t>& a, int32_t n, int32_t m);
void allocate_l1(Array<logical>& a, int32_t n);
void deallocate_r1(Array<double>& a);
void deallocate_r2(Array<double>& a);
void deallocate_r3(Array<double>& a);
void deallocate_i1(Array<int32_t>& a);
void deallocate_i2(Array<int32_t>& a);
void deallocate_l1(Array<logical>& a);
[[noreturn]] void allocate_error(int32_t status);

}  // namespace rivevu
