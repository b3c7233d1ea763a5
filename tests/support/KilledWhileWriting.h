// Stops a write in the middle, as a run killed while it writes a file is: `write` runs in a
// child process that may not make any file longer than `limit` bytes, so the kernel ends it
// (SIGXFSZ) inside the write that crosses the limit. True when the child ended that way.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace tarnu_test {

template <class Write>
bool KilledWhileWriting(rlim_t limit, Write write) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's own log must not count against the limit, nor leave a core file.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
    const rlimit no_core{0, 0}, size{limit, limit};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_FSIZE, &size);
    write();
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

}  // namespace tarnu_test
