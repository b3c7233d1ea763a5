// The end-to-end harness: fork, exec the program with its output in a pipe, wait.
#include "Harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarnu_e2e {

// The name is appended straight to directory, so this relies on directory ending in "/". Any entry
// that stat can reach counts, a subdirectory included.
bool RunResult::FileExists(const std::string& name) const {
  struct stat info {};
  return stat((directory + name).c_str(), &info) == 0;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so check
// FileExists first where the difference matters.
std::string RunResult::ReadFile(const std::string& name) const {
  std::ifstream in(directory + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> RunResult::Lines() const { return TextLines(output); }

std::string ExampleText(const std::string& name) {
  std::ifstream in(std::string(TARNU_EXAMPLES_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Empty lines inside the text are kept but a final newline adds none: "a\n\nb\n" gives "a", "" and
// "b", and an empty text gives no lines.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Must be called while a test is running, since the name comes from the current test. A second
// call in the same test wipes the directory of the first, so read an earlier run's files before
// starting another run.
std::string FreshDirectory() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in their names, which would create nested directories:
  // "Psi4/ReferenceEnergies" becomes "Psi4_ReferenceEnergies".
  for (char& c : name)
    if (c == '/') c = '_';
  std::string dir = std::string(TARNU_E2E_WORK_DIR) + "/" + name + "/";
  std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot create " << dir;
  return dir;
}

RunResult RunTarnuArgs(const std::vector<std::string>& argv, const std::string& directory) {
  RunResult run;
  run.directory = directory;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fd[1], STDOUT_FILENO);
    dup2(pipe_fd[1], STDERR_FILENO);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    // The child leaves through _exit so that it runs none of the exit handlers and flushes none of
    // the stream buffers copied from the test process. Status 127 stands for a failed chdir or
    // exec.
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    args.push_back(const_cast<char*>(TARNU_EXECUTABLE));
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(TARNU_EXECUTABLE, args.data());
    _exit(127);
  }
  // The parent must drop its own write end; otherwise read would never see end of file and the
  // loop would hang after the program ends.
  close(pipe_fd[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  close(pipe_fd[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a program that fills the pipe blocks until someone
  // reads, so waiting first could deadlock.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) run.exit_code = 128 + WTERMSIG(status);
  return run;
}

RunResult RunTarnu(const std::string& input, const std::vector<std::string>& args,
             const std::string& input_name) {
  std::string dir = FreshDirectory();
  std::ofstream(dir + input_name, std::ios::binary) << input;
  std::vector<std::string> argv{input_name};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTarnuArgs(argv, dir);
}

}  // namespace tarnu_e2e
