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
  // The derivative matrices of one atom coordinate are non-zero only in the diagonal blocks of
  // the atoms and in the off-diagonal blocks of that atom: the contraction with the densities
  // runs over these elements alone, which are then cleared again for the next coordinate.
  std::vector<int> diagonal;
  for (int x = 0; x < num_atoms; ++x)
    for (int u = 0; u < atom_orbs[x]; ++u)
      for (int v = 0; v <= u; ++v) {
        const int i = atom_first_orb[x] + u;
        diagonal.push_back(i * (i + 1) / 2 + atom_first_orb[x] + v);
      }
  // Every atom coordinate needs its own derivative matrices; atoms are independent, so they
  // are shared out over the threads, each with scratch matrices of its own.
#pragma omp parallel num_threads(vexalo::ComputationalResource::GetNumOpenMPThreads())
  {
    std::vector<double> dh(nt, 0.0), dga(nt, 0.0), dgb(nt, 0.0);
    std::vector<int> block;
#pragma omp for schedule(dynamic)
    for (int i = 0; i < num_atoms; ++i) {
      block.clear();
      const int fi = atom_first_orb[i], ni = atom_orbs[i];
      for (int o = 0; o < num_atoms; ++o) {
        if (o == i) continue;
        const int fo = atom_first_orb[o], no = atom_orbs[o];
        // Row orbitals of the later atom, column orbitals of the earlier one.
        const int fr = o < i ? fi : fo, nr = o < i ? ni : no;
        const int fc = o < i ? fo : fi, nc = o < i ? no : ni;
        for (int r = fr; r < fr + nr; ++r)
          for (int c = fc; c < fc + nc; ++c) block.push_back(r * (r + 1) / 2 + c);
      }
      for (int c = 0; c < 3; ++c) {
        XPolCreateHCoreDeriv(atoms, num_atoms, dist, num_orbs, atom_first_orb, dh.data(),
                             two_elec_deriv, elem_index, ovl_params, i, c, false);
        XPolCreateFockDerivSpin(atoms, num_atoms, num_orbs, atom_orbs, atom_first_orb,
                                dga.data(), density, density_alpha, two_elec_deriv, i, c, false);
        XPolCreateFockDerivSpin(atoms, num_atoms, num_orbs, atom_orbs, atom_first_orb,
                                dgb.data(), density, density_beta, two_elec_deriv, i, c, false);
        double all = 0.0, diag = 0.0;
        auto take = [&](int k) {
          const double x = density[k] * dh[k];
          const double y = density_alpha[k] * dga[k] + density_beta[k] * dgb[k];
          dh[k] = dga[k] = dgb[k] = 0.0;
          all += 2.0 * x + y;
          return x + 0.5 * y;
        };
        for (int x = 0, d = 0; x < num_atoms; ++x)
          for (int u = 0; u < atom_orbs[x]; ++u)
            for (int v = 0; v <= u; ++v, ++d) {
              const double h = take(diagonal[d]);
              if (u == v) diag += h;
            }
        for (int k : block) take(k);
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
