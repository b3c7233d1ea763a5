// One NDDO evaluation of a task step: atom records, the X-Pol calculation, the results and the
// report blocks.
#include "nddo/NDDO.h"

#include <cmath>

#include "system/Parser.h"
#include "system/RunStatus.h"
#include "system/mprintf.h"
#include "xpol/XPol.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolFrag.h"
#include "xpol/XPolUtil.h"

namespace vexalo {

namespace {
// Turns the engine's gradients from eV per Angstrom into kcal/mol per Angstrom, so a component of
// 0.1 becomes 2.30605. The single energy terms stay in eV and are not scaled with it.
constexpr double kEVToKcal = 23.0605;
}  // namespace

// Upper-casing first makes the match case-blind, and it is also why the error message shows the
// word in capitals: "pm7" is reported as "PM7". The hyphenated spellings share a code with the
// plain ones. An unknown word stops the run, so no evaluation goes on with the hamiltonian left
// over from an earlier call.
void NDDO::DefineHamlitonian(std::string word) {
  word = Parser::ToUpperCase(word);
  if (word == "MNDO") hamiltonian = XPOL_MNDO;
  else if (word == "AM1") hamiltonian = XPOL_AM1;
  else if (word == "AM1D" || word == "AM1-D") hamiltonian = XPOL_AM1D;
  else if (word == "RM1") hamiltonian = XPOL_RM1;
  else if (word == "PM3") hamiltonian = XPOL_PM3;
  else if (word == "PM3D" || word == "PM3-D") hamiltonian = XPOL_PM3D;
  else if (word == "PM6") hamiltonian = XPOL_PM6;
  else if (word == "PMO") hamiltonian = XPOL_PMO;
  else if (word == "PMOW") hamiltonian = XPOL_PMOW;
  else
    RunStatus::ErrorTerminate("Unknown Hamiltonian in \"NDDO\": \"%s\". (in %s at line %d, %s)",
                              word.c_str(), VEXALO_WHERE);
}

// The options are copied into members because AssignResults and the print methods read them from
// there. Calling it again on the same object overwrites them together with the earlier results.
void NDDO::CalcEnergyGrad(const NDDOArgs& args, const Region& region, Results& results) {
  // Has to come before the atom records are filled, since SetParams and SetPointCharge both take
  // the hamiltonian chosen here.
  DefineHamlitonian(args.hamiltonian_name);
  charge = args.charge;
  spin2p1 = args.spin2p1;
  max_it = args.max_it;
  calc_grad = args.calc_grad;
  use_hcore = args.use_hcore;
  print_details = args.print_details;
  print_essentials = args.print_essentials;
  density_cov = args.density_cov;

  const Molecule& qm = *region.qm;
  // Without a whole system the QM molecule stands in for it, and the environment stays empty.
  const Molecule& all = region.all ? *region.all : qm;
  num_qm_atoms = qm.GetNumAtoms();
  // MM atoms: every whole-system index that is not in the QM region (which is ascending).
  results = Results();
  // Walks both ascending lists once, with q never moving back. For four atoms and qm_indices {1,
  // 2, 3}, i = 0 matches nothing and becomes a point charge, while 1 to 3 are skipped. With an
  // unsorted list such as {3, 1}, atom 1 would be missed and enter twice, as QM atom and as point
  // charge.
  if (region.all) {
    size_t q = 0;
    for (int i = 0; i < all.GetNumAtoms(); ++i) {
      while (q < region.qm_indices.size() && region.qm_indices[q] < i) ++q;
      if (q < region.qm_indices.size() && region.qm_indices[q] == i) continue;
      results.mm_atoms.push_back(i);
    }
  }
  num_mm_charges = static_cast<int>(results.mm_atoms.size());
  // QM atoms come first and point charges after them. The fragment count and the copying of
  // gradients both depend on this order.
  std::vector<XPolAtom> atoms(num_qm_atoms + num_mm_charges);

  lmprintf(print_details, " ---- Self Consistent Field Energy Begun -----------------\n");
  lmprintf(print_details, " =========================================================\n");
  lmprintf(print_details, " \n");
  lmprintf(print_details, "A %s  SCF calculation is required.\n",
           Parser::ToUpperCase(args.hamiltonian_name).c_str());

  const auto& qm_sym = qm.GetSymbols();
  const auto& qm_xyz = qm.GetCRTcoordsAngstrom();
  for (int i = 0; i < num_qm_atoms; ++i) {
    XPolAtom& a = atoms[i];
    a.SetSym(qm_sym[i].c_str());
    a.coord[0] = qm_xyz[i].x, a.coord[1] = qm_xyz[i].y, a.coord[2] = qm_xyz[i].z;
    a.SetParams(hamiltonian);
    a.frag = 0;
  }
  if (num_mm_charges > 0) {
    // Point charges need only their position, charge and atomic number (for the hydrogen
    // pairs of PMO), so any element can sit in the environment.
    const auto& all_sym = all.GetSymbols();
    const auto& all_xyz = all.GetCRTcoordsAngstrom();
    const auto& all_z = all.GetCharges();
    // Static, so the reference below binds to an object that outlives the expression and neither
    // list is copied. A null charge list then reads as an empty one, which gives each environment
    // atom a charge of zero.
    static const std::vector<double> kNoCharges;
    const auto& mm_q = region.charges ? *region.charges : kNoCharges;
    for (int j = 0; j < num_mm_charges; ++j) {
      const int k = results.mm_atoms[j];
      XPolAtom& a = atoms[num_qm_atoms + j];
      a.SetSym(all_sym[k].c_str());
      a.coord[0] = all_xyz[k].x, a.coord[1] = all_xyz[k].y, a.coord[2] = all_xyz[k].z;
      a.SetPointCharge(hamiltonian, all_z[k]);
      a.frag = 1;
      a.charge = k < static_cast<int>(mm_q.size()) ? mm_q[k] : 0.0;
    }
  }

  XPol xpol;
  xpol.calc_grad = calc_grad;
  xpol.charge_scale = charge_scale;
  xpol.cut_off = qmmm_cutoff;
  xpol.print_details = print_details;
  xpol.print_essentials = print_essentials;
  xpol.density_cov = density_cov;
  xpol.use_hcore = use_hcore;
  xpol.max_it = max_it;
  xpol.charge = charge;
  xpol.mult = spin2p1;

  num_atoms = num_qm_atoms + num_mm_charges;
  // Relies on the fragment numbers rising through the array: 0 - 0 + 1 = 1 for a bare QM region, 1
  // - 0 + 1 = 2 with point charges. Reading front and back needs at least one atom.
  num_frags = atoms.back().frag - atoms.front().frag + 1;
  // The slots start as null and are filled during main2. This method owns the fragments afterwards
  // and deletes them at its end.
  std::vector<XPolFrag*> frags(num_frags, nullptr);
  e_total = xpol.main2(atoms.data(), frags.data(), num_atoms, num_frags);
  results.converged = xpol.converged;
  // Copies what is needed out of the fragments into members, so it has to precede the three print
  // calls, which read only those members.
  AssignResults(region, frags.data(), results);
  PrintEnergies();
  PrintMOOccupanciesEnergies();
  // The coefficient table needs both switches: print_mo alone prints nothing at the essentials
  // level.
  if (print_details && args.print_mo) PrintMOCoefficients();
  if (print_essentials) {
    XPolFrag* f0 = frags[0];
    const double* d = f0->dipole;
    mprintf("Electric Multipole Moments\n");
    mprintf("==========================\n");
    mprintf("Dipole moment:\n");
    mprintf("%6s %20.4f %-s\n", "X", d[0], "Debye");
    mprintf("%6s %20.4f %-s\n", "Y", d[1], "Debye");
    mprintf("%6s %20.4f %-s\n", "Z", d[2], "Debye");
    mprintf("%6s %20.4f %-s\n", "Total", std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]),
            "Debye");
    mprintf("\n");
    const double* q = f0->Mulliken();
    const std::string dash(31, '-');
    mprintf("Mulliken Populations\n");
    mprintf("====================\n");
    mprintf("%6s %7s %15s \n", "#", "Symbol", "Charge");
    mprintf("%s\n", dash.c_str());
    double sum = 0.0;
    // The symbols are looked up by the fragment's own atom index, which works because fragment 0
    // holds the QM atoms in input order.
    for (int i = 0; i < f0->num_atoms; ++i) {
      mprintf("%6d %7s %15.8f\n", i + 1, qm_sym[i].c_str(), q[i]);
      sum += q[i];
    }
    mprintf("%s\n", dash.c_str());
    mprintf("%6s %7s %15.8f\n", "Sum", "", sum);
    mprintf("%s\n", dash.c_str());
    mprintf("\n");
  }
  // Comes last because the dipole and Mulliken blocks above still read fragment 0.
  for (XPolFrag* f : frags) delete f;
}

void NDDO::AssignResults(const Region& region, XPolFrag** frags, Results& results) {
  XPolFrag* f0 = frags[0];
  num_orbs = f0->num_orbs;
  // The beta electron count serves as the number of doubly occupied orbitals and so as the 1-based
  // number of the highest one. Water in AM1 has 8 electrons, which gives 4; a lone hydrogen atom
  // gives 0.
  homo = f0->num_beta;
  e_elec = f0->e_elec;
  e_core = f0->e_core;
  e_disp = f0->e_disp;
  e_atom = f0->e_atom;
  e_isol = f0->e_isol;
  density = Pointer2EigenTri(f0->density, num_orbs);
  // Open shells are reported in a closed-shell picture; the alpha orbitals fill the report.
  mo_coef = Pointer2EigenFull(f0->coef_alpha, num_orbs);
  orb_energy = Pointer2Eigen1(f0->orb_energy_alpha, num_orbs);
  occupation = Eigen::VectorXd::Zero(num_orbs);
  // The second bound keeps the writes inside the vector should the count exceed the orbitals. For
  // fluoride both are 4, and every orbital gets 2.0.
  for (int i = 0; i < homo && i < num_orbs; ++i) occupation[i] = 2.0;

  results.num_orbs = num_orbs;
  results.energy = e_total;
  results.e_elec = e_elec;
  results.e_core = e_core;
  results.e_disp = e_disp;
  results.e_atom = e_atom;
  results.e_isol = e_isol;
  results.density = density;
  results.mo_coef = mo_coef;
  results.orb_energy = orb_energy;
  // The caller has just reset the results, so an energy-only evaluation returns an empty gradient
  // list.
  if (!calc_grad) return;
  const int num_all = region.all ? region.all->GetNumAtoms() : num_qm_atoms;
  results.gradient.assign(num_all, Vec3D());
  for (int i = 0; i < num_qm_atoms; ++i) {
    // Maps the position within the QM region to the whole-system index: with qm_indices {1, 2, 3},
    // QM atom 0 fills entry 1.
    const int k = region.all ? region.qm_indices[i] : i;
    results.gradient[k] = Vec3D(kEVToKcal * (f0->grad[i][0] + f0->grad_qmmm[i][0]),
                                kEVToKcal * (f0->grad[i][1] + f0->grad_qmmm[i][1]),
                                kEVToKcal * (f0->grad[i][2] + f0->grad_qmmm[i][2]));
  }
  // Guards frags[1], which exists only when there are point charges. Entry j there belongs to
  // mm_atoms[j], as the atom records were filled in that order.
  if (num_frags > 1)
    for (int j = 0; j < num_mm_charges; ++j) {
      const double* g = frags[1]->grad_qmmm[j];
      results.gradient[results.mm_atoms[j]] =
          Vec3D(kEVToKcal * g[0], kEVToKcal * g[1], kEVToKcal * g[2]);
    }
}

// The terms are in eV but the total is in kcal/mol, so the last number is not the plain sum of the
// column.
void NDDO::PrintEnergies() const {
  lmprintf(print_essentials, "SCF Energies\n");
  lmprintf(print_essentials, "============\n");
  lmprintf(print_essentials, "Electron          energy:           %20.8f eV\n", e_elec);
  lmprintf(print_essentials, "Nuclear repulsion energy:           %20.8f eV\n", e_core);
  lmprintf(print_essentials, "Grimme dispersion energy:           %20.8f eV\n", e_disp);
  lmprintf(print_essentials, "%s\n", std::string(64, '-').c_str());
  lmprintf(print_essentials, "SCF energy (E):                     %20.8f Kcal/mol\n", e_total);
  lmprintf(print_essentials, "\n");
}

void NDDO::PrintMOOccupanciesEnergies() const {
  lmprintf(print_details, "Molecular Orbitals\n");
  lmprintf(print_details, "==================\n");
  // A gap needs a filled and an empty orbital; without this test, homo = 0 or homo = num_orbs
  // would index outside orb_energy. With homo = 4 the line is labelled 4-5 and subtracts element 3
  // from element 4.
  if (homo > 0 && homo < num_orbs)
    lmprintf(print_details, "HOMO-LUMO (%d-%d) gap: %.3f eV\n", homo, homo + 1,
             orb_energy[homo] - orb_energy[homo - 1]);
  lmprintf(print_details, "%5s %13s %20s\n", "#", "Occupancies", "Energies/eV");
  for (int i = 0; i < num_orbs; ++i)
    lmprintf(print_details, "%5d %13.3f %20.8f\n", i + 1, occupation[i], orb_energy[i]);
  lmprintf(print_essentials, "\n");
}

// The table body uses mprintf, which takes no switch, so the caller has to check the print level
// first.
void NDDO::PrintMOCoefficients() const {
  lmprintf(print_details, "Molecular Orbital Coefficients\n");
  lmprintf(print_details, "==============================\n");
  lmprintf(print_details, "k = Gamma\n");
  char label[32], row[32], orb[32], value[32];
  // Builds the format strings at run time: the doubled percent sign leaves one behind, giving "
  // %14s " here and " %16.8f " for values. Orbital numbers and values share the width 16, which
  // keeps the columns aligned.
  std::snprintf(label, sizeof(label), " %%%ds ", 14);
  std::snprintf(row, sizeof(row), " %%%dd ", 14);
  std::snprintf(orb, sizeof(orb), " %%%dd ", 16);
  std::snprintf(value, sizeof(value), " %%%d.8f ", 16);
  // Prints four orbitals side by side per block. Six orbitals give columns 1 to 4, then 5 and 6,
  // with the last block cut short by the minimum.
  for (int start = 0; start < num_orbs; start += 4) {
    const int end = std::min(start + 4, num_orbs);
    mprintf(label, "#");
    for (int j = start; j < end; ++j) mprintf(orb, j + 1);
    mprintf("\n");
    mprintf(label, "Energy/eV");
    for (int j = start; j < end; ++j) mprintf(value, orb_energy[j]);
    mprintf("\n");
    mprintf(label, "Occupancies");
    for (int j = start; j < end; ++j) mprintf(value, occupation[j]);
    mprintf("\n");
    for (int mu = 0; mu < num_orbs; ++mu) {
      // Basis function rows are numbered from 0, unlike the orbital columns, which start at 1.
      mprintf(row, mu);
      for (int j = start; j < end; ++j) mprintf(value, mo_coef(mu, j));
      mprintf("\n");
    }
    mprintf("\n");
  }
}

}  // namespace vexalo
