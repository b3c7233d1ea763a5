// The two ends of a run, and warnings.
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "system/ComputationalResource.h"
#include "system/Format.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

#ifdef TARNU_SANITIZE
// In the sanitizer build an allocation the machine cannot serve returns null, as it does in the
// normal build, so the program's own "Fail to allocate" stops keep working (this object is
// linked into every binary that can stop a run).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace vexalo {

namespace {
// ErrorTerminate runs once: the first caller prints the banner and ends the process. A caller
// on another thread waits for that end; a re-entry on the same thread (a signal raised while
// the banner is printed) ends the process at once.
// The per-thread flag is set before the shared one, so a re-entry is recognised even when the
// signal arrives between the two.
std::atomic<bool> terminating{false};
thread_local volatile bool this_thread_terminating = false;
// The registered temporary file (a copy, so the owner's string may go away).
char temporary_file[4096] = {0};
std::atomic<bool> has_temporary_file{false};

[[noreturn]] void EndProcess() {
  if (has_temporary_file.load()) unlink(temporary_file);
  std::fflush(nullptr);
  _exit(RunStatus::ErrorExit);
}
}  // namespace

bool RunStatus::IsTerminating() { return terminating.load(); }

void RunStatus::SetTemporaryFile(const char* path) {
  has_temporary_file = false;
  if (path == nullptr || std::strlen(path) >= sizeof temporary_file) return;
  std::strcpy(temporary_file, path);
  has_temporary_file = true;
}

int RunStatus::NormalTerminate() {
  ComputationalResource::Finalize();
  mprintf("\n");
  mprintf("===== (^ _ ^) =====\n");
  mprintf("Normal termination at %s.\n", GetTime(termination_time).c_str());
  double seconds = 0.0;
  std::string duration = GetDuration(termination_time, start_time, seconds);
  mprintf("Total run time: %.3f seconds = %s.\n", seconds, duration.c_str());
  std::fflush(nullptr);
  return SucceedExit;
}

void RunStatus::ErrorTerminate(const char* format, ...) {
  if (this_thread_terminating) EndProcess();
  this_thread_terminating = true;
  if (terminating.exchange(true))
    for (;;) pause();
  va_list args;
  va_start(args, format);
  std::string message = FormatV(format, args);
  va_end(args);
  ComputationalResource::Finalize();
  // Straight to standard output, not through the log, so the banner also appears before the
  // log is set up.
  std::printf("\n");
  std::printf("===== (@ o @) =====\n");
  std::printf("Error occurs: %s\n", message.c_str());
  std::printf("Error termination at %s.\n", GetTime(termination_time).c_str());
  double seconds = 0.0;
  std::string duration = GetDuration(termination_time, start_time, seconds);
  std::printf("Total run time: %.3f seconds = %s.\n", seconds, duration.c_str());
  EndProcess();
}

void RunStatus::Warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = FormatV(format, args);
  va_end(args);
  mprintf("\n");
  mprintf("===============\n");
  mprintf(" ! ! ! WARNING: %s\n", message.c_str());
  mprintf("===============\n");
  mprintf("\n");
}

}  // namespace vexalo
