// The "mecp" and "dmecp" tasks: the method word chooses the SCF or SCF/CHARMM model, built with
// gradients; block "mecp" and the SCF blocks fill the search settings.
#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "job/JobEngine_SCFModel.h"
#include "md/MECPPredictor.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Prepares a crossing-point search and hands it to RunDriverOnSCFModel together with the model
// settings. The method word picks model kind 0 for plain SCF or kind 2 for SCF/CHARMM, and any
// other word ends in the error at the bottom. The task word words[0] changes only the dMECP flag
// and the sentence printed.
void JobEngine::DoMECP(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", \"B3LYP\", or \"B3LYP/CHARMM\" for MECP "
        "prediction. (in %s at line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  model.derivative = 1;
  MECPPredictor predictor;
  MECPPredictor::MECPArgs args;
  std::vector<std::string> lines;
  // Read before dMECP is assigned, so the task word overrides whatever the block set for that
  // flag. It also comes before the method word is judged.
  if (input.GetOption("mecp", lines)) args.Set(lines);
  // Only the word written exactly so runs the diabatic search.
  args.dMECP = words[0] == "dmecp";

  // Captures by reference, so the driver works on the same model, args and predictor that were set
  // up above.
  auto run = [&](int kind, const std::string& method) {
    RunDriverOnSCFModel(model, kind, method, input, args, predictor);
  };
  std::string qm, mm;
  if (IsSCF(word)) {
    mprintf("%s\n", args.dMECP
                        ? "Task: Search transition state using dMECP method with self-consistent "
                          "field method."
                        : "Task: Search minimum energy crossing point (MECP) with self-consistent "
                          "field method.");
    mprintf("\n");
    run(0, word);
    return;
  }
  if (IsQMMM(word, qm, mm)) {
    mprintf("%s\n", args.dMECP
                        ? "Task: Search transition state using dMECP method with self-consistent "
                          "field and CHARMM force field method."
                        : "Task: Search minimum energy crossing point (MECP) with self-consistent "
                          "field and CHARMM force field method.");
    mprintf("\n");
    // For "b3lyp/charmm" the method passed is "b3lyp"; kind 2 carries the force-field half of the
    // word.
    run(2, qm);
    return;
  }
  RunStatus::ErrorTerminate(
      "Invalid method for minimum energy crossing point search: \"%s\". (in %s at line %d, %s)",
      word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
