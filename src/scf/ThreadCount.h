// The number of per-thread engines and buffers a builder makes: the OpenMP thread count of this
// process's node record, which is also the count every parallel region uses.
#pragma once

#include <omp.h>

#include "system/ComputationalResource.h"

namespace vexalo {

inline int BuilderThreadCount() {
  const auto& nodes = ComputationalResource::GetNodes();
  int rank = ComputationalResource::GetMPIRank();
  int n = rank < static_cast<int>(nodes.size()) ? nodes[rank].openmp_threads : 0;
  // Outside a run (unit tests) no node record exists; the runtime's count serves then.
  return n > 0 ? n : omp_get_max_threads();
}

}  // namespace vexalo
