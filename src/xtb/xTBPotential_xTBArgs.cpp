// The "xtb" block: charge, unpaired electrons, GFN version, implicit solvent, electronic
// temperature and parameter file of the tight-binding model.
#include "system/BlockKeywords.h"
#include "xtb/xTBPotential.h"

namespace vexalo {

void xTBPotential::xTBArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  const BlockKeywords keywords(
      "xtb",
      {{"chrg", A::Integer([this](int c) { chrg = c; }, "an integer.")},
       {"uhf", A::Integer([this](int u) { uhf = u; }, "an integer.")},
       {"gfn", A::Integer([this](int v) { gfn = v; }, "only 1 and 2.",
                          {A::Limit{[](double g) { return g == 1 || g == 2; }, "only 1 and 2."}})},
       {"gbsa", A::Text(gbsa)},
       // A temperature in Kelvin: 0 is the plain aufbau occupation, below it there is none.
       {"etemp", A::Real([this](double t) { etemp = t; }, "a real number.",
                         {A::NonNegative("real number")})},
       {"vparam", A::Text(vparam)}});
  keywords.Read(lines, VEXALO_WHERE);
}

}  // namespace vexalo
