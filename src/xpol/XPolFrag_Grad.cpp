// Analytic gradient, Mulliken charges and dipole moment of a converged quantum fragment.
#include <algorithm>
#include <vector>

#include "system/ComputationalResource.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolFock.h"
#include "xpol/XPolFrag.h"
#include "xpol/XPolHCore.h"
#include "xpol/XPolUtil.h"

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

namespace {

// sum_{u,k} Ps(k, u) sum_{v,l} Ps(l, v) (uv, kl)' over orbitals u, v of A and k, l of B, with
// q[l][v] = Ps(l, v) the spin density block of the pair and D the derivative integrals.
template <int NA, int NB>
double ExchangeOf(const double q[4][4], const double* D) {
  constexpr int npb = NB > 1 ? 10 : 1;
  double e = 0.0;
  for (int k = 0; k < NB; ++k)
    for (int u = 0; u < NA; ++u) {
      double s = 0.0;
      for (int v = 0; v < NA; ++v) {
        const double* iu = D + kXPolProduct[u][v] * npb;
        for (int l = 0; l < NB; ++l) s += q[l][v] * iu[kXPolProduct[k][l]];
      }
      e += q[k][u] * s;
    }
  return e;
}

double Exchange(int na, int nb, const double q[4][4], const double* D) {
  if (na == 4 && nb == 4) return ExchangeOf<4, 4>(q, D);
  if (na == 4 && nb == 1) return ExchangeOf<4, 1>(q, D);
  if (na == 1 && nb == 4) return ExchangeOf<1, 4>(q, D);
  return ExchangeOf<1, 1>(q, D);
}

}  // namespace

void XPolFrag::ElecEnergyDeriv() {
  // With E = 1/2 sum (P H + Pa Fa + Pb Fb) over all elements, the derivative along a
  // component of atom a of the pair (a, b) is, every integral of the pair differentiated:
  //   2 sum_AB P dH + sum_AA,BB P dV + sum_{p,q} P_p (p,q)' P_q - sum_s sum_AB Ps (Ps .. )'
  // (resonance, core attraction, Coulomb, exchange; products p of a and q of b weighted by 2
  // off the diagonal). Atom b gets the negative. Each pair is taken once, its three components
  // together, and the pairs are summed atom by atom in a fixed order.
  const int n = num_atoms;
  const int nt = num_tri;
  const bool same = std::equal(density_alpha, density_alpha + nt, density_beta);
  // Each atom's total density products, weighted 2 off the diagonal.
  std::vector<double> weights(10 * static_cast<size_t>(n), 0.0);
  for (int y = 0; y < n; ++y)
    for (int k = 0, q = 0; k < atom_orbs[y]; ++k)
      for (int l = 0; l <= k; ++l, ++q) {
        const int i = atom_first_orb[y] + k, j = atom_first_orb[y] + l;
        weights[10 * y + q] = (k == l ? 1.0 : 2.0) * density[i * (i + 1) / 2 + j];
      }
  std::vector<double> pair_grad(3 * static_cast<size_t>(num_pairs), 0.0);
#pragma omp parallel for schedule(dynamic, 4) \
    num_threads(vexalo::ComputationalResource::GetNumOpenMPThreads())
  for (int b = 1; b < n; ++b)
    for (int a = 0; a < b; ++a) {
      const XPolAtom* A = &atoms[a];
      const XPolAtom* B = &atoms[b];
      const int pair = XPolPairIndex(a, b, n);
      const double* sep = dist[b * (b + 1) / 2 + a];
      double* const* D = two_elec_deriv[pair];
      double res[3][4][4], va[3][10], vb[3][10];
      XPolPairHCoreDerivs(A, B, sep, D, elem_index[A->atomic_num], elem_index[B->atomic_num],
                          ovl_params, res, va, vb, pair_ovl_sums.data() + pair);
      const int na = atom_orbs[a], nb = atom_orbs[b];
      const int fa = atom_first_orb[a], fb = atom_first_orb[b];
      const int npa = na > 1 ? 10 : 1, npb = nb > 1 ? 10 : 1;
      const double* wa = weights.data() + 10 * a;
      const double* wb = weights.data() + 10 * b;
      // Density blocks of the pair: q[l][k] = P(orbital l of b, orbital k of a).
      double pt[4][4] = {}, qa[4][4] = {}, qb[4][4] = {};
      for (int l = 0; l < nb; ++l) {
        const int row = (fb + l) * (fb + l + 1) / 2 + fa;
        for (int k = 0; k < na; ++k) {
          pt[l][k] = density[row + k];
          qa[l][k] = density_alpha[row + k];
          qb[l][k] = density_beta[row + k];
        }
      }
      for (int c = 0; c < 3; ++c) {
        double g = 0.0;
        for (int k = 0; k < na; ++k)
          for (int l = 0; l < nb; ++l) g += 2.0 * pt[l][k] * res[c][k][l];
        for (int q = 0; q < npb; ++q) g += wb[q] * vb[c][q];
        for (int p = 0; p < npa; ++p) g += wa[p] * va[c][p];
        const double* Dc = D[c];
        for (int p = 0; p < npa; ++p) {
          double s = 0.0;
          for (int q = 0; q < npb; ++q) s += Dc[p * npb + q] * wb[q];
          g += wa[p] * s;
        }
        const double xa = Exchange(na, nb, qa, Dc);
        g -= same ? 2.0 * xa : xa + Exchange(na, nb, qb, Dc);
        pair_grad[3 * static_cast<size_t>(pair) + c] = g;
      }
    }
  for (int i = 0; i < n; ++i) grad_elec[i][0] = grad_elec[i][1] = grad_elec[i][2] = 0.0;
  for (int a = 0; a + 1 < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double* g = pair_grad.data() + 3 * static_cast<size_t>(XPolPairIndex(a, b, n));
      for (int c = 0; c < 3; ++c) {
        grad_elec[a][c] += g[c];
        grad_elec[b][c] -= g[c];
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
