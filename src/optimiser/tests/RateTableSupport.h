// Reading the rate tables of the harmonic rate runs in tests, and the records those runs use.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "optimiser/rv_global_module_d.h"

namespace rivevu_test {

// Leaves the records of a rate run as at program start for the tests that follow.
struct ResetRateRecords {
  ~ResetRateRecords() {
    rivevu::glob = rivevu::glob_type();
    rivevu::printl = 0;
    rivevu::pi = 0.0;
  }
};

// The data rows of a rate table: every line without "#", read as fields of 20 columns.
inline std::vector<std::vector<double>> Rows(const std::string& name) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.find('#') != std::string::npos) continue;
    std::vector<double> row;
    for (size_t p = 0; p + 20 <= line.size(); p += 20) row.push_back(std::stod(line.substr(p, 20)));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace rivevu_test
