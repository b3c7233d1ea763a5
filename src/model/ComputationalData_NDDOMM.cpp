// The NDDO/CHARMM model: the QM region of block "qmmm" is handed to the NDDO engine together
// with the CHARMM charges of the MM atoms, and the NDDO/MM total adds the whole-system force
// field minus the force-field terms of the QM region alone (kcal/mol and kcal/mol/Angstrom).
#include <string>

#include "model/ComputationalData.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void ComputationalData::BuildNDDOCHARMMModelModel() {
  SetPrintDetails();
  SetQMMM();
  BuildMolecule();
  BuildWholeCHARMMForceField();
  BuildMMRegionCHARMMElectricField();
  BuildQMRegionCHARMMElectricField();
  mol_nddo = mol_qm;
}

void ComputationalData::UpdateNDDOCHARMMModel() {
  // The partition stays as built; link hydrogens follow their boundary atoms.
  BuildQuantumChemicalMolecule();
  BuildMMRegionCHARMMElectricField();
  BuildQMRegionCHARMMElectricField();
  mol_nddo = mol_qm;
}

void ComputationalData::CalcNDDOMMCorrection() {
  // Link atoms would need the cap's gradient carried onto the real atoms, which the NDDO/MM
  // total does not do.
  if (boundary_kind == 1)
    RunStatus::ErrorTerminate("IMOMM is not supported in NDDO/MM calculations YET. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  const std::vector<Vec3D> coords = mol_qm.GetCRTcoordsAngstrom();
  qm_mm_energy = charmm_qm.CalcEnergyGrad(coords.data(), qm_mm_grad.data());
  if (model->derivative == 1)
    for (size_t i = 0; i < qm_region.size(); ++i) {
      Vec3D& g = nddomm_correction_gradient[qm_region[i].first];
      g = Vec3D(g.x - qm_mm_grad[i].x, g.y - qm_mm_grad[i].y, g.z - qm_mm_grad[i].z);
    }
  nddomm_correction = -qm_mm_energy;
  CalcIMOMMConstraintTerms();
}

void ComputationalData::CalcNDDOMMEnergyGrad() {
  const int n = mol_all.GetNumAtoms();
  qm_mm_grad.assign(n, Vec3D());
  nddomm_correction_gradient.assign(n, Vec3D());
  nddomm_gradient.assign(n, Vec3D());
  CalcCHARMMEnergyGrad();
  CalcNDDOMMCorrection();
  nddomm_energy = nddo_results.energy + charmm_energy + nddomm_correction;
  if (model->derivative == 1)
    for (int i = 0; i < n; ++i)
      nddomm_gradient[i] =
          Vec3D(nddo_results.gradient[i].x + charmm_gradient[i].x + nddomm_correction_gradient[i].x,
                nddo_results.gradient[i].y + charmm_gradient[i].y + nddomm_correction_gradient[i].y,
                nddo_results.gradient[i].z + charmm_gradient[i].z + nddomm_correction_gradient[i].z);
  const bool p = print_details;
  lmprintf(p, "Polarized NDDO/MM energy\n");
  lmprintf(p, "==================\n");
  lmprintf(p, "Polarized NDDO energy:          %15.8f Kcal/mol\n", nddo_results.energy);
  lmprintf(p, "system MM energy:               %15.8f Kcal/mol\n", charmm_energy + nddomm_correction);
  lmprintf(p, "%s\n", std::string(48, '-').c_str());
  lmprintf(p, "Total NDDO/MM energy:           %15.8f Kcal/mol\n", nddomm_energy);
  lmprintf(p, "\n");
}

}  // namespace vexalo
