// The numeric tables a run prints in its log.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

namespace tarnu_e2e {

// The numbers of each line of the table under `title` (after its dashed line and `skip` header
// lines) up to the next empty line; empty when the title is not in the log.
inline std::vector<std::vector<double>> LogTable(const RunResult& run, const std::string& title,
                                                 int skip) {
  std::vector<std::vector<double>> rows;
  const std::size_t at = run.output.find(title + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream in(run.output.substr(at));
  std::string line;
  for (int i = 0; i < 2 + skip; ++i) std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) {
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string w; words >> w;) row.push_back(std::stod(w));
    rows.push_back(row);
  }
  return rows;
}

// The frequencies of the table "Frequencies from internal mass-weighted Hessian" of a numfreq
// log, in the order printed; empty when the log has no such table.
inline std::vector<double> Frequencies(const std::string& log) {
  std::vector<double> f;
  const std::size_t at = log.find("Frequencies from internal mass-weighted Hessian:\n");
  if (at == std::string::npos) return f;
  std::istringstream in(log.substr(at));
  std::string line;
  for (int k = 0; k < 5; ++k) std::getline(in, line);
  while (std::getline(in, line) && line.find("---") == std::string::npos) {
    std::istringstream row(line);
    int index = 0;
    double value = 0.0;
    row >> index >> value;
    f.push_back(value);
  }
  return f;
}

}  // namespace tarnu_e2e
