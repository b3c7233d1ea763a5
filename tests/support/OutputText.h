// Readers of what the program writes, shared by the end-to-end tests: the frames of an XYZ
// structure or trajectory file, the purely numeric rows of a log file, and a value printed as
// "<label> <number> Hartree".
#pragma once

#include <cmath>
#include <cstddef>
#include <istream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarnu_test {

// One structure of an XYZ file: its comment line, its element symbols and its coordinates
// (x, y, z of each atom in turn).
struct Frame {
  std::string comment;
  std::vector<std::string> symbols;
  std::vector<double> xyz;
};

// Every frame of an XYZ file's text, in order.
inline std::vector<Frame> ReadFrames(const std::string& text) {
  std::vector<Frame> frames;
  std::istringstream in(text);
  int n = 0;
  while (in >> n) {
    Frame f;
    std::string rest;
    std::getline(in, rest);
    std::getline(in, f.comment);
    for (int a = 0; a < n; ++a) {
      std::string symbol;
      double x, y, z;
      in >> symbol >> x >> y >> z;
      f.symbols.push_back(symbol);
      f.xyz.insert(f.xyz.end(), {x, y, z});
    }
    frames.push_back(f);
  }
  return frames;
}

// Data rows of a log file: the numbers of every line that holds only numbers.
inline std::vector<std::vector<double>> NumberRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<double> row;
    double x;
    while (words >> x) row.push_back(x);
    if (!row.empty() && words.eof()) rows.push_back(row);
  }
  return rows;
}

// The distance between atoms a and b of a frame's coordinates.
inline double Distance(const std::vector<double>& x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (x[3 * a + k] - x[3 * b + k]) * (x[3 * a + k] - x[3 * b + k]);
  return std::sqrt(s);
}

// The angle a-centre-b of a frame's coordinates, in degrees.
inline double AngleDegrees(const std::vector<double>& x, int a, int centre, int b) {
  double uv = 0.0;
  for (int k = 0; k < 3; ++k) uv += (x[3 * a + k] - x[3 * centre + k]) * (x[3 * b + k] - x[3 * centre + k]);
  return std::acos(uv / (Distance(x, a, centre) * Distance(x, b, centre))) * 180.0 / 3.141592653589793;
}

// How many times `what` occurs in `text` (overlapping occurrences included).
inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The number printed after `label` (a regular expression) and before " Hartree" in `output`;
// NaN when there is none.
inline double PrintedHartree(const std::string& output, const std::string& label) {
  std::smatch m;
  std::regex re(label + " +(-?[0-9.]+) Hartree");
  if (!std::regex_search(output, m, re)) return std::nan("");
  return std::stod(m[1]);
}

}  // namespace tarnu_test
