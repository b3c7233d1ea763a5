// Solvent lookup by name.
#include "chem/Solvents.h"

#include "system/Parser.h"

namespace vexalo {

// Lower-cases the query once, then scans the names linearly; the matching index picks the row in
// each descriptor array, so a solvent must sit at the same position in all of them.
bool Solvents::GetSolventInformation(const std::string& name, SolventInformation& info) {
  const std::string lower = Parser::ToLowerCase(name);
  for (int i = 0; i < NumSolvents; ++i) {
    // Only the query is lower-cased, so names in the table must be stored in lower case to match.
    if (lower != SolventNames[i]) continue;
    info.name = SolventNames[i];
    info.dielectricConstant = DielectricConstants[i];
    info.refractionIndex = RefractionIndices[i];
    info.abrahamAlpha = AbrahamAlphas[i];
    info.abrahamBeta = AbrahamBetas[i];
    info.abomaticity = Abomaticities[i];
    info.halogenicity = Halogenicities[i];
    info.macroSurfaceTension = MacroSurfaceTensions[i];
    return true;
  }
  return false;
}

}  // namespace vexalo
