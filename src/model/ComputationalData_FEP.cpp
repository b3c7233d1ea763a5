// The molecule of a free-energy-perturbation run: in the single-topology scheme the atoms of the
// appearing block are left out, since each of them rides on its partner in the other block.
#include <algorithm>
#include <cstdio>

#include "model/ComputationalData.h"
#include "system/RunStatus.h"

namespace vexalo {

void ComputationalData::BuildmolFEP(std::vector<int> atom_numbers, bool leave_out) {
  fep_atom_indices.clear();
  std::vector<std::string> lines;
  const std::vector<std::string>& symbols = mol_all.GetSymbols();
  const std::vector<Vec3D>& x = mol_all.GetCRTcoordsAngstrom();
  for (int i = 0; i < mol_all.GetNumAtoms(); ++i) {
    if (leave_out &&
        std::find(atom_numbers.begin(), atom_numbers.end(), i + 1) != atom_numbers.end())
      continue;
    char line[160];
    std::snprintf(line, sizeof line, "%3s %10.8f %10.8f %10.8f\n", symbols[i].c_str(), x[i].x,
                  x[i].y, x[i].z);
    lines.push_back(line);
    fep_atom_indices.push_back(i);
  }
  mol_fep.Load(lines);
  if (mol_fep.GetNumAtoms() == 0)
    RunStatus::ErrorTerminate(
        "Single Topology :: The pure free energy perturbation has no atoms!!! (in %s at line %d, "
        "%s)",
        VEXALO_WHERE);
}

}  // namespace vexalo
