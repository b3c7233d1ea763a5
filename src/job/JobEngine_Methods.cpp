// Method-word classifiers: which model kind a lower-case method word names.
#include <array>

#include "dft/XCFunctional.h"
#include "job/JobEngine.h"

namespace vexalo {

namespace {

// Splits a combined word at its first "/"; false (parts untouched) without one.
bool SplitCombined(const std::string& word, std::string& qm, std::string& mm) {
  // Only the first slash counts: "hf/charmm" gives "hf" and "charmm", while "hf/charmm/x" leaves
  // "charmm/x" in mm and so fails the callers' test.
  std::string::size_type slash = word.find('/');
  if (slash == std::string::npos) return false;
  qm = word.substr(0, slash);
  mm = word.substr(slash + 1);
  return true;
}

}  // namespace

bool JobEngine::IsSCF(const std::string& word) { return word == "hf" || XCFunctional::IsAvailable(word); }

bool JobEngine::IsCHARMM(const std::string& word) { return word == "charmm"; }

bool JobEngine::IsQMMM(const std::string& word, std::string& qm, std::string& mm) {
  // qm and mm are overwritten as soon as the word has a slash, even if the result is then false.
  // Callers may use them only after a true result.
  if (!SplitCombined(word, qm, mm)) return false;
  return IsSCF(qm) && mm == "charmm";
}

bool JobEngine::IsNDDO(const std::string& word) {
  static const std::array<const char*, 9> names = {"mndo", "am1d", "pm3d", "pmow", "am1",
                                                   "rm1",  "pm3",  "pm6",  "pmo"};
  // Compares whole words by content, so "pm3" does not match "pm3d" and the order of the names
  // does not matter.
  for (const char* name : names)
    if (word == name) return true;
  return false;
}

bool JobEngine::IsNDDOMM(const std::string& word, std::string& qm, std::string& mm) {
  if (!SplitCombined(word, qm, mm)) return false;
  return IsNDDO(qm) && mm == "charmm";
}

bool JobEngine::IsXTB(const std::string& word) { return word == "xtb"; }

// Tests the whole word without splitting it, so no parts are handed back.
bool JobEngine::IsXTBMM(const std::string& word) { return word == "xtb/charmm"; }

bool JobEngine::IsExternal(const std::string& word) { return word == "external"; }

bool JobEngine::IsNOSI(const std::string& word) { return word == "nosi"; }

}  // namespace vexalo
