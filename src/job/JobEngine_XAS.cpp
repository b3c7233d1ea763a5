// The "xas" task: the method word chooses the SCF or SCF/CHARMM model (energies only); block
// "xas" and the SCF blocks fill the predictor's settings.
#include "job/JobEngine.h"
#include "job/JobEngine_SCFModel.h"
#include "model/ComputationalData.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "xas/XASPredictor.h"

namespace vexalo {

void JobEngine::DoXAS(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", \"B3LYP\", or \"B3LYP/CHARMM\" for XAS "
        "prediction. (in %s at line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  model.derivative = 0;
  XASPredictor predictor;
  XASPredictor::XASArgs args;
  // The block is read before the method word is judged, so its errors come first.
  std::vector<std::string> lines;
  if (input.GetOption("xas", lines)) args.Set(lines);
  std::string qm, mm;
  if (IsSCF(word)) {
    mprintf("Task: Predict X-ray absorption spectroscopy with self-consistent field method.\n");
    mprintf("\n");
    RunDriverOnSCFModel(model, 0, word, input, args, predictor);
    return;
  }
  if (IsQMMM(word, qm, mm)) {
    mprintf(
        "Task: Predict X-ray absorption spectroscopy with self-consistent field and CHARMM force "
        "field method.\n");
    mprintf("\n");
    RunDriverOnSCFModel(model, 2, qm, input, args, predictor);
    return;
  }
  RunStatus::ErrorTerminate(
      "Invalid method for X-ray absorption spectroscopy prediction: \"%s\". (in %s at line %d, %s)",
      word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
