// The "eda" task: energy decomposition of an intermolecular interaction on the SCF kind, and of
// a solute-solvent interaction on the SCF/CHARMM kind.
#include <cmath>

#include "eda/EnergyDecomposition.h"
#include "eda/QMMMEDA.h"
#include "job/JobEngine.h"
#include "model/ComputationalData.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// The method word in words[1] picks the route. A plain SCF word builds a kind 0 model and settles
// charge, spin and SCF type here before the analysis; a QM/MM word builds a kind 2 model from the
// part before the slash and hands over only the data. Other words stop the run.
void JobEngine::DoEDA(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() < 2)
    RunStatus::ErrorTerminate(
        "There must be a method keyword like \"HF\", or \"B3LYP\" for energy decomposition. (in "
        "%s at line %d, %s)",
        VEXALO_WHERE);
  const std::string word = Parser::ToLowerCase(words[1]);
  std::string qm, mm;
  if (IsSCF(word)) {
    mprintf("Task: Energy decomposition analysis for intermolecular interaction.\n");
    mprintf("\n");
    ComputationalData::Model model;
    model.kind = 0;
    model.derivative = 0;
    model.scf_method = word;
    // This local hides the static array JobEngine::data inside the block.
    ComputationalData data(model, input, false);
    SCFArgs args;
    std::vector<std::string> lines;
    if (input.GetOption("scf", lines)) args.Set(lines);
    int electrons = 0;
    // Charges carry a negative sign here, so water's -8, -1 and -1 add up to 10 electrons.
    // Rounding keeps a value such as -7.9999999 from being truncated to 7.
    for (const auto& c : data.nuclear_charges)
      electrons += static_cast<int>(std::lround(-std::get<0>(c)));
    if (args.Charge > electrons)
      RunStatus::ErrorTerminate(
          "The charge (%d) exceeds the number of electrons of the neutral molecule (%d). (in %s "
          "at line %d, %s)",
          args.Charge, electrons, VEXALO_WHERE);
    // An unset multiplicity becomes the lowest that fits the electron count: 10 electrons give 1,
    // and with charge 1 the remaining 9 give 2.
    if (args.Spin2p1 == SCFArgs::UnsetSpin2p1) args.Spin2p1 = (electrons - args.Charge) % 2 == 0 ? 1 : 2;
    // Type 2 is resolved from the multiplicity, so this must follow the line above.
    if (args.SCFType == 2) args.SCFType = args.Spin2p1 != 1 ? 1 : 0;
    // Set after the "scf" block is read, so the task line decides the method.
    args.MethodName = word;
    EnergyDecomposition eda;
    eda.CalcEDA(data, args);
    if (data.eri_matrix) data.eri_matrix->Forget();
    return;
  }
  if (IsQMMM(word, qm, mm)) {
    mprintf("Task: Energy decomposition analysis for solute-solvent interaction.\n");
    mprintf("\n");
    ComputationalData::Model model;
    model.kind = 2;
    model.derivative = 0;
    model.scf_method = qm;
    ComputationalData data(model, input, false);
    QMMMEDA().CalcQMMMEDA(data);
    if (data.eri_matrix) data.eri_matrix->Forget();
    return;
  }
  RunStatus::ErrorTerminate(
      "Invalid method for energy decomposition analysis: \"%s\". (in %s at line %d, %s)",
      word.c_str(), VEXALO_WHERE);
}

}  // namespace vexalo
