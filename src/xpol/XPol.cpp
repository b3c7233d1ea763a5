// The X-Pol calculation driver: fragment set-up, coupling, SCF, heat of formation, gradient.
#include "xpol/XPol.h"

#include <sys/time.h>

#include <vector>

#include "system/mprintf.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolFrag.h"
#include "xpol/XPolQMMM.h"

using vexalo::lmprintf;

namespace {

// Splits the atoms into fragments, couples them pairwise, converges one SCF and adds up the energy
// and, on request, the gradient. Only fragment 0 goes through the SCF; the others act on it
// through the XPolQMMM pair terms. main2 fixes the order: fragments, coupling integrals, energy,
// gradient, each step using what the earlier ones left in the fragments. Settings and the
// `converged` flag are shared through the XPol object.
double Now() {
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec + 1e-6 * t.tv_usec;
}

// Converts eV to kcal/mol; 2 eV become 46.121 kcal/mol.
constexpr double kEVToKcal = 23.0605;

}  // namespace

// Fills `frags`, which needs room for num_frags pointers, with new objects. They are not deleted
// here and outlive the call, whereas the coupling object is deleted on both ways out. Returns
// kcal/mol.
double XPol::main2(XPolAtom* atoms, XPolFrag** frags, int num_atoms, int num_frags) {
  const double t_start = Now();
  InitFragment(atoms, frags, num_atoms, num_frags);
  const double t_guess = Now() - t_start;
  XPolFrag* f0 = frags[0];
  lmprintf(print_details, "SCF Structure:\n");
  lmprintf(print_details, " # of effective electrons:       %d\n", f0->num_alpha + f0->num_beta);
  lmprintf(print_details, " 2S+1:                           %d\n", f0->mult);
  lmprintf(print_details, " Temperature:                    %.8f Kelvin\n", 0.0);
  lmprintf(print_details, " # of basis functions:           %d\n", f0->num_orbs);
  lmprintf(print_details, "\n");
  lmprintf(print_details, "SCF convergence conditions:\n");
  lmprintf(print_details, " Max # of iterations:              %d\n", max_it);
  lmprintf(print_details, " Density convergence threshold:    %.1E\n", density_cov);
  lmprintf(print_details, " Damping convergence acceleration: %s\n", use_damping ? "Yes" : "No");
  lmprintf(print_details, "\n");
  lmprintf(print_details, " Initial guess: Hcore\n");
  lmprintf(print_details, " Guess energy:          %.8f Kcal/mol\n",
           kEVToKcal * f0->ElecEnergyUHF());

  double t0 = Now();
  XPolQMMM* qmmm = new XPolQMMM();
  InitQMMM(frags, qmmm, num_frags);
  const double t_qmmm = Now() - t0;
  t0 = Now();
  const double e = CalcEnergy(atoms, frags, qmmm, num_atoms, num_frags);
  const double t_scf = Now() - t0;
  // With must_converge set, a failed SCF still returns its energy, but no gradient is computed;
  // callers have to look at `converged`. Without must_converge the gradient follows in any case.
  if (must_converge && !converged) {
    delete qmmm;
    return e;
  }
  t0 = Now();
  CalcGrad(frags, qmmm, num_frags);
  const double t_grad = Now() - t0;
  delete qmmm;
  const double t_total = Now() - t_start;
  lmprintf(print_details, "Elapsed time of initial guess only           : %12.7lf seconds\n", t_guess);
  lmprintf(print_details, "Elapsed time of SCF calculation only         : %12.7lf seconds\n", t_scf);
  lmprintf(print_details, "Elapsed time of gradient calculation         : %12.7lf seconds\n", t_grad);
  if (num_frags >= 2) {
    lmprintf(print_details, "Elapsed time of NDDO/MM calculation only : %12.7lf seconds\n", t_qmmm);
    lmprintf(print_details, "Total NDDO/MM time                       : %12.7lf seconds\n", t_total);
  } else {
    lmprintf(print_details, "Total NDDO time                          : %12.7lf seconds\n", t_total);
  }
  return e;
}

void XPol::InitFragment(XPolAtom* atoms, XPolFrag** frags, int num_atoms, int num_frags) {
  // Finds runs of equal fragment numbers; both bounds are inclusive. Numbers 5 5 5 7 7 give start
  // {0, 3} and end {2, 4}. The atoms of a fragment must be contiguous, there must be at least one
  // atom, and num_frags must not exceed the number of runs.
  std::vector<int> start{0}, end;
  for (int i = 1; i < num_atoms; ++i)
    if (atoms[i].frag != atoms[i - 1].frag) {
      end.push_back(i - 1);
      start.push_back(i);
    }
  end.push_back(num_atoms - 1);
  // Read before the loop, which sets atoms[0].frag to 0. The shift keeps gaps: 5 and 7 become 0
  // and 2.
  const int base = atoms[0].frag;
  for (int i = 0; i < num_atoms; ++i) atoms[i].frag -= base;

  XPolFrag* f0 = new XPolFrag();
  frags[0] = f0;
  f0->charge_scale = charge_scale;
  f0->print_details = print_details;
  f0->print_essentials = print_essentials;
  f0->use_hcore = use_hcore;
  f0->use_damping = use_damping;
  f0->max_iter = max_it;
  f0->mult = mult;
  // The box is a cube, and box_len must not be zero because its inverse is stored as well.
  for (int k = 0; k < 3; ++k) {
    f0->box[k] = box_len;
    f0->box_inv[k] = 1.0 / box_len;
  }
  f0->density_thresh = density_cov;
  f0->charge = charge;
  f0->Setup(atoms, num_atoms, start[0], end[0]);
  for (int k = 1; k < num_frags; ++k) {
    frags[k] = new XPolFrag();
    frags[k]->Setup0(atoms, num_atoms, start[k], end[k]);
  }
}

void XPol::InitQMMM(XPolFrag** frags, XPolQMMM* qmmm, int num_frags) {
  for (int k = 0; k < 3; ++k) {
    qmmm->box[k] = box_len;
    qmmm->box_inv[k] = 1.0 / box_len;
  }
  qmmm->cut_off = cut_off;
  qmmm->SetupQMMM(frags, num_frags);
  // Visits each pair once with a < b: three fragments give (0,1), (0,2) and (1,2). The later pair
  // loops use the same order.
  for (int a = 0; a < num_frags; ++a)
    for (int b = a + 1; b < num_frags; ++b) qmmm->QMMM_CalcInts(frags[a], frags[b], a, b);
}

double XPol::CalcEnergy(XPolAtom* atoms, XPolFrag** frags, XPolQMMM* qmmm, int num_atoms,
                        int num_frags) {
  XPolFrag* f0 = frags[0];
  f0->CalcCharges();
  // Fragment 1 directly follows fragment 0 in `atoms`: if fragment 0 has 3 atoms, its neighbour's
  // first charge comes from atoms[3].
  if (num_frags >= 2)
    for (int k = 0; k < frags[1]->num_atoms; ++k)
      frags[1]->charges[k] = atoms[f0->num_atoms + k].charge;
  // Cleared before the pair loop so that no coupling from an earlier call remains.
  for (int k = 0; k < f0->num_tri; ++k) f0->qmmm_fock[k] = 0.0;
  for (int a = 0; a < num_frags; ++a)
    for (int b = a + 1; b < num_frags; ++b) qmmm->QMMM_Modify(frags[a], frags[b], a, b);
  f0->ConvergeUHF(true, false);
  converged = f0->Converged();
  // `converged` stays valid after this call, since the restart keeps either a converged second
  // state or the converged first one.
  if (converged && !use_hcore) RestartFromCoreHamiltonian(f0);
  // Stays zero for a single fragment, as the pair loops then have no pairs.
  double e_qmmm = 0.0;
  for (int a = 0; a < num_frags; ++a)
    for (int b = a + 1; b < num_frags; ++b)
      e_qmmm += qmmm->QMMM_NuclEnergy(frags[a], frags[b], a, b);
  e_qmmm *= kEVToKcal;
  const double e_el = f0->ElecEnergyUHF();
  const double e_core = f0->NuclEnergy();
  const double e_isol = f0->IsolEnergy();
  const double e_atom = f0->AtomEnergy();
  const double e_disp = f0->DispEnergy();
  // The bracket is in eV, while e_atom and e_qmmm are already in kcal/mol. A bracket of 2 eV with
  // e_atom = 100 and e_qmmm = 0 gives 146.121.
  const double e = kEVToKcal * (e_el + e_core + e_disp - e_isol) + e_atom + e_qmmm;
  f0->DipoleMoment();
  return e;
}

// Tries one second SCF when moving a single electron to an empty orbital would lower the energy,
// and keeps the lower converged state. The result is not tested again, so there is no loop.
void XPol::RestartFromCoreHamiltonian(XPolFrag* f0) {
  const XPolFrag::OccupationSwap swap = f0->FindLowerOccupation();
  if (!swap.lowers) return;
  lmprintf(true,
           "The converged SCF occupation is not aufbau: one %s electron moved from orbital %d "
           "(%.4f eV) to the empty orbital %d (%.4f eV) lowers the energy by %.4f Kcal/mol. The "
           "SCF restarts once from the core-Hamiltonian guess.\n",
           swap.alpha ? "alpha" : "beta", swap.from + 1, swap.from_energy, swap.to + 1,
           swap.to_energy, kEVToKcal * swap.gain);
  const double e_first = f0->ElecEnergyUHF();
  // Saved before InitialGuess replaces the state, so that the first solution can be put back.
  const XPolFrag::SCFState first = f0->SaveSCFState();
  f0->InitialGuess(true);
  f0->ConvergeUHF(true, false);
  const double e_second = f0->ElecEnergyUHF();
  const bool second_converged = f0->Converged();
  // Both conditions are needed: an unconverged energy may be low without being a solution. Equal
  // energies keep the first state.
  if (second_converged && e_second < e_first) {
    lmprintf(true,
             "The SCF from the core-Hamiltonian guess is %.4f Kcal/mol lower: its state is "
             "kept.\n",
             kEVToKcal * (e_first - e_second));
  } else {
    f0->RestoreSCFState(first);
    // The value is dropped; the call makes the restored state, not the rejected one, the last
    // whose energy was evaluated.
    f0->ElecEnergyUHF();
    lmprintf(true,
             "The SCF from the core-Hamiltonian guess %s: the first state is kept.\n",
             second_converged ? "is not lower" : "does not converge");
  }
}

void XPol::CalcGrad(XPolFrag** frags, XPolQMMM* qmmm, int num_frags) {
  if (!calc_grad) return;
  XPolFrag* f0 = frags[0];
  // All five parts are cleared first, so a repeated call does not build on old values.
  for (double** g : {f0->grad, f0->grad_elec, f0->grad_core, f0->grad_disp, f0->grad_qmmm})
    for (int i = 0; i < f0->num_atoms; ++i) g[i][0] = g[i][1] = g[i][2] = 0.0;
  if (num_frags >= 2) {
    for (int k = 1; k < num_frags; ++k)
      for (int i = 0; i < frags[k]->num_atoms; ++i)
        frags[k]->grad_qmmm[i][0] = frags[k]->grad_qmmm[i][1] = frags[k]->grad_qmmm[i][2] = 0.0;
    // The energies were already summed in CalcEnergy and are ignored here. This pass has to come
    // after the clearing, which would wipe out any gradient terms written before it.
    for (int a = 0; a < num_frags; ++a)
      for (int b = a + 1; b < num_frags; ++b) qmmm->QMMM_NuclEnergy(frags[a], frags[b], a, b);
    for (int a = 0; a < num_frags; ++a)
      for (int b = a + 1; b < num_frags; ++b) qmmm->QMMM_CalcDeriv(frags[a], frags[b], a, b);
  }
  // Runs last, when the pair terms have been processed, and for fragment 0 only.
  f0->CalcGrad();
}
