// The NDDO model of a task step: the molecule of block "mol" is the QM region, and the NDDO
// engine works on a copy of it. No basis set, one-electron data or grids are built.
#include "model/ComputationalData.h"

#include <utility>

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

void ComputationalData::CalcNDDOEnergyGrad(NDDO& nddo, const NDDO::NDDOArgs& args) {
  NDDO::Region region;
  region.qm = &mol_nddo;
  region.all = &mol_all;
  region.qm_indices.reserve(qm_region.size());
  for (const auto& atom : qm_region) region.qm_indices.push_back(atom.first);
  region.charges = &charmm.GetCharges();
  NDDO::NDDOArgs run = args;
  run.not_strict = not_strict;
  // An energy evaluation leaves the gradient of the last gradient evaluation in place.
  std::vector<Vec3D> gradient = std::move(nddo_results.gradient);
  nddo.CalcEnergyGrad(run, region, nddo_results);
  if (!args.calc_grad) nddo_results.gradient = std::move(gradient);
  mm_atoms = nddo_results.mm_atoms;
}

}  // namespace vexalo
