// NDDO models end to end on water: energies and gradients of several Hamiltonians in one task
// block, the detail log, the gradient file and the PM6 warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

const char* const kWater =
    "mol\n O 0.000000 0.000000 0.120112\n H 0.000000 0.755079 -0.474803\n"
    " H 0.000000 -0.755079 -0.474803\nend\n";

// Returns one value per occurrence of the label, in log order, so the size doubles as a count of
// printed lines. strtod skips the padding after the label and yields 0.0 where no number follows,
// so such an occurrence still counts.
std::vector<double> NumbersAfter(const std::string& text, const std::string& label) {
  std::vector<double> out;
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    out.push_back(std::strtod(text.c_str() + at + label.size(), nullptr));
  return out;
}

}  // namespace

// References: MOPAC 22.0.6 at 1SCF NOMM PRECISE on the same geometry: AM1 -59.2507,
// PM3 -53.0760, PM6 -54.1223 kcal/mol; the engine's six-Gaussian overlaps stay within 0.1.
TEST(NddoModel, EnergiesAndGradientsOfWater) {
  // The order of the five steps fixes the indices used below: e[0] is AM1, e[1] PM3, e[2] PM6,
  // e[3] PMOw and e[4] AM1-D.
  RunResult run = RunTarnu(std::string("task\n energy am1\n grad pm3\n energy pm6\n grad pmow\n"
                                       " energy AM1D\nend\n") +
                           kWater + "NDDO\n print_level printdetails\nend\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("Step 1: Task: Compute single point energy with NDDO method.\n"));
  EXPECT_TRUE(run.Has(" ---- Self Consistent Field Energy Begun -----------------\n"
                      " =========================================================\n \n"
                      "A AM1  SCF calculation is required.\n"));
  EXPECT_TRUE(run.Has("A AM1D  SCF calculation is required.\n"));
  EXPECT_TRUE(run.Has(" Initial guess: Hcore\n Guess energy:          "));
  EXPECT_TRUE(run.Has("Great (^ _ ^) SCF has converged in "));
  EXPECT_TRUE(run.Has("Elapsed time of initial guess only           : "));
  EXPECT_TRUE(run.Has("Total NDDO time                          : "));
  EXPECT_TRUE(run.Has("Dipole moment:\n"));
  EXPECT_TRUE(run.Has("Mulliken Populations\n"));
  const std::vector<double> e = NumbersAfter(run.output, "Final total energy: ");
  // Stops here on a missing energy, because the checks below index up to e[4].
  ASSERT_EQ(e.size(), 5u);
  EXPECT_NEAR(e[0], -59.2507, 0.1);
  EXPECT_NEAR(e[1], -53.0760, 0.1);
  EXPECT_NEAR(e[2], -54.1223, 0.1);
  EXPECT_LT(e[4], -150.0);  // AM1-D: the new hydrogen core term lowers water by ~110 kcal/mol
  EXPECT_EQ(NumbersAfter(run.output, "SCF energy (E):                     ").size(), 5u);
  EXPECT_TRUE(run.Has(" kcal/mol\nFinal total gradients have been exported to \"job-grad.xyz\".\n"));
  // Counts the warning over the whole log. Three are expected although one step names pm6, so the
  // warning is not tied to that word alone.
  size_t warnings = 0;
  for (size_t at = run.output.find("X-POL WARNING: PM6 not fully implemented!"); at != std::string::npos;
       at = run.output.find("X-POL WARNING: PM6 not fully implemented!", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 3u);
  // The file holds the last gradient step (PMOw), in kcal/mol/Angstrom.
  ASSERT_TRUE(run.FileExists("job-grad.xyz"));
  std::istringstream grad(run.ReadFile("job-grad.xyz"));
  std::string line;
  std::getline(grad, line);
  EXPECT_EQ(line, "3");
  std::getline(grad, line);
  char expected[128];
  // The header is compared as text, so the energy read back from the log has to give the same
  // eight decimals as the one in the file.
  std::snprintf(expected, sizeof(expected), "Energy = %.8f kcal/mol; Gradient in kcal/mol/Angstrom", e[3]);
  EXPECT_EQ(line, expected);
  // Moving the whole molecule leaves the energy unchanged, so the gradient components of the atoms
  // cancel along each axis. z is the axis that tells something here: x is normal to the molecular
  // plane, and the hydrogens mirror each other in y.
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    std::string sym;
    double x, y, z;
    grad >> sym >> x >> y >> z;
    sum += z;
  }
  EXPECT_NEAR(sum, 0.0, 1e-6);
}

// Each bad input needs its own run, since the first error ends the program. The parity case counts
// valence electrons, 6 from O and 1 from each H, and 8 electrons cannot form a doublet. Na fails
// under PM3 as an unknown element, while Cl fails with a message that names the PM6 Hamiltonian.
TEST(NddoModel, BlockAndElementErrors) {
  RunResult bad = RunTarnu(std::string("task\n energy am1\nend\n") + kWater + "NDDO\n spin2p1 0\nend\n");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(bad.Has("Error occurs: Invalid argument \"0\" for \"spin2p1\". It should be a positive integer."));
  RunResult parity = RunTarnu(std::string("task\n energy am1\nend\n") + kWater + "NDDO\n spin2p1 2\nend\n");
  EXPECT_EQ(parity.exit_code, 1);
  EXPECT_TRUE(parity.Has("Error occurs: The number of electrons (8) cannot lead to the given spin multiplicity (2)."));
  RunResult na = RunTarnu("task\n energy pm3\nend\nmol\n Na 0 0 0\n Cl 0 0 2.4\nend\n");
  EXPECT_EQ(na.exit_code, 1);
  EXPECT_TRUE(na.Has("X-POL FATAL ERROR: Element Na completely unsupported or unrecognized. Exiting!"));
  RunResult pm6 = RunTarnu("task\n energy pm6\nend\nmol\n H 0 0 0\n Cl 0 0 1.3\nend\n");
  EXPECT_EQ(pm6.exit_code, 1);
  EXPECT_TRUE(pm6.Has("X-POL FATAL ERROR: Element Cl unsupported by PM6 Hamiltonian. Exiting!"));
}
