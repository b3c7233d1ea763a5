// Filling a molecule from inline atom lines, XYZ and PDB files, and writing XYZ frames.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chem/Molecule.h"
#include "system/Constants.h"
#include "system/Parser.h"
#include "system/ReplacementFile.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Largest coordinate magnitude a molecule may have, Angstrom (1 cm): far beyond any molecule or
// cell, and far from any overflow of the distances and grids built on it.
constexpr double kMaxCoordinate = 1e8;

// Splits a whole file into lines at line feeds; a CR that ends a line is dropped, and a last
// line without a line feed still counts.
std::vector<std::string> SplitFileLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type lf = text.find('\n', start);
    std::string line =
        text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in;
  if (!IsNonRegularFile(path)) in.open(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// The columns [first, first + count) of a line (0-based first), cut short where the line ends.
std::string Columns(const std::string& line, std::string::size_type first,
                    std::string::size_type count) {
  if (first >= line.size()) return std::string();
  return line.substr(first, count);
}

}  // namespace

void Molecule::Load(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  if (lines.size() == 1) Parser::SplitSentence(lines[0], words);
  if (lines.size() == 1 && words.size() == 1) {
    filename = lines[0];
    std::string::size_type dot = filename.rfind('.');
    std::string extension =
        dot == std::string::npos ? std::string() : Parser::ToLowerCase(filename.substr(dot));
    if (extension == ".pdb") {
      LoadFromPDBFile(filename);
    } else if (extension == ".xyz") {
      LoadFromXYZFile(filename);
    } else {
      RunStatus::ErrorTerminate("Unknown molecule file type: \"%s\". (in %s at line %d, %s)",
                                extension.c_str(), VEXALO_WHERE);
    }
    return;
  }
  filename = "Input file";
  LoadFromXYZStrings(lines);
}

void Molecule::LoadFromXYZStrings(const std::vector<std::string>& lines) {
  numAtoms = static_cast<int>(lines.size());
  symbols.clear();
  crtCoordsAngstrom.clear();
  crtCoordsBohr.clear();
  charges.clear();
  elementInformation.clear();
  numElectrons = numCoreElectrons = numValenceElectrons = 0;
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.size() != 4)
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\" at \"%s\": 4 words are expected. (in %s at line %d, %s)",
          filename.c_str(), line.c_str(), VEXALO_WHERE);
    Vec3D r;
    if (!Parser::ParseRealNumber(words[1], r.x) || !Parser::ParseRealNumber(words[2], r.y) ||
        !Parser::ParseRealNumber(words[3], r.z))
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\" at \"%s\": 3 real numbers are expected. (in %s at line "
          "%d, %s)",
          filename.c_str(), line.c_str(), VEXALO_WHERE);
    // A coordinate beyond any molecule or simulation cell (1e308, or one that overflowed to
    // infinity) turns every distance, grid and path built on it into infinities.
    if (!(std::fabs(r.x) <= kMaxCoordinate && std::fabs(r.y) <= kMaxCoordinate &&
          std::fabs(r.z) <= kMaxCoordinate))
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\" at \"%s\": coordinates must be finite and at most %g "
          "Angstrom in magnitude. (in %s at line %d, %s)",
          filename.c_str(), line.c_str(), kMaxCoordinate, VEXALO_WHERE);
    symbols.push_back(words[0]);
    crtCoordsAngstrom.push_back(r);
    crtCoordsBohr.push_back(Vec3D(Constants::AngstromToBohr * r.x, Constants::AngstromToBohr * r.y,
                                  Constants::AngstromToBohr * r.z));
    PeriodicTable::ElementInformation info;
    if (PeriodicTable::GetElementInformation(words[0], info) == PeriodicTable::UnknownElement)
      RunStatus::ErrorTerminate(
          "Unknown element: \"%s\". Please provide standard element symbol, for example, \"Co\" "
          "(cobalt) cannot be written as \"co\" or \"CO'. (in %s at line %d, %s)",
          words[0].c_str(), VEXALO_WHERE);
    charges.push_back(info.charge);
    elementInformation.push_back(info);
    numElectrons += info.charge;
    numCoreElectrons += info.numCoreElectrons;
    numValenceElectrons += info.numValenceElectrons;
  }
}

void Molecule::LoadFromXYZFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text))
    RunStatus::ErrorTerminate("Cannot open XYZ file \"%s\". (in %s at line %d, %s)", path.c_str(),
                              VEXALO_WHERE);
  std::vector<std::string> lines = SplitFileLines(text);
  std::string first = lines.empty() ? std::string() : lines[0];
  int n = 0;
  if (!Parser::ParseInteger(first, n) || n < 1)
    RunStatus::ErrorTerminate(
        "Incorrect XYZ format in \"%s\" at \"%s\": A positive integer is needed. (in %s at line "
        "%d, %s)",
        path.c_str(), first.c_str(), VEXALO_WHERE);
  std::vector<std::string> atoms;
  for (size_t i = 2; i < lines.size() && static_cast<int>(atoms.size()) < n; ++i)
    atoms.push_back(lines[i]);
  if (static_cast<int>(atoms.size()) < n)
    RunStatus::ErrorTerminate(
        "Incorrect XYZ format in \"%s\": %d lines are expected but only %d lines are read. (in %s "
        "at line %d, %s)",
        path.c_str(), n, static_cast<int>(atoms.size()), VEXALO_WHERE);
  // The first frame is used; what follows it must be further whole frames (a trajectory) or
  // blank lines. Anything else means the count is smaller than the atom lines, and reading on
  // would silently drop atoms.
  size_t next = 2 + static_cast<size_t>(n);
  int frames = 1;
  std::vector<std::string> words;
  while (next < lines.size()) {
    if (lines[next].find_first_not_of(" \t\r") == std::string::npos) {
      ++next;
      continue;
    }
    int m = 0;
    if (!Parser::ParseInteger(lines[next], m) || m < 1 || lines.size() - next < 2 + static_cast<size_t>(m))
      RunStatus::ErrorTerminate(
          "Incorrect XYZ format in \"%s\" at \"%s\": the lines after the %d atoms of the first frame "
          "do not form another frame. Is the atom count %d too small? (in %s at line %d, %s)",
          path.c_str(), lines[next].c_str(), n, n, VEXALO_WHERE);
    // A trajectory whose writer was stopped in the middle of a frame ends in a damaged one.
    ++frames;
    for (size_t k = next + 2; k < next + 2 + static_cast<size_t>(m); ++k) {
      Parser::SplitSentence(lines[k], words);
      double v = 0.0;
      if (words.size() != 4 || !Parser::ParseRealNumber(words[1], v) || !Parser::ParseRealNumber(words[2], v) ||
          !Parser::ParseRealNumber(words[3], v))
        RunStatus::ErrorTerminate(
            "Incorrect XYZ format in \"%s\" at \"%s\": frame %d is incomplete; the file may have been cut off "
            "while it was written. (in %s at line %d, %s)",
            path.c_str(), lines[k].c_str(), frames, VEXALO_WHERE);
    }
    next += 2 + static_cast<size_t>(m);
  }
  // Every frame the program appends ends with a line end; a trajectory whose last line lacks it
  // was cut off in that line, possibly inside a number.
  if (frames > 1 && text.back() != '\n')
    RunStatus::ErrorTerminate(
        "Incorrect XYZ format in \"%s\": frame %d is incomplete; the file may have been cut off while it was "
        "written. (in %s at line %d, %s)",
        path.c_str(), frames, VEXALO_WHERE);
  LoadFromXYZStrings(atoms);
}

void Molecule::LoadFromPDBFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text))
    RunStatus::ErrorTerminate("Cannot open PDB file \"%s\". (in %s at line %d, %s)", path.c_str(),
                              VEXALO_WHERE);
  std::vector<std::string> records;
  for (const std::string& line : SplitFileLines(text)) {
    if (line.compare(0, 4, "ATOM") != 0 && line.compare(0, 6, "HETATM") != 0) continue;
    // Coordinates: columns 31-38, 39-46 and 47-54, each cut short where the record ends.
    std::string xt = Columns(line, 30, 8), yt = Columns(line, 38, 8), zt = Columns(line, 46, 8);
    double v = 0.0;
    if (!Parser::ParseRealNumber(xt, v) || !Parser::ParseRealNumber(yt, v) ||
        !Parser::ParseRealNumber(zt, v))
      RunStatus::ErrorTerminate("Incorrect PDB format in \"%s\" at \"%s\". (in %s at line %d, %s)",
                                path.c_str(), line.c_str(), VEXALO_WHERE);
    std::string symbol;
    // The element field when the record has one; a blank field (writers that pad their
    // records without filling it) leaves the element to the atom name, as in shorter records.
    if (line.size() >= 78) symbol = Parser::Trim('#', Columns(line, 76, 2));
    if (symbol.empty()) {
      symbol = Parser::ToUpperCase(Parser::Trim('#', Columns(line, 12, 4)));  // the atom name
      if (symbol.size() > 1) {
        if (symbol == "CLA")
          symbol = "Cl";
        else if (symbol == "POT")
          symbol = "K";
        else if (symbol == "SOD")
          symbol = "Na";
        else
          symbol = symbol.substr(0, 1);
      }
    }
    symbol = Parser::Trim('#', symbol);
    if (symbol.empty()) symbol = "H";
    if (symbol.size() >= 2) symbol = symbol.substr(0, 1) + Parser::ToLowerCase(symbol.substr(1));
    records.push_back(symbol + " " + xt + " " + yt + " " + zt);
  }
  LoadFromXYZStrings(records);
}

void Molecule::ExportPropertiesInXYZ(const Vec3D* values, const char* comment, bool append,
                                     const char* path) const {
  // A frame appended to a trajectory; a file of one frame (the latest structure, a gradient)
  // replaced as a whole, so that a run stopped while writing keeps the previous frame.
  ReplacementFile replacement;
  FILE* file = append ? std::fopen(path, "a") : replacement.Open(path);
  if (file == nullptr)
    RunStatus::ErrorTerminate("Cannot open file \"%s\" to export properties. (in %s at line %d, %s)",
                              path, VEXALO_WHERE);
  std::fprintf(file, "%d\n", numAtoms);
  std::fprintf(file, "%s\n", comment);
  for (int i = 0; i < numAtoms; ++i)
    std::fprintf(file, "%5s %15.8f %15.8f %15.8f\n", symbols[i].c_str(), values[i].x, values[i].y,
                 values[i].z);
  if (!(append ? CloseWrittenFile(file) : replacement.Commit()))
    RunStatus::ErrorTerminate("Cannot write file \"%s\" completely to export properties. (in %s at line %d, %s)",
                              path, VEXALO_WHERE);
}

}  // namespace vexalo
