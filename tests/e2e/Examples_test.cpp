// The shipped examples: every input of examples/ runs as given (from a copy of the directory,
// the way a user runs it) and terminates normally, and every input the README shows is one of
// them, so the README cannot show an input that does not run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/CaseName.h"

namespace {

namespace fs = std::filesystem;
using tarnu_e2e::RunResult;

std::vector<std::string> ExampleInputs() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(TARNU_EXAMPLES_DIR))
    if (e.path().extension() == ".inp") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The lines of an input that matter, without blank lines, "#" comment lines and indentation.
std::vector<std::string> Significant(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    const std::string t = Trimmed(line);
    if (!t.empty() && t[0] != '#') kept.push_back(t);
  }
  return kept;
}

class Examples : public ::testing::TestWithParam<std::string> {};

TEST_P(Examples, RunAsGivenAndTerminateNormally) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  fs::copy(TARNU_EXAMPLES_DIR, dir, fs::copy_options::recursive);
  RunResult run = tarnu_e2e::RunTarnuArgs({GetParam(), "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\n===== (^ _ ^) =====\nNormal termination at ")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, Examples, ::testing::ValuesIn(ExampleInputs()),
    [](const ::testing::TestParamInfo<std::string>& info) {
      return tarnu_test::CaseName(info.index, info.param.substr(0, info.param.rfind('.')));
    });

// The README's inputs are its indented code blocks that open with the "task" block.
TEST(Examples, EveryInputOfTheReadmeIsAnExample) {
  const std::vector<std::string> readme = ReadLines(TARNU_README);
  ASSERT_FALSE(readme.empty()) << TARNU_README;
  std::vector<std::vector<std::string>> shown;
  for (size_t i = 0; i < readme.size(); ++i) {
    if (readme[i] != "    task" || (i > 0 && !Trimmed(readme[i - 1]).empty())) continue;
    std::vector<std::string> block;
    for (; i < readme.size() && (readme[i].empty() || readme[i].compare(0, 4, "    ") == 0); ++i)
      block.push_back(readme[i]);
    shown.push_back(Significant(block));
  }
  ASSERT_GE(shown.size(), 3u) << "the README shows fewer inputs than expected";
  std::vector<std::vector<std::string>> examples;
  for (const std::string& name : ExampleInputs())
    examples.push_back(Significant(ReadLines(std::string(TARNU_EXAMPLES_DIR) + "/" + name)));
  for (const std::vector<std::string>& block : shown) {
    const bool found = std::find(examples.begin(), examples.end(), block) != examples.end();
    std::ostringstream text;
    for (const std::string& line : block) text << line << "\n";
    EXPECT_TRUE(found) << "this README input is no file of examples/:\n" << text.str();
  }
}

}  // namespace
