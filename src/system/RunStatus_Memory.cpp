// Memory of a run: the bytes it may hold, the check of a count's need before anything is sized
// by it, and the end of a run whose allocation fails.
#include <unistd.h>

#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>

#include "system/ComputationalResource.h"
#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

namespace {

std::terminate_handler previous_terminate = nullptr;

// Ends the run through the error banner when the exception that reached std::terminate is an
// allocation failure (the operator new of any thread, or a container asked for more elements
// than it can address); any other exception keeps the previous handler (an abort).
[[noreturn]] void TerminateOnUncaughtException() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc& e) {
      RunStatus::ErrorTerminate(
          "Fail to allocate memory (%s): the run needs more memory than this machine can give "
          "(at most %s). (in %s at line %d, %s)",
          e.what(), ByteToHuman(RunStatus::GetUsableMemory()).c_str(), VEXALO_WHERE);
    } catch (const std::length_error& e) {
      RunStatus::ErrorTerminate(
          "Fail to allocate memory (%s): an array larger than the address range was requested. "
          "(in %s at line %d, %s)",
          e.what(), VEXALO_WHERE);
    } catch (...) {
    }
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

uint64_t RunStatus::GetUsableMemory() {
  if (memory_size > 0) return memory_size;
  const std::vector<ComputationalResource::Node>& nodes = ComputationalResource::GetNodes();
  if (!nodes.empty() && nodes.front().memory > 0) return nodes.front().memory;
  // Outside a run (unit tests) there is no node record: ask the system.
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  return 0;
}

void RunStatus::CheckMemoryNeed(double bytes, const char* what) {
  const uint64_t usable = GetUsableMemory();
  if (usable == 0 || bytes <= static_cast<double>(usable)) return;
  // Beyond 2^64 bytes the human form would wrap: such needs are printed as "more than".
  const bool huge = !(bytes < 18446744073709549568.0);
  const unsigned long long need = huge ? ~0ULL : static_cast<unsigned long long>(bytes);
  ErrorTerminate(
      "%s would need %s%s of memory, more than the %s this run can use (the physical memory, or "
      "the limit of option \"-m\"). (in %s at line %d, %s)",
      what, huge ? "more than " : "", ByteToHuman(need).c_str(), ByteToHuman(usable).c_str(),
      VEXALO_WHERE);
}

void RunStatus::ProcessUncaughtException() {
  std::terminate_handler previous = std::set_terminate(TerminateOnUncaughtException);
  if (previous != TerminateOnUncaughtException) previous_terminate = previous;
}

}  // namespace vexalo
