// Tarnu: one run reads one input file and carries out the steps of its "task" block.
#include "job/JobEngine.h"
#include "system/InputFile.h"
#include "system/RunStatus.h"

int main(int argc, char** argv) {
  std::string name = vexalo::RunStatus::Start(argc, argv);
  vexalo::InputFile input(name);
  vexalo::JobEngine::Run(input);
  // Every step has run: a block of the input that none of them read had no effect.
  for (const std::string& block : input.GetUnreadBlocks())
    vexalo::RunStatus::Warn("Block \"%s\" of the input was not read by any step of the run.",
                            block.c_str());
  return vexalo::RunStatus::NormalTerminate();
}
