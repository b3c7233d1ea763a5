// Signal handling: every caught signal ends the run through the error banner.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "system/RunStatus.h"

namespace vexalo {

namespace {
// Per thread: a process-directed signal can land on any thread, so a second signal on another
// thread is no re-entry and must not end the process while the first report is printed.
thread_local volatile sig_atomic_t in_handler = 0;
// The thread that installed the handlers (the run's main thread): it reports every interrupt
// and kill. Set before any other thread starts.
pthread_t main_thread = pthread_self();

#define VEXALO_REPORT_REQUEST                                                                   \
  " Please report this failure to the Tarnu developers through the project's issue tracker, " \
  "together with all input and output files and a description of the hardware. Thank you.\n"

const char* SignalText(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT: Interrupt. Probably a Ctrl+C terminated this process";
    case SIGILL:
      return "SIGILL: Illegal instruction. Probably this binary is not compatible with the "
             "current computer hardware. " VEXALO_REPORT_REQUEST;
    case SIGFPE:
      return "SIGFPE: Floating point exception";
    case SIGSEGV:
      return "SIGSEGV: Segment violation." VEXALO_REPORT_REQUEST;
    case SIGTERM:
      return "SIGTERM: Software termination from kill. Probably somebody, the task manage "
             "system, or operating system killed this process";
    case SIGABRT:
      return "SIGABRT: Termination by abort call. " VEXALO_REPORT_REQUEST;
    default:
      return "Unknown signal";
  }
}
}  // namespace

void BlockTermSignal(int signal) {
  if (signal == SIGINT || signal == SIGTERM) {
    // An interrupt or kill that lands on another thread goes on to the main thread. Reported
    // here, two signals at once would be reported on two threads, and the one that waits for
    // the other's end would wait inside its handler, perhaps holding the standard-output lock
    // the report needs. The main thread blocks both while it reports, so a second one stays
    // pending there and the first report ends the process.
    if (!pthread_equal(pthread_self(), main_thread)) {
      const int saved_errno = errno;
      pthread_kill(main_thread, signal);
      errno = saved_errno;
      return;
    }
    // An interrupt or kill while a report is printed (on this or another thread) changes
    // nothing: that report ends the process with the error exit code once its banner is whole.
    if (RunStatus::IsTerminating()) return;
  }
  // A fault inside this thread's report must not enter again or wait for locks the
  // interrupted code holds.
  if (in_handler) _exit(RunStatus::ErrorExit);
  in_handler = 1;
  RunStatus::ErrorTerminate("Recieve signal %d: %s. (in %s at line %d, %s)", signal,
                            SignalText(signal), VEXALO_WHERE);
}

void RunStatus::ProcessSignal() {
  main_thread = pthread_self();
  struct sigaction action {};
  action.sa_handler = BlockTermSignal;
  // While a report is printed, a further interrupt or kill waits (it would only cut the
  // banner short), but a fault inside the report (possibly the very signal being handled) must
  // reach the re-entry guard rather than kill the process by the signal.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_NODEFER;
  for (int signal : {SIGINT, SIGILL, SIGFPE, SIGSEGV, SIGTERM, SIGABRT})
    sigaction(signal, &action, nullptr);
}

}  // namespace vexalo
