// Helpers shared by the basis tests: fatal-message checks and small basis fixtures.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "basis/BasisSetData.h"
#include "chem/Vec3D.h"

namespace vexalo {
namespace testing_support {

// Runs a statement that must end the run; the banner goes to standard output, which is sent
// to the stream the death test reads.
#define EXPECT_FATAL(statement, regex)                                          \
  EXPECT_EXIT(                                                                  \
      {                                                                         \
        dup2(2, 1);                                                             \
        statement;                                                              \
      },                                                                        \
      ::testing::ExitedWithCode(1), regex)

// The repository's data directory (the test-data path is <repository>/src/basis/tests/data).
inline std::string LibraryDir() {
  const std::string testData = TARNU_TEST_DATA_DIR;
  return testData.substr(0, testData.rfind("/src/basis/tests/data")) + "/data/";
}

// Water of the reference geometry, in Bohr.
inline std::vector<Vec3D> WaterBohr() {
  const double f = 1.88972612546;
  return {Vec3D(0, 0, 0), Vec3D(0, 0.757 * f, 0.587 * f), Vec3D(0, -0.757 * f, 0.587 * f)};
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace testing_support
}  // namespace vexalo
