// Settings of an alchemical free-energy-perturbation run (block "fepdualtop"): the two groups of
// atoms that are switched against each other, the lambda schedules of the windows, the
// soft-core shifts and the window range. The force field takes a copy at every alchemical
// evaluation; the block reader belongs to the molecular-dynamics options.
#pragma once

#include <string>
#include <vector>

namespace vexalo {

struct FepDualtop {
  std::string fep_scheme = "pi";  // reciprocal space: "ei" energy, otherwise parameter interpolation
  std::vector<int> block1;        // 1-based atom numbers switched off
  std::vector<int> block2;        // 1-based atom numbers switched on
  std::vector<double> col_lambda_go;
  std::vector<double> col_lambda_in;
  std::vector<double> lj_lambda_go;
  std::vector<double> lj_lambda_in;
  double alpha_soft = 0.0;  // square Angstrom
  double beta_soft = 0.0;   // square Angstrom
  int num_lambda_windows = 2;
  int col_coupledstartwindow = 0;
  int fepout_freq = 1;
  int start_window = 1;  // 1-based
  int end_window = 0;    // 1-based; 0 or below start_window: the last window
  int neglect_steps = 0;
  bool annihilation = false;
  bool nointradecouple = false;
  bool singletopology = false;

  FepDualtop() {}
  ~FepDualtop() {}
  void Set(const std::vector<std::string>& lines);
};

}  // namespace vexalo
