// Instantaneous energy estimators of a ring polymer, each consistent with the action it was
// sampled with: primitive and centroid-virial kinetic energies and the potential energy (and,
// with isotope exchange, the potential of the substituted bead sets). Hartree throughout.
#pragma once

#include "pi/PathIntegral.h"

namespace vexalo {
namespace PathIntegralEnergyEstimator {

class PIMCEnergyEstimator {
 public:
  void CalcPAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args, PathIntegral::PIBeads& beads) const;
  void CalcTIAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args, PathIntegral::PIBeads& beads) const;
  void CalcSCAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args, PathIntegral::PIBeads& beads) const;
  void CalcCAEnergy(PathIntegral::PISnapshot& snap, const PathIntegral::PIArgs& args, PathIntegral::PIBeads& beads) const;
  // Mean bead potential (0 for an empty ring).
  double CalcPAPotential(PathIntegral::PISnapshot& snap, PathIntegral::PIBeads& beads) const;
};

}  // namespace PathIntegralEnergyEstimator
}  // namespace vexalo
