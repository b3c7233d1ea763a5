// The input of one run: named blocks of lines, read whole when the run starts.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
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
  // The lookup marks the block as read (for this input and every copy of it).
  bool GetOption(const std::string& name, std::vector<std::string>& lines) const;
  // Creates block `name` or replaces all of its lines; the name is used as given.
  void SetOption(const std::string& name, const std::vector<std::string>& lines);
  const std::string& GetFilename() const { return filename; }
  const std::map<std::string, std::vector<std::string>>& GetOptions() const { return blocks; }
  // The blocks of the file that no GetOption of this input or of any copy of it has found, in
  // name order: blocks no step of the run has read (a misspelled name, a block of another task).
  std::vector<std::string> GetUnreadBlocks() const;

 private:
  // Shared by an input and all its copies, so reads of the modified copies that guesses and
  // derivative tasks make count for the run.
  struct ReadRecord {
    std::mutex mutex;
    std::set<std::string> names;
  };

  std::string filename;
  std::map<std::string, std::vector<std::string>> blocks;
  std::set<std::string> file_blocks;
  std::shared_ptr<ReadRecord> read = std::make_shared<ReadRecord>();
};

}  // namespace vexalo
