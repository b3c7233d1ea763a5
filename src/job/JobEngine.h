// The job engine: runs the steps of the "task" block, one handler per task word.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "chem/Vec3D.h"
#include "system/InputFile.h"

namespace vexalo {

class JobEngine {
 public:
  using TaskHandler = void (*)(const std::vector<std::string>& words, const InputFile& input);

  // Runs every line of the "task" block in order; stops the run on an unknown task word.
  static void Run(const InputFile& input);

  // Lower-case task word -> handler.
  static const std::map<std::string, TaskHandler>& AvailableCommands();

  // Task handlers. Each takes the whole task line (task word first, as written) and the input.
  static void DoDebug(const std::vector<std::string>& words, const InputFile& input);
  static void DoEnergy(const std::vector<std::string>& words, const InputFile& input);
  static void DoGrad(const std::vector<std::string>& words, const InputFile& input);
  static void DoNumGrad(const std::vector<std::string>& words, const InputFile& input);
  static void DoOpt(const std::vector<std::string>& words, const InputFile& input);
  static void DoMD(const std::vector<std::string>& words, const InputFile& input);
  static void DoSponge(const std::vector<std::string>& words, const InputFile& input);
  static void DoWFN(const std::vector<std::string>& words, const InputFile& input);
  static void DoEDA(const std::vector<std::string>& words, const InputFile& input);
  static void DoXAS(const std::vector<std::string>& words, const InputFile& input);
  static void DoMECP(const std::vector<std::string>& words, const InputFile& input);
  static void DoFreq(const std::vector<std::string>& words, const InputFile& input);
  static void DoNumFreq(const std::vector<std::string>& words, const InputFile& input);
  static void DoPI(const std::vector<std::string>& words, const InputFile& input);
  static void DoTDDFT(const std::vector<std::string>& words, const InputFile& input);
  static void DoMSDFT(const std::vector<std::string>& words, const InputFile& input);

  // The energy and gradient tasks (DoEnergy and DoGrad run them with finite_differences false).
  // The finite-difference tasks run them at every displaced geometry with finite_differences
  // true, which asks the model for what a difference quotient needs: the xTB words converge
  // their SCC at the library's tightest accuracy and evaluate in the turned frame
  // (xTBPotential::xTBArgs).
  static void EnergyStep(const std::vector<std::string>& words, const InputFile& input, bool finite_differences);
  static void GradientStep(const std::vector<std::string>& words, const InputFile& input, bool finite_differences);

  // Stops the run for a method or task this version recognises but cannot carry out:
  // "<capability> not available in this version.", such as "NDDO/MM models are".
  [[noreturn]] static void StopUnavailable(const char* capability);
  // Stops the run when a step's final energy is not a finite number: that is no result, so it
  // is neither printed nor written to a gradient file.
  static void CheckFiniteEnergy(double energy);
  // The same for the final gradient, one vector per atom, before the gradient file is written.
  static void CheckFiniteGradient(const std::vector<Vec3D>& gradient);

  // The CHARMM branches of the energy and gradient tasks (after the task sentence).
  static void EnergyOfCHARMMModel(const InputFile& input);
  static void GradientOfCHARMMModel(const InputFile& input);
  // The SCF branches of the gradient and frequency tasks (word lower-cased, an SCF word): the
  // task sentence, the energy and the analytic gradient. The gradient task writes the gradient
  // file and keeps energy and gradient; the frequency task then stops the run.
  static void GradientOfSCFModel(const std::string& word, const InputFile& input);
  static void FrequencyOfSCFModel(const std::string& word, const InputFile& input);
  // The NDDO branches of the energy and gradient tasks, for an NDDO method word.
  static void EnergyOfNDDOModel(const std::string& word, const InputFile& input);
  static void GradientOfNDDOModel(const std::string& word, const InputFile& input);
  // The NDDO/CHARMM branches of the same tasks (qm: the NDDO word before the slash).
  static void EnergyOfNDDOMMModel(const std::string& qm, const InputFile& input);
  static void GradientOfNDDOMMModel(const std::string& qm, const InputFile& input);
  // The SCF/CHARMM branch of the gradient task (qm: the SCF word before the slash): task
  // sentence, QM/MM energy and gradient of every atom, the gradient file.
  static void GradientOfQMMMModel(const std::string& qm, const InputFile& input);

  // The xTB (kind 5) and xTB/CHARMM (kind 6) branches of the energy and gradient tasks (after
  // the task sentence); finite_differences as for EnergyStep.
  static void EnergyOfXTBModel(int kind, const InputFile& input, bool finite_differences);
  static void GradientOfXTBModel(int kind, const InputFile& input, bool finite_differences);

  // Method-word classifiers. The word is compared as given (callers lower-case it first).
  static bool IsSCF(const std::string& word);
  static bool IsCHARMM(const std::string& word);
  // For a word with a "/", qm and mm receive the parts before and after the first "/" (also
  // when the result is false); a word without "/" leaves them untouched.
  static bool IsQMMM(const std::string& word, std::string& qm, std::string& mm);
  static bool IsNDDO(const std::string& word);
  static bool IsNDDOMM(const std::string& word, std::string& qm, std::string& mm);
  static bool IsXTB(const std::string& word);
  static bool IsXTBMM(const std::string& word);
  static bool IsExternal(const std::string& word);
  static bool IsNOSI(const std::string& word);

  // The only state passed between steps: data[0] is the last step's final energy, vec_data[0]
  // the last gradient step's gradient (vec_data[1] a copy the numerical frequencies keep).
  static double data[64];
  static std::vector<Vec3D> vec_data[64];
};

}  // namespace vexalo
