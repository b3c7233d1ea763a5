// The "grad" and "freq" tasks with SCF methods end to end: the gradient log, the gradient file
// and its layout, the dispersion and exchange-correlation steps, the frequency task's stop, and
// the refusal of ghost atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

// The atoms are shifted off the symmetric positions and out of the yz plane, so none of the nine
// gradient components vanishes by symmetry and a swapped or dropped component shows. The order O,
// H, H is also the order of the reference gradient below.
const char* const kWater =
    "mol\n O 0.010000 0.020000 0.117300\n H 0.030000 0.757200 -0.469200\n"
    " H -0.020000 -0.717200 -0.489200\nend\n";
// The tests compare energies to 8 decimals and gradients to 1e-7, which needs an SCF converged
// well beyond that.
const char* const kTight = "scf\n energy_cov 1e-10\n density_cov 1e-8\n schwarz 1e-12\nend\n";

// The text in tasks must end with a newline, because "end" follows it directly; basis gets its
// newline here. The scf block is already closed when extra is appended, so extra must consist of
// complete blocks.
std::string Input(const std::string& tasks, const std::string& basis, const std::string& extra = "") {
  return "task\n" + tasks + "end\n" + kWater + "basis\n " + basis + "\nend\n" + kTight + extra;
}

// The lines of a gradient file: symbol and three components per atom.
struct GradientFile {
  // Stays -1 when the text is empty, so an empty file cannot pass for one with three atoms.
  int count = -1;
  std::string comment;
  std::vector<std::string> lines;
  std::vector<double> values;
};

// Takes the first two lines as count and comment, then skips empty lines. Atom a of the file has
// its components at values[3a] to values[3a+2], so three atoms give nine values.
GradientFile Parse(const std::string& text) {
  GradientFile f;
  std::istringstream in(text);
  std::string line;
  if (std::getline(in, line)) f.count = std::stoi(line);
  std::getline(in, f.comment);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    f.lines.push_back(line);
    std::istringstream w(line);
    std::string symbol;
    double x, y, z;
    w >> symbol >> x >> y >> z;
    f.values.insert(f.values.end(), {x, y, z});
  }
  return f;
}

// True if the texts occur one after another in the log, with anything between them. An empty list
// gives true.
bool InOrder(const RunResult& run, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    at = run.output.find(t, at);
    if (at == std::string::npos) return false;
    // Continuing behind the match keeps texts from overlapping, and a text listed twice has to
    // occur twice.
    at += t.size();
  }
  return true;
}

TEST(SCFGradientTask, HartreeFockWritesTheGradientFile) {
  RunResult run = RunTarnu(Input(" grad hf\n", "cc-pvdz"), {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The expected log is cut wherever a time in seconds is printed, since that number changes from
  // run to run. Within a piece, blank lines and spacing count.
  EXPECT_TRUE(InOrder(run, {"Step 1: Task: Compute single point energy and gradient with "
                            "self-consistent field method.\n\n",
                            " ---- Self Consistent Field Energy Done ------------------\n",
                            " ---- Self Consistent Field Gradient Begun -----------------\n"
                            " ===========================================================\n\n",
                            "Calculate Coulomb and exchange energy derivatives ... done (",
                            " seconds)\nCalculate the energy-weighted matrix ... done\n"
                            "Calculate the total SCF derivatives ...done (",
                            " seconds)\n\n ---- Self Consistent Field Gradient Done ------------------\n\n",
                            "Final total energy:         -76.02678315 Hartree\n"
                            "Final total gradients have been exported to \"job-grad.xyz\".\n\n"}))
      << run.output;
  // Hartree-Fock has no density functional to integrate; the Kohn-Sham test below expects this
  // step.
  EXPECT_FALSE(run.Has("exchange-correlation energy derivatives"));
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  GradientFile f = Parse(run.ReadFile("job-grad.xyz"));
  EXPECT_EQ(f.count, 3);
  EXPECT_EQ(f.comment, "Energy = -76.02678315 Hartree; Gradient in Hartree/Bohr");
  ASSERT_EQ(f.lines.size(), 3u);
  // Psi4 1.3.2 analytic RHF/cc-pVDZ gradient (scf_type pk, convergence 1e-10, puream true).
  const double psi4[9] = {0.000462537982,  0.011576987775,  0.008500645336,
                          -0.000254491308, -0.007630972350, 0.000408401949,
                          -0.000208046673, -0.003946015424, -0.008909047285};
  // Reprinting the parsed numbers checks the column layout apart from the values: the symbol
  // right-aligned in 5 columns, then three fields of 15 with 8 decimals. That makes 5 + 3 * 16 =
  // 53 characters, which fit the buffer.
  char expected[64];
  std::snprintf(expected, sizeof expected, "%5s %15.8f %15.8f %15.8f", "O", f.values[0],
                f.values[1], f.values[2]);
  EXPECT_EQ(f.lines[0], expected);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(f.values[k], psi4[k], 1e-7) << k;
}

TEST(SCFGradientTask, KohnShamWithDispersionAndASecondStep) {
  RunResult run = RunTarnu(Input(" grad b3lyp\n grad pbe\n", "6-31g*", "grimmedisp\n type bj\nend\n"),
                           {"-n", "4"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(InOrder(run, {"Calculate Coulomb and exchange energy derivatives ... done (",
                            "Calculate exchange-correlation energy derivatives ... done (",
                            "Calculate the energy-weighted matrix ... done\n", "Step 2: "}))
      << run.output;
  std::smatch m;
  std::regex re("Grimme dispersion energy: +(-?[0-9.]+)");
  // The search returns the first match in the log; a value of zero would mean that the correction
  // added nothing.
  ASSERT_TRUE(std::regex_search(run.output, m, re)) << run.output;
  EXPECT_NE(std::stod(m[1]), 0.0);
  // The second step overwrote the file of the first: it holds the PBE energy.
  std::regex last("Final total energy: +(-?[0-9.]+) Hartree");
  std::string energy;
  // Each pass overwrites energy, so the last match remains. Without a match it stays empty and the
  // comparison of the comment line fails.
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), last);
       it != std::sregex_iterator(); ++it)
    energy = (*it)[1];
  GradientFile f = Parse(run.ReadFile("job-grad.xyz"));
  EXPECT_EQ(f.comment, "Energy = " + energy + " Hartree; Gradient in Hartree/Bohr");
  // Moving the whole molecule leaves its energy unchanged, so each direction c must sum to zero
  // over the atoms. Rounding three numbers to 8 decimals alone can leave 1.5e-8.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.values[c] + f.values[3 + c] + f.values[6 + c], 0.0, 3e-8);
}

TEST(SCFGradientTask, FrequencyStopsAfterTheGradient) {
  RunResult run = RunTarnu(Input(" freq HF\n", "6-31g"), {"-n", "4"});
  EXPECT_EQ(run.exit_code, 1);
  // The gradient section must be complete before the stop. The message shows the method in lower
  // case although the input says "HF", and the expected text ends inside the source path so that
  // it does not depend on file or line.
  EXPECT_TRUE(InOrder(run, {"Step 1: Task: Compute single point energy and gradient with "
                            "self-consistent field method.\n\n",
                            " ---- Self Consistent Field Gradient Done ------------------\n\n",
                            "Error occurs: Hessian/frequency calculation is YET NOT finished for "
                            "SCF method: \"hf\". (in src/job/"}))
      << run.output;
  EXPECT_FALSE(run.Has("Final total energy"));
  // The stop comes before the export, so the finished gradient is not left behind as a file.
  EXPECT_FALSE(run.FileExists("job-grad.xyz"));
}

TEST(SCFGradientTask, GhostAtomsAreRefused) {
  RunResult run = RunTarnu(Input(" grad hf\n", "6-31g", "basinfo\n ghost 3\nend\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: Ghost atoms can only be used in energy calculations. (in src/model/"))
      << run.output;
  // The refusal has to come before any SCF work starts.
  EXPECT_FALSE(run.Has("Self Consistent Field Energy Begun"));
}

}  // namespace
