// Runs a piece of code with standard output (where the log goes) sent to a scratch file and
// returns what it printed. The file is unlinked as soon as it is made, so nothing is left behind
// even when the code ends the process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnu_test {

template <typename Code>
std::string CaptureStdout(Code code) {
  std::fflush(stdout);
  char path[] = "/tmp/tarnu-stdout-XXXXXX";
  const int fd = mkstemp(path);
  unlink(path);
  const int saved = dup(1);
  dup2(fd, 1);
  code();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  char buffer[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(fd);
  return text;
}

}  // namespace tarnu_test
