// The machine this run uses: OpenMP threads, the node record printed in the run header, the
// calling thread's number, the user, and free scratch space. One process: no message passing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexalo {

// GPU support is not built; the record keeps the place the node table gives it.
class CUDADevice {
 public:
  void Detect() {}
};

class ComputationalResource {
 public:
  static constexpr int MasterRank = 0;

  struct MPIInfo {
    int rank = 0;
    int count = 1;
  };

  struct Node {
    std::string hostname;
    uint64_t memory = 0;   // total physical memory, bytes
    int cores = 0;         // logical processors
    int openmp_threads = 0;
    int gpu_count = 0;
    CUDADevice gpu;
  };

  static void Initialize(int threads);
  static void InitializeNodesInfo();
  static void Finalize() {}
  static int GetOpenMPRank();
  // Threads of this process's node record: the count every parallel region uses and per-thread
  // engines and buffers are sized by. Outside a run (unit tests) there is no node record and
  // the runtime's maximum serves.
  static int GetNumOpenMPThreads();
  static int GetMPIRank() { return mpi_rank; }
  static const std::vector<Node>& GetNodes() { return nodes; }
  static std::string GetUsername();
  // Free bytes on the disk that holds `path`; 0 when it cannot be queried.
  static uint64_t GetFreeDiskSize(const std::string& path);

 private:
  static int mpi_rank;
  static MPIInfo mpi_info;
  static std::vector<Node> nodes;
};

}  // namespace vexalo
