// Reading the block structure of an input file.
#include "system/InputFile.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

// Loads a whole input file, cleans its text, and keeps the blocks the parser finds in a map that
// GetOption reads and SetOption changes. The names found in the file are also kept apart in
// file_blocks, so GetUnreadBlocks compares only those with the shared read record and leaves out
// blocks added by SetOption.
InputFile::InputFile(const std::string& name) : filename(name) {
  // A directory opens as a stream on this platform but holds no text: refuse it the same way.
  struct stat info {};
  bool is_directory = stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  std::ifstream in;
  if (!is_directory) in.open(name, std::ios::binary);
  if (is_directory || !in)
    RunStatus::ErrorTerminate("Cannot open input file \"%s\". (in %s at line %d, %s)",
                              name.c_str(), VEXALO_WHERE);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  Parser::Result result;
  std::string error;
  // Analyze compares whole lines with "end", so an indented or commented "end" closes its block
  // only because Regularize trims it first.
  if (!Parser::Analyze(Parser::Regularize(CommentSign, text.str()), result, error))
    RunStatus::ErrorTerminate("Incorrect syntax error in \"%s\": %s (in %s at line %d, %s)",
                              name.c_str(), error.c_str(), VEXALO_WHERE);
  blocks = std::move(result.blocks);
  for (const auto& block : blocks) file_blocks.insert(block.first);
}

std::vector<std::string> InputFile::GetUnreadBlocks() const {
  std::vector<std::string> unread;
  std::lock_guard<std::mutex> lock(read->mutex);
  for (const std::string& name : file_blocks)
    if (read->names.count(name) == 0) unread.push_back(name);
  return unread;
}

bool InputFile::GetOption(const std::string& name, std::vector<std::string>& lines) const {
  auto it = blocks.find(Parser::ToLowerCase(name));
  if (it == blocks.end()) return false;
  {
    // The mutex guards the name set shared by all copies, not the blocks map.
    std::lock_guard<std::mutex> lock(read->mutex);
    read->names.insert(it->first);
  }
  lines = it->second;
  return true;
}

void InputFile::SetOption(const std::string& name, const std::vector<std::string>& lines) {
  // Pass the name in lower case, since GetOption looks up only the lower-cased name.
  blocks[name] = lines;
}

}  // namespace vexalo
