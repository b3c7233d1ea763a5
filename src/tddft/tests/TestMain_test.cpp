// Test-wide settings: fatal-message tests re-run the binary (safe with OpenMP threads), and the
// calculations use four threads unless OMP_NUM_THREADS says otherwise.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>

namespace {
class Settings : public ::testing::Environment {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!std::getenv("OMP_NUM_THREADS")) omp_set_num_threads(4);
  }
};
::testing::Environment* const settings = ::testing::AddGlobalTestEnvironment(new Settings);
}  // namespace
