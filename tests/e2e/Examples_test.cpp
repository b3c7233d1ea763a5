// The shipped examples: every input of examples/ runs as given (from a copy of the directory,
// the way a user runs it) and terminates normally, and every input the README shows is one of
// them, so the README cannot show an input that does not run. The README's quick-start job (an
// optimisation, then frequencies at the geometry it writes) prints the numbers of Psi4.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "LogTable.h"
#include "support/CaseName.h"

namespace {

namespace fs = std::filesystem;
using tarnu_e2e::Frequencies;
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

// Inputs that read a file which another example writes, with that example: it runs first.
const std::map<std::string, std::string> kRunsAfter = {
    {"water-631gs-numfreq.inp", "water-631gs-opt.inp"}};

// The number after the last occurrence of `label` in `text`; NaN when the label is absent.
double NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.rfind(label);
  if (at == std::string::npos) return std::nan("");
  return std::stod(text.substr(at + label.size()));
}

class Examples : public ::testing::TestWithParam<std::string> {};

TEST_P(Examples, RunAsGivenAndTerminateNormally) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  fs::copy(TARNU_EXAMPLES_DIR, dir, fs::copy_options::recursive);
  const auto first = kRunsAfter.find(GetParam());
  if (first != kRunsAfter.end()) {
    RunResult before = tarnu_e2e::RunTarnuArgs({first->second, "-n", "2"}, dir);
    ASSERT_EQ(before.exit_code, 0) << before.output;
  }
  RunResult run = tarnu_e2e::RunTarnuArgs({GetParam(), "-n", "2"}, dir);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("\n===== (^ _ ^) =====\nNormal termination at ")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, Examples, ::testing::ValuesIn(ExampleInputs()),
    [](const ::testing::TestParamInfo<std::string>& info) {
      return tarnu_test::CaseName(info.index, info.param.substr(0, info.param.rfind('.')));
    });

// Psi4 1.3.2 reference: RHF/6-31G* water with puream true (the spherical d functions this
// program uses for every basis set unless basinfo says angular_type cartesian), scf_type pk,
// e/d_convergence 1e-11/1e-10, optimize() to g_convergence gau_verytight from the input geometry
// of water-631gs-opt.inp, then frequency() (analytic Hessian) at that minimum with the masses
// O 15.99903 and H 1.00784 of this program. With Cartesian d functions the energy is 1.4e-3
// Hartree lower and the stretches 14 cm^-1 higher.
TEST(Examples, QuickStartOptimisationThenFrequenciesAgreeWithPsi4) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  fs::copy(TARNU_EXAMPLES_DIR, dir, fs::copy_options::recursive);
  RunResult opt = tarnu_e2e::RunTarnuArgs({"water-631gs-opt.inp", "-n", "4"}, dir);
  ASSERT_EQ(opt.exit_code, 0) << opt.output;
  EXPECT_TRUE(opt.Has("\nStationary point has reached.\n")) << opt.output;
  EXPECT_NEAR(NumberAfter(opt.output, " Current energy:"), -76.0093413307, 1e-6);
  RunResult freq = tarnu_e2e::RunTarnuArgs({"water-631gs-numfreq.inp", "-n", "4"}, dir);
  ASSERT_EQ(freq.exit_code, 0) << freq.output;
  const std::vector<double> f = Frequencies(freq.output);
  const std::vector<double> psi4 = {1826.4770, 4056.3504, 4174.4446};
  ASSERT_EQ(f.size(), psi4.size()) << freq.output;
  for (size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i], psi4[i], 0.3) << "mode " << i + 1;
  EXPECT_NEAR(NumberAfter(freq.output, "Total electronic energy                                    ="),
              -76.0093413307, 1e-6);
  EXPECT_NEAR(NumberAfter(freq.output, "Vibrational zero point energy (ZPE):                       ="),
              0.02291215, 2e-6);
}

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
