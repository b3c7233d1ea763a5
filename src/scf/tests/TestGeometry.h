// Geometries and data paths shared by the SCF tests that build their own inputs.
#pragma once

#include <string>
#include <vector>

namespace tarnu_test {

// The top data directory of the repository (basis sets, pseudopotentials).
inline std::string DataDir() {
  const std::string data = TARNU_TEST_DATA_DIR;
  return data.substr(0, data.rfind("/src/scf/tests/data")) + "/data/";
}

struct Atom {
  const char* symbol;
  double x, y, z;  // Angstrom
};
using Geometry = std::vector<Atom>;

// A water molecule slightly off its symmetric structure.
inline const Geometry kWater = {{"O", 0.01, 0.02, 0.1173}, {"H", 0.03, 0.7572, -0.4692},
                                {"H", -0.02, -0.7172, -0.4892}};

}  // namespace tarnu_test
