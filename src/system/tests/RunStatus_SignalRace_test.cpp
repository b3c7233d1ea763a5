// An interrupt and a kill that arrive together while several threads run end the process once,
// with one whole banner and exit code 1, whichever threads they land on and whatever locks the
// interrupted threads hold.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "system/RunStatus.h"

namespace vexalo {
namespace {

std::atomic<unsigned long> sink{0};

// The child: workers keep their cores busy, the main thread keeps the standard-output lock
// almost all the time, as a thread printing an iteration table does.
[[noreturn]] void PrintWhileWorkersRun(int out) {
  dup2(out, STDOUT_FILENO);
  RunStatus::ProcessSignal();
  for (int i = 0; i < 3; ++i)
    std::thread([] {
      for (unsigned long n = 0;; ++n) sink.store(n, std::memory_order_relaxed);
    }).detach();
  for (;;) {
    flockfile(stdout);
    for (int i = 0; i < 200; ++i) fputs_unlocked("iteration line\n", stdout);
    fflush_unlocked(stdout);
    funlockfile(stdout);
  }
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

struct Attempt {
  bool ended = false;  // the child closed its output within the time limit
  int status = 0;
  std::string banner;  // the output from the first banner line on
};

Attempt SignalTwiceAtOnce() {
  Attempt result;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return result;
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fd[0]);
    PrintWhileWorkersRun(pipe_fd[1]);
  }
  close(pipe_fd[1]);
  std::string output;
  char buffer[65536];
  bool signalled = false;
  const double limit = Now() + 10.0;  // generous: a loaded machine, a sanitizer build
  for (;;) {
    pollfd p{pipe_fd[0], POLLIN, 0};
    int remaining_ms = static_cast<int>((limit - Now()) * 1000);
    if (remaining_ms <= 0 || poll(&p, 1, remaining_ms) <= 0) break;
    ssize_t n = read(pipe_fd[0], buffer, sizeof buffer);
    if (n <= 0) {
      result.ended = true;
      break;
    }
    // Only the tail matters; the head is the printing that was interrupted.
    output.append(buffer, n);
    if (!signalled) {
      output.clear();
      kill(pid, SIGINT);
      kill(pid, SIGTERM);
      signalled = true;
    }
  }
  close(pipe_fd[0]);
  if (!result.ended) kill(pid, SIGKILL);
  waitpid(pid, &result.status, 0);
  size_t banner = output.find("===== (@ o @) =====\n");
  if (banner != std::string::npos) result.banner = output.substr(banner);
  return result;
}

TEST(SignalRace, InterruptAndKillTogetherEndWithOneWholeBanner) {
  const std::regex whole(
      "===== \\(@ o @\\) =====\nError occurs: Recieve signal (2|15): SIG(INT|TERM): [^\n]*\n"
      "Error termination at [^\n]+\\.\nTotal run time: [0-9.]+ seconds = [^\n]+\\.\n");
  for (int attempt = 0; attempt < 60; ++attempt) {
    Attempt a = SignalTwiceAtOnce();
    ASSERT_TRUE(a.ended) << "attempt " << attempt << ": the process hangs after two signals";
    ASSERT_TRUE(WIFEXITED(a.status)) << "attempt " << attempt << ": status " << a.status;
    EXPECT_EQ(WEXITSTATUS(a.status), RunStatus::ErrorExit) << "attempt " << attempt;
    EXPECT_TRUE(std::regex_match(a.banner, whole)) << "attempt " << attempt << ":\n" << a.banner;
  }
}

}  // namespace
}  // namespace vexalo
