// The whole content of a file as text (empty when it cannot be read), for tests that compare
// what a writer left behind.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tarnu_test {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarnu_test
