// Source-path formatting for the fatal-message suffix.
#include "system/SourceLocation.h"

namespace vexalo {

// Cuts a source path down to its class path in steps, so that "/work/src/scf/Solver_Guess.cpp"
// becomes "src/scf/Solver".
std::string SourcePathOf(const char* file) {
  std::string path(file ? file : "");
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string::size_type src = path.rfind("src/");
  if (src != std::string::npos) path = path.substr(src);
  std::string::size_type slash = path.rfind('/');
  // Searching from the file name on keeps dots and underscores in directory names from cutting the
  // path.
  std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
  std::string::size_type dot = path.find('.', base);
  if (dot != std::string::npos) path.erase(dot);
  std::string::size_type aspect = path.find('_', base);
  if (aspect != std::string::npos) path.erase(aspect);
  return path;
}

}  // namespace vexalo
