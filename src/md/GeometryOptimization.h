// The "opt" task: its option record, read from block "opt", and the driver that prints the
// settings and constraints, checks them against the molecule and hands minimisations to the
// optimiser library through its host routines.
#pragma once

#include <string>
#include <vector>

#include "nddo/NDDO.h"
#include "scf/SCFOptions.h"

namespace vexalo {

class ComputationalData;

class GeometryOptimization {
 public:
  struct GeoOptArgs {
    int type = 0;  // 0 minimum, 1 nudged elastic band, 2 dimer, 3 QST2, 4 transition state
    int max_step = 1000;
    double energy_cov = 1e-4;
    double grad_cov = 1e-3;
    double max_dr = 0.5;  // Angstrom
    int num_images = 10;
    double neb_k = 0.01;
    std::vector<int> fix_atoms;    // 0-based, ascending, no repeats
    std::vector<int> fix_bond;     // two 0-based atoms per bond, in input order
    std::vector<int> fix_angle;    // three per angle
    std::vector<int> fix_torsion;  // four per torsion
    std::string opt_file;
    std::string traj_file;
    SCFArgs scf_args;
    SCFGuess scf_guess;
    NDDO::NDDOArgs nddo_args;  // the NDDO kinds: block "NDDO" with the method word

    void Set(const std::vector<std::string>& lines);
  };

  GeometryOptimization() {}
  ~GeometryOptimization() {}

  void Run(const GeoOptArgs& args, ComputationalData& data) const;
};

}  // namespace vexalo
