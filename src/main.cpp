// Tarnu: one run reads one input file and carries out the steps of its "task" block.
#include "job/JobEngine.h"
#include "system/InputFile.h"
#include "system/RunStatus.h"

int main(int argc, char** argv) {
  std::string name = vexalo::RunStatus::Start(argc, argv);
  vexalo::InputFile input(name);
  vexalo::JobEngine::Run(input);
  return vexalo::RunStatus::NormalTerminate();
}
