// Fragment record: construction, set-up of quantum and point-charge fragments, release.
#include "xpol/XPolFrag.h"

#include <cmath>
#include <initializer_list>
#include <set>
#include <vector>

#include "system/RunStatus.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolDensity.h"
#include "xpol/XPolFock.h"
#include "xpol/XPolHCore.h"
#include "xpol/XPolOverlap.h"
#include "xpol/XPolUtil.h"

using vexalo::RunStatus;

// Marks each atomic number as absent with -1; Setup then overwrites the entries of the elements it
// finds. The array has no initializer in the class, so this loop is what gives it defined values.
XPolFrag::XPolFrag() {
  for (int& e : elem_index) e = -1;
}

// Releases what the set-up routine that ran allocated: a point-charge fragment leaves at the early
// return, and one that was never set up has only null pointers here. The atoms array belongs to
// the caller and is not deleted.
XPolFrag::~XPolFrag() {
  delete[] atom_orbs;
  delete[] atom_first_orb;
  if (point_charge_) {
    delete[] charges;
    XPolFreeBlock2D(grad_qmmm, num_atoms, 3);
    return;
  }
  if (!set_up_) return;
  // In a quantum fragment charges is an alias of mulliken_charges, so only the latter may be
  // deleted. In a point-charge fragment it is an array of its own.
  charges = nullptr;
  delete[] mulliken_charges;
  for (double* p : {qmmm_fock, hcore, density, density_old, fock_alpha_old, fock_beta_old,
                    density_alpha_old, density_beta_old, fock_alpha, fock_beta, density_alpha,
                    density_beta, coef_alpha, coef_beta, orb_energy_alpha, orb_energy_beta,
                    hcore_deriv, fock_deriv, fock_alpha_deriv, fock_beta_deriv, elem_s_exp,
                    elem_p_exp})
    delete[] p;
  XPolFreeBlock2D(dist, num_atoms * (num_atoms + 1) / 2, 4);
  for (double** g : {grad, grad_elec, grad_core, grad_disp, grad_qmmm})
    XPolFreeBlock2D(g, num_atoms, 3);
  // Only the pointer tables go here. The integrals and the derivative rows they point at live in
  // pair_store and pair_deriv_rows, which release themselves.
  delete[] two_elec;
  delete[] two_elec_deriv;
  for (auto& t : ovl_params) XPolFreeBlock4D(t, num_elems, num_elems, 6, 6);
}

void XPolFrag::Prism(double* v) const {
  for (int k = 0; k < 3; ++k) v[k] -= box[k] * std::floor(v[k] * box_inv[k] + 0.5);
}

// The range is inclusive, so first 3 and last 7 give five atoms. No integrals, densities or
// distances are allocated, and the charges start at zero.
void XPolFrag::Setup0(XPolAtom* all, int nsys, int first, int last) {
  point_charge_ = true;
  first_atom = first;
  num_sys_atoms = nsys;
  num_atoms = last - first + 1;
  atoms = all + first;
  atom_orbs = new int[num_atoms];
  atom_first_orb = new int[num_atoms];
  num_orbs = 0;
  for (int i = 0; i < num_atoms; ++i) {
    atom_orbs[i] = atoms[i].num_orbs;
    atom_first_orb[i] = num_orbs;
    num_orbs += atom_orbs[i];
  }
  charges = new double[num_atoms]();
  num_tri = num_orbs * (num_orbs + 1) / 2;
  grad_qmmm = XPolAllocBlock2D(num_atoms, 3);
  XPolZeroBlock2D(grad_qmmm, num_atoms, 3);
}

// Reads charge, mult, use_hcore and the box, so these must be set beforehand, as must the atoms'
// parameters. The order matters: the core Hamiltonian needs the distances, pointer tables and
// overlap parameters, and the initial guess needs the integrals and electron counts. The range is
// inclusive and must hold at least one atom, whose Hamiltonian is taken for the whole fragment.
void XPolFrag::Setup(XPolAtom* all, int nsys, int first, int last) {
  set_up_ = true;
  num_atoms = last - first + 1;
  first_atom = first;
  num_sys_atoms = nsys;
  atoms = all + first;
  hamiltonian = atoms[0].hamiltonian;

  atom_orbs = new int[num_atoms];
  atom_first_orb = new int[num_atoms];
  mulliken_charges = new double[num_atoms]();
  charges = mulliken_charges;
  num_orbs = 0;
  for (int i = 0; i < num_atoms; ++i) {
    atom_orbs[i] = atoms[i].num_orbs;
    atom_first_orb[i] = num_orbs;
    num_orbs += atom_orbs[i];
  }
  num_pairs = num_atoms * (num_atoms - 1) / 2;
  num_tri = num_orbs * (num_orbs + 1) / 2;
  const int n = num_orbs, nt = num_tri;

  // A pair block holds 10 or 1 products per atom (sp or s basis): 100, 10 or 1 integrals.
  // The integral blocks come first and the derivative blocks (three per pair) after them, both
  // in the order in which the Fock and gradient loops visit the pairs (b, then a < b), so that
  // each loop reads its blocks one after the other.
  {
    // One sp atom and two s atoms have pair blocks of 10, 10 and 1, so size is 21 and the store
    // holds 84 doubles: integrals at 0-20, derivatives at 21-83.
    size_t size = 0;
    for (int a = 0; a + 1 < num_atoms; ++a)
      for (int b = a + 1; b < num_atoms; ++b)
        size += (atom_orbs[a] > 1 ? 10 : 1) * (atom_orbs[b] > 1 ? 10 : 1);
    // Every entry is written by XPolCreateHCore.
    pair_store.reset(new double[4 * size]);
    // Must have its final size before the loop below takes addresses inside it; a later resize
    // would leave two_elec_deriv dangling.
    pair_deriv_rows.assign(3 * static_cast<size_t>(num_pairs), nullptr);
    two_elec = new double*[num_pairs];
    two_elec_deriv = new double**[num_pairs];
    double* next = pair_store.get();
    double* next_deriv = pair_store.get() + size;
    for (int b = 1; b < num_atoms; ++b)
      for (int a = 0; a < b; ++a) {
        // The table slot comes from XPolPairIndex, while the position in the store follows the
        // loop order. Blocks must therefore be reached through the tables, not by computing an
        // offset from p.
        const int p = XPolPairIndex(a, b, num_atoms);
        const int block = (atom_orbs[a] > 1 ? 10 : 1) * (atom_orbs[b] > 1 ? 10 : 1);
        two_elec[p] = next;
        two_elec_deriv[p] = pair_deriv_rows.data() + 3 * static_cast<size_t>(p);
        for (int c = 0; c < 3; ++c) two_elec_deriv[p][c] = next_deriv + c * block;
        next += block;
        next_deriv += 3 * block;
      }
  }
  // Unlike num_pairs this counts the diagonal, whose rows stay zero.
  const int ndist = num_atoms * (num_atoms + 1) / 2;
  dist = XPolAllocBlock2D(ndist, 4);
  XPolZeroBlock2D(dist, ndist, 4);
  for (int i = 0; i + 1 < num_atoms; ++i)
    for (int j = i + 1; j < num_atoms; ++j) {
      // Row for i < j, holding the vector from j to i and then its length; atoms 0 and 2 use row
      // 3.
      double* d = dist[j * (j + 1) / 2 + i];
      for (int k = 0; k < 3; ++k) d[k] = atoms[i].coord[k] - atoms[j].coord[k];
      // Wrapped before the length is taken, so d[3] is the distance to the nearest image.
      Prism(d);
      d[3] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
  for (double*** g : {&grad, &grad_elec, &grad_core, &grad_disp, &grad_qmmm}) {
    *g = XPolAllocBlock2D(num_atoms, 3);
    XPolZeroBlock2D(*g, num_atoms, 3);
  }
  // The densities, the Fock matrices and the coupling start at zero; the core Hamiltonian is
  // written whole by XPolCreateHCore, and the copies and the derivative scratch are written
  // before they are read, so their pages are not touched here.
  for (double** p : {&qmmm_fock, &density, &density_old, &density_alpha, &density_beta,
                     &fock_alpha, &fock_beta})
    *p = new double[nt]();
  for (double** p : {&hcore, &hcore_deriv, &fock_deriv, &fock_alpha_deriv, &fock_beta_deriv,
                     &density_alpha_old, &density_beta_old, &fock_alpha_old, &fock_beta_old})
    *p = new double[nt];
  orb_energy_alpha = new double[n]();
  orb_energy_beta = new double[n]();
  coef_alpha = new double[static_cast<size_t>(n) * n]();
  coef_beta = new double[static_cast<size_t>(n) * n]();

  // Electrons and spin.
  int electrons = -charge;
  for (int i = 0; i < num_atoms; ++i) electrons += atoms[i].core_charge;
  if (electrons < 0)
    RunStatus::ErrorTerminate(
        "The number of electrons (%d) cannot be negative. (in %s at line %d, %s)", electrons,
        VEXALO_WHERE);
  // Zero asks for the lowest multiplicity: 1 for an even electron count, 2 for an odd one.
  if (mult == 0) mult = electrons % 2 + 1;
  if (mult < 1)
    RunStatus::ErrorTerminate(
        "The spin multiplicity (%d) should be a positive integer. (in %s at line %d, %s)", mult,
        VEXALO_WHERE);
  // There are mult - 1 unpaired electrons, so the count and mult must differ in parity. This also
  // makes the division below exact.
  if (electrons % 2 == mult % 2)
    RunStatus::ErrorTerminate(
        "The number of electrons (%d) cannot lead to the given spin multiplicity (%d). (in %s "
        "at line %d, %s)",
        electrons, mult, VEXALO_WHERE);
  // Seven electrons with multiplicity 2 give 4 alpha and 3 beta.
  num_alpha = (electrons + mult - 1) / 2;
  num_beta = electrons - num_alpha;
  if (num_beta < 0)
    RunStatus::ErrorTerminate(
        "The spin multiplicity (%d) needs more unpaired electrons than the %d electrons. (in %s "
        "at line %d, %s)",
        mult, electrons, VEXALO_WHERE);
  // Checking alpha is enough, since mult >= 1 means beta never exceeds it.
  if (num_alpha > num_orbs)
    RunStatus::ErrorTerminate(
        "The %d alpha electrons do not fit into the %d orbitals. (in %s at line %d, %s)",
        num_alpha, num_orbs, VEXALO_WHERE);

  // Element types.
  std::set<int> elems;
  // The set drops duplicates and sorts, so element indices rise with atomic number: H, C and O get
  // 0, 1 and 2.
  for (int i = 0; i < num_atoms; ++i) elems.insert(atoms[i].atomic_num);
  const std::vector<int> list(elems.begin(), elems.end());
  num_elems = static_cast<int>(list.size());
  elem_s_exp = new double[num_atoms]();
  elem_p_exp = new double[num_atoms]();
  for (int k = 0; k < num_elems; ++k) {
    elem_index[list[k]] = k;
    for (int i = 0; i < num_atoms; ++i)
      if (atoms[i].atomic_num == list[k]) {
        // The first atom of an element supplies the exponents for all its atoms, so they must
        // agree within an element.
        elem_s_exp[k] = atoms[i].s_orb_exp;
        elem_p_exp[k] = atoms[i].p_orb_exp;
        break;
      }
  }
  for (auto& t : ovl_params) t = XPolAllocBlock4D(num_elems, num_elems, 6, 6);
  double like[16] = {};
  const bool pmo = hamiltonian == XPOL_PMO || hamiltonian == XPOL_PMOW;
  if (pmo) {
    const int slot_z[4] = {1, 8, 9, 7};
    for (int s = 0; s < 4; ++s)
      for (int i = 0; i < num_atoms; ++i)
        if (atoms[i].atomic_num == slot_z[s]) {
          // Each slot holds the first four powers of this parameter, so 2 gives 2, 4, 8, 16. The
          // slot of an element not in the fragment stays zero.
          const double a = atoms[i].fn1[1];
          like[4 * s] = a;
          like[4 * s + 1] = a * a;
          like[4 * s + 2] = a * a * a;
          like[4 * s + 3] = a * a * a * a;
          break;
        }
  }
  XPolCalcOverlapParams(list.data(), num_elems, elem_s_exp, elem_p_exp, ovl_params, hamiltonian,
                        pmo ? like : nullptr);
  // Sized first because XPolCreateHCore receives only the raw pointer, one entry per pair.
  pair_ovl_sums.resize(num_pairs);
  XPolCreateHCore(atoms, num_atoms, dist, num_orbs, atom_first_orb, hcore, two_elec,
                  two_elec_deriv, elem_index, ovl_params, pair_ovl_sums.data());

  InitialGuess(use_hcore);
}

void XPolFrag::InitialGuess(bool from_core_hamiltonian) {
  const int n = num_orbs, nt = num_tri;
  if (from_core_hamiltonian) {
    XPolDiagonalizePacked(hcore, n, orb_energy_alpha, coef_alpha, &eigen_work);
    // Both spins share the same orbitals; their densities differ only when num_alpha and num_beta
    // do.
    for (int i = 0; i < n; ++i) orb_energy_beta[i] = orb_energy_alpha[i];
    for (int k = 0; k < n * n; ++k) coef_beta[k] = coef_alpha[k];
    for (int k = 0; k < nt; ++k) fock_alpha[k] = fock_beta[k] = hcore[k];
    XPolCreateDensityUHF(density, density_alpha, density_beta, coef_alpha, coef_beta, n,
                         num_beta, num_alpha);
  } else {
    // Spreads each atom's valence electrons evenly over both spins: a core charge of 6 gives s 1
    // and each p 4/6 per spin, 6 electrons in total. The counts passed last are ignored there, so
    // charge and multiplicity do not enter this guess. Orbitals and orbital energies are left
    // untouched.
    XPolGuessDensityUHF(atoms, num_atoms, n, atom_first_orb, density_alpha, density_beta,
                        num_beta, num_alpha);
    // The atomic guess fills only the spin densities, whereas XPolCreateDensityUHF also forms the
    // total, which the Fock build below reads.
    for (int k = 0; k < nt; ++k) density[k] = density_alpha[k] + density_beta[k];
  }
  // Both spins' Fock matrices in one build (the beta one copied when the densities are equal).
  XPolCreateFockUHF(atoms, num_atoms, n, atom_orbs, atom_first_orb, fock_alpha, fock_beta, hcore,
                    density, density_alpha, density_beta, two_elec);
  // A new start keeps nothing of an earlier SCF's extrapolation history.
  diis_alpha = vexalo::DIIS();
  diis_beta = vexalo::DIIS();
  // Reset together with the histories, since the flag describes how their stored errors are laid
  // out.
  diis_one_spin = true;
}
