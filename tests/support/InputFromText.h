// Builds an input-file object from text, as the program reads it from a file: the text goes to a
// scratch file, which is read and removed at once.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "system/InputFile.h"

namespace tarnu_test {

inline vexalo::InputFile InputFromText(const std::string& text) {
  char name[] = "/tmp/tarnu-input-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  std::ofstream(name) << text;
  vexalo::InputFile input(name);
  unlink(name);
  return input;
}

}  // namespace tarnu_test
