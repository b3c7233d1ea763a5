// Settings of an alchemical free-energy-perturbation run (block "fepdualtop"): the two groups of
// atoms that are switched against each other, the lambda schedules of the windows, the
// soft-core shifts and the window range. The force field takes a copy at every alchemical
// evaluation; the block reader belongs to the molecular-dynamics options.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vexalo {

struct FepDualtop {
  std::string fep_scheme = "pi";  // reciprocal space: "ei" energy or "pi" parameter interpolation
  std::vector<int> block1;        // 1-based atom numbers switched off
  std::vector<int> block2;        // 1-based atom numbers switched on
  // The "a-b" ranges of the block lines as read (1-based, a <= b); ExpandBlocks lists their
  // atoms in block1 and block2 once the atom count of the system is known.
  std::vector<std::pair<int, int>> block1_ranges;
  std::vector<std::pair<int, int>> block2_ranges;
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
  // Number of atoms the ranges of one block name, counting repeats.
  static long long CountAtoms(const std::vector<std::pair<int, int>>& ranges);
  // Checks both ends of every range against the atom count before anything is expanded, then
  // fills block1 and block2; an atom named twice in a block or in both blocks is refused.
  void ExpandBlocks(int num_atoms);
};

}  // namespace vexalo
