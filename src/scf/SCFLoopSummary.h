// The end of an SCF iteration loop, shared by the standard and the block-localised loops: the
// summary under the iteration table, and the text of the stop for an SCF that did not converge
// (each caller stops with it itself, so the message names the caller's place).
#pragma once

#include <string>

#include "scf/ElectronRepulsionMatrix.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

constexpr const char* kSCFNotConvergedMessage =
    "SCF calculation does not converge. Tasks like geometry optimization or molecular "
    "dynamics will be ceased. However, if you think this does not matter, you can add the "
    "following lines in the input file:\n    output\n        not_strict\n    end\n\n (in %s "
    "at line %d, %s)";

// `iterations` is the count the summary line shows; `eri` may be null (no integral cache).
inline void PrintSCFLoopSummary(const std::string& dashes, bool converged, int iterations,
                                double seconds, const ElectronRepulsionMatrix* eri) {
  mprintf("%s\n", dashes.c_str());
  mprintf(" %s in %d iterations. (%.3f seconds)\n",
          converged ? "Great (^ _ ^) SCF has converged" : "Oop (@ o @) SCF does NOT converge",
          iterations, seconds);
  const unsigned long long memory = eri ? eri->GetUsedMemorySize() : 0;
  const unsigned long long disk = eri ? eri->GetUsedDiskSize() : 0;
  mprintf(" Average memory used by each MPI process: %s\n", ByteToHuman(memory).c_str());
  mprintf(" Average disk used by each MPI process:   %s\n", ByteToHuman(disk).c_str());
  mprintf("%s\n", dashes.c_str());
  mprintf("\n");
}

}  // namespace vexalo
