// The NDDO model of a task step: the molecule of block "mol" is the QM region, and the NDDO
// engine works on a copy of it. No basis set, one-electron data or grids are built.
#include "job/ComputationalData.h"

namespace vexalo {

void ComputationalData::BuildNDDOModel() {
  SetPrintDetails();
  BuildMolecule();
  SetQMRegionToAllAtoms();
  BuildQuantumChemicalMolecule();
  mol_nddo = mol_qm;
}

void ComputationalData::UpdateNDDOModel() {
  SetQMRegionToAllAtoms();
  BuildQuantumChemicalMolecule();
  mol_nddo = mol_qm;
}

}  // namespace vexalo
