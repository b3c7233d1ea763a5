// The energy task: one single-point energy of the model the method word names.
#include <cmath>

#include "job/JobEngine.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "model/ComputationalData.h"
#include "nosi/NOSI.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Turns the method word into one energy and leaves the result in data[0], which DoNumGrad reads
// after each step. DoEnergy is the ordinary entry, while DoNumGrad calls EnergyStep directly on
// displaced copies of the input. The SCF, SCF/CHARMM and NOSI words are worked out here: build the
// model, read the option blocks, run the engine, store the number. The NDDO, CHARMM and xTB words
// are handed to functions that take the input and build their own model.
void JobEngine::DoEnergy(const std::vector<std::string>& words, const InputFile& input) {
  EnergyStep(words, input, false);
}

// finite_differences is forwarded only to the xTB calls. The SCF branches ignore it, because
// DoNumGrad tightens them through ComputationalData::scf_must_converge instead.
void JobEngine::EnergyStep(const std::vector<std::string>& words, const InputFile& input, bool finite_differences) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for energy "
        "calculation. (in %s at line %d, %s)",
        VEXALO_WHERE);
  // The classifiers compare with lower-case names, so "HF" has to become "hf" before any test.
  const std::string word = Parser::ToLowerCase(words[1]);
  ComputationalData::Model model;
  model.derivative = 0;
  std::string qm, mm;
  if (IsSCF(word)) {
    model.kind = 0;
    model.scf_method = word;
    mprintf("Task: Compute single point energy with self-consistent field method.\n");
    mprintf("\n");
    // Declared outside the inner block because the model is destroyed at its closing brace, before
    // the energy is checked and printed.
    double energy = 0.0;
    {
      ComputationalData model_data(model, input, true);
      mprintf("\n");
      SCFArgs args;
      std::vector<std::string> lines;
      if (input.GetOption("scf", lines)) args.Set(lines);
      // Assigned after Set, so the method word of the task wins over anything the "scf" block put
      // there.
      args.MethodName = word;
      SCFGuess guess;
      if (input.GetOption("scfguess", lines)) guess.Set(lines);
      SelfConsistentField scf;
      scf.CalcEnergy(args, guess, model_data);
      model_data.eri_matrix->Forget();
      energy = model_data.scf_results.scf_energy;
    }
    CheckFiniteEnergy(energy);
    mprintf("Final total energy: %20.8f %s\n", energy, "Hartree");
    data[0] = energy;
    mprintf("\n");
    return;
  } else if (IsNDDO(word)) {
    mprintf("Task: Compute single point energy with NDDO method.\n");
    mprintf("\n");
    EnergyOfNDDOModel(word, input);
    return;
  } else if (IsNDDOMM(word, qm, mm)) {
    mprintf("Task: Compute single point energy with NDDO MM .\n");
    mprintf("\n");
    // Only the NDDO part is passed on: "pm3/charmm" arrives here as qm "pm3", and the classifier
    // has already required mm to be "charmm".
    EnergyOfNDDOMMModel(qm, input);
    return;
  } else if (IsCHARMM(word)) {
    mprintf("Task: Compute single point energy with CHARMM force field.\n");
    mprintf("\n");
    EnergyOfCHARMMModel(input);
    return;
  } else if (IsQMMM(word, qm, mm)) {
    model.kind = 2;
    model.scf_method = qm;
    mprintf("Task: Compute single point energy with self-consistent field and CHARMM force "
            "field.\n");
    mprintf("\n");
    double energy = 0.0;
    {
      ComputationalData model_data(model, input, true);
      mprintf("\n");
      SCFArgs args;
      std::vector<std::string> lines;
      if (input.GetOption("scf", lines)) args.Set(lines);
      args.MethodName = qm;
      SCFGuess guess;
      if (input.GetOption("scfguess", lines)) guess.Set(lines);
      SelfConsistentField scf;
      scf.CalcEnergy(args, guess, model_data);
      model_data.eri_matrix->Forget();
      // Runs after the SCF has filled model_data. The reported energy is then qmmm_energy, not the
      // scf_energy used by the pure SCF branch.
      model_data.CalcQMMMEnergyGrad();
      energy = model_data.qmmm_energy;
    }
    CheckFiniteEnergy(energy);
    mprintf("Final total energy: %20.8f %s\n", energy, "Hartree");
    data[0] = energy;
    mprintf("\n");
    return;
  } else if (IsNOSI(word)) {
    mprintf("Task: Compute Non-orthogonal Configurations Interactions.\n");
    mprintf("\n");
    model.kind = 0;
    {
      ComputationalData model_data(model, input, true);
      mprintf("\n");
      NOSI::NOSIArgs args;
      std::vector<std::string> lines;
      if (input.GetOption("nosi", lines)) args.Set(lines, input);
      NOSI nosi;
      nosi.DoNOSI(args, model_data);
    }
    // The states are the run's results, printed above; the task itself reports no energy.
    mprintf("Final total energy: %20.8f %s\n", 0.0, "Hartree");
    // Overwrites the value an earlier step may have left in data[0].
    data[0] = 0.0;
    mprintf("\n");
    return;
  } else if (IsXTB(word)) {
    mprintf("Task: Compute single point energy with xTB method.\n");
    mprintf("\n");
    EnergyOfXTBModel(5, input, finite_differences);
    return;
  } else if (IsXTBMM(word)) {
    mprintf("Task: Compute single point energy with xTB method and CHARMM force field.\n");
    mprintf("\n");
    EnergyOfXTBModel(6, input, finite_differences);
    return;
  }
  // Reached only when no branch matched, since each one returns. A word like "external", which
  // DoMD accepts, has no branch here.
  RunStatus::ErrorTerminate("Invalid method for energy calculation: \"%s\". (in %s at line %d, %s)",
                            word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
