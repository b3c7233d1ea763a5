// The "xtb" block: charge, unpaired electrons, GFN version, implicit solvent, electronic
// temperature and parameter file of the tight-binding model.
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "xtb/xTBPotential.h"

namespace vexalo {

void xTBPotential::xTBArgs::Set(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    Parser::SplitSentence(line, words);
    if (words.empty()) continue;
    const std::string key = Parser::ToLowerCase(words[0]);
    const char* k = words[0].c_str();
    const bool known = key == "chrg" || key == "uhf" || key == "gfn" || key == "gbsa" ||
                       key == "etemp" || key == "vparam";
    if (!known)
      RunStatus::ErrorTerminate("Unknown keyword in \"xtb\": \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    if (words.size() != 2)
      RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)", k,
                                VEXALO_WHERE);
    const std::string& value = words[1];
    const char* v = value.c_str();
    if (key == "chrg") {
      int c = 0;
      if (!Parser::ParseInteger(value, c))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)", v,
            k, VEXALO_WHERE);
      chrg = c;
    } else if (key == "uhf") {
      if (!Parser::ParseInteger(value, uhf))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be an integer. (in %s at line %d, %s)", v,
            k, VEXALO_WHERE);
    } else if (key == "gfn") {
      int g = 0;
      if (!Parser::ParseInteger(value, g) || (g != 1 && g != 2))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be only 1 and 2. (in %s at line %d, %s)",
            v, k, VEXALO_WHERE);
      gfn = g;
    } else if (key == "gbsa") {
      gbsa = value;
    } else if (key == "etemp") {
      double t = 0.0;
      if (!Parser::ParseRealNumber(value, t))
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a real number. (in %s at line %d, %s)",
            v, k, VEXALO_WHERE);
      // A temperature in Kelvin: 0 is the plain aufbau occupation, below it there is none.
      if (t < 0.0)
        RunStatus::ErrorTerminate(
            "Invalid argument \"%s\" for \"%s\". It should be a non-negative real number. (in "
            "%s at line %d, %s)",
            v, k, VEXALO_WHERE);
      etemp = t;
    } else {
      vparam = value;
    }
  }
}

}  // namespace vexalo
