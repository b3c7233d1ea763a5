// The "scfguess" block parser.
#include <algorithm>

#include "scf/SCFOptions.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// Turns the guess keywords into a guess type, a file name and lists of tuples that describe
// fragments, basis spaces, orbital spaces and BLE blocks. Each list entry is one input line,
// handed by the keyword table to a reader that checks the word count before it indexes the words,
// converts the leading integers and then expands the index lists. Repeated lines append further
// entries in input order. SetArguments later reads these lists to build the block localization.
std::vector<int> SortedUnique(std::vector<int> v) {
  // Sorting has to come first because std::unique drops only neighbouring duplicates: 5, 3, 5, 1
  // becomes 1, 3, 5.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The first argument of an entry: a non-negative integer.
int NonNegativeFirst(const std::vector<std::string>& words) {
  int value = 0;
  if (!Parser::ParseInteger(words[1], value) || value < 0)
    RunStatus::ErrorTerminate(
        "The first argument for \"%s\" should be a non-negative integer but not \"%s\". (in %s "
        "at line %d, %s)",
        words[0].c_str(), words[1].c_str(), VEXALO_WHERE);
  return value;
}

// The second argument of an entry, its spin: a non-zero integer.
int SpinSecond(const std::vector<std::string>& words) {
  int value = 0;
  // Negative values pass; only zero and text that is not an integer are refused.
  if (!Parser::ParseInteger(words[2], value) || value == 0)
    RunStatus::ErrorTerminate(
        "The second argument for \"%s\" should be a non-zero integer but not \"%s\". (in %s at "
        "line %d, %s)",
        words[0].c_str(), words[2].c_str(), VEXALO_WHERE);
  return value;
}

// A "frag" (charge, spin, atoms) or "bas" (electrons, spin, atoms) line.
void ReadAtoms(const std::vector<std::string>& words, SCFGuess& guess) {
  const char* k = words[0].c_str();
  // The keyword is compared in lower case because the word is kept as typed, which the error
  // messages also show.
  const bool frag = Parser::ToLowerCase(words[0]) == "frag";
  // The count includes the keyword itself, so four words mean three arguments: two numbers and at
  // least one index item.
  if (words.size() < 4)
    RunStatus::ErrorTerminate(
        "There should be at least 3 arguments for \"%s\". (in %s at line %d, %s)", k,
        VEXALO_WHERE);
  int first = 0;
  // A basis space starts with an electron count, which cannot be negative, but a fragment starts
  // with a charge, which can.
  if (!frag) {
    first = NonNegativeFirst(words);
  } else if (!Parser::ParseInteger(words[1], first)) {
    RunStatus::ErrorTerminate(
        "The first argument for \"%s\" should be an integer but not \"%s\". (in %s at line "
        "%d, %s)",
        k, words[1].c_str(), VEXALO_WHERE);
  }
  const int spin = SpinSecond(words);
  std::vector<int> list;
  for (size_t i = 3; i < words.size(); ++i)
    Parser::AppendIndexRange(words[i], words[0], "scfguess", list);
  // Overlapping ranges would otherwise list an atom or function twice in one space.
  list = SortedUnique(list);
  if (frag) guess.Fragments.emplace_back(first, spin, list);
  else guess.BasisSpaces.emplace_back(first, spin, list);
}

// An "orb" line: electrons, spin and the alpha and beta orbitals of the space.
void ReadOrbitals(const std::vector<std::string>& words, SCFGuess& guess) {
  if (words.size() < 6)
    RunStatus::ErrorTerminate(
        "There should be at least 6 arguments for \"%s\". (in %s at line %d, %s)",
        words[0].c_str(), VEXALO_WHERE);
  const int electrons = NonNegativeFirst(words);
  const int spin = SpinSecond(words);
  std::vector<int> alpha, beta;
  // The index lists begin at word 3, after the electron count and the spin.
  Parser::ReadSpinIndexLists(words, 3, "scfguess", alpha, beta);
  guess.OrbitalSpaces.emplace_back(electrons, spin, alpha, beta);
}

// A "ble" line: the subspace and its alpha and beta orbitals.
void ReadBlock(const std::vector<std::string>& words, SCFGuess& guess) {
  if (words.size() < 4)
    RunStatus::ErrorTerminate(
        "There should be at least 4 arguments for \"%s\". (in %s at line %d, %s)",
        words[0].c_str(), VEXALO_WHERE);
  const int subspace = NonNegativeFirst(words);
  std::vector<int> alpha, beta;
  // A block has no spin entry, so its lists begin one word earlier, at word 2.
  Parser::ReadSpinIndexLists(words, 2, "scfguess", alpha, beta);
  guess.BLEBlocks.emplace_back(subspace, alpha, beta);
}

}  // namespace

void SCFGuess::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  // Wraps a plain reader function as a line handler that passes this object along, so one reader
  // can serve several keywords, as ReadAtoms does for "frag" and "bas".
  auto entries = [this](void (*read)(const std::vector<std::string>&, SCFGuess&)) {
    return A::Line([this, read](const std::vector<std::string>& w) { read(w, *this); });
  };
  const BlockKeywords keywords(
      "scfguess",
      {{"type", A::Word({"hcore", "atmden", "fragden", "mwfn", "bas", "tso"},
                        "\"HCore\", \"AtmDen\", \"MWFN\", \"FragDen\", or \"Bas\".",
                        [this](int w) {
                          // The array follows the order of the word list above, not the order of
                          // the enum: "fragden" is word 2 and picks FragDen. A new word needs its
                          // entry at the same position.
                          const Type kinds[] = {HCore, AtmDen, FragDen, MWFN, Bas, TSO};
                          GuessType = kinds[w];
                        })},
       {"file", A::Text(FileName)},
       {"frag", entries(ReadAtoms)},
       {"bas", entries(ReadAtoms)},
       {"orb", entries(ReadOrbitals)},
       {"ble", entries(ReadBlock)}});
  keywords.Read(lines, VEXALO_WHERE);
  // The default name depends on the guess type, so it can be chosen only after all lines are read.
  // A job named water gets water-ref.mwfn for the TSO guess and water.mwfn for the others.
  if (FileName.empty())
    FileName = RunStatus::GetJobName() + (GuessType == TSO ? "-ref.mwfn" : ".mwfn");
}

}  // namespace vexalo
