// Construction of the model of one task step, dispatched on the model kind.
#include "model/ComputationalData.h"

#include "scf/ElectronRepulsionMatrix.h"
#include "system/RunStatus.h"

namespace vexalo {

ComputationalData::ComputationalData(const Model& model, const InputFile& input,
                                     bool print_details)
    : model(&model), input(&input), print_details(print_details) {
  // The first SCF does not start from a stored wave function.
  wavefunction.IsSCFResult = false;
  switch (model.kind) {
    case 0:
      BuildQuantumChemistryModel();
      break;
    case 1:
      BuildCHARMMModel();
      break;
    case 2:
      BuildQuantumChemistryCHARMMModel();
      break;
    case 7:
      BuildExternalModel();
      break;
    case 3:
      BuildNDDOModel();
      break;
    case 4:
      BuildNDDOCHARMMModelModel();
      break;
    case 5:
      BuildXTBModel();
      break;
    case 6:
      BuildXTBMMModel();
      break;
    default:
      RunStatus::ErrorTerminate("Unknown method: %d. (in %s at line %d, %s)", model.kind,
                                VEXALO_WHERE);
  }
  // Set after every builder, so the basis check keeps the strictness the input asked for.
  if (scf_must_converge) not_strict = false;
}

void ComputationalData::BuildQuantumChemistryModel() {
  SetPrintDetails();
  SetBasisSetInfo();
  BuildMolecule();
  SetQMRegionToAllAtoms();
  BuildQuantumChemicalMolecule();
  BuildBasisSet();
  BuildPseudoPotential();
  CheckBasisSanity();
  BuildPointElectricField();
  SetGhostAtoms();
  CalcGTOPairData();
  CalcNuclearRepulsion();
  CalcPolynomialMatrices(2, Vec3D(0.0, 0.0, 0.0));
  CalcElectronNuclearAttractionMatrix();
  CalcPseudopotentialEnergyMatrix();
  CalcCoreMatrix();
  CalcSchwarzEstimates();
  BuildDFTGrids();
  BiuldPolarizedContinuumModel();
}

}  // namespace vexalo
