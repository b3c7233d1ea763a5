// The task table and the step runner.
#include "job/JobEngine.h"

#include <cmath>

#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/Utility.h"
#include "system/mprintf.h"

namespace vexalo {

// Handlers receive just the task words and the input, so numbers pass from one step to the next
// through these arrays. Run does not reset them between steps, and data[0] is 0 until a step
// writes it.
double JobEngine::data[64] = {};
std::vector<Vec3D> JobEngine::vec_data[64];

// The map is built on the first call and kept for the rest of the run. Keys must be lower case,
// because Run lower-cases the word before the lookup. "mecp" and "dmecp" share one handler, which
// still receives the word as written in words[0].
const std::map<std::string, JobEngine::TaskHandler>& JobEngine::AvailableCommands() {
  static const std::map<std::string, TaskHandler> commands = {
      {"debug", &JobEngine::DoDebug},     {"energy", &JobEngine::DoEnergy},
      {"grad", &JobEngine::DoGrad},       {"numgrad", &JobEngine::DoNumGrad},
      {"opt", &JobEngine::DoOpt},         {"md", &JobEngine::DoMD},
      {"sponge", &JobEngine::DoSponge},   {"wfn", &JobEngine::DoWFN},
      {"eda", &JobEngine::DoEDA},         {"xas", &JobEngine::DoXAS},
      {"mecp", &JobEngine::DoMECP},       {"freq", &JobEngine::DoFreq},
      {"dmecp", &JobEngine::DoMECP},      {"numfreq", &JobEngine::DoNumFreq},
      {"pi", &JobEngine::DoPI},           {"tddft", &JobEngine::DoTDDFT},
      {"msdft", &JobEngine::DoMSDFT}};
  return commands;
}

void JobEngine::Run(const InputFile& input) {
  std::vector<std::string> lines;
  if (!input.GetOption("task", lines))
    RunStatus::ErrorTerminate("There must be one \"%s\" block. (in %s at line %d, %s)", "task",
                              VEXALO_WHERE);
  const auto& commands = AvailableCommands();
  std::vector<std::string> words;
  for (size_t i = 0; i < lines.size(); ++i) {
    Parser::SplitSentence(lines[i], words);
    // Block lines always hold a word (empty lines are dropped when the input is read).
    std::string task = words.empty() ? std::string() : Parser::ToLowerCase(words[0]);
    auto it = commands.find(task);
    // ErrorTerminate must not return here, since the call below would otherwise go through the end
    // iterator.
    if (it == commands.end())
      RunStatus::ErrorTerminate("Unknown command: \"%s\". (in %s at line %d, %s)", task.c_str(),
                                VEXALO_WHERE);
    // No newline, so the handler's task sentence continues this line; steps count from 1.
    mprintf("Step %d: ", static_cast<int>(i + 1));
    it->second(words, input);
  }
}

void JobEngine::CheckFiniteEnergy(double energy) {
  if (!std::isfinite(energy))
    RunStatus::ErrorTerminate("The final total energy is not a finite number (%f). (in %s at line %d, %s)",
                              energy, VEXALO_WHERE);
}

void JobEngine::CheckFiniteGradient(const std::vector<Vec3D>& gradient) {
  // k is the zero-based index of the offending atom, negative if there is none; the message prints
  // k + 1.
  const int k = FirstNonFiniteVector(gradient);
  if (k >= 0)
    RunStatus::ErrorTerminate(
        "The final total gradient is not a finite number at atom %d (%f, %f, %f). (in %s at line %d, %s)", k + 1,
        gradient[k].x, gradient[k].y, gradient[k].z, VEXALO_WHERE);
}

void JobEngine::StopUnavailable(const char* capability) {
  RunStatus::ErrorTerminate("%s not available in this version. (in %s at line %d, %s)",
                            capability, VEXALO_WHERE);
}

}  // namespace vexalo
