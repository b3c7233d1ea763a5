// One SCF run of an energy decomposition: a copy of the complex's input with its "task" block
// set to an energy of the run's method (further blocks are rewritten by the step), the model
// built from the copy, the run's options, and the time the runs of the analysis take.
#pragma once

#include <sys/time.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ComputationalData.h"
#include "scf/SCFOptions.h"
#include "system/InputFile.h"

namespace vexalo {

class EnergyDecomposition;

// The elapsed time of one stage of an analysis, printed when the stage ends.
class EDAStageClock {
 public:
  EDAStageClock();
  ~EDAStageClock();
  EDAStageClock(const EDAStageClock&) = delete;
  EDAStageClock& operator=(const EDAStageClock&) = delete;

 private:
  timeval start_;
};

class EDARun {
 public:
  // The copy of `complex`'s input and the options of one run: charge and 2S+1 of the run, the
  // type and convergence options of the analysis.
  EDARun(const EnergyDecomposition& eda, const ComputationalData& complex, int charge, int spin2p1);

  // Builds the model of the copy (SCF kind, no gradients, the analysis's method).
  void Build(bool print_details);
  // The counterpoise run of the fragments `kept` (ascending): every other fragment becomes ghost
  // atoms (a "ghost" line with their ranges, each followed by a blank, added to "basinfo"), the
  // dispersion is switched off, and the model is built.
  void GhostsAndBuild(const EnergyDecomposition& eda, const std::vector<int>& kept);
  // The SCF of the model from `guess`; drops the repulsion caches afterwards and returns the
  // SCF energy.
  double SCF(const SCFGuess& guess);
  // Builds the model and runs the SCF under the block-localised constraint whose blocks the
  // fragment guess `guess_lines` ("type fragden", then one "frag" line per block) gives; the
  // energy has no dispersion.
  double BlockLocalizedSCF(const std::vector<std::string>& guess_lines);

  // Seconds spent in the SCF runs and in the determinant evaluations of this process's
  // analyses so far.
  static double scf_seconds;
  static double evaluation_seconds;

  InputFile input;
  ComputationalData::Model model;
  std::unique_ptr<ComputationalData> data;
  SCFArgs args;
};

}  // namespace vexalo
