// A dense N-dimensional array: N extents and one heap array, last index fastest.
#pragma once

#include <cstddef>
#include <vector>

namespace vexalo {

template <typename T>
class MultiDimArray {
 public:
  MultiDimArray() {}
  explicit MultiDimArray(std::vector<size_t> const& extents) { Resize(extents); }

  void Resize(std::vector<size_t> const& newExtents) {
    extents = newExtents;
    size_t n = 1;
    for (size_t e : extents) n *= e;
    data.assign(n, T());
  }
  size_t GetNumElements() const { return data.size(); }
  const std::vector<size_t>& GetExtents() const { return extents; }
  T* GetData() { return data.data(); }
  const T* GetData() const { return data.data(); }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  // Element (i, j) of a two-dimensional array.
  T& operator()(size_t i, size_t j) { return data[i * extents[1] + j]; }
  const T& operator()(size_t i, size_t j) const { return data[i * extents[1] + j]; }

 private:
  std::vector<size_t> extents;
  std::vector<T> data;
};

}  // namespace vexalo
