// Pseudopotential library: the section format, the library directory and the attachment of
// one pseudopotential per matching atom.
#include "basis/PseudoPotentialData.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "chem/Molecule.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Collects one PseudoPotential for each atom whose element has a section in the given text. Build
// chooses between a named file and explicit lines, and both routes end in
// BuildFromExplicitDefinition, which reads the stored symbols and coordinates, so these are set
// first. Build then sorts the results by atom and sums up the core electrons and the highest
// angular momentum.
const std::string PseudoPotentialData::InternalPseudoPotentialPath = "pseudopotential/";
const std::string PseudoPotentialData::PseudopotentialEndKeyWord = "****";

namespace {
std::string TrimAll(const std::string& s) {
  const char* blanks = " \t\r\n";
  const std::string::size_type b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}
}  // namespace

void PseudoPotentialData::Build(Molecule const& mol, std::vector<std::string> const& lines) {
  Build(mol.GetSymbols(), mol.GetCRTcoordsBohr(), lines);
  // Only the address is kept, so mol has to outlive any use of this pointer.
  molecule = &mol;
}

void PseudoPotentialData::Build(std::vector<std::string> const& symbols,
                                std::vector<Vec3D> const& coordsBohr,
                                std::vector<std::string> const& lines) {
  atomSymbols = symbols;
  atomCoordsBohr = coordsBohr;
  pseudoPotentials.clear();
  std::vector<std::string> words;
  // A single string of one word is taken as a file name; a single string of several words is
  // already the definition text.
  if (lines.size() == 1) Parser::SplitSentence(lines[0], words);
  if (lines.size() == 1 && words.size() == 1) {
    BuildFromFile(words[0]);
  } else if (lines.size() == 1) {
    BuildFromExplicitDefinition(lines[0]);
  } else {
    std::string text;
    // The line breaks are put back because the section reader splits the text at them.
    for (const std::string& line : lines) text += line + "\n";
    BuildFromExplicitDefinition(text);
  }
  // Atoms are added section by section: for Rh, Ag, Rh with the Rh section first the order is 0,
  // 2, 1, and sorting restores 0, 1, 2. Being stable, it keeps text order when two sections match
  // one atom.
  std::stable_sort(pseudoPotentials.begin(), pseudoPotentials.end(),
                   [](const PseudoPotential& a, const PseudoPotential& b) {
                     return a.GetCenterIdx() < b.GetCenterIdx();
                   });
  totalNumCoreElectrons = 0;
  // Stays -1 when no atom matched, which differs from 0, a potential with a local operator alone.
  maxL = -1;
  for (const PseudoPotential& p : pseudoPotentials) {
    totalNumCoreElectrons += p.GetNumCoreElectrons();
    maxL = std::max(maxL, p.GetMaxL());
  }
}

void PseudoPotentialData::BuildFromFile(std::string const& name) {
  const std::string libraryPath = RunStatus::GetProgramAbsolutePath() +
                                  InternalPseudoPotentialPath + Parser::ToLowerCase(name);
  std::ifstream in;
  // The library is tried first under the lower-case name, so it wins over a file of the same name;
  // the second attempt uses the name as given.
  if (!IsNonRegularFile(libraryPath)) in.open(libraryPath, std::ios::binary);
  if (!in.is_open() && !IsNonRegularFile(name)) in.open(name, std::ios::binary);
  if (!in.is_open())
    RunStatus::ErrorTerminate(
        "Cannot open pseudopotential file \"%s\" or \"%s\". (in %s at line %d, %s)",
        libraryPath.c_str(), name.c_str(), VEXALO_WHERE);
  std::string text, line;
  while (std::getline(in, line)) {
    // Binary mode keeps the carriage return of CRLF files, so it is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line + "\n";
  }
  BuildFromExplicitDefinition(text);
}

void PseudoPotentialData::BuildFromExplicitDefinition(std::string const& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> words;
  while (std::getline(in, line)) {
    Parser::SplitSentence(line, words);
    int value = 0;
    // A section opens with two words, the second an integer, as in "Rh 0"; other lines between
    // sections are skipped.
    if (words.size() != 2 || !Parser::ParseInteger(words[1], value)) continue;
    const std::string element = Parser::ToLowerCase(words[0]);
    std::string body;
    while (std::getline(in, line)) {
      // Without an end mark the body runs to the end of the text and takes in any later sections.
      if (TrimAll(line) == PseudopotentialEndKeyWord) break;
      body += line + "\n";
    }
    // Each matching atom parses the body anew with its own position. An element absent from the
    // molecule is never parsed, so errors in its section go unreported.
    for (int i = 0; i < static_cast<int>(atomSymbols.size()); ++i)
      if (Parser::ToLowerCase(atomSymbols[i]) == element)
        pseudoPotentials.emplace_back(body, atomCoordsBohr[i], i);
  }
}

}  // namespace vexalo
