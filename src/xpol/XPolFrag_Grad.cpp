// Analytic gradient, Mulliken charges and dipole moment of a converged quantum fragment.
#include <vector>

#include "system/ComputationalResource.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolFock.h"
#include "xpol/XPolFrag.h"
#include "xpol/XPolHCore.h"

void XPolFrag::CalcGrad() {
  ElecEnergyDeriv();
  if (hamiltonian == XPOL_PM6) {
    NuclEnergyPM6();
    NitrogenPM6();
  } else {
    NuclEnergy();
  }
  DispEnergy();
  SumGrad();
}

void XPolFrag::ElecEnergyDeriv() {
  const int nt = num_tri;
  // Every atom coordinate needs its own derivative matrices; atoms are independent, so they
  // are shared out over the threads, each with scratch matrices of its own.
#pragma omp parallel num_threads(vexalo::ComputationalResource::GetNumOpenMPThreads())
  {
    std::vector<double> dh(nt), dga(nt), dgb(nt);
#pragma omp for schedule(dynamic)
    for (int i = 0; i < num_atoms; ++i) {
      for (int c = 0; c < 3; ++c) {
        XPolCreateHCoreDeriv(atoms, num_atoms, dist, num_orbs, atom_first_orb, dh.data(),
                             two_elec_deriv, elem_index, ovl_params, i, c);
        XPolCreateFockDerivSpin(atoms, num_atoms, num_orbs, atom_orbs, atom_first_orb,
                                dga.data(), density, density_alpha, two_elec_deriv, i, c);
        XPolCreateFockDerivSpin(atoms, num_atoms, num_orbs, atom_orbs, atom_first_orb,
                                dgb.data(), density, density_beta, two_elec_deriv, i, c);
        double all = 0.0, diag = 0.0;
        for (int u = 0, k = 0; u < num_orbs; ++u)
          for (int v = 0; v <= u; ++v, ++k) {
            const double x = density[k] * dh[k];
            const double y = density_alpha[k] * dga[k] + density_beta[k] * dgb[k];
            all += 2.0 * x + y;
            if (u == v) diag += x + 0.5 * y;
          }
        grad_elec[i][c] = all - diag;
      }
    }
  }
}

void XPolFrag::SumGrad() {
  for (int a = 0; a < num_atoms; ++a)
    for (int c = 0; c < 3; ++c) {
      grad[a][c] = grad_elec[a][c] + grad_core[a][c] + grad_disp[a][c];
      atoms[a].grad[c] = 23.0605 * (grad[a][c] + grad_qmmm[a][c]);
    }
}

double* XPolFrag::Mulliken() {
  for (int a = 0; a < num_atoms; ++a) {
    const int f = atom_first_orb[a];
    double pop = 0.0;
    for (int k = 0; k < atom_orbs[a]; ++k) pop += density[(f + k) * (f + k + 1) / 2 + f + k];
    mulliken_charges[a] = (atoms[a].core_charge - pop) * charge_scale;
  }
  return mulliken_charges;
}

void XPolFrag::CalcCharges() {
  Mulliken();
  charges = mulliken_charges;
  for (int a = 0; a < num_atoms; ++a) atoms[a].charge = mulliken_charges[a];
}

double* XPolFrag::DipoleMoment() {
  dipole[0] = dipole[1] = dipole[2] = 0.0;
  if (num_atoms == 0) return dipole;
  Mulliken();
  for (int c = 0; c < 3; ++c) {
    double s = 0.0;
    for (int a = 0; a < num_atoms; ++a) {
      s += 1.8897261328856432 * mulliken_charges[a] * atoms[a].coord[c];
      if (atom_orbs[a] > 1) {
        const int f = atom_first_orb[a], p = f + 1 + c;
        s -= 2.0 * atoms[a].dd * density[p * (p + 1) / 2 + f];
      }
    }
    dipole[c] = 2.5417470890144 * s;
  }
  return dipole;
}
