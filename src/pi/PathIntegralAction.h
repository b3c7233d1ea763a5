// The potential part W of the discretised path-integral action of a ring polymer, for the
// primitive, Takahashi-Imada, Suzuki-Chin and Chin factorisations. The spring part is sampled
// exactly by the staging and bisection moves, so the Metropolis test needs only W.
#pragma once

#include "pi/PathIntegral.h"

namespace vexalo {
namespace PathIntegralAction {

class PIMCAction {
 public:
  // W in Hartree into `action`; `data` is not used. An unknown action code leaves `action` as is.
  void EvalAction(ComputationalData& data, PathIntegral::PISnapshot& snap, PathIntegral::PIBeads& beads,
                  double& action, const PathIntegral::PIArgs& args) const;
};

// Number of Chin time slices of a ring polymer of `num_beads` beads; stops the run when the
// slices do not cover the ring's beads three by three.
int ChinSlices(const PathIntegral::PIArgs& args, int num_beads);

}  // namespace PathIntegralAction
}  // namespace vexalo
