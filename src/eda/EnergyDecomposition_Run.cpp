// One SCF run of an energy decomposition: the rewritten input copy, its model and its options.
#include "eda/EnergyDecomposition_Run.h"

#include "eda/EnergyDecomposition.h"
#include "scf/ElectronRepulsionMatrix.h"
#include "scf/SelfConsistentField.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

EDAStageClock::EDAStageClock() { RunStatus::GetTime(start_); }

// Printing from the destructor covers every way out of the scope. Objects declared after the clock
// are destroyed before it, so their cleanup counts as part of the stage.
EDAStageClock::~EDAStageClock() {
  timeval end;
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start_, seconds);
  mprintf("@EDA: Time of this stage: %.2f seconds\n\n", seconds);
}

double EDARun::scf_seconds = 0.0;
double EDARun::evaluation_seconds = 0.0;

// Input and model are copied, so the options a step rewrites stay within this run. Nothing is
// built yet: `data` is empty until `Build`, which leaves time to change the input.
EDARun::EDARun(const EnergyDecomposition& eda, const ComputationalData& complex, int charge,
               int spin2p1)
    : input(*complex.input), model(*complex.model) {
  input.SetOption("task", {"energy " + eda.method});
  args.MethodName = eda.method;
  args.Charge = charge;
  args.Spin2p1 = spin2p1;
  args.SCFType = eda.unrestricted == 1 ? 1 : 0;
  args.PrintLevel = eda.scf_args.PrintLevel;
  args.MaxIterations = eda.scf_args.MaxIterations;
  args.EnergyCov = eda.scf_args.EnergyCov;
  args.DensityCov = eda.scf_args.DensityCov;
  args.UseDIIS = eda.scf_args.UseDIIS;
  args.SchwarzTolerance = eda.scf_args.SchwarzTolerance;
}

void EDARun::Build(bool print_details) {
  model.kind = 0;
  model.derivative = 0;
  model.scf_method = args.MethodName;
  data = std::make_unique<ComputationalData>(model, input, print_details);
}

void EDARun::GhostsAndBuild(const EnergyDecomposition& eda, const std::vector<int>& kept) {
  std::string ghost = "ghost ";
  // Walks the fragments and `kept` side by side, which is why `kept` must ascend. With four
  // fragments and `kept` {1,3}, fragments 0 and 2 become ghosts; given as {3,1}, fragment 1 would
  // never match and would become a ghost too.
  for (int j = 0, at = 0; j < eda.num_fragments; ++j) {
    if (at < static_cast<int>(kept.size()) && kept[at] == j) {
      ++at;
      continue;
    }
    ghost += eda.fragment_ranges[j] + " ";
  }
  std::vector<std::string> basinfo;
  // The existing block is read first and extended, so its basis set lines remain in force.
  input.GetOption("basinfo", basinfo);
  basinfo.push_back(ghost);
  input.SetOption("basinfo", basinfo);
  if (eda.dispersion) input.SetOption("grimmedisp", {"type none"});
  Build(true);
}

// Needs a model from `Build`. The inner scope ends the solver's life before the caches are
// dropped, and the measured time includes both.
double EDARun::SCF(const SCFGuess& guess) {
  timeval start, end;
  RunStatus::GetTime(start);
  {
    SelfConsistentField scf;
    scf.CalcEnergy(args, guess, *data);
  }
  if (data->eri_matrix) data->eri_matrix->Forget();
  RunStatus::GetTime(end);
  double seconds = 0.0;
  RunStatus::GetDuration(end, start, seconds);
  scf_seconds += seconds;
  return data->scf_results.scf_energy;
}

// The same lines go into the input and into the guess object. The input must be complete before
// `Build`, as the model is made from it.
double EDARun::BlockLocalizedSCF(const std::vector<std::string>& guess_lines) {
  input.SetOption("grimmedisp", {"type none"});
  input.SetOption("scfguess", guess_lines);
  args.UseTSO = true;
  Build(true);
  SCFGuess guess;
  guess.Set(guess_lines);
  return SCF(guess);
}

}  // namespace vexalo
