// printf-style formatting into std::string.
#include "system/Format.h"

#include <cstdio>
#include <vector>

namespace vexalo {

// Formats into a stack buffer first and, when the reported length does not fit, again into a heap
// buffer of n + 1 bytes. The first pass takes a copy because vsnprintf consumes its argument list.
std::string FormatV(const char* format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), n);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatV(format, args);
  va_end(args);
  return s;
}

}  // namespace vexalo
