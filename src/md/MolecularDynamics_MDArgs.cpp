// Block "md": the integrator type, the step count and size, the temperature, the output
// frequency, the thermostat chain, the velocity file, the displacement limit and PLUMED's input.
#include "md/MolecularDynamics.h"
#include "system/InputFile.h"
#include "system/Parser.h"
#include "system/RunStatus.h"

namespace vexalo {

namespace {

void Fail(const std::vector<std::string>& w, const char* expected) {
  std::string format = std::string("Invalid argument \"%s\" for \"%s\". It should be ") + expected +
                       " (in %s at line %d, %s)";
  RunStatus::ErrorTerminate(format.c_str(), w[1].c_str(), w[0].c_str(), VEXALO_WHERE);
}

int PositiveInteger(const std::vector<std::string>& w) {
  int v = 0;
  if (!Parser::ParseInteger(w[1], v) || v <= 0) Fail(w, "a positive integer.");
  return v;
}

double PositiveReal(const std::vector<std::string>& w) {
  double v = 0.0;
  if (!Parser::ParseRealNumber(w[1], v) || !(v > 0.0)) Fail(w, "a positive real number.");
  return v;
}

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

}  // namespace

void MolecularDynamics::MDArgs::Set(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::vector<std::string> w;
    Parser::SplitSentence(line, w);
    if (w.empty()) continue;
    const std::string key = Parser::ToLowerCase(w[0]);
    const bool known = key == "type" || key == "num_steps" || key == "dt" || key == "temp" ||
                       key == "output_freq" || key == "temp_nhc_length" ||
                       key == "temp_nhc_tau" || key == "vel_fn" || key == "max_dr" ||
                       key == "plumed_fn";
    if (!known)
      RunStatus::ErrorTerminate("Unknown keyword in \"md\": \"%s\". (in %s at line %d, %s)",
                                w[0].c_str(), VEXALO_WHERE);
    if (w.size() != 2)
      RunStatus::ErrorTerminate("There should be one argument for \"%s\". (in %s at line %d, %s)",
                                w[0].c_str(), VEXALO_WHERE);
    if (key == "type") {
      const std::string t = Parser::ToLowerCase(w[1]);
      if (t == "nve") {
        type = 0;
      } else if (t == "nvt") {
        type = 1;
      } else if (t == "npt") {
        type = 2;
      } else if (t == "fep-nve") {
        type = 0;
        is_fep = true;
      } else if (t == "fep-nvt") {
        type = 1;
        is_fep = true;
      } else {
        Fail(w, "\"NVE\" ,\"NVT\", \"NPT\", \"fep-NVE\" or \"fep-NVT\".");
      }
    } else if (key == "num_steps") {
      num_steps = PositiveInteger(w);
    } else if (key == "dt") {
      dt = PositiveReal(w);
    } else if (key == "temp") {
      double v = 0.0;
      if (!Parser::ParseRealNumber(w[1], v) || !(v >= 0.0)) Fail(w, "a non-negative real number.");
      temp = v;
    } else if (key == "output_freq") {
      output_freq = PositiveInteger(w);
    } else if (key == "temp_nhc_length") {
      temp_nhc_length = PositiveInteger(w);
      // Each thermostat of the chain holds a mass, a position, a momentum and a force, and the
      // chain is built once and copied into the run state.
      RunStatus::CheckMemoryNeed(2.0 * 4.0 * sizeof(double) * temp_nhc_length,
                                 "The Nose-Hoover chain of \"temp_nhc_length\"");
    } else if (key == "temp_nhc_tau") {
      temp_nhc_tau = PositiveReal(w);
    } else if (key == "vel_fn") {
      vel_fn = w[1];
    } else if (key == "max_dr") {
      max_dr = PositiveReal(w);
    } else {
      plumed_fn = w[1];
      use_plumed = true;
    }
  }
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
