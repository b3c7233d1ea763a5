// The fatal end of a run, seen from outside: one banner, exit code 1, nothing cut.
#include <gtest/gtest.h>
#include <omp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {
namespace {

// Each fatal end is staged in a forked child, because the calls under test end the process they
// run in. RunInChild sends the child's standard output through a pipe, gathers it until end of
// file and returns it with the exit code in an Ended. The tests then compare that text and code,
// with Count telling one banner from several. A body that returns normally ends with code 0, so it
// cannot pass for a fatal end, which gives 1.
struct Ended {
  int exit_code;
  std::string output;
};

// Runs `body` in a child process with its standard output in a pipe.
Ended RunInChild(const std::function<void()>& body) {
  int fd[2];
  EXPECT_EQ(pipe(fd), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Once both original descriptors are closed, standard output is the child's one handle on the
    // pipe, so its end also ends the parent's read loop.
    dup2(fd[1], STDOUT_FILENO);
    close(fd[0]);
    close(fd[1]);
    body();
    // _exit skips the exit handlers and the flushing of stdio buffers, so a body's text has to be
    // out before it returns.
    _exit(0);
  }
  // The parent must give up its write end first, or read would never report end of file and the
  // loop below would hang.
  close(fd[1]);
  Ended ended{-1, {}};
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd[0], buffer, sizeof buffer)) > 0) ended.output.append(buffer, n);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is mapped as shells do it: an uncaught SIGSEGV gives 128 + 11 = 139, which
  // no test mistakes for 1.
  ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ended;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++count;
  return count;
}

TEST(RunStatus, ConcurrentFatalErrorsPrintOneBanner) {
  Ended ended = RunInChild([] {
#pragma omp parallel num_threads(8)
    RunStatus::ErrorTerminate("thread %d failed", omp_get_thread_num());
  });
  EXPECT_EQ(ended.exit_code, 1);
  // Which thread wins is not fixed, so the tests count the first and last banner lines and leave
  // the thread number unchecked.
  EXPECT_EQ(Count(ended.output, "===== (@ o @) ====="), 1u) << ended.output;
  EXPECT_EQ(Count(ended.output, "Error termination at "), 1u) << ended.output;
}

TEST(RunStatus, LongMessagesAreNotCut) {
  std::string message(5000, 'm');
  Ended ended = RunInChild([&] {
    Initialize_mprintf("job");
    RunStatus::Warn("%s", message.c_str());
    RunStatus::ErrorTerminate("%s<end>", message.c_str());
  });
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find(" ! ! ! WARNING: " + message + "\n"), std::string::npos);
  // The "<end>" marker directly after the 5000 characters shows that the tail of the message
  // arrived.
  EXPECT_NE(ended.output.find("Error occurs: " + message + "<end>\n"), std::string::npos);
}

TEST(RunStatus, WarningFrame) {
  Ended ended = RunInChild([] {
    Initialize_mprintf("job");
    RunStatus::Warn("low %s", "memory");
    lmprintf(false, "hidden %d\n", 1);
    lmprintf(true, "shown\n");
  });
  EXPECT_EQ(ended.exit_code, 0);
  // The whole output is compared, which also proves that the call with false printed nothing.
  EXPECT_EQ(ended.output,
            "\n===============\n ! ! ! WARNING: low memory\n===============\n\nshown\n");
}

TEST(RunStatus, SignalDuringReportEndsAtOnce) {
  // A fault raised inside the handler (here: the handler entered twice) must not hang.
  Ended ended = RunInChild([] {
    RunStatus::ProcessSignal();
    raise(SIGSEGV);
  });
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_NE(ended.output.find("Recieve signal 11: SIGSEGV: Segment violation. Please report"),
            std::string::npos)
      << ended.output;
  EXPECT_NE(ended.output.find("(in src/system/RunStatus at line "), std::string::npos);
}

// A file registered as being written under a temporary name is removed by a fatal end and by
// a caught signal; a cleared registration removes nothing.
TEST(RunStatus, FatalEndRemovesTheRegisteredTemporary) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
  char dir[] = "/tmp/tarnu-temporary-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string temporary = std::string(dir) + "/job.mwfn.tmp.abc123";
  const std::string kept = std::string(dir) + "/job.mwfn.tmp.kept";
  // The file is created anew in each pass, since the child of the previous pass has removed it.
  for (bool by_signal : {false, true}) {
    FILE* f = std::fopen(temporary.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    Ended ended = RunInChild([&] {
      RunStatus::ProcessSignal();
      RunStatus::SetTemporaryFile(temporary.c_str());
      // The signal handler ends the child here, so ErrorTerminate is reached only in the pass
      // without a signal.
      if (by_signal) raise(SIGTERM);
      RunStatus::ErrorTerminate("stop");
    });
    EXPECT_EQ(ended.exit_code, 1) << ended.output;
    EXPECT_NE(access(temporary.c_str(), F_OK), 0) << (by_signal ? "signal" : "fatal error");
  }
  FILE* f = std::fopen(kept.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  Ended ended = RunInChild([&] {
    RunStatus::SetTemporaryFile(kept.c_str());
    RunStatus::SetTemporaryFile(nullptr);
    RunStatus::ErrorTerminate("stop");
  });
  EXPECT_EQ(ended.exit_code, 1);
  EXPECT_EQ(access(kept.c_str(), F_OK), 0);
  std::remove(kept.c_str());
  // rmdir succeeds only on an empty directory, hence the removal of the kept file just before.
  rmdir(dir);
}

}  // namespace
}  // namespace vexalo
