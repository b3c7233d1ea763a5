// The eda task from the command line: the stages of GKS-EDA in the log in their order, the
// handler's settling of 2S+1 and of the SCF type for the complex, its refusal of a charge
// larger than the electron count, and the solute-solvent form of the task.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

// Builds the input for a water dimer, with atoms 1-3 as one molecule and 4-6 as the other. The scf
// and eda arguments are pasted directly before their block's "end", so every line in them must
// close with its own newline; an empty scf leaves an empty block.
std::string Dimer(const std::string& method, const std::string& scf, const std::string& eda) {
  return "task\n eda " + method + "\nend\nmol\n"
         " O  -1.551007  -0.114520   0.000000\n"
         " H  -1.934259   0.762503   0.000000\n"
         " H  -0.599677   0.040712   0.000000\n"
         " O   1.350625   0.111469   0.000000\n"
         " H   1.680398  -0.373741  -0.758561\n"
         " H   1.680398  -0.373741   0.758561\n"
         "end\nbasis\n sto-3g\nend\nscf\n" + scf + "end\neda\n" + eda + "end\n";
}

// The lines appear in the log in the given order.
void ExpectInOrder(const RunResult& run, const std::vector<std::string>& lines) {
  // The search position only moves forward, so a text listed twice must occur twice in the log,
  // and two matches cannot share characters such as a newline.
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = run.output.find(line, at);
    // A fatal assertion leaves only this helper: the lines after the missing one go unchecked,
    // while the calling test carries on. The size test keeps the unsigned subtraction from
    // wrapping when the log is shorter than 4000 characters.
    ASSERT_NE(found, std::string::npos) << "missing after position " << at << ": " << line << "\n"
                                        << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
    at = found + line.size();
  }
}

TEST(EnergyDecompositionTask, GKSStagesInOrder) {
  // Atoms 4-6 are named as the first fragment so that the rearrangement shows: the first atom
  // printed must be the oxygen at x = 1.350625, which is fourth in the input.
  RunResult run = RunTarnu(Dimer("HF", "", " frag 0 1 4-6\n frag 0 1 1-3\n type GKS\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ExpectInOrder(run, {"Task: Energy decomposition analysis for intermolecular interaction.\n",
                      "Rearrage atoms of complex molecule according to the fragments' partition.\n"
                      "  O 1.35062500 0.11146900 0.00000000\n",
                      "Generalized Kohn-Sham Energy Decomposition Analysis.\nReferences:\n [1]:",
                      "@EDA: Fragment 1: Charge = 0, 2S+1 = 1\n",
                      "@EDA: Fragment 2: Charge = 0, 2S+1 = 1\n",
                      "@EDA: Fragment 1: Charge = 0, 2S+1 = 1\n"
                      " Calculate the energy of fragment 1 using supermolecular basis set.\n",
                      "@EDA: Supermolecule: Charge = 0, 2S+1 = 1\n",
                      "\nEnergies of combined wavefunction:\n",
                      "Compute Energy for specific wave function by hf...\n\n",
                      "Energies of reorthonormalized wavefunction:\n",
                      "Fragments' wavefunctions were calculated with supermolecular basis set.\n",
                      "Generalized Kohn-Sham Energy Decomposition Analysis\n"
                      "===================================================\n"
                      "WITHOUT BSSE correction:\n",
                      "WITH BSSE correction:\n",
                      "@EDA: Time of the whole analysis: ",
                      "Normal termination at "});
}

// Without a 2S+1 in "scf" the cation complex is a doublet, computed unrestricted.
TEST(EnergyDecompositionTask, MultiplicityAndTypeOfTheComplexAreSettled) {
  // The neutral dimer has 2 * (8 + 1 + 1) = 20 electrons; charge 1 leaves 19, an odd number, so a
  // singlet is impossible. The fragment charges 1 + 0 add up to the complex's charge.
  RunResult run = RunTarnu(
      Dimer("hf", " charge 1\n", " frag 1 2 1-3\n frag 0 1 4-6\n type gks\n nobsse\n"), {"-n", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(run.Has("@EDA: Fragment 1: Charge = 1, 2S+1 = 2\n")) << run.output;
  EXPECT_TRUE(run.Has("@EDA: Supermolecule: Charge = 1, 2S+1 = 2\n")) << run.output;
  // "WITHOUT BSSE correction:" does not contain this text, so the check fails only if the
  // corrected table is printed despite "nobsse".
  EXPECT_FALSE(run.Has("WITH BSSE correction:"));
}

TEST(EnergyDecompositionTask, ChargeAboveTheElectronCountIsRefused) {
  // 21 is the smallest charge above the 20 electrons. The expected text breaks off inside the
  // source path, so the rest of the location is not pinned.
  RunResult run = RunTarnu(Dimer("hf", " charge 21\n", " frag 0 1 1-3\n frag 0 1 4-6\n type gks\n"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.Has("Error occurs: The charge (21) exceeds the number of electrons of the neutral "
                      "molecule (20). (in src/job/JobEngine"))
      << run.output;
}

TEST(EnergyDecompositionTask, SoluteSolventStages) {
  const std::string dir = tarnu_e2e::FreshDirectory();
  // Running in a copy keeps the job's output files out of the examples directory.
  std::filesystem::copy(TARNU_EXAMPLES_DIR, dir, std::filesystem::copy_options::recursive);
  RunResult run = tarnu_e2e::RunTarnuArgs({"water3-qmmm-eda.inp", "-n", "2"}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Job 0 minus itself is zero in all seven energy columns, so that row can be matched exactly
  // without reference energies.
  ExpectInOrder(run, {"Task: Energy decomposition analysis for solute-solvent interaction.\n",
                      "Solute-solvent interaction energy decomposition analysis.\nReference:\n",
                      "\n@EDA: Solute energy with optimized wavefunction in gas phase.\n\n",
                      "\n@EDA: Solute energy with unperturbated wavefunction in solution phase.\n\n",
                      "\n@EDA: Solute energy with optimized wavefunction in solution phase.\n\n",
                      "\n@EDA: Solute energy with perturbated wavefunction in gas phase.\n\n",
                      "Solute-Solvation (QM-MM) Interaction Energy Decomposition Analysis\n",
                      " Job  delE_tot  delE_vdw  delE_ele  delE_ver  delE_pol delE_dist delE_gain\n",
                      "\nEnergy difference. (Job 0 minus Job N, kcal/mol)\n",
                      "   0      0.00      0.00      0.00      0.00      0.00      0.00      0.00\n",
                      "Normal termination at "});
}

}  // namespace
