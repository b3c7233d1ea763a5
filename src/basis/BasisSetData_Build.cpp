// Basis set: the entry from a molecule.
#include "basis/BasisSetData.h"
#include "chem/Molecule.h"

namespace vexalo {

void BasisSetData::Build(const Molecule& molecule, const std::vector<std::string>& lines) {
  Build(molecule.GetSymbols(), molecule.GetCRTcoordsBohr(), lines);
  this->molecule = &molecule;
}

}  // namespace vexalo
