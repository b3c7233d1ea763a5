// The "tddft" task: a ground state from the response code's own SCF engine, then excitation
// energies, oscillator strengths and the spectrum file by linear-response TDDFT.
#include "model/ComputationalData.h"
#include "job/JobEngine.h"
#include "scf/SCFLoopSummary.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "tddft/SelfConsistentField2.h"
#include "tddft/TimeDependentDFT.h"

namespace vexalo {

void JobEngine::DoTDDFT(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", \"B3LYP\", for TDDFT calculation. (in %s at "
        "line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  if (!IsSCF(word))
    RunStatus::ErrorTerminate("Invalid method: \"%s\". (in %s at line %d, %s)", word.c_str(),
                              VEXALO_WHERE);
  mprintf("Task: Compute Excitation Energy with TDDFT method.\n");
  mprintf("\n");
  ComputationalData::Model model;
  model.kind = 0;
  model.derivative = 0;
  // The dispersion block looks its parameters up by the method word.
  model.scf_method = word;
  ComputationalData data(model, input, true);
  mprintf("\n");
  // The excited-state engine's ground state has neither a continuum nor a dispersion term: the
  // blocks would otherwise pass without effect (the continuum report above notwithstanding).
  std::vector<std::string> unused;
  if (input.GetOption("pcm", unused) && !unused.empty())
    RunStatus::Warn("Block \"pcm\" has no effect on a tddft step: its ground and excited states are "
                    "computed without a continuum.");
  if (input.GetOption("grimmedisp", unused))
    RunStatus::Warn("Block \"grimmedisp\" has no effect on a tddft step: its ground and excited "
                    "states are computed without a dispersion correction.");
  SelfConsistentField2 scf;
  SelfConsistentField2::SCFArgs scf_args;
  SelfConsistentField2::SCFGuess scf_guess;
  std::vector<std::string> lines;
  if (input.GetOption("scf", lines)) scf_args.Set(lines);
  scf_args.method = word;
  if (input.GetOption("scfguess", lines)) scf_guess.Set(lines);
  TimeDependentDFT tddft;
  TimeDependentDFT::TDDFTArgs tddft_args;
  if (input.GetOption("tddft", lines)) tddft_args.Set(lines);
  mprintf("First: Compute Energy with SCF method.\n");
  mprintf("\n");
  scf.CalcEnergy(scf_args, scf_guess, data);
  // Excitations of an unconverged ground state are no result unless the input says so.
  if (!data.scf_results.converged && !data.not_strict)
    RunStatus::ErrorTerminate(kSCFNotConvergedMessage, VEXALO_WHERE);
  mprintf("Second: Compute Excitated States with TDDFT method.\n");
  mprintf("\n");
  tddft_args.method = word;
  tddft_args.Check(data);
  tddft.CalcExcitStates(tddft_args, data);
  data.eri_matrix->Forget();
}

}  // namespace vexalo
