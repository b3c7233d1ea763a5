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

  // The only state passed between steps: data[0] is the last step's final energy, vec_data[0]
  // the last gradient step's gradient (vec_data[1] a copy the numerical frequencies keep).
  static double data[64];
  static std::vector<Vec3D> vec_data[64];
};

}  // namespace vexalo
