// Helpers of the checkpoint and population-search tests: the Lennard-Jones cluster surface and
// a fixture that runs each test in an empty directory of its own, since the checkpoint files
// have fixed names in the working directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rivevu_test {

// Lennard-Jones cluster, epsilon = sigma = 1: energy, and the gradient in g.
inline double LennardJonesCluster(const double* x, double* g, int32_t nvar) {
  const int n = nvar / 3;
  double e = 0.0;
  for (int i = 0; i < nvar; ++i) g[i] = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double d[3], r2 = 0.0;
      for (int k = 0; k < 3; ++k) {
        d[k] = x[3 * i + k] - x[3 * j + k];
        r2 += d[k] * d[k];
      }
      const double s6 = 1.0 / (r2 * r2 * r2);
      e += 4.0 * (s6 * s6 - s6);
      const double f = 24.0 * (s6 - 2.0 * s6 * s6) / r2;
      for (int k = 0; k < 3; ++k) {
        g[3 * i + k] += f * d[k];
        g[3 * j + k] -= f * d[k];
      }
    }
  return e;
}

// The bytes of a file, and a file replaced by given bytes.
inline std::string Bytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void Store(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The file cut to its first `keep` bytes.
inline void Cut(const std::string& name, size_t keep) {
  std::string b = Bytes(name);
  ASSERT_GT(b.size(), keep);
  Store(name, b.substr(0, keep));
}

// Byte offset of the payload of the first record after separator `label` in a checkpoint file.
inline size_t AfterSeparator(const std::string& name, const std::string& label) {
  const std::string b = Bytes(name);
  const std::string field = std::string(20 - label.size(), ' ') + label;
  const size_t at = b.find(field);
  return at == std::string::npos ? 0 : at + 20 + 4 + 4;
}

class ScratchDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("rv-scratch-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_, dir_;
};

}  // namespace rivevu_test
