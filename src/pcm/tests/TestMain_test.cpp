// Test-wide settings: death tests re-run the binary, which keeps them safe beside the OpenMP
// threads that the cavity and the factorisations start.
#include <gtest/gtest.h>

namespace {
class Settings : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
::testing::Environment* const settings = ::testing::AddGlobalTestEnvironment(new Settings);
}  // namespace
