// Small helpers of the X-Pol tests: an atom array from symbols and coordinates, and one
// complete calculation on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xpol/XPol.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolFrag.h"

namespace xpol_test {

// The helpers turn symbols and coordinates into an atom array and run one calculation on it. Atoms
// puts the QM atoms first as fragment 0 and the charges behind them as fragment 1; Run passes that
// array to XPol::main2 and copies the results out before it deletes the fragments. A caller that
// supplies charges must therefore ask Run for two fragments.
struct Site {
  std::string sym;
  double x, y, z;
};

struct Result {
  double energy = 0.0;  // kcal/mol
  bool converged = false;
  std::vector<double> grad;     // kcal/mol/Angstrom, 3 per QM atom then 3 per point charge
  double dipole[3] = {0, 0, 0};  // Debye
  std::vector<double> charges;  // Mulliken
};

// QM atoms (fragment 0) and optional point charges (fragment 1, charges in `q`).
inline std::vector<XPolAtom> Atoms(const std::vector<Site>& qm, int code,
                                   const std::vector<Site>& mm = {},
                                   const std::vector<double>& q = {}, int mm_z = 0) {
  std::vector<XPolAtom> atoms(qm.size() + mm.size());
  for (size_t i = 0; i < qm.size(); ++i) {
    atoms[i].SetSym(qm[i].sym.c_str());
    atoms[i].coord[0] = qm[i].x, atoms[i].coord[1] = qm[i].y, atoms[i].coord[2] = qm[i].z;
    atoms[i].SetParams(code);
    atoms[i].frag = 0;
  }
  for (size_t j = 0; j < mm.size(); ++j) {
    XPolAtom& a = atoms[qm.size() + j];
    a.SetSym(mm[j].sym.c_str());
    a.coord[0] = mm[j].x, a.coord[1] = mm[j].y, a.coord[2] = mm[j].z;
    // Without an explicit mm_z, "H" becomes 1 and any other symbol becomes 8, even "C".
    a.SetPointCharge(code, mm_z ? mm_z : (mm[j].sym == "H" ? 1 : 8));
    a.frag = 1;
    // q needs at least one entry per site in mm.
    a.charge = q[j];
  }
  return atoms;
}

inline Result Run(std::vector<XPolAtom> atoms, bool grad, int charge = 0, int mult = 0,
                  double density_cov = 1e-10, int nfrags = 1, bool use_hcore = false) {
  XPol x;
  x.print_details = false;
  x.print_essentials = false;
  x.use_hcore = use_hcore;
  x.calc_grad = grad;
  x.charge = charge;
  x.mult = mult;
  x.density_cov = density_cov;
  x.max_it = 300;
  x.cut_off = 100000.0;
  std::vector<XPolFrag*> frags(nfrags);
  Result r;
  r.energy = x.main2(atoms.data(), frags.data(), static_cast<int>(atoms.size()), nfrags);
  r.converged = x.converged;
  for (int c = 0; c < 3; ++c) r.dipole[c] = frags[0]->dipole[c];
  // Mulliken has to run before its charges are copied on the next line.
  frags[0]->Mulliken();
  r.charges.assign(frags[0]->mulliken_charges, frags[0]->mulliken_charges + frags[0]->num_atoms);
  if (grad) {
    for (int i = 0; i < frags[0]->num_atoms; ++i)
      for (int c = 0; c < 3; ++c) r.grad.push_back(atoms[i].grad[c]);
    // The charge gradients come from the second fragment, not from atoms, and the factor 23.0605
    // turns eV into kcal/mol to match the QM part.
    if (nfrags > 1)
      for (int j = 0; j < frags[1]->num_atoms; ++j)
        for (int c = 0; c < 3; ++c) r.grad.push_back(23.0605 * frags[1]->grad_qmmm[j][c]);
  }
  for (XPolFrag* f : frags) delete f;
  return r;
}

}  // namespace xpol_test
