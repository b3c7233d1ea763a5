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
  NDDO::Results results;
  nddo.CalcEnergyGrad(args, region, results);
  mm_atoms = std::move(results.mm_atoms);
  nddo_converged = results.converged;
  nddo_num_orbs = results.num_orbs;
  nddo_energy = results.energy;
  nddo_e_elec = results.e_elec;
  nddo_e_core = results.e_core;
  nddo_e_disp = results.e_disp;
  nddo_e_atom = results.e_atom;
  nddo_e_isol = results.e_isol;
  nddo_density = std::move(results.density);
  nddo_mo_coef = std::move(results.mo_coef);
  nddo_orb_energy = std::move(results.orb_energy);
  if (args.calc_grad) nddo_gradient = std::move(results.gradient);
}

}  // namespace vexalo
