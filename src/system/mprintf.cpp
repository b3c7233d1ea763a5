// The log stream.
#include "system/mprintf.h"

#include <cstdarg>

#include "system/ComputationalResource.h"

namespace vexalo {

namespace {
std::string out_fn;
FILE* out_fd = nullptr;

bool IsMaster() { return ComputationalResource::GetMPIRank() == ComputationalResource::MasterRank; }

int Write(const char* format, va_list args) {
  if (!IsMaster()) return 0;
  // Before Initialize_mprintf the stream is unset; standard output is the only destination.
  FILE* fd = out_fd ? out_fd : stdout;
  return std::vfprintf(fd, format, args);
}
}  // namespace

void Initialize_mprintf(const std::string& /*name*/) {
  out_fn = "stdout";
  if (IsMaster()) {
    out_fd = stdout;
    // Unbuffered: a line printed in two calls ("Step 1: " then the task sentence) reaches a
    // redirected file at once, and the order with the error banner is the order of the calls.
    std::setvbuf(out_fd, nullptr, _IONBF, 0);
  }
}

void Finalize_mprintf() {
  if (IsMaster() && out_fd && out_fd != stdout) std::fclose(out_fd);
}

const std::string& Get_mprintf_Filename() { return out_fn; }

int mprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = Write(format, args);
  va_end(args);
  return n;
}

int lmprintf(bool flag, const char* format, ...) {
  if (!flag) return 0;
  va_list args;
  va_start(args, format);
  int n = Write(format, args);
  va_end(args);
  return n;
}

}  // namespace vexalo
