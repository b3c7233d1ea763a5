// The assembled model of one task step: the model choice, the input it is built from, the
// switches of the "output", "basinfo" and "qmmm" blocks, and everything the engines derive and
// write back. Members are public and read and written directly by the engines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "system/InputFile.h"

namespace vexalo {

class ComputationalData {
 public:
  // The method choice of a step, filled field by field by a task handler.
  struct Model {
    int kind = 0;        // 0 SCF, 1 CHARMM, 2 SCF/CHARMM, 3 NDDO, 4 NDDO/CHARMM, 5 xTB,
                         // 6 xTB/CHARMM, 7 external
    int derivative = 0;  // 0 energies; 1 energies and nuclear gradients
    std::string scf_method;
    std::string nddo_method;
  };

  // A model with only its origin set; the builders fill the rest.
  ComputationalData(const Model& model, const InputFile& input, bool print_details);

  // Block "output": report switches and the strictness of the basis check.
  void SetPrintDetails();
  // Block "basinfo": angular type, linear-dependence threshold, ghost atoms.
  void SetBasisSetInfo();
  // Block "qmmm": QM region and boundary treatment.
  void SetQMMM();

  const Model* model;
  const InputFile* input;

  int angular_type = 1;  // 1 spherical, 0 Cartesian
  double linear_dependence = 1e-8;
  std::vector<int> ghost_atoms;  // 0-based, ascending, without repeats
  int ghost_electrons = 0;

  // (QM atom index, (MM neighbour, ...) list), filled by "qmmm" and the QM/MM set-up.
  std::vector<std::pair<int, std::vector<std::pair<int, std::vector<int>>>>> qm_region;

  bool not_strict = false;
  int boundary_kind = 1;  // 1 IMOMM link atoms, 0 projected hybrid orbitals
  bool print_details = false;
  bool print_gto_shell = false;
  bool print_gto_block = false;
  bool print_pp = false;
  bool print_charmm = false;
  int max_num_atoms_print = 1000;
};

}  // namespace vexalo
