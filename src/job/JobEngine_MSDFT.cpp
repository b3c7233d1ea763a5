// The "msdft" task: the method word chooses the SCF or SCF/CHARMM model (energies only); block
// "msdft" and the SCF blocks fill the options of the multistate run.
#include "job/JobEngine.h"
#include "model/ComputationalData.h"
#include "msdft/MSDFT.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

void JobEngine::DoMSDFT(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", or \"B3LYP\" for MSDFT prediction. (in %s at "
        "line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  model.derivative = 0;
  // The block is read before the method word is judged, so its errors come first.
  MSDFT msdft;
  MSDFT::MSDFTArgs args;
  std::vector<std::string> lines;
  if (input.GetOption("msdft", lines)) args.Set(lines);
  std::string method, mm;
  if (IsSCF(word)) {
    mprintf("Task: Perform Multi-state density functional theory calculation.\n");
    model.kind = 0;
    method = word;
  } else if (IsQMMM(word, method, mm)) {
    mprintf(
        "Task: Perform combined Multi-state density functional theory and CHARMM force field "
        "calculation.\n");
    model.kind = 2;
  } else {
    RunStatus::ErrorTerminate("Invalid method: \"%s\". (in %s at line %d, %s)", word.c_str(),
                              VEXALO_WHERE);
  }
  mprintf("\n");
  model.scf_method = method;
  ComputationalData data(model, input, true);
  mprintf("\n");
  if (input.GetOption("scf", lines)) args.scf_args.Set(lines);
  args.scf_args.MethodName = method;
  if (input.GetOption("scfguess", lines)) args.scf_guess.Set(lines);
  msdft.DO_MSDFT(args, data);
}

}  // namespace vexalo
