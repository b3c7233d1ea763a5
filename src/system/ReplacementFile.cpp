// Result files replaced through a temporary file and a rename.
#include "system/ReplacementFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "system/RunStatus.h"
#include "system/Utility.h"

namespace vexalo {

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Discard() {
  if (stream != nullptr) std::fclose(stream);
  stream = nullptr;
  if (!temporary.empty()) {
    unlink(temporary.c_str());
    RunStatus::SetTemporaryFile(nullptr);
  }
  temporary.clear();
}

FILE* ReplacementFile::Open(const std::string& path) {
  Discard();
  target = path;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    stream = std::fopen(path.c_str(), "w");
    return stream;
  }
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      // A link to nothing yet: opening it creates its target.
      stream = std::fopen(path.c_str(), "w");
      return stream;
    }
    target = resolved;
    std::free(resolved);
  }
  // A temporary name of its own beside the final one (so two runs of one job name in one
  // directory never share it), made readable as a file created by fopen would be.
  std::vector<char> name(target.begin(), target.end());
  for (char c : std::string(".tmp.XXXXXX")) name.push_back(c);
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  temporary = name.data();
  RunStatus::SetTemporaryFile(temporary.c_str());
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream = fdopen(fd, "w");
  if (stream == nullptr) {
    close(fd);
    Discard();
  }
  return stream;
}

bool ReplacementFile::Commit() {
  if (stream == nullptr) return false;
  const bool written = CloseWrittenFile(stream);
  stream = nullptr;
  if (temporary.empty()) return written;
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    Discard();
    return false;
  }
  temporary.clear();
  RunStatus::SetTemporaryFile(nullptr);
  return true;
}

}  // namespace vexalo
