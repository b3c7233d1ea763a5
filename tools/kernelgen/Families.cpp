// The table of registered kernel families. A new family adds one line here, one module
// defining its build function and one tarnu_kernel_family() line in src/basis/kernels.cmake.
#include "Families.h"

namespace kernelgen {

std::vector<Family> const& Families() {
  static const std::vector<Family> families = {
      {"spherical-transforms", BuildSphericalTransforms},
      {"energy-transfers", BuildEnergyTransfers},
      {"older-transfers", BuildOlderTransfers},
      {"derivative-transfers", BuildDerivativeTransfers},
      {"nuclear-attraction-vrr", BuildNuclearAttractionVRR},
      {"repulsion-vertical", BuildRepulsionVertical},
      {"repulsion-d1-vertical", BuildRepulsionDerivativeVertical},
      {"repulsion-rys-energy", BuildRepulsionRysEnergy},
      {"repulsion-os-d1-vertical", BuildRepulsionOSDerivativeVertical},
      {"newer-derivative-transfers", BuildNewerDerivativeTransfers},
      {"older-transfers-extra", BuildOlderTransfersExtra},
      {"second-derivative-transfers", BuildSecondDerivativeTransfers},
  };
  return families;
}

}  // namespace kernelgen
