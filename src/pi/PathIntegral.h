// Path-integral Monte Carlo and path-integral free-energy perturbation: the option record of one
// "pi" task step, read from block "pimc", "pifep" or "pifep_analysis".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scf/SCFOptions.h"

namespace vexalo {

class InputFile;

class PathIntegral {
 public:
  PathIntegral() {}
  ~PathIntegral() {}

  struct PIArgs {
    int type = 0;  // ensemble: 0 NVT
    int num_blocks = 10;
    int blocks_to_equiv = 0;
    int steps_per_block = 1;
    int num_beads = 20;  // as read; the run adjusts it to the sampling and action
    double temp = 298.15;  // K
    double atom_disp = 0.3;  // an atom of mass m (electron masses) moves up to sqrt(atom_disp/m) bohr
    double init_disp = 0.1;  // bohr
    int sampling = 1;  // 1 staging, 0 bisection
    int action = 0;    // 0 primitive, 1 Takahashi-Imada, 2 Suzuki-Chin, 3 Chin
    double alpha = 0.3;
    double a1 = 0.1;
    double t0 = 0.1;
    int num_bead_disp_per_step = 10;
    int bisection_level = 6;
    double min_energy = 0.0;  // Hartree, subtracted from every bead energy
    bool pifep = false;
    bool seed_geo_from_file = false;
    std::string seed_geo_file;
    bool restart = false;
    std::string restart_file;
    std::string checkpoint_fn = "chk";
    bool reverse_mass_perturbation = false;
    int random_seed = 0;  // read only when random_seed_given
    bool random_seed_given = false;
    // 0-based atoms whose isotopes are exchanged, ascending, without repeats; the inner lists
    // stay empty.
    std::vector<std::pair<int, std::vector<std::pair<int, std::vector<int>>>>> isotope_atoms;
    std::vector<int> isotope_num;
    bool all_atoms_quantised = true;
    std::vector<int> quantised_atoms_list;  // 1-based, ranges expanded, in input order
    int num_pifep_samples = 100;
    std::string log_file = "log.dat";
    bool write_log = false;
    bool isotope_indices_given = false;
    bool pifep_analysis = false;
    std::string log_fn;
    int num_classical_coords = 0;  // none given
    SCFArgs scf_args;
    SCFGuess scf_guess;

    PIArgs() {}
    // Reads the first of the blocks "pimc", "pifep", "pifep_analysis" the input holds.
    void Setup(const InputFile& input);
    void Set_PIMC(const std::vector<std::string>& lines);
    void Set_PIFEP(const std::vector<std::string>& lines);
    void Set_PIFEPAnalysis(const std::vector<std::string>& lines);
    // Bead counts of a PI-FEP run for its sampling method and action.
    void PIFEP_SetBeads();
  };
};

}  // namespace vexalo
