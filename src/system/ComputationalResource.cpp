// Machine facts through the platform's own calls (sysconf, gethostname, getpwuid_r, statvfs).
#include "system/ComputationalResource.h"

#include <omp.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

namespace vexalo {

// Records the host's properties once at start-up in static members and answers later queries from
// them or straight from the system. Initialize sets the OpenMP thread count before it builds the
// node record, because the record stores omp_get_max_threads() and GetNumOpenMPThreads later reads
// it from there.
int ComputationalResource::mpi_rank = 0;
ComputationalResource::MPIInfo ComputationalResource::mpi_info;
std::vector<ComputationalResource::Node> ComputationalResource::nodes;

void ComputationalResource::Initialize(int threads) {
  omp_set_num_threads(threads);
  mpi_info.rank = 0;
  mpi_info.count = 1;
  InitializeNodesInfo();
}

void ComputationalResource::InitializeNodesInfo() {
  Node node;
  std::vector<char> host(2048, '\0');
  // One byte of the zero-filled buffer is withheld from the call, so the name ends in a NUL even
  // if it is cut.
  if (gethostname(host.data(), host.size() - 1) == 0) node.hostname = host.data();
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0)
    node.memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  node.cores = cores > 0 ? static_cast<int>(cores) : 1;
  node.openmp_threads = omp_get_max_threads();
  node.gpu_count = 0;
  node.gpu.Detect();
  mpi_rank = 0;
  // Assigning replaces earlier records, so a repeated call does not add nodes.
  nodes.assign(mpi_info.count, Node());
  nodes[mpi_rank] = node;
}

int ComputationalResource::GetOpenMPRank() { return omp_get_thread_num(); }

int ComputationalResource::GetNumOpenMPThreads() {
  int n = 0;
  if (mpi_rank >= 0 && mpi_rank < static_cast<int>(nodes.size())) n = nodes[mpi_rank].openmp_threads;
  if (n <= 0) n = omp_get_max_threads();
  return n > 0 ? n : 1;
}

std::string ComputationalResource::GetUsername() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  // A user id without a password entry leaves found null, and the numeric id is returned.
  if (found && found->pw_name) return found->pw_name;
  return std::to_string(getuid());
}

uint64_t ComputationalResource::GetFreeDiskSize(const std::string& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return 0;
  // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace vexalo
