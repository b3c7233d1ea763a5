// The run the geometry-driving tasks share on the SCF and SCF/CHARMM kinds (0 and 2): the model
// is built with gradients and `method` as its SCF word, blocks "scf" and "scfguess" are read
// into the driver's arguments for the SCF of every step, and the driver runs on the model.
#pragma once

#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "system/InputFile.h"
#include "system/mprintf.h"

namespace vexalo {

template <class Driver, class Args>
void RunDriverOnSCFModel(ComputationalData::Model& model, int kind, const std::string& method,
                         const InputFile& input, Args& args, Driver& driver) {
  model.kind = kind;
  model.scf_method = method;
  ComputationalData data_of_step(model, input, true);
  mprintf("\n");
  std::vector<std::string> lines;
  if (input.GetOption("scf", lines)) args.scf_args.Set(lines);
  args.scf_args.MethodName = method;
  if (input.GetOption("scfguess", lines)) args.scf_guess.Set(lines);
  driver.Run(args, data_of_step);
}

}  // namespace vexalo
