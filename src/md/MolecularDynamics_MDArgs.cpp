// Block "md": the integrator type, the step count and size, the temperature, the output
// frequency, the thermostat chain, the velocity file, the displacement limit and PLUMED's input.
#include "md/MolecularDynamics.h"
#include "system/BlockKeywords.h"
#include "system/InputFile.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

// The window ladder must address only windows and schedule entries that exist: a single window
// has no neighbour to compare with (and its default schedule would divide by zero), and a window
// number or a lambda list beyond the ladder would read rows that were never recorded.
void CheckFepWindows(const FepDualtop& fep) {
  const int n = fep.num_lambda_windows;
  if (n < 2)
    RunStatus::ErrorTerminate(
        "A free energy perturbation needs at least two lambda windows, but num_lambda_windows is "
        "%d. (in %s at line %d, %s)",
        n, VEXALO_WHERE);
  auto window = [n](const char* key, int value) {
    if (value > n)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%d\" for \"%s\". It should be at most the number of lambda windows "
          "(%d). (in %s at line %d, %s)",
          value, key, n, VEXALO_WHERE);
  };
  window("start_window", fep.start_window);
  window("end_window", fep.end_window);
  // The two-stage Coulomb schedule switches block 1 off in the windows before
  // col_coupledstartwindow and block 2 on from it to the last: both stages need a window.
  if (fep.col_coupledstartwindow > n - 1)
    RunStatus::ErrorTerminate(
        "Invalid argument \"%d\" for \"col_coupledstartwindow\". It should be less than the "
        "number of lambda windows (%d). (in %s at line %d, %s)",
        fep.col_coupledstartwindow, n, VEXALO_WHERE);
  auto schedule = [n](const char* key, const std::vector<double>& values) {
    if (static_cast<int>(values.size()) < n)
      RunStatus::ErrorTerminate(
          "\"%s\" gives %d lambda values, but there are %d lambda windows. (in %s at line %d, %s)",
          key, static_cast<int>(values.size()), n, VEXALO_WHERE);
  };
  if (!fep.col_lambda_go.empty()) {
    schedule("col_lambda_go", fep.col_lambda_go);
    schedule("col_lambda_in", fep.col_lambda_in);
  }
  if (!fep.lj_lambda_go.empty()) {
    schedule("lj_lambda_go", fep.lj_lambda_go);
    schedule("lj_lambda_in", fep.lj_lambda_in);
  }
}

// The longest thermostat chain: every step integrates each link of the chain many times over
// (temp_nhc_nsteps sub-steps of each half step), and chains of a few links already thermalise;
// a chain of thousands is no thermostat and only slows every step down.
constexpr int kMaxChainLength = 100;

// "temp_nhc_length": a positive integer of at most kMaxChainLength. Each thermostat of the chain
// holds a mass, a position, a momentum and a force, and the chain is built once and copied into
// the run state: its memory is checked first, as for every count of a run's arrays.
BlockKeywords::Argument ChainLength(int& target) {
  using A = BlockKeywords::Argument;
  A argument = A::Integer([](int) {}, "a positive integer.", {A::Positive("integer")});
  argument.set = [&target](const A::Value& v) {
    RunStatus::CheckMemoryNeed(2.0 * 4.0 * sizeof(double) * v.integer,
                               "The Nose-Hoover chain of \"temp_nhc_length\"");
    if (v.integer > kMaxChainLength)
      RunStatus::ErrorTerminate(
          "Invalid argument \"%s\" for \"%s\". It should be a positive integer of at most %d, "
          "the longest Nose-Hoover chain. (in %s at line %d, %s)",
          v.text.c_str(), v.line[0].c_str(), kMaxChainLength, VEXALO_WHERE);
    target = v.integer;
  };
  return argument;
}

}  // namespace

void MolecularDynamics::MDArgs::Set(const std::vector<std::string>& lines) {
  using A = BlockKeywords::Argument;
  // A later plain type keeps the alchemical flag of an earlier "fep-" type.
  auto set_type = [this](int word) {
    static const int kIntegrator[] = {0, 1, 2, 0, 1};
    type = kIntegrator[word];
    if (word >= 3) is_fep = true;
  };
  const BlockKeywords keywords(
      "md",
      {{"type", A::Word({"nve", "nvt", "npt", "fep-nve", "fep-nvt"},
                        "\"NVE\" ,\"NVT\", \"NPT\", \"fep-NVE\" or \"fep-NVT\".", set_type)},
       {"num_steps", A::PositiveInteger(num_steps)},
       {"dt", A::PositiveReal(dt)},
       {"temp", A::NonNegativeReal(temp)},
       {"output_freq", A::PositiveInteger(output_freq)},
       {"temp_nhc_length", ChainLength(temp_nhc_length)},
       {"temp_nhc_tau", A::PositiveReal(temp_nhc_tau)},
       {"vel_fn", A::Text(vel_fn)},
       {"max_dr", A::PositiveReal(max_dr)},
       {"plumed_fn", A::Text([this](const std::string& file) {
          plumed_fn = file;
          use_plumed = true;
        })}});
  keywords.Read(lines, VEXALO_WHERE);
}

void MolecularDynamics::MDArgs::Setup(const InputFile& input) {
  std::vector<std::string> lines;
  if (input.GetOption("md", lines)) Set(lines);
  // The Nose-Hoover chain masses are proportional to the temperature: at 0 K the thermostat
  // divides by zero.
  if (type != 0 && temp == 0.0)
    RunStatus::ErrorTerminate(
        "Invalid argument \"0\" for \"temp\". NVT and NPT dynamics need a positive temperature for "
        "the Nose-Hoover thermostat. (in %s at line %d, %s)",
        VEXALO_WHERE);
  if (!is_fep) return;
  if (input.GetOption("fepdualtop", lines)) fep_dualtop.Set(lines);
  if (fep_dualtop.singletopology) {
    if (FepDualtop::CountAtoms(fep_dualtop.block1_ranges) !=
        FepDualtop::CountAtoms(fep_dualtop.block2_ranges))
      RunStatus::ErrorTerminate(
          "Number of atoms in the two alchemical topology are not equal for single topology FEP "
          "simulation. (in %s at line %d, %s)",
          VEXALO_WHERE);
    fep_dualtop.annihilation = true;
  }
  CheckFepWindows(fep_dualtop);
  // Every window keeps its backward, current and forward energies of every step.
  RunStatus::CheckMemoryNeed(3.0 * fep_dualtop.num_lambda_windows *
                                 (sizeof(std::vector<double>) + sizeof(double) * (num_steps + 1.0)),
                             "The energies of the \"num_lambda_windows\" lambda windows");
  // The analysis takes the steps after the equilibration of every window: at least one must
  // remain.
  if (fep_dualtop.neglect_steps > num_steps)
    RunStatus::ErrorTerminate(
        "Invalid argument \"%d\" for \"neglect_steps\". It should be at most the number of "
        "steps in each window (%d), so that steps remain for the free energy analysis. (in %s at line "
        "%d, %s)",
        fep_dualtop.neglect_steps, num_steps, VEXALO_WHERE);
}

}  // namespace vexalo
