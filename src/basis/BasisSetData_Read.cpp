// Basis set: the Gaussian-94 style text format, the library directory and the three forms of
// the basis option (file name, element list, explicit text).
#include <fstream>
#include <sstream>

#include "basis/BasisSetData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

// Turns basis text into the shells of each atom. A file name or an element list yields library
// text, from which the section of an atom's element is cut, rewritten so that combined shells
// become separate ones, and handed to the shell constructor one shell at a time. Shells are
// appended atom by atom, in text order. The atom symbols and Bohr positions must be filled in
// before this runs. Bad input goes to RunStatus::ErrorTerminate, and the code after such a call
// relies on it not returning.
const std::string BasisSetData::BasisSetElementListKeyWord = "element";
const std::string BasisSetData::BasisSetEndKeyWord = "****";
const std::string BasisSetData::InternalBasisSetPath = "basis/";

namespace {

// A shell header: two or three words, the second an integer.
bool IsShellHeader(const std::vector<std::string>& words, int& K) {
  return (words.size() == 2 || words.size() == 3) && Parser::ParseInteger(words[1], K);
}

std::string TrimAll(const std::string& s) {
  // The carriage return counts as a blank because library files are read in binary mode, so a line
  // ending in CR LF keeps its CR after getline.
  const char* blanks = " \t\r\n";
  const std::string::size_type b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

std::string BasisSetData::ReadLibraryFile(const std::string& name) {
  const std::string libraryPath =
      RunStatus::GetProgramAbsolutePath() + InternalBasisSetPath + Parser::ToLowerCase(name);
  std::ifstream in;
  if (!IsNonRegularFile(libraryPath)) in.open(libraryPath, std::ios::binary);
  // Reached when the library copy did not open: the name now serves as an ordinary path with its
  // case kept. A library file therefore hides a user file of the same name.
  if (!in.is_open() && !IsNonRegularFile(name)) in.open(name, std::ios::binary);
  if (!in.is_open())
    RunStatus::ErrorTerminate("Cannot open basis set file \"%s\" or \"%s\". (in %s at line %d, %s)",
                              libraryPath.c_str(), name.c_str(), VEXALO_WHERE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void BasisSetData::BuildFromFile(const std::string& name) {
  const std::string text = ReadLibraryFile(name);
  for (int i = 0; i < static_cast<int>(atomSymbols.size()); ++i) BuildForAtom(i, text);
}

void BasisSetData::BuildFromElementList(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> texts;
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.size() != 2)
      RunStatus::ErrorTerminate(
          "There must be 2 words for each item in basis set list, but not \"%s\". (in %s at line "
          "%d, %s)",
          line.c_str(), VEXALO_WHERE);
    // The file is read before emplace tests for a duplicate, so a repeated element line still
    // needs a readable file although its text is dropped.
    const std::string text = ReadLibraryFile(words[1]);
    texts.emplace(Parser::ToLowerCase(words[0]), text);  // the first line of an element wins
  }
  for (int i = 0; i < static_cast<int>(atomSymbols.size()); ++i) {
    // Both sides are lower-cased, so "CL" in the list serves an atom spelled "Cl". Listed elements
    // that no atom uses are not an error.
    std::map<std::string, std::string>::const_iterator it =
        texts.find(Parser::ToLowerCase(atomSymbols[i]));
    if (it == texts.end())
      RunStatus::ErrorTerminate("Cannot find basis set for element %s. (in %s at line %d, %s)",
                                atomSymbols[i].c_str(), VEXALO_WHERE);
    BuildForAtom(i, it->second);
  }
}

void BasisSetData::ExtractElementInformation(const std::string& symbol, const std::string& text,
                                             std::string& section) const {
  section.clear();
  const std::string lowerSymbol = Parser::ToLowerCase(symbol);
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> words;
  bool found = false;
  while (std::getline(in, line)) {
    Parser::SplitSentence(line, words);
    int value = 0;
    // Exactly two words are required, so the shell header "S 3 1.00" is not taken for the start of
    // sulphur's section, while "S 0" is.
    if (words.size() == 2 && Parser::ParseInteger(words[1], value) &&
        Parser::ToLowerCase(words[0]) == lowerSymbol) {
      found = true;
      break;
    }
  }
  if (!found)
    RunStatus::ErrorTerminate("Cannot find basis set information for \"%s\". (in %s at line %d, %s)",
                              symbol.c_str(), VEXALO_WHERE);
  // Reading goes on after the element line, so the section holds neither that line nor the end
  // mark. Running out of text before the mark is an error, which catches a truncated file.
  while (std::getline(in, line)) {
    if (TrimAll(line) == BasisSetEndKeyWord) return;
    section += line;
    section += '\n';
  }
  RunStatus::ErrorTerminate(
      "The basis set information for \"%s\" does not terminate with \"%s\". (in %s at line %d, %s)",
      symbol.c_str(), BasisSetEndKeyWord.c_str(), VEXALO_WHERE);
}

void BasisSetData::BuildForAtom(int atom, const std::string& text) {
  std::string section;
  ExtractElementInformation(atomSymbols[atom], text, section);
  std::istringstream in(section);
  std::string line, output;
  std::vector<std::string> words, data;
  while (std::getline(in, line)) {
    Parser::SplitSentence(line, words);
    int K = 0;
    // Lines that are not shell headers are dropped here, because BuildShells stops with an error
    // on them.
    if (!IsShellHeader(words, K)) continue;
    const std::string label = Parser::ToUpperCase(words[0]);
    if (label == "SP" || label == "SPD") {
      const size_t numWords = label == "SP" ? 3 : 4;
      std::vector<std::string> shellTexts(numWords - 1);
      const char* letters[] = {"S  ", "P  ", "D  "};
      // Each partial shell repeats the contraction count. Under "SP 1 1.00" the row "0.5 0.1 0.2"
      // becomes "0.5 0.1" for S and "0.5 0.2" for P: a shared exponent and one coefficient each.
      for (size_t s = 0; s + 1 < numWords; ++s)
        shellTexts[s] = std::string(letters[s]) + words[1] + "  1.00\n";
      for (int k = 0; k < K; ++k) {
        std::string dataLine;
        if (!std::getline(in, dataLine)) dataLine.clear();
        Parser::SplitSentence(dataLine, data);
        if (data.size() != numWords) {
          if (numWords == 3)
            RunStatus::ErrorTerminate(
                "Basis set format at \"%s\" is incorrect. There should be 3 numbers for SP basis "
                "set. (in %s at line %d, %s)",
                dataLine.c_str(), VEXALO_WHERE);
          RunStatus::ErrorTerminate(
              "Basis set format at \"%s\" is incorrect. There should be 4 numbers for SPD basis "
              "set. (in %s at line %d, %s)",
              dataLine.c_str(), VEXALO_WHERE);
        }
        for (size_t s = 0; s + 1 < numWords; ++s)
          shellTexts[s] += data[0] + " " + data[s + 1] + "\n";
      }
      // All of S goes out before P, since a header must be followed directly by its own rows.
      for (const std::string& t : shellTexts) output += t;
      continue;
    }
    output += line + "\n";
    // A count of zero or less still takes one data line. BuildShells applies the same rule, and
    // the two must agree or a data line would be read as a header.
    const int numData = K > 0 ? K : 1;
    for (int k = 0; k < numData; ++k) {
      std::string dataLine;
      if (!std::getline(in, dataLine)) break;
      output += dataLine + "\n";
    }
  }
  BuildShells(atom, output);
}

void BasisSetData::BuildShells(int atom, const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> words;
  while (std::getline(in, line)) {
    Parser::SplitSentence(line, words);
    int K = 0;
    if (!IsShellHeader(words, K))
      RunStatus::ErrorTerminate(
          "Basis set format at \"%s\" is incorrect. It should be like \"P(angular momentum) "
          "5(contraction degree) 1.00(real number)\" or \"0  10  1.00\". (in %s at line %d, %s)",
          line.c_str(), VEXALO_WHERE);
    // Refused before the shell is built: its normalisation alone runs over nCart(l) components.
    int L = 0;
    // Only a numeric label is checked here; a letter label fails the parse and goes on to the
    // shell constructor.
    if (Parser::ParseInteger(words[0], L) && L > ContractedGaussianBasisShell::MaxL)
      RunStatus::ErrorTerminate(
          "The angular momentum %d at \"%s\" for atom %d (%s) is not supported. The highest "
          "angular momentum of a shell is %d (I). (in %s at line %d, %s)",
          L, line.c_str(), atom + 1, atomSymbols[atom].c_str(), ContractedGaussianBasisShell::MaxL,
          VEXALO_WHERE);
    std::string shellText = line + "\n";
    const int numData = K > 0 ? K : 1;
    for (int k = 0; k < numData; ++k) {
      std::string dataLine;
      if (!std::getline(in, dataLine)) break;
      shellText += dataLine + "\n";
    }
    shells.emplace_back(shellText, atomCoordsBohr[atom], atom);
  }
}

}  // namespace vexalo
