// The quantum-chemical model: molecules, basis set, pseudopotentials and the basis check,
// nuclear point charges and ghost atoms, continuum model and integration grid.
#include <algorithm>

#include "dft/BeckeIntegrator.h"
#include "model/ComputationalData.h"
#include "system/ElapsedSeconds.h"
#include "system/Format.h"
#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"

namespace vexalo {

// Loads the whole system into mol_all, from which the QM molecule is cut later. Printing depends
// on the output options, so SetPrintDetails has to come before it. A missing block and a block
// without atoms both stop the run, with separate messages.
void ComputationalData::BuildMolecule() {
  std::vector<std::string> lines;
  if (!input->GetOption("mol", lines))
    RunStatus::ErrorTerminate(
        "There is no molecule given by \"%s\" block in \"%s\". (in %s at line %d, %s)", "mol",
        input->GetFilename().c_str(), VEXALO_WHERE);
  mol_all.Load(lines);
  if (print_details) {
    mol_all.Print(max_num_atoms_print);
    mprintf("\n");
  }
  if (mol_all.GetNumAtoms() == 0)
    RunStatus::ErrorTerminate("No molecule is given. (in %s at line %d, %s)", VEXALO_WHERE);
}

// Makes the QM region the identity map: QM atom i is atom i of the whole system, and no entry
// carries further data.
void ComputationalData::SetQMRegionToAllAtoms() {
  qm_region.clear();
  for (int i = 0; i < mol_all.GetNumAtoms(); ++i) qm_region.push_back({i, {}});
}

// Cuts the QM molecule out of mol_all by writing one text line per region entry and loading those
// lines. Entry k of qm_region therefore becomes atom k of mol_qm, and results per QM atom are
// mapped back through qm_region[k].first. Link hydrogens are placed after loading, and coincident
// atoms are looked for last, so that the links are included.
void ComputationalData::BuildQuantumChemicalMolecule() {
  const int n = mol_all.GetNumAtoms();
  std::vector<std::string> lines;
  const auto& symbols = mol_all.GetSymbols();
  const auto& coords = mol_all.GetCRTcoordsAngstrom();
  for (const auto& entry : qm_region) {
    const int a = entry.first;
    // Indices are 0-based here, so an input of "0" arrives as -1 and is caught. The message adds 1
    // back to show the number as the user typed it.
    if (a < 0 || a >= n)
      RunStatus::ErrorTerminate(
          "Quantum chemical atom index \"%d\" is invalid. It should be in [1, %d]. (in %s at line "
          "%d, %s)",
          a + 1, n, VEXALO_WHERE);
    // The QM-region coordinates pass through these lines and keep 8 decimals.
    lines.push_back(Format("%3s %10.8f %10.8f %10.8f\n", symbols[a].c_str(), coords[a].x,
                           coords[a].y, coords[a].z));
  }
  mol_qm.Load(lines);
  if (mol_qm.GetNumAtoms() == 0)
    RunStatus::ErrorTerminate("No quantum chemical molecule is given. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  // Each link hydrogen follows the QM atom and boundary atom it caps.
  for (size_t k = 0; k < imomm_engine.GetWilsonBs().size(); ++k) {
    // qmIndex and mmIndex count within mol_qm, not within the whole system.
    const auto& record = imomm_engine.GetWilsonBs()[k];
    const Vec3D q = mol_qm.GetCRTcoordsAngstrom()[record.qmIndex];
    // The molecule has just been reloaded from the real coordinates, so this is the boundary
    // atom's own position and not that of a hydrogen placed in an earlier update.
    const Vec3D c = mol_qm.GetCRTcoordsAngstrom()[record.mmIndex];
    const Vec3D link = imomm_engine.Update(static_cast<int>(k), q, c);
    // The hydrogen (atomic number 1) takes the boundary atom's slot, so the number of atoms and
    // the mapping to qm_region stay unchanged.
    mol_qm.ReplaceAtom(record.mmIndex, 1, link);
  }
  // Two atoms at one position leave every model of the molecule without a value: the core
  // repulsion divides by their distance, the basis functions on them are linearly dependent and
  // no integration grid separates them. Every task builds and updates its model here, so the
  // first such pair (by whole-system numbers) stops the run before any engine, or a spread of
  // path-integral beads that would move the atoms apart, sees it. Ghost and link atoms count.
  const auto& qm_coords = mol_qm.GetCRTcoordsAngstrom();
  // Visits each pair once, with j < i. The exact comparison is meaningful because the coordinates
  // went through 8 decimals: atoms at 0.000000001 and 0.0 Angstrom both read back as zero and
  // count as coincident.
  for (size_t i = 1; i < qm_coords.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      const Vec3D& x = qm_coords[i];
      if (x.x != qm_coords[j].x || x.y != qm_coords[j].y || x.z != qm_coords[j].z) continue;
      // Translates back to 1-based whole-system numbers. The region need not be in ascending
      // order, hence the min and max in the message.
      const int a = qm_region[j].first + 1, b = qm_region[i].first + 1;
      RunStatus::ErrorTerminate(
          "Atoms %d and %d are at the same position (%.8f, %.8f, %.8f Angstrom); a quantum "
          "chemical molecule cannot hold two atoms on top of each other. (in %s at line %d, %s)",
          std::min(a, b), std::max(a, b), x.x, x.y, x.z, VEXALO_WHERE);
    }
  }
}

// Builds the functions on the atoms of mol_qm and sets num_basis, which gives the dimension of the
// one-electron matrices. A missing block is not an error here: the method returns early, and
// CalcGTOPairData stops the run later if num_basis is zero.
void ComputationalData::BuildBasisSet() {
  std::vector<std::string> lines;
  if (!input->GetOption("basis", lines)) {
    lmprintf(print_details, "No basis set information.\n\n");
    return;
  }
  lmprintf(print_details, "Build basis set for the molecule ...");
  timeval start{};
  RunStatus::GetTime(start);
  basis.Build(mol_qm, lines);
  // The choice changes the size of every matrix: a d shell counts as 5 spherical or 6 Cartesian
  // functions, an f shell as 7 or 10.
  num_basis = angular_type == 1 ? basis.GetNumContractedSphGTOs() : basis.GetNumContractedCRTGTOs();
  const bool p = print_details;
  lmprintf(p, " done (%.3f seconds)\n", ElapsedSeconds(start));
  lmprintf(p, " # of contracted Gaussian shells:              %d\n", basis.GetNumContractedGaussianShells());
  lmprintf(p, " # of contracted spherical Gaussian functions: %d\n", basis.GetNumContractedSphGTOs());
  lmprintf(p, " # of contracted Cartesian Gaussian functions: %d\n", basis.GetNumContractedCRTGTOs());
  lmprintf(p, " # of primitive Gaussian shells:               %d\n", basis.GetNumPrimitiveGaussianShells());
  lmprintf(p, " # of primitive spherical Gaussian functions:  %d\n", basis.GetNumPrimitiveSphGTOs());
  lmprintf(p, " # of primitive Cartesian Gaussian functions:  %d\n", basis.GetNumPrimitiveCRTGTOs());
  lmprintf(p, " # of general contracted blocks:               %d\n", basis.GetNumContractedGaussianBlocks());
  lmprintf(p, " Highest angular momentum:                     %d\n", basis.GetMaxL());
  lmprintf(p, " Highest contraction Degree:                   %d\n", basis.GetMaxK());
  lmprintf(p, " Highest general contracted block size:        %d\n", basis.GetMaxB());
  lmprintf(p, " Largest (tightest) exponent:                  %.8f\n", basis.GetMaxExp());
  lmprintf(p, " Smallest (most diffuse) exponent:             %.8f\n", basis.GetMinExp());
  lmprintf(p, " Type of Gaussian basis set to be used:        %s\n",
           angular_type == 1 ? "Spherical (5d/7f/9g/11h ...)" : "Cartesian (6d/10f/15g/21h ...)");
  lmprintf(p, "  thus # of basis functions:                   %d\n", num_basis);
  lmprintf(p, " General contraction blocks:\n");
  lmprintf(p, "  # of Blocks:                                 %d\n", basis.GetNumContractedGaussianBlocks());
  lmprintf(p, "  # of Unit blocks:                            %d\n", basis.GetNumUnitContractedGaussianBlocks());
  lmprintf(p, "\n");
  if (print_details && print_gto_block) {
    mprintf(" General contraction blocks:\n");
    basis.PrintBlocks();
    mprintf("\n");
  }
  if (print_details && print_gto_shell) {
    mprintf(" Shell list:\n");
    basis.PrintShells();
    mprintf("\n");
  }
}

// Build is called even without a block, then with no lines. All that follows is printing, so
// returning early when details are off loses no data. It has to run before BuildPointElectricField
// and NumSCFElectrons, which use the core electrons.
void ComputationalData::BuildPseudoPotential() {
  std::vector<std::string> lines;
  input->GetOption("pseudopotential", lines);
  ecp_data.Build(mol_qm, lines);
  if (!print_details) return;
  const auto& pps = ecp_data.GetPseudoPotentials();
  if (pps.empty()) {
    mprintf("No pseudopotential information.\n\n");
    return;
  }
  const std::string rule(67, '-');
  mprintf("Pseudopotential information:\n");
  mprintf("%s\n", rule.c_str());
  mprintf("%5s %6s %15s %6s %8s\n", "#", "Symbol", "Title", "Max L", "#Core E");
  mprintf("%s\n", rule.c_str());
  for (const PseudoPotential& pp : pps) {
    // The centre is a 0-based index into mol_qm; only the printed number is shifted by 1.
    const int centre = pp.GetCenterIdx();
    mprintf("%5d %6s %15s %6d %8d\n", centre + 1, mol_qm.GetSymbols()[centre].c_str(),
            pp.GetTitle().c_str(), pp.GetMaxL(), pp.GetNumCoreElectrons());
    if (print_pp) mprintf("%s", pp.ToStr(0).c_str());
  }
  mprintf("%s\n", rule.c_str());
  mprintf("    Total # of core electrons: %d\n", ecp_data.GetTotalNumCoreElectrons());
  mprintf("%s\n", rule.c_str());
  mprintf("\n");
}

// Stops the run when a basis family that replaces core electrons on heavy atoms is used without
// its matching pseudopotential. It compares the input words only, not the data that was built.
// "not_strict" turns it off.
void ComputationalData::CheckBasisSanity() {
  if (not_strict) return;
  std::vector<std::string> pp;
  input->GetOption("pseudopotential", pp);
  // Two or more lines are taken as a pseudopotential spelled out by the user and are not judged.
  // Only an absent block or a single name goes on to the tests.
  if (pp.size() >= 2) return;
  const std::string given = pp.size() == 1 ? Parser::ToLowerCase(pp[0]) : std::string();
  std::vector<std::string> lines;
  input->GetOption("basis", lines);
  // The flags hold for the whole "basis" block, not for single atoms: one line naming def2 makes
  // the def2 test apply to every atom of the molecule.
  bool def2 = false, lanl = false, ccpp = false;
  for (const std::string& line : lines) {
    const std::string l = Parser::ToLowerCase(line);
    if (l.find("def2") != std::string::npos) def2 = true;
    if (l.find("lanl") != std::string::npos) lanl = true;
    // Two separate searches, because the size letters stand between the parts: "cc-pvtz-pp"
    // matches, while the all-electron "cc-pvtz" does not.
    if (l.find("cc-pv") != std::string::npos && l.find("pp") != std::string::npos) ccpp = true;
  }
  const std::string shown = given.empty() ? std::string() : " (" + given + ")";
  auto stop = [&](const std::string& symbol, const char* family, const char* name) {
    RunStatus::ErrorTerminate(
        "Your system constains %s and %s basis set is used, but you do not give correct "
        "pseudopotential%s. To fix this,\n 1. Add the following lines in the input file:\n    "
        "pseudopotential\n        %s\n    end\nor\n 2. If you really want to do calculation and do "
        "not see this error any more, add the following lines in the input file:\n    output\n   "
        "     not_strict\n    end\n\n (in %s at line %d, %s)",
        symbol.c_str(), family, shown.c_str(), name, VEXALO_WHERE);
  };
  const auto& charges = mol_qm.GetCharges();
  const auto& symbols = mol_qm.GetSymbols();
  for (int i = 0; i < mol_qm.GetNumAtoms(); ++i) {
    const int z = charges[i];
    // Each family has its own first element: def2 from Z = 37, cc-pV...-PP from 29 and LANL from
    // 11. Iodine (53) in a def2 basis with no block has an empty given, so the run stops and
    // suggests "def2-ecp"; krypton (36) passes.
    if (def2 && z > 36 && given != "def2-ecp") stop(symbols[i], "def2-", "def2-ecp");
    if (ccpp && z >= 29 && given != "cc-ecp") stop(symbols[i], "cc-pp", "cc-ecp");
    if (lanl && z > 10 && given != "lanl-ecp") stop(symbols[i], "LANL", "lanl-ecp");
  }
}

// Rebuilds the nuclear charges from nothing, one per QM atom in the order of mol_qm. This also
// restores the full charges of ghost atoms, so SetGhostAtoms has to follow each call. The
// pseudopotentials must be built before it.
void ComputationalData::BuildPointElectricField() {
  nuclear_charges.clear();
  const auto& charges = mol_qm.GetCharges();
  const auto& coords = mol_qm.GetCRTcoordsBohr();
  for (int i = 0; i < mol_qm.GetNumAtoms(); ++i)
    nuclear_charges.emplace_back(-double(charges[i]), coords[i]);
  // Charges are stored as -Z, so adding the core electrons shrinks them towards zero: iodine with
  // a 28-electron core goes from -53 to -25.
  for (const PseudoPotential& pp : ecp_data.GetPseudoPotentials())
    std::get<0>(nuclear_charges[pp.GetCenterIdx()]) += pp.GetNumCoreElectrons();
}

// Electrons left for the SCF after the molecular charge, ghost atoms, three for each PHO atom and
// the pseudopotential cores are removed: 20 electrons, charge 1 and one PHO atom leave 20 - 1 - 3
// = 16. The sum is signed and 64 bits wide, so too large a charge gives a negative count instead
// of wrapping round.
long long ComputationalData::NumSCFElectrons(int charge) const {
  return static_cast<long long>(mol_qm.GetNumElectrons()) - charge - ghost_electrons -
         3LL * static_cast<long long>(pho_atoms.size()) - ecp_data.GetTotalNumCoreElectrons();
}

// Turns the chosen atoms into bare centres: their charge goes to zero and their electrons leave
// the SCF count, while mol_qm keeps them, so their basis functions and grid points remain. It
// works on nuclear_charges and must run after BuildPointElectricField.
void ComputationalData::SetGhostAtoms() {
  ghost_electrons = 0;
  if (ghost_atoms.empty()) {
    lmprintf(print_details, "No ghost atoms are set.\n");
    lmprintf(print_details, "\n");
    return;
  }
  if (model->derivative > 0)
    RunStatus::ErrorTerminate("Ghost atoms can only be used in energy calculations. (in %s at line %d, %s)",
                              VEXALO_WHERE);
  const int n = mol_qm.GetNumAtoms();
  // The list is sorted, so its first and last entries bound all the others. The indices count
  // within the QM molecule, not the whole system.
  if (ghost_atoms.front() < 0 || ghost_atoms.back() >= n)
    RunStatus::ErrorTerminate(
        "The indices of ghost atoms should be between 1 and %d, the number of quantum chemical "
        "atoms. (in %s at line %d, %s)",
        n, VEXALO_WHERE);
  lmprintf(print_details, "# of ghost atoms: %d\n", static_cast<int>(ghost_atoms.size()));
  lmprintf(print_details, " Indices: ");
  for (int a : ghost_atoms) {
    lmprintf(print_details, "%d ", a + 1);
    // Uses the charge after core reduction, and so must come before the loop that zeroes it. An
    // iodine ghost with a 28-electron core adds 25 here; the other 28 leave through the core total
    // in NumSCFElectrons, so nothing is subtracted twice.
    ghost_electrons += static_cast<int>(-std::get<0>(nuclear_charges[a]));
  }
  lmprintf(print_details, "\n");
  lmprintf(print_details, " Sum of ghost atom electrons: %d\n", ghost_electrons);
  for (int a : ghost_atoms) std::get<0>(nuclear_charges[a]) = 0.0;
  lmprintf(print_details, "\n");
}

// Builds the integration grid for the current atoms and a fresh XCMatrix for the current basis, so
// it has to follow BuildBasisSet and be repeated when the atoms move.
void ComputationalData::BuildDFTGrids() {
  lmprintf(print_details, "Build DFT grids:\n");
  timeval start{};
  RunStatus::GetTime(start);
  // The grid is built for every method, Hartree-Fock included; only a functional integrates on
  // it. Words beginning with "m" (the M06 family) take the finer SG-3 grid.
  const std::string& method = model->scf_method;
  // Only the first letter decides, in either case. The test for an empty name comes first because
  // method[0] would not be a real letter there.
  const bool sg3 = !method.empty() && (method[0] == 'm' || method[0] == 'M');
  lmprintf(print_details, sg3 ? " Generate SG3 points and prune ... " : " Generate SG1 points and prune ... ");
  BeckeIntegrator grid;
  grid.Initialize(sg3 ? 3 : 1, mol_qm.GetCRTcoordsBohr(), mol_qm.GetCharges());
  // The class owns this object through a raw pointer, so the old one is freed before it is
  // replaced; pointers to it kept elsewhere become invalid.
  delete xc_matrix;
  xc_matrix = new XCMatrix(basis.GetMaxL(), basis.GetMaxB());
  // Hartree-Fock needs no functional integration, so its XCMatrix exists but is left
  // uninitialized. The comparison is exact and expects the lower-case name.
  if (method != "hf")
    xc_matrix->Initialize(basis, angular_type == 1 ? BasisSetData::Spherical : BasisSetData::Cartesian,
                          mol_qm.GetNumAtoms(), grid.GetRoots(), grid.GetWeights());
  lmprintf(print_details, "done (%.3f seconds)\n", ElapsedSeconds(start));
  lmprintf(print_details, " # of grid points: %d\n", static_cast<int>(grid.GetRoots().size()));
}

}  // namespace vexalo
