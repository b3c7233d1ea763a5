// The energy of a prescribed wave function: the guess gives the orbitals, one Fock build gives
// the energy terms, and nothing iterates.
#include "model/ComputationalData.h"
#include "scf/SelfConsistentField.h"

namespace vexalo {

void SelfConsistentField::CalcEnergySpecificWavefunction(const SCFArgs& args,
                                                         ComputationalData& data,
                                                         const SCFGuess& guess,
                                                         const bool& orthogonalise_first) {
  // Only the energy table is printed, whatever the print level asks.
  VerbosePrint = false;
  ProgressPrint = true;
  SetArguments(args, guess, data);
  AllocateSpaces(data);
  TransformOneElectronMatrixToKSpace(data);
  SetInitialGuess(args, guess, data);
  if (orthogonalise_first) OrthogonalizeMOs();
  CalcDensityMatrices();
  CalcFockMatrix(data);
  CalcEnergies();
  PrintEnergies();
  AssignResults(data);
}

}  // namespace vexalo
