// The coordinate update: every engine that moves atoms changes the model's geometry here, and
// the model rebuilds what it derives from the coordinates so the next evaluation sees a
// consistent model. The external kind, which only molecular dynamics evaluates, is built here
// as well: it holds the whole-system molecule and nothing else.
#include <tuple>

#include "model/ComputationalData.h"
#include "system/RunStatus.h"

namespace vexalo {

bool ComputationalData::scf_must_converge = false;

void ComputationalData::BuildExternalModel() {
  SetPrintDetails();
  BuildMolecule();
}

void ComputationalData::UpdateMolCoordsAngstrom(const std::vector<Vec3D>& coordinates,
                                                bool print_details) {
  this->print_details = print_details;
  // A wrong number of positions stops the run in the molecule.
  mol_all.SetCRTcoordsAngstrom(coordinates);
  switch (model->kind) {
    case 0:
      SetQMRegionToAllAtoms();
      BuildQuantumChemicalMolecule();
      BuildBasisSet();
      BuildPseudoPotential();
      BuildPointElectricField();
      // Ghost atoms stay ghosts at the new geometry: their electrons were taken off the count
      // when the model was built, so their nuclear charges must stay off as well.
      for (int a : ghost_atoms) std::get<0>(nuclear_charges[a]) = 0.0;
      CalcGTOPairData();
      CalcNuclearRepulsion();
      CalcPolynomialMatrices(2, Vec3D(0.0, 0.0, 0.0));
      CalcElectronNuclearAttractionMatrix();
      CalcPseudopotentialEnergyMatrix();
      CalcCoreMatrix();
      CalcSchwarzEstimates();
      BuildDFTGrids();
      // The cavity follows the atoms, so that energies and gradients at the new geometry
      // belong to one and the same solvated model.
      if (pcm.IsActive()) TesselatePolarizedContinuumModel();
      break;
    case 1:
      // The force field reads mol_all when it is evaluated.
      break;
    case 2:
      // The QM atom list stays as built; link hydrogens follow their boundary atoms.
      BuildQuantumChemicalMolecule();
      BuildBasisSet();
      BuildPseudoPotential();
      BuildPointElectricField();
      BuildMMRegionCHARMMElectricField();
      BuildQMRegionCHARMMElectricField();
      CalcGTOPairData();
      CalcNuclearRepulsion();
      CalcPolynomialMatrices(2, Vec3D(0.0, 0.0, 0.0));
      CalcElectronNuclearAttractionMatrix();
      CalcPseudopotentialEnergyMatrix();
      CalcCoreMatrix();
      CalcSchwarzEstimates();
      BuildDFTGrids();
      break;
    case 7:
      break;
    case 3:
      UpdateNDDOModel();
      break;
    case 4:
      UpdateNDDOCHARMMModel();
      break;
    case 5:
      SetQMRegionToAllAtoms();
      BuildQuantumChemicalMolecule();
      break;
    case 6:
      // The xTB handles keep their settings; the next single point takes the new positions.
      BuildQuantumChemicalMolecule();
      BuildMMRegionCHARMMElectricField();
      BuildQMRegionCHARMMElectricField();
      break;
    default:
      RunStatus::ErrorTerminate("Unknown method: %d. (in %s at line %d, %s)", model->kind,
                                VEXALO_WHERE);
  }
}

}  // namespace vexalo
