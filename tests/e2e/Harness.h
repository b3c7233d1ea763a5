// Runs the built program on an input in a fresh directory and collects what it did.
#pragma once

#include <string>
#include <vector>

namespace tarnu_e2e {

struct RunResult {
  int exit_code = -1;        // process exit code; 128 + n when killed by signal n
  std::string output;        // standard output and standard error, interleaved
  std::string directory;     // the fresh working directory (absolute, ends in "/")

  bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
  bool FileExists(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;
  // Lines of the output in order.
  std::vector<std::string> Lines() const;
};

// A fresh, empty directory named after the running test.
std::string FreshDirectory();

// Writes `input` as `input_name` into a fresh directory, runs the program there with
// `input_name` followed by `args`, and waits for it.
RunResult RunTarnu(const std::string& input, const std::vector<std::string>& args = {},
             const std::string& input_name = "job.inp");

// Runs the program with exactly `argv` (after the program path) in `directory`.
RunResult RunTarnuArgs(const std::vector<std::string>& argv, const std::string& directory);

// The text of a file of the examples directory, a text cut into its lines, and lines joined
// into a text (each ended by a newline).
std::string ExampleText(const std::string& name);
std::vector<std::string> TextLines(const std::string& text);
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace tarnu_e2e
