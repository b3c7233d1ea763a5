// Task words and method words as the user meets them: each handler's missing-method,
// invalid-method and not-available messages, and the sponge task.
#include <gtest/gtest.h>

#include "Harness.h"
#include "support/CaseName.h"

using tarnu_e2e::RunResult;
using tarnu_e2e::RunTarnu;

namespace {

// One row of the table below, filled by position. The last field has a default, so most rows give
// only three values and the path-integral rows add a fourth.
struct TaskCase {
  // Pasted into the "task" block as it stands, with its own mix of upper and lower case; it also
  // feeds the name of the test.
  const char* line;      // the one task line
  // Must follow "Step 1: " directly. Most of the sentences end in a newline, which pins the whole
  // line and not just its beginning.
  const char* sentence;  // expected after "Step 1: " (empty: nothing checked)
  // Has to be complete up to its last character, because the test expects the source location to
  // follow it immediately.
  const char* message;   // the fatal message
  // Used by the "pi" rows, whose options come from a "pimc" or "pifep" block.
  const char* blocks = "";  // option blocks after the task block
};

class TaskMessages : public ::testing::TestWithParam<TaskCase> {};

// No row has a "mol" block, so a method the handler accepts still ends quickly, at the missing
// molecule, without any calculation. The sentence printed before that shows which kind of
// calculation the words were taken for, and the message shows how far the handler got.
TEST_P(TaskMessages, StopWithTheirMessage) {
  const TaskCase& c = GetParam();
  // For the row "pi nosi" the input becomes a "task" block with that line, followed by a "pimc"
  // block that sets the temperature to 300.
  RunResult run = RunTarnu(std::string("task\n ") + c.line + "\nend\n" + c.blocks);
  // Every row describes a run that stops, so one exit code serves for all of them.
  EXPECT_EQ(run.exit_code, 1);
  // A missing molecule is reported by the model object the handler builds (src/model); every
  // other message comes from the handlers themselves (src/job).
  const std::string message = c.message;
  // Calling rfind with position 0 tests whether the message starts with this text. A new message
  // raised outside these two directories would need its own branch here, or its row fails although
  // the message itself is right.
  const char* where = message.rfind("There is no molecule given", 0) == 0 ? " (in src/model/" : " (in src/job/";
  // Message and location are searched as one string. A message that ends in a newline, like the
  // one for "sponge x", must therefore have that newline in its row, with " (in src/job/" coming
  // right after it.
  EXPECT_TRUE(run.Has("Error occurs: " + message + where)) << run.output;
  // With an empty sentence this still requires "Step 1: " to appear, so the run must at least have
  // announced its first step before it stopped.
  EXPECT_TRUE(run.Has(std::string("Step 1: ") + c.sentence)) << run.output;
}

// Most handlers are tested in three ways: no method gives the "There must be a method keyword"
// message, an unsuitable one is refused and quoted in lower case, and a suitable one gets as far
// as the missing molecule. What is suitable depends on the task: "external" is refused by "energy"
// and "opt" but accepted by "md", and "nosi" is accepted by "energy" but refused by "grad", "opt",
// "md" and "pi". The wording differs too, since "msdft", "tddft" and "pi" say just "Invalid
// method:". Copy the texts from the handler concerned, not from a neighbouring row.
INSTANTIATE_TEST_SUITE_P(
    All, TaskMessages,
    ::testing::Values(
        TaskCase{"energy", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for energy calculation."},
        TaskCase{"Energy External", "", "Invalid method for energy calculation: \"external\"."},
        TaskCase{"energy charmm/hf", "", "Invalid method for energy calculation: \"charmm/hf\"."},
        TaskCase{"energy pm3", "Task: Compute single point energy with NDDO method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"energy AM1/charmm", "Task: Compute single point energy with NDDO MM .\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"grad pm3/charmm", "Task: Compute single point energy with NDDO MM .\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        // The QM/MM energy builds its model, which needs a molecule.
        TaskCase{"energy hf/CHARMM", "Task: Compute single point energy with self-consistent field and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"energy nosi", "Task: Compute Non-orthogonal Configurations Interactions.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"energy xtb", "Task: Compute single point energy with xTB method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"energy xtb/charmm", "Task: Compute single point energy with xTB method and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"grad", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for gradient calculation."},
        TaskCase{"grad nosi", "", "Invalid method for gradient calculation: \"nosi\"."},
        TaskCase{"grad XTB", "Task: Compute single point energy and gradient with xTB method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"grad xtb/charmm", "Task: Compute single point energy and gradient with xTB method and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"grad xtb/hf", "", "Invalid method for gradient calculation: \"xtb/hf\"."},
        TaskCase{"grad hf", "Task: Compute single point energy and gradient with self-consistent field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"freq B3LYP", "Task: Compute single point energy and gradient with self-consistent field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"freq", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"xTB\" for frequency calculation."},
        TaskCase{"freq charmm", "", "Invalid method for Hessian/frequency calculation: \"charmm\". You can use \"numfreq\" to calculate the numerical Hessian and frequencies."},
        TaskCase{"opt", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for geometry optimizations."},
        TaskCase{"opt external", "", "Invalid method for geometry optimization: \"external\"."},
        TaskCase{"opt b3lyp", "Task: Perform geometry optimization with self-consistent field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"opt nosi", "", "Invalid method for geometry optimization: \"nosi\"."},
        TaskCase{"opt pm3", "Task: Perform geometry optimization with NDDO method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"opt AM1/charmm", "Task: Perform geometry optimization with NDDO and CHARMM force field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"opt hf/CHARMM", "Task: Perform geometry optimization with self-consistent field and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"opt xtb", "Task: Perform geometry optimization with xTB method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"opt xtb/charmm", "Task: Perform geometry optimization with xTB method and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"md", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for molecular dynamics simulations."},
        TaskCase{"md nosi", "", "Invalid method for molecular dynamics: \"nosi\"."},
        TaskCase{"md external", "Task: Perform molecular dynamics with external method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"md Charmm", "Task: Perform molecular dynamics with CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"md XTB", "Task: Perform molecular dynamics with xTB method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"md xtb/charmm", "Task: Perform molecular dynamics with xTB method and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        // The NDDO kinds print no task sentence of their own.
        TaskCase{"md pm3", "\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"md am1/charmm", "\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"md hf/charmm", "Task: Perform molecular dynamics with self-consistent field and CHARMM force field.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"mecp", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"B3LYP/CHARMM\" for MECP prediction."},
        TaskCase{"mecp pm3", "", "Invalid method for minimum energy crossing point search: \"pm3\"."},
        TaskCase{"dmecp hf", "Task: Search transition state using dMECP method with self-consistent field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"mecp b3lyp/charmm", "Task: Search minimum energy crossing point (MECP) with self-consistent field and CHARMM force field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"eda", "", "There must be a method keyword like \"HF\", or \"B3LYP\" for energy decomposition."},
        TaskCase{"eda charmm", "", "Invalid method for energy decomposition analysis: \"charmm\"."},
        TaskCase{"xas", "", "There must be a method keyword like \"HF\", \"B3LYP\", or \"B3LYP/CHARMM\" for XAS prediction."},
        TaskCase{"xas pm3", "", "Invalid method for X-ray absorption spectroscopy prediction: \"pm3\"."},
        TaskCase{"xas hf", "Task: Predict X-ray absorption spectroscopy with self-consistent field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"xas B3LYP/charmm", "Task: Predict X-ray absorption spectroscopy with self-consistent field and CHARMM force field method.\n", "There is no molecule given by \"mol\" block in \"job.inp\"."},
        TaskCase{"msdft", "", "There must be a method keyword like \"HF\", or \"B3LYP\" for MSDFT prediction."},
        TaskCase{"msdft charmm", "", "Invalid method: \"charmm\"."},
        TaskCase{"tddft", "", "There must be a method keyword like \"HF\", \"B3LYP\", for TDDFT calculation."},
        TaskCase{"tddft charmm", "", "Invalid method: \"charmm\"."},
        // The path-integral options are read before the method word is classified.
        TaskCase{"pi nosi", "", "Invalid method: \"nosi\".", "pimc\n temp 300\nend\n"},
        TaskCase{"pi external", "", "Invalid method: \"external\".", "pimc\nend\npifep\n temp 300\nend\n"},
        TaskCase{"pi pm3/charmm", "", "There is no molecule given by \"mol\" block in \"job.inp\".", "pimc\n temp 300\nend\n"},
        TaskCase{"pi AM1/CHARMM", "", "There is no molecule given by \"mol\" block in \"job.inp\".", "pifep\n temp 300\nend\n"},
        TaskCase{"pi xtb", "", "There is no molecule given by \"mol\" block in \"job.inp\".", "pimc\n temp 300\nend\n"},
        TaskCase{"pi xtb/charmm", "", "There is no molecule given by \"mol\" block in \"job.inp\".", "pimc\n temp 300\nend\n"},
        TaskCase{"pi XTB", "", "There is no molecule given by \"mol\" block in \"job.inp\".", "pifep\n temp 300\nend\n"},
        TaskCase{"sponge x", "", "The method arguments associated with the external SPONGE are not supported.\n"},
        TaskCase{"SPONGE", "Task: Call SPONGE to perform molecular dynamics simulations.\n\nReferences:\n", "SPONGE is not available in this version."},
        TaskCase{"wfn", "Task: Perform wavefunction analysis.\n", "For wavefunction analysis, one must give mwfn name in \"wfn\" option."}),
    [](const ::testing::TestParamInfo<TaskCase>& info) {
      // Task lines contain spaces and slashes, which GoogleTest does not allow in test names, and
      // some differ only in case, such as "pi xtb" and "pi XTB". The index goes along with the
      // line to help tell such rows apart.
      return tarnu_test::CaseName(info.index, info.param.line);
    });

// Two separate runs: one whose task word is known but whose argument is refused, and one whose
// first word is no task at all. Each has a single task line, so neither depends on what the other
// did.
TEST(TaskRunner, UnknownWordAfterAStepNamesTheLowerCasedWord) {
  RunResult run = RunTarnu("task\n sponge x\nend\n");
  // A known task that fails has to end with exit code 1; its message is already covered by the
  // "sponge x" row of the table.
  EXPECT_EQ(run.exit_code, 1);
  // The misspelling is deliberate. The message must quote only the task word, converted to lower
  // case, and leave out the method that follows it.
  RunResult two = RunTarnu("task\n Engery hf\nend\n");
  EXPECT_TRUE(two.Has("Error occurs: Unknown command: \"engery\".")) << two.output;
}

}  // namespace
