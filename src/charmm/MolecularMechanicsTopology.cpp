// The molecular-mechanics topology: reading and writing PSF files.
#include "charmm/MolecularMechanicsTopology.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

// Line-by-line access to the whole text of a file.
struct Lines {
  std::vector<std::string> lines;
  size_t next = 0;
  bool AtEnd() const { return next >= lines.size(); }
  const std::string& Take() { return lines[next++]; }
};

[[noreturn]] void FormatError(const std::string& path, const std::string& line) {
  RunStatus::ErrorTerminate("The format of PSF file \"%s\" near \"%s\" is wrong. (in %s at line %d, %s)",
                            path.c_str(), line.c_str(), VEXALO_WHERE);
}

// One index section: a header line starting with an integer count, then integers on any number
// of lines up to the first empty line or the end of the file. Blank lines before the header
// (more than one between two sections) are passed over; a file that ends before the header
// quotes an empty line.
void ReadIndexSection(Lines& in, const std::string& path, std::vector<int>& numbers) {
  numbers.clear();
  std::vector<std::string> words;
  std::string header;
  while (!in.AtEnd()) {
    header = in.Take();
    Parser::SplitSentence(header, words);
    if (!words.empty()) break;
  }
  if (words.empty()) header.clear();
  int count = 0;
  if (words.empty() || !Parser::ParseInteger(words[0], count)) FormatError(path, header);
  // The count only sizes the reservation; a negative or absurd one reserves nothing.
  if (count > 0 && count < (1 << 26)) numbers.reserve(static_cast<size_t>(count) * 4);
  while (!in.AtEnd()) {
    const std::string& line = in.Take();
    Parser::SplitSentence(line, words);
    if (words.empty()) break;
    for (const std::string& w : words) {
      int v = 0;
      if (!Parser::ParseInteger(w, v)) FormatError(path, line);
      numbers.push_back(v);
    }
  }
}

}  // namespace

void MolecularMechanicsTopology::LoadFromPSF(const std::string& path) {
  atoms.clear();
  bonds.clear();
  angles.clear();
  dihedrals.clear();
  impropers.clear();
  std::ifstream file;
  if (!IsNonRegularFile(path)) file.open(path, std::ios::binary);
  if (!file.is_open())
    RunStatus::ErrorTerminate("Cannot open PSF file \"%s\". (in %s at line %d, %s)", path.c_str(),
                              VEXALO_WHERE);
  std::ostringstream text;
  text << file.rdbuf();
  Lines in;
  {
    const std::string s = text.str();
    std::string::size_type start = 0;
    while (start < s.size()) {
      std::string::size_type lf = s.find('\n', start);
      if (lf == std::string::npos) {
        in.lines.push_back(s.substr(start));
        break;
      }
      in.lines.push_back(s.substr(start, lf - start));
      start = lf + 1;
    }
  }
  std::vector<std::string> words;
  // Lines 1 and 2: the flag line and a blank line.
  for (int k = 0; k < 2 && !in.AtEnd(); ++k) in.Take();
  std::string line = in.AtEnd() ? std::string() : in.Take();
  Parser::SplitSentence(line, words);
  int titles = 0;
  if (words.empty() || !Parser::ParseInteger(words[0], titles)) FormatError(path, line);
  for (long k = 0; k < static_cast<long>(titles) + 1; ++k) {
    if (in.AtEnd())
      RunStatus::ErrorTerminate("In the PSF file \"%s\", there should be %d remarks. (in %s at line %d, %s)",
                                path.c_str(), titles, VEXALO_WHERE);
    in.Take();
  }
  line = in.AtEnd() ? std::string() : in.Take();
  Parser::SplitSentence(line, words);
  int natoms = 0;
  if (words.empty() || !Parser::ParseInteger(words[0], natoms)) FormatError(path, line);
  // Each atom takes one line: a count the rest of the file cannot hold stops before it sizes
  // anything.
  if (natoms > 0 && static_cast<size_t>(natoms) > in.lines.size() - in.next)
    RunStatus::ErrorTerminate(
        "In the PSF file \"%s\", there should be %d lines of atomic information. (in %s at line %d, %s)",
        path.c_str(), natoms, VEXALO_WHERE);
  if (natoms > 0) atoms.reserve(static_cast<size_t>(natoms));
  for (int k = 0; k < natoms; ++k) {
    if (in.AtEnd())
      RunStatus::ErrorTerminate(
          "In the PSF file \"%s\", there should be %d lines of atomic information. (in %s at line %d, %s)",
          path.c_str(), natoms, VEXALO_WHERE);
    const std::string& atom_line = in.Take();
    Parser::SplitSentence(atom_line, words);
    if (words.size() != 9 && words.size() != 11) FormatError(path, atom_line);
    Atom a;
    a.segment_name = words[1];
    if (!Parser::ParseInteger(words[2], a.residue_id))
      RunStatus::ErrorTerminate(
          "In the PSF file \"%s\", residue ID should be an integer but not \"%s\". (in %s at line %d, %s)",
          path.c_str(), words[2].c_str(), VEXALO_WHERE);
    a.residue_name = words[3];
    a.name = words[4];
    a.type = words[5];
    if (!Parser::ParseRealNumber(words[6], a.charge))
      RunStatus::ErrorTerminate(
          "In the PSF file \"%s\", charge should be a real number but not \"%s\". (in %s at line %d, %s)",
          path.c_str(), words[6].c_str(), VEXALO_WHERE);
    if (!Parser::ParseRealNumber(words[7], a.mass))
      RunStatus::ErrorTerminate(
          "In the PSF file \"%s\", mass should be a real number but not \"%s\". (in %s at line %d, %s)",
          path.c_str(), words[7].c_str(), VEXALO_WHERE);
    atoms.push_back(a);
  }
  if (!in.AtEnd()) in.Take();  // the blank line after the atoms
  const int n = static_cast<int>(atoms.size());
  std::vector<int> numbers;
  // Every index must name an atom of the file before any consumer uses it as a position.
  auto check = [&](int v) {
    if (v < 1 || v > n) {
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%d", v);
      FormatError(path, buffer);
    }
    return v - 1;
  };
  ReadIndexSection(in, path, numbers);
  if (numbers.size() % 2 != 0)
    RunStatus::ErrorTerminate("There should be 2n number of bond indices in \"%s\" but not %d. (in %s at line %d, %s)",
                              path.c_str(), static_cast<int>(numbers.size()), VEXALO_WHERE);
  for (size_t k = 0; k < numbers.size(); k += 2)
    bonds.push_back({check(numbers[k]), check(numbers[k + 1])});
  ReadIndexSection(in, path, numbers);
  if (numbers.size() % 3 != 0)
    RunStatus::ErrorTerminate("There should be 3n number of angle indices in \"%s\" but not %d. (in %s at line %d, %s)",
                              path.c_str(), static_cast<int>(numbers.size()), VEXALO_WHERE);
  for (size_t k = 0; k < numbers.size(); k += 3)
    angles.push_back({check(numbers[k]), check(numbers[k + 1]), check(numbers[k + 2])});
  ReadIndexSection(in, path, numbers);
  if (numbers.size() % 4 != 0)
    RunStatus::ErrorTerminate("There should be 4n number of dihedral indices in \"%s\" but not %d. (in %s at line %d, %s)",
                              path.c_str(), static_cast<int>(numbers.size()), VEXALO_WHERE);
  for (size_t k = 0; k < numbers.size(); k += 4)
    dihedrals.push_back({check(numbers[k]), check(numbers[k + 1]), check(numbers[k + 2]),
                         check(numbers[k + 3])});
  ReadIndexSection(in, path, numbers);
  if (numbers.size() % 4 != 0)
    RunStatus::ErrorTerminate("There should be 4n number of improper indices in \"%s\" but not %d. (in %s at line %d, %s)",
                              path.c_str(), static_cast<int>(numbers.size()), VEXALO_WHERE);
  for (size_t k = 0; k < numbers.size(); k += 4)
    impropers.push_back({check(numbers[k]), check(numbers[k + 1]), check(numbers[k + 2]),
                         check(numbers[k + 3])});
}

void MolecularMechanicsTopology::SaveAsPSF(const std::string& path) const {
  // The index lists are written as flat arrays of their tuples.
  static_assert(sizeof(Pair) == 2 * sizeof(int) && sizeof(Quad) == 4 * sizeof(int) &&
                    sizeof(Triple) == 3 * sizeof(int),
                "index tuples must be packed");
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f)
    RunStatus::ErrorTerminate("Cannot save the topology to a PSF file \"%s\". (in %s at line %d, %s)",
                              path.c_str(), VEXALO_WHERE);
  std::fprintf(f, "PSF EXT\n\n");
  std::fprintf(f, "       1 !NTITLE\n REMARKS Generated by Quorvel\n\n");
  std::fprintf(f, "%8d !NATOM\n", static_cast<int>(atoms.size()));
  for (size_t i = 0; i < atoms.size(); ++i) {
    const Atom& a = atoms[i];
    std::fprintf(f, "  %8d %-2s        %-4d     %-8s %-4s     %-6s %10.6f %13.4f           0\n",
                 static_cast<int>(i + 1), a.segment_name.c_str(), a.residue_id,
                 a.residue_name.c_str(), a.name.c_str(), a.type.c_str(), a.charge, a.mass);
  }
  std::fprintf(f, "\n");
  auto section = [f](const char* header, int count, int per_line, int width,
                     const int* data) {
    std::fprintf(f, "%8d %s\n", count, header);
    for (int k = 0; k < count; ++k) {
      for (int m = 0; m < width; ++m) std::fprintf(f, "%10d", data[k * width + m] + 1);
      if ((k + 1) % per_line == 0 || k + 1 == count) std::fprintf(f, "\n");
    }
    std::fprintf(f, "\n");
  };
  section("!NBOND: bonds", static_cast<int>(bonds.size()), 4, 2,
          bonds.empty() ? nullptr : bonds[0].data());
  section("!NTHETA: angles", static_cast<int>(angles.size()), 3, 3,
          angles.empty() ? nullptr : angles[0].data());
  section("!NPHI: dihedrals", static_cast<int>(dihedrals.size()), 2, 4,
          dihedrals.empty() ? nullptr : dihedrals[0].data());
  section("!NIMPHI: impropers", static_cast<int>(impropers.size()), 2, 4,
          impropers.empty() ? nullptr : impropers[0].data());
  std::fprintf(f, "       0 !NDON: donors\n\n\n");
  std::fprintf(f, "       0 !NACC: acceptors\n\n\n");
  std::fprintf(f, "       0 !NNB\n\n");
  for (size_t i = 0; i < atoms.size(); ++i) {
    std::fprintf(f, "%8d", 0);
    if ((i + 1) % 8 == 0 || i + 1 == atoms.size()) std::fprintf(f, "\n");
  }
  std::fprintf(f, "\n\n");
  std::fprintf(f, "       1       0 !NGRP\n       0       0       0\n\n");
  if (!CloseWrittenFile(f))
    RunStatus::ErrorTerminate("Cannot save the topology to a PSF file \"%s\" completely. (in %s at line %d, %s)",
                              path.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
