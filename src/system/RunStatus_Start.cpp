// Start-up: the console check, signal handlers, command line, threads, log, banner, run header
// and the scratch-disk check.
#include <algorithm>
#include <set>

#include "system/CodeInfo.h"
#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

// Takes a run from its arguments to the point where the input file can be read, and returns that
// file's name. The order matters: the start time and the handlers come first, so that a failure
// during the later steps can already be reported with a run time. The command line then supplies
// the thread count for the node record and the job name for the log. The header needs both of
// these, since it prints through the log and lists the nodes. Last come the limits: memory is
// capped at the first node's physical memory, and the disk limit is checked against the scratch
// directory.
std::string RunStatus::Start(int argc, char** argv) {
  CheckRunningEnvironment();
  std::string start_text = GetTime(start_time);
  ProcessSignal();
  ProcessUncaughtException();
  int threads = 1;
  size_t memory = 0, disk = 0;
  std::string input = ParseCommandLine(argc, argv, threads, jobname, scratch_path, memory, disk,
                                       gpu_list);
  // The parser writes through size_t references, which need not be the same type as the uint64_t
  // members, so the limits pass through locals.
  memory_size = memory;
  disk_size = disk;
  ComputationalResource::Initialize(threads);
  Initialize_mprintf(jobname);
  vexalo::srand();
  CodeInfo::PrintInfo();
  PrintRunHeader(argc, argv, start_text);
  // A cache limit beyond the physical memory only reserves address space without backing, and
  // a job that fills it is killed by the kernel without a banner: cap it at the machine's memory.
  const std::vector<ComputationalResource::Node>& nodes = ComputationalResource::GetNodes();
  // Zero stands for an unknown size, and the cap below is then skipped.
  const uint64_t physical = nodes.empty() ? 0 : nodes.front().memory;
  if (memory_size > 0 && physical > 0 && memory_size > physical) {
    Warn("The memory of option \"-m\" (%s) is larger than the physical memory of this machine "
         "(%s). It is lowered to the physical memory.",
         ByteToHuman(memory_size).c_str(), ByteToHuman(physical).c_str());
    // GetUsableMemory returns this member when it is set, so later memory checks use the lowered
    // limit. The header, already printed, shows the requested one.
    memory_size = physical;
  }
  CheckIfScratchDiskSizeEnough();
  return input;
}

// A console program on Linux has no desktop-shell parent to warn about: nothing to check.
void RunStatus::CheckRunningEnvironment() {}

void RunStatus::PrintRunHeader(int argc, char** argv, const std::string& start_text) {
  mprintf("\n");
  mprintf("Program starts at %s.\n", start_text.c_str());
  mprintf("Command line: \" ");
  for (int i = 0; i < argc; ++i) mprintf("%s ", argv[i]);
  mprintf("\"\n");
  mprintf("Job name:          %s\n", jobname.c_str());
  mprintf("Master process ID: %u\n", GetPid());
  mprintf("Scratch directory:                   %s\n", scratch_path.c_str());
  mprintf("Current working path:                %s\n", GetCurrentPath().c_str());
  mprintf("Absolute path of the program:        %s\n", GetProgramAbsolutePath().c_str());
  // A limit of zero means that the option was not given. The temporary string from ByteToHuman
  // lives until the mprintf call ends, so its pointer stays valid there.
  mprintf("Maximum memory for each MPI process: %s\n",
          memory_size ? ByteToHuman(memory_size).c_str() : "Unlimited");
  mprintf("Maximum disk for each MPI process:   %s\n",
          disk_size ? ByteToHuman(disk_size).c_str() : "Unlimited");
  mprintf("\n");
  mprintf("User: %s\n", ComputationalResource::GetUsername().c_str());
  const std::vector<ComputationalResource::Node>& nodes = ComputationalResource::GetNodes();
  // The set counts a host once even when several node records share its name, and lists the names
  // in sorted order.
  std::set<std::string> hosts;
  for (const auto& node : nodes) hosts.insert(node.hostname);
  mprintf("# Physical nodes: %d\n", static_cast<int>(hosts.size()));
  mprintf("Physical node names: ");
  for (const auto& host : hosts) mprintf("%s ", host.c_str());
  mprintf("\n");
  mprintf("MPI is disabled in this version.\n");
  mprintf("%5s %30s %20s %8s %8s\n", "Rank", "Hostname", "Memory (GB)", "#Cores", "#OpenMP");
  // The shift by 30 gives whole units of 2^30 bytes, rounded down: 17179869183 bytes, one short of
  // 16 units, prints as 15.
  for (size_t i = 0; i < nodes.size(); ++i)
    mprintf("%5d %30s %20llu %8d %8d\n", static_cast<int>(i), nodes[i].hostname.c_str(),
            static_cast<unsigned long long>(nodes[i].memory >> 30), nodes[i].cores,
            nodes[i].openmp_threads);
  mprintf("CUDA is disabled in this version.\n");
  mprintf("\n");
}

// With "-d 2" the directory needs at least 2147483648 free bytes; exactly that many passes.
// Without a disk limit the free space is not even queried.
void RunStatus::CheckIfScratchDiskSizeEnough() {
  if (disk_size == 0) return;
  uint64_t free_bytes = ComputationalResource::GetFreeDiskSize(scratch_path);
  if (free_bytes < disk_size)
    ErrorTerminate(
        "The disk space (%llu Bytes) for \"%s\" is less than the required disk size (%llu "
        "Bytes). (in %s at line %d, %s)",
        static_cast<unsigned long long>(free_bytes), scratch_path.c_str(),
        static_cast<unsigned long long>(disk_size), VEXALO_WHERE);
}

}  // namespace vexalo
