// printf-style formatting into a growing std::string: no message is cut, whatever its length.
#pragma once

#include <cstdarg>
#include <string>

namespace vexalo {

std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vexalo
