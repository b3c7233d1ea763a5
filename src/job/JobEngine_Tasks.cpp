// Handlers of the task words "sponge", "grad" and "freq". "sponge" names an outside
// molecular-dynamics package that the program does not contain and stops; "grad" hands each
// model kind to its gradient engine; "freq" computes the SCF energy and gradient and stops,
// because the program has no analytic Hessian (numfreq computes a numerical one). A method word
// that no kind accepts stops with the handler's own message.
#include "job/JobEngine.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// One row of a handler's classification: the first classifier in table order that accepts the
// method word selects the row.
enum class Kind { SCF, CHARMM, QMMM, NDDO, NDDOMM, XTB, XTBMM, External, NOSI };

bool Accepts(Kind kind, const std::string& word) {
  std::string qm, mm;
  switch (kind) {
    case Kind::SCF: return JobEngine::IsSCF(word);
    case Kind::CHARMM: return JobEngine::IsCHARMM(word);
    case Kind::QMMM: return JobEngine::IsQMMM(word, qm, mm);
    case Kind::NDDO: return JobEngine::IsNDDO(word);
    case Kind::NDDOMM: return JobEngine::IsNDDOMM(word, qm, mm);
    case Kind::XTB: return JobEngine::IsXTB(word);
    case Kind::XTBMM: return JobEngine::IsXTBMM(word);
    case Kind::External: return JobEngine::IsExternal(word);
    case Kind::NOSI: return JobEngine::IsNOSI(word);
  }
  return false;
}

struct Row {
  Kind kind;
  const char* sentence;  // the task sentence, without its line end; empty: none printed
};


// The common frame of the model-based handlers up to the model build: missing and invalid
// method words stop with the handler's own messages; an accepted word prints its task
// sentence, after which the step stops because the engine is missing.
void ClassifyThenStop(const std::vector<std::string>& words, const char* missing,
                      const char* invalid, const std::vector<Row>& rows, const char* capability) {
  if (words.size() < 2) RunStatus::ErrorTerminate("%s (in %s at line %d, %s)", missing, VEXALO_WHERE);
  std::string word = Parser::ToLowerCase(words[1]);
  for (const Row& row : rows) {
    if (!Accepts(row.kind, word)) continue;
    if (row.sentence[0] != '\0') mprintf("%s\n", row.sentence);
    mprintf("\n");
    JobEngine::StopUnavailable(capability);
  }
  std::string format = std::string(invalid) + " (in %s at line %d, %s)";
  RunStatus::ErrorTerminate(format.c_str(), word.c_str(), VEXALO_WHERE);
}

}  // namespace

void JobEngine::DoSponge(const std::vector<std::string>& words, const InputFile&) {
  if (words.size() > 1)
    RunStatus::ErrorTerminate(
        "The method arguments associated with the external SPONGE are not supported.\n (in %s "
        "at line %d, %s)",
        VEXALO_WHERE);
  mprintf("Task: Call SPONGE to perform molecular dynamics simulations.\n");
  mprintf("\n");
  mprintf("References:\n");
  mprintf(" SPONGE: a GPU-accelerated molecular dynamics package with enhanced sampling and AI-driven "
          "algorithms. Chin. J. Chem. 2022, 40, 160-168.\n");
  RunStatus::ErrorTerminate("SPONGE is not available in this version. (in %s at line %d, %s)",
                            VEXALO_WHERE);
}

void JobEngine::DoGrad(const std::vector<std::string>& words, const InputFile& input) {
  GradientStep(words, input, false);
}

void JobEngine::GradientStep(const std::vector<std::string>& words, const InputFile& input, bool finite_differences) {
  if (words.size() >= 2 && IsSCF(Parser::ToLowerCase(words[1]))) {
    GradientOfSCFModel(Parser::ToLowerCase(words[1]), input);
    return;
  }
  {
    std::string qm, mm;
    if (words.size() >= 2 && IsQMMM(Parser::ToLowerCase(words[1]), qm, mm)) {
      GradientOfQMMMModel(qm, input);
      return;
    }
  }
  // The classifiers are tried in order; a CHARMM word is not an SCF word, so it may go first.
  if (words.size() >= 2 && IsCHARMM(Parser::ToLowerCase(words[1]))) {
    mprintf("Task: Compute single point energy and gradient with CHARMM force field.\n");
    mprintf("\n");
    GradientOfCHARMMModel(input);
    return;
  }
  // Neither is an NDDO word an SCF or a CHARMM word.
  if (words.size() >= 2 && IsNDDO(Parser::ToLowerCase(words[1]))) {
    mprintf("Task: Compute single point energy with NDDO method.\n");
    mprintf("\n");
    GradientOfNDDOModel(Parser::ToLowerCase(words[1]), input);
    return;
  }
  {
    std::string qm, mm;
    if (words.size() >= 2 && IsNDDOMM(Parser::ToLowerCase(words[1]), qm, mm)) {
      mprintf("Task: Compute single point energy with NDDO MM .\n");
      mprintf("\n");
      GradientOfNDDOMMModel(qm, input);
      return;
    }
  }
  // The xTB words come after every other kind of the gradient task and match none of them.
  if (words.size() >= 2 && IsXTB(Parser::ToLowerCase(words[1]))) {
    mprintf("Task: Compute single point energy and gradient with xTB method.\n");
    mprintf("\n");
    GradientOfXTBModel(5, input, finite_differences);
    return;
  }
  if (words.size() >= 2 && IsXTBMM(Parser::ToLowerCase(words[1]))) {
    mprintf("Task: Compute single point energy and gradient with xTB method and CHARMM force field.\n");
    mprintf("\n");
    GradientOfXTBModel(6, input, finite_differences);
    return;
  }
  ClassifyThenStop(
      words,
      "There must be a method keyword like \"HF\", \"B3LYP\", or \"CHARMM\" for gradient "
      "calculation.",
      "Invalid method for gradient calculation: \"%s\".",
      {{Kind::SCF, "Task: Compute single point energy and gradient with self-consistent field method."},
       {Kind::CHARMM, "Task: Compute single point energy and gradient with CHARMM force field."},
       {Kind::NDDO, "Task: Compute single point energy with NDDO method."},
       {Kind::NDDOMM, "Task: Compute single point energy with NDDO MM ."},
       {Kind::QMMM,
        "Task: Compute single point energy and gradient with self-consistent field and CHARMM "
        "force field."},
       {Kind::XTB, "Task: Compute single point energy and gradient with xTB method."},
       {Kind::XTBMM,
        "Task: Compute single point energy and gradient with xTB method and CHARMM force field."}},
      "Analytic gradients are");
}

void JobEngine::DoFreq(const std::vector<std::string>& words, const InputFile& input) {
  if (words.size() >= 2 && IsSCF(Parser::ToLowerCase(words[1])))
    FrequencyOfSCFModel(Parser::ToLowerCase(words[1]), input);
  ClassifyThenStop(
      words,
      "There must be a method keyword like \"HF\", \"B3LYP\", or \"xTB\" for frequency "
      "calculation.",
      "Invalid method for Hessian/frequency calculation: \"%s\". You can use \"numfreq\" to "
      "calculate the numerical Hessian and frequencies.",
      {{Kind::SCF, "Task: Compute single point energy and gradient with self-consistent field method."}},
      "Analytic gradients are");
}

}  // namespace vexalo
