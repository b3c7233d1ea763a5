// Runs a piece of code with standard output (where the log goes) sent to a scratch file and
// returns what it printed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tarnu_test {

template <typename Code>
std::string CaptureStdout(Code code) {
  std::fflush(stdout);
  char path[] = "/tmp/tarnu-stdout-XXXXXX";
  const int fd = mkstemp(path);
  const int saved = dup(1);
  dup2(fd, 1);
  code();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::remove(path);
  return text.str();
}

}  // namespace tarnu_test
