// The MM model: the whole-system CHARMM force field, its set-up checks and its evaluation.
#include <sys/time.h>

#include <cmath>

#include "chem/PeriodicTable.h"
#include "model/ComputationalData.h"
#include "system/ElapsedSeconds.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

namespace {

// How far (amu) a PSF mass may lie from an element's standard weight and still be that
// element's: the masses CHARMM, VMD and this program write lie within 0.01 of the table's
// weights, and the weights of two elements lie more than 0.1 apart except where a radioactive
// element's weight is the mass number of one of its isotopes.
constexpr double kElementMassTolerance = 0.01;

// Whether a PSF atom name or type begins with an element symbol, compared without regard to
// case (CHARMM writes names and types in capitals: CAL, CLA, HT, OT).
bool BeginsWithSymbol(const std::string& word, const std::string& symbol) {
  return !symbol.empty() && word.size() >= symbol.size() &&
         Parser::ToUpperCase(word.substr(0, symbol.size())) == Parser::ToUpperCase(symbol);
}

// Stops when the element of coordinate atom i is not that of topology atom i. A topology atom
// contradicts its coordinate atom when its mass lies within the tolerance of another element's
// weight and, for a coordinate element of a one-letter symbol, neither its name nor its type
// begins with that letter: atoms out of order carry the name, the type and the mass of another
// element all at once. A mass alone does not tell the element: repartitioned masses fall on
// other elements' weights (hydrogens of 4.0 amu on helium's, a CH carbon of 9.019 on
// beryllium's), and a PDB without element columns gives a calcium ion named CAL the element of
// its first letter. A two-letter symbol excuses nothing: it is what a misread name gives (CL,
// CA, NE, HG read as chlorine, calcium, neon, mercury), and such a coordinate element would give
// the masses and the QM region of the coordinates another atom than the force field's. Masses
// that name no element (isotopes, massless dummy and lone-pair sites) and every atom of the
// dummy element X in the coordinates are taken as they are.
void CheckTopologyElements(const Molecule& mol, const MolecularMechanicsTopology& topology,
                           const std::string& path) {
  const auto& elements = mol.GetElementInformation();
  const auto& charges = mol.GetCharges();
  const auto& atoms = topology.GetAtoms();
  for (size_t i = 0; i < atoms.size() && i < charges.size(); ++i) {
    const int z = charges[i];
    const double mass = atoms[i].mass;
    if (z <= 0 || z >= PeriodicTable::NumRows) continue;
    if (std::fabs(mass - PeriodicTable::Weights[z]) <= kElementMassTolerance) continue;
    const std::string& symbol = elements[i].symbol;
    if (symbol.size() == 1 && (BeginsWithSymbol(atoms[i].name, symbol) || BeginsWithSymbol(atoms[i].type, symbol)))
      continue;
    for (int other = 1; other < PeriodicTable::NumRows; ++other) {
      if (std::fabs(mass - PeriodicTable::Weights[other]) > kElementMassTolerance) continue;
      RunStatus::ErrorTerminate(
          "The PSF file \"%s\" and the coordinates are inconsistent: atom %d is %s in the coordinates, "
          "but in the PSF file it is %s of type %s with mass %.4f, the mass of %s. (in %s at line %d, %s)",
          path.c_str(), static_cast<int>(i) + 1, symbol.c_str(), atoms[i].name.c_str(),
          atoms[i].type.c_str(), mass, PeriodicTable::ElementSymbols[other], VEXALO_WHERE);
    }
  }
}

// Only MM atoms can be switched off in a QM/MM model: the QM region's charges leave the force
// field anyway, and zeroing its Lennard-Jones well depths would silently remove the QM/MM
// van der Waals interaction (as in the solute-solvent analysis, which refuses the same).
void RefuseZeroChargedQMAtoms(const CHARMMPotential::CHARMMArgs& args,
                              const std::vector<MolecularMechanicsTopology::Atom>& atoms,
                              const std::vector<bool>& quantum) {
  for (int i : args.zero_charge_atoms)
    if (i >= 0 && i < static_cast<int>(quantum.size()) && quantum[i])
      RunStatus::ErrorTerminate(
          "Invalid zero-charged atom indices: atom %d belongs to the QM region, and only MM atoms "
          "can be switched off. (in %s at line %d, %s)",
          i + 1, VEXALO_WHERE);
  for (int r : args.zero_charge_resid)
    for (size_t i = 0; i < atoms.size() && i < quantum.size(); ++i)
      if (atoms[i].residue_id == r + 1 && quantum[i])
        RunStatus::ErrorTerminate(
            "Invalid zero-charged residue id: residue %d holds atom %d of the QM region, and only "
            "MM atoms can be switched off. (in %s at line %d, %s)",
            r + 1, static_cast<int>(i) + 1, VEXALO_WHERE);
}

}  // namespace

void ComputationalData::BuildCHARMMModel() {
  SetPrintDetails();
  BuildMolecule();
  BuildWholeCHARMMForceField();
}

void ComputationalData::BuildWholeCHARMMForceField() {
  const bool p = print_details;
  CHARMMPotential::CHARMMArgs args;
  std::vector<std::string> lines;
  if (input->GetOption("charmm", lines)) args.Set(lines);
  lmprintf(p, "Read topology: %s\n", args.topology.c_str());
  charmm_topology.LoadFromPSF(args.topology);
  lmprintf(p, " # of atoms:          %d\n", static_cast<int>(charmm_topology.GetAtoms().size()));
  lmprintf(p, " # of bond terms:     %d\n", static_cast<int>(charmm_topology.GetBonds().size()));
  lmprintf(p, " # of angle terms:    %d\n", static_cast<int>(charmm_topology.GetAngles().size()));
  lmprintf(p, " # of dihedral terms: %d\n", static_cast<int>(charmm_topology.GetDihedrals().size()));
  lmprintf(p, " # of improper terms: %d\n", static_cast<int>(charmm_topology.GetImpropers().size()));
  lmprintf(p, "Read CHARMM force field parameters: ");
  for (size_t k = 0; k < args.parameters.size(); ++k) {
    lmprintf(p, "%s%s", args.parameters[k].c_str(), k + 1 == args.parameters.size() ? "\n" : ", ");
    charmm_files.AddFile(args.parameters[k]);
  }
  if (args.parameters.empty()) lmprintf(p, "\n");
  const int n = mol_all.GetNumAtoms();
  charmm_gradient.assign(n, Vec3D());
  lmprintf(p, "Build CHARMM potential ...");
  timeval start;
  gettimeofday(&start, nullptr);
  if (!qm_region.empty()) {
    std::vector<bool> quantum(charmm_topology.GetAtoms().size(), false);
    for (const auto& entry : qm_region)
      if (entry.first >= 0 && entry.first < static_cast<int>(quantum.size()))
        quantum[entry.first] = true;
    RefuseZeroChargedQMAtoms(args, charmm_topology.GetAtoms(), quantum);
    qm_mm_charges.clear();
    for (const auto& entry : qm_region) {
      const int i = entry.first;
      // QM atoms beyond the topology are reported by the count check below.
      if (i < 0 || i >= static_cast<int>(charmm_topology.GetAtoms().size())) continue;
      qm_mm_charges.emplace_back(charmm_topology.GetAtoms()[i].charge, Vec3D());
      charmm_topology.SetAtomCharge(i, 0.0);
    }
  }
  charmm.Initialize(charmm_files, charmm_topology, args);
  if (n != charmm.GetNumAtoms())
    RunStatus::ErrorTerminate(
        "The PSF file and coordinates are inconsistent so CHARMM force field cannot be built. (in %s at line %d, %s)",
        VEXALO_WHERE);
  CheckTopologyElements(mol_all, charmm_topology, args.topology);
  lmprintf(p, " done (%.3f seconds)\n", ElapsedSeconds(start));
  lmprintf(p, " 1-4 scaling factor:                         %.8f\n", args.scaling14);
  lmprintf(p, " Cutoff for nonbonded interactions:          %.8f Angstrom\n", args.rcutoff);
  lmprintf(p, " Switch distance for nonbonded interactions: %.8f Angstrom\n", args.rswitch);
  if (args.rswitch > args.rcutoff)
    lmprintf(p, " Switch and shift function for nonbonded interactions are turned off.\n");
  if (args.use_pbc) {
    const double* L = args.lbox;
    const double V = L[0] * L[1] * L[2];
    lmprintf(p, "The periodic boundary condition is turned on:\n");
    lmprintf(p, " LX:     %15.5f Angstrom   = %15.5f nm\n", L[0], L[0] * 0.1);
    lmprintf(p, " LY:     %15.5f Angstrom   = %15.5f nm\n", L[1], L[1] * 0.1);
    lmprintf(p, " LZ:     %15.5f Angstrom   = %15.5f nm\n", L[2], L[2] * 0.1);
    lmprintf(p, " Volume: %15.5f Angstrom^3 = %15.5f nm^3\n", V, V * 0.001);
    if (V < 1.0)
      RunStatus::ErrorTerminate("The simulation box volume is %.5f Angstrom^3, which is too small. (in %s at line %d, %s)",
                                V, VEXALO_WHERE);
    if (args.rswitch > args.rcutoff)
      RunStatus::ErrorTerminate(
          "If PBC is turned on, switch distance (%.5f) must be smaller than the cutoff distance (%.5f).\n (in %s at line %d, %s)",
          args.rswitch, args.rcutoff, VEXALO_WHERE);
    for (int k = 0; k < 3; ++k)
      if (2.0 * args.rcutoff > L[k])
        RunStatus::ErrorTerminate(
            "The box length (%.5f) must be greater than twice the cutoff distance (%.5f*2 = %.5f). (in %s at line %d, %s)",
            L[k], args.rcutoff, 2.0 * args.rcutoff, VEXALO_WHERE);
  } else {
    lmprintf(p, "The periodic boundary condition is turned off.\n");
  }
  lmprintf(p, "The Coulombic interaction calculation scheme: ");
  if (args.electrostatic == 0) {
    lmprintf(p, "Cutoff\n");
  } else {
    lmprintf(p, "Particle mesh Ewald\n");
    if (!args.use_pbc)
      RunStatus::ErrorTerminate("For non-periodic systems, particle mesh Ewald scheme cannot be used. (in %s at line %d, %s)",
                                VEXALO_WHERE);
    lmprintf(p, " Number of Grids: %d x %d x %d\n", args.pmek[0], args.pmek[1], args.pmek[2]);
    if (model->kind == 2)
      RunStatus::ErrorTerminate("Currently, QM/MM calculation cannot combine with PME. (in %s at line %d, %s)",
                                VEXALO_WHERE);
  }
  if (p && print_charmm) charmm.Print();
  lmprintf(p, "\n");
  if (model->kind == 2 || model->kind == 4 || model->kind == 6) {
    BuildQMMMRegions();
    // The QM-region force field: bonded and Lennard-Jones terms among the QM atoms (their
    // charges are zero already); the zero-charge options name whole-system atoms and are spent.
    CHARMMPotential::CHARMMArgs qm_args = args;
    qm_args.zero_charge_atoms.clear();
    qm_args.zero_charge_resid.clear();
    charmm_qm.Initialize(charmm_files, top_qm, qm_args);
  }
}

void ComputationalData::CalcCHARMMEnergyGrad() {
  lmprintf(print_details, "Calculate CHARMM energy and gradient ...");
  timeval start;
  gettimeofday(&start, nullptr);
  charmm_energy = charmm.CalcEnergyGrad(mol_all.GetCRTcoordsAngstrom().data(), charmm_gradient.data());
  if (!print_details) return;
  mprintf(" done (%.3f seconds)\n", ElapsedSeconds(start));
  mprintf("\n");
  charmm.GetEnergyComponents(charmm_energy_terms[0], charmm_energy_terms[1], charmm_energy_terms[2],
                             charmm_energy_terms[3], charmm_energy_terms[4], charmm_energy_terms[5]);
  mprintf("CHARMM energies\n");
  mprintf("===============\n");
  mprintf("Bond energy:          %20.8f kcal/mol\n", charmm_energy_terms[0]);
  mprintf("Angle energy:         %20.8f kcal/mol\n", charmm_energy_terms[1]);
  mprintf("Dihedral energy:      %20.8f kcal/mol\n", charmm_energy_terms[2]);
  mprintf("Improper energy:      %20.8f kcal/mol\n", charmm_energy_terms[3]);
  mprintf("Coulombic energy:     %20.8f kcal/mol\n", charmm_energy_terms[4]);
  mprintf("Lennard-Jones energy: %20.8f kcal/mol\n", charmm_energy_terms[5]);
  mprintf("---------------------------------------------------\n");
  mprintf("CHARMM energy:        %20.8f kcal/mol\n", charmm_energy);
  mprintf("\n");
}

}  // namespace vexalo
