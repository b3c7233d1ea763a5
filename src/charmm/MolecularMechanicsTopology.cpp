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

// The count line of a section as read: the line itself and the count of its first word.
struct CountLine {
  std::string line;
  int count = 0;
};

// A section whose entries disagree with the count it states.
[[noreturn]] void CountError(const std::string& path, const char* label, const char* what,
                             const CountLine& header, long held) {
  RunStatus::ErrorTerminate(
      "In the PSF file \"%s\", section %s counts %d %s in its count line \"%s\", but holds %ld. (in %s "
      "at line %d, %s)",
      path.c_str(), label, header.count, what, header.line.c_str(), held, VEXALO_WHERE);
}

// Reads a count line: its first word must be an integer. A "!" label after it must be the
// expected one (up to a colon), so that a deleted count line is not taken for the next
// section's; a line without a label is taken by its position.
CountLine ReadCountLine(const std::string& line, const std::string& path, const char* label,
                        const char* what) {
  std::vector<std::string> words;
  Parser::SplitSentence(line, words);
  CountLine header;
  const std::string::size_type first = line.find_first_not_of(" \t\r");
  if (first != std::string::npos)
    header.line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
  if (words.empty() || !Parser::ParseInteger(words[0], header.count)) FormatError(path, line);
  if (words.size() > 1 && words[1][0] == '!' && words[1].substr(0, words[1].find(':')) != label)
    RunStatus::ErrorTerminate(
        "In the PSF file \"%s\", the line \"%s\" stands where the count line of section %s (%s) "
        "should be. (in %s at line %d, %s)",
        path.c_str(), header.line.c_str(), label, what, VEXALO_WHERE);
  return header;
}

// The index sections in file order, each with the label the writers give it.
struct IndexSection {
  const char* label;
  const char* entries;
  const char* entry;
  int width;  // atom numbers per entry
};

const IndexSection kBondSection{"!NBOND", "bonds", "bond", 2};
const IndexSection kAngleSection{"!NTHETA", "angles", "angle", 3};
const IndexSection kDihedralSection{"!NPHI", "dihedrals", "dihedral", 4};
const IndexSection kImproperSection{"!NIMPHI", "impropers", "improper", 4};

// One index section: a header line starting with an integer count, then integers on any number
// of lines up to the first empty line or the end of the file. Blank lines before the header
// (more than one between two sections) are passed over; a file that ends before the header
// quotes an empty line. The integers must form tuples of the section's width, as many as the
// count says.
void ReadIndexSection(Lines& in, const std::string& path, const IndexSection& section,
                      std::vector<int>& numbers) {
  const int width = section.width;
  numbers.clear();
  std::vector<std::string> words;
  std::string line;
  while (!in.AtEnd()) {
    line = in.Take();
    Parser::SplitSentence(line, words);
    if (!words.empty()) break;
  }
  if (words.empty()) line.clear();
  const CountLine header = ReadCountLine(line, path, section.label, section.entries);
  const int count = header.count;
  // A negative or absurd count reserves nothing; it is refused below.
  if (count > 0 && count < (1 << 26)) numbers.reserve(static_cast<size_t>(count) * width);
  while (!in.AtEnd()) {
    const std::string& entry = in.Take();
    Parser::SplitSentence(entry, words);
    if (words.empty()) break;
    for (const std::string& w : words) {
      int v = 0;
      if (!Parser::ParseInteger(w, v)) FormatError(path, entry);
      numbers.push_back(v);
    }
  }
  if (numbers.size() % width != 0)
    RunStatus::ErrorTerminate("There should be %dn number of %s indices in \"%s\" but not %d. (in %s at line %d, %s)",
                              width, section.entry, path.c_str(), static_cast<int>(numbers.size()), VEXALO_WHERE);
  const long held = static_cast<long>(numbers.size() / width);
  if (held != count) CountError(path, section.label, section.entries, header, held);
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
  const CountLine title_header =
      ReadCountLine(in.AtEnd() ? std::string() : in.Take(), path, "!NTITLE", "remarks");
  const int titles = title_header.count;
  // The remarks: the lines up to the next blank line, which ends the section.
  long remarks = 0;
  bool ended = false;
  while (!in.AtEnd()) {
    Parser::SplitSentence(in.Take(), words);
    if (words.empty()) {
      ended = true;
      break;
    }
    ++remarks;
  }
  if (!ended && remarks < static_cast<long>(titles) + 1)
    RunStatus::ErrorTerminate("In the PSF file \"%s\", there should be %d remarks. (in %s at line %d, %s)",
                              path.c_str(), titles, VEXALO_WHERE);
  if (remarks != titles) CountError(path, "!NTITLE", "remarks", title_header, remarks);
  const CountLine atom_header =
      ReadCountLine(in.AtEnd() ? std::string() : in.Take(), path, "!NATOM", "atoms");
  const int natoms = atom_header.count;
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
    // The blank line that ends the section, reached before the counted atoms.
    if (words.empty()) CountError(path, "!NATOM", "atoms", atom_header, k);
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
  // The blank line after the atoms. Atom lines beyond the count stand there instead; any other
  // line is a misplaced one.
  long held = static_cast<long>(atoms.size());
  if (!in.AtEnd()) {
    const std::string& after = in.Take();
    Parser::SplitSentence(after, words);
    if (words.size() == 9 || words.size() == 11) {
      ++held;
      while (!in.AtEnd()) {
        Parser::SplitSentence(in.Take(), words);
        if (words.size() != 9 && words.size() != 11) break;
        ++held;
      }
    } else if (!words.empty()) {
      FormatError(path, after);
    }
  }
  if (held != natoms) CountError(path, "!NATOM", "atoms", atom_header, held);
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
  ReadIndexSection(in, path, kBondSection, numbers);
  for (size_t k = 0; k < numbers.size(); k += 2)
    bonds.push_back({check(numbers[k]), check(numbers[k + 1])});
  ReadIndexSection(in, path, kAngleSection, numbers);
  for (size_t k = 0; k < numbers.size(); k += 3)
    angles.push_back({check(numbers[k]), check(numbers[k + 1]), check(numbers[k + 2])});
  ReadIndexSection(in, path, kDihedralSection, numbers);
  for (size_t k = 0; k < numbers.size(); k += 4)
    dihedrals.push_back({check(numbers[k]), check(numbers[k + 1]), check(numbers[k + 2]),
                         check(numbers[k + 3])});
  ReadIndexSection(in, path, kImproperSection, numbers);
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
