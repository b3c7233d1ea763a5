// The input of one run: named blocks of lines, read whole when the run starts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vexalo {

class InputFile {
 public:
  static constexpr char CommentSign = '#';

  // Reads and parses the file; stops the run when it cannot be opened or a block is not closed.
  explicit InputFile(const std::string& name);

  // Copies the lines of block `name` (looked up in lower case) into `lines`; false, with
  // `lines` untouched, when there is no such block.
  bool GetOption(const std::string& name, std::vector<std::string>& lines) const;
  // Creates block `name` or replaces all of its lines; the name is used as given.
  void SetOption(const std::string& name, const std::vector<std::string>& lines);
  const std::string& GetFilename() const { return filename; }
  const std::map<std::string, std::vector<std::string>>& GetOptions() const { return blocks; }

 private:
  std::string filename;
  std::map<std::string, std::vector<std::string>> blocks;
};

}  // namespace vexalo
