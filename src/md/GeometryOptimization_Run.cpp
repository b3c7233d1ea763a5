// The driver of the "opt" task: settings and constraints are printed and checked against the
// molecule before any energy is computed; minimisations, bands and dimer searches then run in
// the optimiser library.
#include "chem/Molecule.h"
#include "model/ComputationalData.h"
#include "md/GeometryOptimization.h"
#include "md/RiVevuWrapper.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// Prints one constraint list (`width` atoms per entry, 1-based) and checks every atom number;
// each entry is printed before its atoms are tested. An entry that names one atom twice has no
// defined bond, angle or torsion and is refused.
void PrintAndCheck(const char* label, const std::vector<int>& list, size_t width, int num_atoms) {
  mprintf("# of fixed %s: %d\n", label, static_cast<int>(list.size() / width));
  if (list.empty()) return;
  mprintf(" Indices: ");
  for (size_t k = 0; k + width <= list.size(); k += width) {
    mprintf("(");
    for (size_t j = 0; j < width; ++j) mprintf(j == 0 ? "%d" : ", %d", list[k + j] + 1);
    mprintf(") ");
    for (size_t j = 0; j < width; ++j)
      if (list[k + j] < 0 || list[k + j] >= num_atoms)
        RunStatus::ErrorTerminate(
            "Invalid atom index \"%d\": they should be between 1 and %d. (in %s at line %d, %s)",
            list[k + j] + 1, num_atoms, VEXALO_WHERE);
    for (size_t i = 0; i < width; ++i)
      for (size_t j = i + 1; j < width; ++j)
        if (list[k + i] == list[k + j])
          RunStatus::ErrorTerminate(
              "Invalid fixed %s: atom \"%d\" appears more than once in one entry. (in %s at line %d, %s)",
              label, list[k + i] + 1, VEXALO_WHERE);
  }
  mprintf("\n");
}

}  // namespace

void GeometryOptimization::Run(const GeoOptArgs& args, ComputationalData& data) const {
  static const char* const kSentences[5] = {
      "Search minimum energy point.",
      "Search minimum energy path between 2 structures with nudged elastic band (NEB) method.",
      "Search transition state point with Dimer algorithm.",
      "Search transition state with QST2 algorithm.", "Search transition state."};
  mprintf(" ---- Geometry Optimization Begun -------------------------\n");
  mprintf(" ==========================================================\n");
  mprintf("\n");
  if (args.type < 0 || args.type > 4)
    RunStatus::ErrorTerminate("Unknown optimization type: %d. (in %s at line %d, %s)", args.type,
                              VEXALO_WHERE);
  mprintf("Type: %s\n", kSentences[args.type]);

  const int num_atoms = data.mol_all.GetNumAtoms();
  // The kcal/mol kinds are the force field and both NDDO kinds, as in the host routines.
  const char* unit = RiVevuWrapper::UnitWord(data.model->kind);
  mprintf("Maximum # of steps:             %d\n", args.max_step);
  mprintf("Energy convergence threshold:   %.3E %s\n", args.energy_cov, unit);
  mprintf("Gradient convergence threshold: %.3E %s/Angstrom\n", args.grad_cov, unit);
  mprintf("Maximum displacement legth:     %.3E Angstrom\n", args.max_dr);

  RiVevuWrapper::rv_args.coords2 = data.mol_all.GetCRTcoordsAngstrom();
  if (args.type == 1 || args.type == 2) {
    mprintf("# of NEB images:                %d\n", args.num_images);
    mprintf("NEB force constant:             %.5f %s/Angstrom^2\n", args.neb_k, unit);
    std::vector<std::string> lines;
    if (!data.input->GetOption("mol2", lines))
      RunStatus::ErrorTerminate(
          "There is no \"%s\" block in \"%s\" for NEB calculations. (in %s at line %d, %s)", "mol2",
          data.input->GetFilename().c_str(), VEXALO_WHERE);
    Molecule second;
    second.Load(lines);
    if (second.GetNumAtoms() != num_atoms)
      RunStatus::ErrorTerminate(
          "For NEB calculations, the number of atoms in \"mol\" (%d) and \"mol2\" (%d) must be "
          "equal. (in %s at line %d, %s)",
          num_atoms, second.GetNumAtoms(), VEXALO_WHERE);
    RiVevuWrapper::rv_args.coords2 = second.GetCRTcoordsAngstrom();
  }

  mprintf("\n");
  if (args.type == 3 || args.type == 4) {
    mprintf("Currently, constraints are NOT supported for TS and QST2 algorithm, these options are ignored.\n");
  } else {
    mprintf("Constraints during optimiztaion:\n");
    mprintf("# of fixed atoms: %d\n", static_cast<int>(args.fix_atoms.size()));
    if (!args.fix_atoms.empty()) {
      mprintf(" Indices: ");
      for (int a : args.fix_atoms) mprintf("%d ", a + 1);
      mprintf("\n");
      // The list is sorted: its ends bound every entry.
      if (args.fix_atoms.front() < 0 || args.fix_atoms.back() >= num_atoms)
        RunStatus::ErrorTerminate(
            "Invalid fixed atom indices: they should be between 1 and %d. (in %s at line %d, %s)",
            num_atoms, VEXALO_WHERE);
    }
    PrintAndCheck("bonds", args.fix_bond, 2, num_atoms);
    PrintAndCheck("angles", args.fix_angle, 3, num_atoms);
    PrintAndCheck("torsions", args.fix_torsion, 4, num_atoms);
    // Band images are Cartesian and the dimer's coordinates join every pair of atoms: neither
    // can hold a bond, angle or torsion fixed, so such a request stops instead of being lost.
    if ((args.type == 1 || args.type == 2) &&
        !(args.fix_bond.empty() && args.fix_angle.empty() && args.fix_torsion.empty()))
      RunStatus::ErrorTerminate(
          "Fixed bonds, angles and torsions cannot be used in %s calculations; only fixed atoms "
          "can. (in %s at line %d, %s)",
          args.type == 1 ? "NEB" : "Dimer", VEXALO_WHERE);
  }

  mprintf("\n");
  if (args.type == 0) {
    mprintf("The latest optimized structure will be written to \"%s\".\n", args.opt_file.c_str());
    mprintf("The optimization process will be written to \"%s\".\n", args.traj_file.c_str());
  } else if (args.type == 1) {
    mprintf("The latest optimized transition state structure will be written to \"%s\".\n",
            args.opt_file.c_str());
    mprintf("The NEB path will be written to \"%s\".\n", args.traj_file.c_str());
  } else {
    mprintf("The latest transition state structure will be written to \"%s\".\n",
            args.opt_file.c_str());
    mprintf("The optimization process will be written to \"%s\".\n", args.traj_file.c_str());
  }
  mprintf("\n");

  // One atom has no internal coordinate to climb along.
  if ((args.type == 3 || args.type == 4) && num_atoms < 2)
    RunStatus::ErrorTerminate(
        "Transition-state searches need at least 2 atoms, but the molecule has %d. (in %s at line "
        "%d, %s)",
        num_atoms, VEXALO_WHERE);
  if (args.type == 4) {
    RunTS(args, data);
  } else if (args.type == 3) {
    RunQST2(args, data);
  } else {
    RiVevuWrapper::rv_args.data = &data;
    RiVevuWrapper::rv_args.args = &args;
    RiVevuWrapper::CallRiVevu();
  }

  mprintf("The latest optimized structure is written to \"%s\".\n", args.opt_file.c_str());
  mprintf("\n");
  mprintf(" ---- Geometry Optimization Done --------------------------\n");
  mprintf("\n");
}

}  // namespace vexalo
