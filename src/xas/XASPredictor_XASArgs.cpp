// The block "xas": the elements that get core holes, the number of core-excited states per core
// hole and the atoms left out. Element and exclusion lines add up; the lists stay sorted and free
// of repeats.
#include <algorithm>

#include "chem/PeriodicTable.h"
#include "system/BlockKeywords.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "xas/XASPredictor.h"

namespace vexalo {

namespace {

template <class T>
void SortUnique(std::vector<T>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

void RequireArguments(const std::vector<std::string>& w) {
  if (w.size() < 2)
    RunStatus::ErrorTerminate(
        "There should be at least one argument for \"%s\". (in %s at line %d, %s)", w[0].c_str(),
        VEXALO_WHERE);
}

// A word that names an element in some case ("O", also "o"). The case is kept and compared
// later; a word that names no element at all (a typo, a number) would silently select nothing.
bool NamesAnElement(const std::string& word) {
  const std::string lower = Parser::ToLowerCase(word);
  // Row 0 is the dummy atom "X", no element.
  for (int z = 1; z <= PeriodicTable::NumElements; ++z)
    if (lower == Parser::ToLowerCase(PeriodicTable::ElementSymbols[z])) return true;
  return false;
}

}  // namespace

void XASPredictor::XASArgs::Set(const std::vector<std::string>& lines) {
  elements.clear();
  excluded_atoms.clear();
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "xas",
      {// Symbols keep their case: they are compared with the molecule's symbols as they are.
       {"elements", A::Line([this](const std::vector<std::string>& w) {
          RequireArguments(w);
          for (size_t i = 1; i < w.size(); ++i)
            if (!NamesAnElement(w[i]))
              RunStatus::ErrorTerminate(
                  "Invalid argument \"%s\" for \"%s\". It should be an element symbol. (in %s at "
                  "line %d, %s)",
                  w[i].c_str(), w[0].c_str(), VEXALO_WHERE);
          elements.insert(elements.end(), w.begin() + 1, w.end());
          SortUnique(elements);
        })},
       {"num_states", A::PositiveInteger(num_states)},
       {"exclude", A::Line([this](const std::vector<std::string>& w) {
          RequireArguments(w);
          for (size_t i = 1; i < w.size(); ++i)
            Parser::AppendIndexRange(w[i], w[0], "xas", excluded_atoms);
          SortUnique(excluded_atoms);
        })}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
