// A result file replaced as a whole: the new content is written to a temporary file beside it,
// which is renamed over it once every byte has reached the disk, so that a run stopped at any
// moment (a kill, a full disk, a fatal error) leaves either the previous complete file or the
// new one, never a truncated one.
#pragma once

#include <cstdio>
#include <string>

namespace vexalo {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // A temporary that was not committed is removed; the previous file stays as it was.
  ~ReplacementFile();

  // The stream the new content of `path` is written to; null when it cannot be created. The
  // temporary is registered with the run, so a fatal end or a caught signal removes it. A path
  // that names no regular file (a device, a pipe, a link to one) is written in place: a rename
  // would replace the device node or the link instead of writing to it. A link to a regular
  // file has its target replaced, and the link kept.
  FILE* Open(const std::string& path);
  // Closes the stream and puts the new content in place. False when a byte did not reach the
  // file or the rename failed; the temporary is then removed and the previous file kept.
  bool Commit();

 private:
  void Discard();

  FILE* stream = nullptr;
  std::string target;     // the file that receives the content
  std::string temporary;  // empty when the file is written in place
};

}  // namespace vexalo
