// Registration point of the kernel families: one entry per family module.
#pragma once

#include <vector>

#include "Emitter.h"

namespace kernelgen {

struct Family {
  const char* name;                 // the --family argument, as kernels.cmake names it
  void (*build)(FamilyOutput& out);  // states the family's rule once and emits every member
};

// Each family module defines one build function.
void BuildSphericalTransforms(FamilyOutput& out);
void BuildEnergyTransfers(FamilyOutput& out);
void BuildOlderTransfers(FamilyOutput& out);
void BuildDerivativeTransfers(FamilyOutput& out);
void BuildNuclearAttractionVRR(FamilyOutput& out);
void BuildRepulsionVertical(FamilyOutput& out);
void BuildRepulsionDerivativeVertical(FamilyOutput& out);
void BuildRepulsionRysEnergy(FamilyOutput& out);
void BuildRepulsionOSDerivativeVertical(FamilyOutput& out);
void BuildNewerDerivativeTransfers(FamilyOutput& out);
void BuildOlderTransfersExtra(FamilyOutput& out);
void BuildSecondDerivativeTransfers(FamilyOutput& out);

std::vector<Family> const& Families();

}  // namespace kernelgen
