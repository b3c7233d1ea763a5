// One semi-empirical calculation over the fragments of an atom array: fragment 0 holds the QM
// atoms, an optional fragment 1 the fixed point charges of an MM environment.
#pragma once

class XPolAtom;
class XPolFrag;
class XPolQMMM;

class XPol {
 public:
  double box_len = 1e10;
  double cut_off = 5e9;
  bool print_details = true;
  bool print_essentials = true;
  bool use_damping = true;
  bool use_hcore = true;
  bool calc_grad = false;
  double density_cov = 1e-9;
  int charge = 0;
  int mult = 0;
  int max_it = 150;
  double charge_scale = 1.0;
  bool converged = false;
  // Set when the caller stops the run on an unconverged SCF: the gradient is then skipped.
  bool must_converge = false;

  XPol() = default;

  // The whole calculation; returns the heat of formation in kcal/mol. On return frags holds
  // num_frags fragments that the caller deletes.
  double main2(XPolAtom* atoms, XPolFrag** frags, int num_atoms, int num_frags);
  void InitFragment(XPolAtom* atoms, XPolFrag** frags, int num_atoms, int num_frags);
  void InitQMMM(XPolFrag** frags, XPolQMMM* qmmm, int num_frags);
  double CalcEnergy(XPolAtom* atoms, XPolFrag** frags, XPolQMMM* qmmm, int num_atoms,
                    int num_frags);
  void CalcGrad(XPolFrag** frags, XPolQMMM* qmmm, int num_frags);
  // After a converged SCF from the atomic guess whose occupation is not aufbau
  // (XPolFrag::FindLowerOccupation): one more SCF from the core-Hamiltonian guess, and the
  // lower of the two converged states is kept. Both steps are reported in the log.
  void RestartFromCoreHamiltonian(XPolFrag* f0);
};
