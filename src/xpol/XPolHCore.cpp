// Core Hamiltonian: one-centre energies, resonance integrals and core attraction.
#include "xpol/XPolHCore.h"

#include <cmath>
#include <initializer_list>

#include "xpol/XPolAtom.h"
#include "xpol/XPolOverlap.h"
#include "xpol/XPolTwoElectron.h"

namespace {

// Builds the core Hamiltonian as a packed lower triangle, and its derivatives by atom position.
// XPolCreateHCore sets the one-centre diagonal, then visits each pair a < b to add resonance
// integrals and subtract core attraction, passing the two-electron blocks and their derivatives
// through XPolRotatePairBlocks on the way. XPolPairHCoreDerivs repeats the same pair steps in
// differentiated form and reads those derivative blocks, so it has to run after them, and a change
// to a pair term in one needs its counterpart in the other. XPolCreateHCoreDeriv spreads the pair
// results into a matrix for one atom and component.
bool IsPMO(const XPolAtom* a) { return a->hamiltonian == XPOL_PMO || a->hamiltonian == XPOL_PMOW; }

// Eight local core-attraction values of a PMO pair (B's products first, then A's) and their
// distance derivatives.
void PMOCoreList(const XPolAtom* A, const XPolAtom* B, double r, const double* L,
                 const double* dL, double* v, double* dv) {
  // Entries 0 to 3 serve B's products and 4 to 7 A's: k = 2 reads L[10], k = 6 reads L[2].
  const int idx[8] = {0, 4, 10, 11, 0, 1, 2, 3};
  for (int k = 0; k < 8; ++k) {
    v[k] = L[idx[k]];
    if (dv) dv[k] = dL[idx[k]];
  }
  // Both callers get here only when each atom has more than one orbital, so this concerns
  // hydrogens that carry p functions. Their p entries are replaced by a damped L[0].
  if (A->atomic_num == 1 && B->atomic_num == 1) {
    const double e = std::exp(-A->fn3[1] * r * r);
    const double h = A->fn3[0] * e;
    for (int k : {2, 3, 6, 7}) {
      v[k] = L[0] * (1.0 - h);
      // Product rule on L[0] (1 - h): h falls as -2 fn3[1] r h, which turns the second term
      // positive.
      if (dv) dv[k] = dL[0] * (1.0 - h) + L[0] * A->fn3[0] * 2.0 * A->fn3[1] * r * e;
    }
  }
}

}  // namespace

// The factors are ordered (s A, s B), (s A, p B), (p A, s B), (p A, p B). Outside the PMO models
// they are plain sums of the atoms' betas and do not depend on r.
void XPolResonanceFactors(const XPolAtom* A, const XPolAtom* B, double r, double f[4]) {
  f[0] = A->beta_s + B->beta_s;
  f[1] = A->beta_s + B->beta_p;
  f[2] = A->beta_p + B->beta_s;
  f[3] = A->beta_p + B->beta_p;
  if (!IsPMO(B)) return;
  const bool pmow = A->hamiltonian == XPOL_PMOW;
  const int za = A->atomic_num, zb = B->atomic_num;
  if (za == 1 && zb == 1) {
    f[0] *= A->fn1[2];
    f[1] *= A->fn2[0];
    f[2] *= A->fn2[1];
    f[3] *= A->fn2[2];
  } else if (za == 1 || zb == 1) {
    const XPolAtom* X = za == 1 ? B : A;
    // (s X, s H), (s X, p H), (p X, s H), (p X, p H) in the pair's order.
    const int sx_ph = za == 1 ? 2 : 1, px_sh = za == 1 ? 1 : 2;
    f[0] *= X->fn1[2];
    f[sx_ph] *= X->fn2[0] * (pmow ? std::exp(X->fn3[0] * r) : 1.0);
    f[px_sh] *= X->fn2[1];
    f[3] *= X->fn2[2] * (pmow ? std::exp(X->fn3[1] * r) : 1.0);
  } else if (za != zb && pmow) {
    // The heavier atom supplies the exponent, so the result does not depend on atom order. Pairs
    // of equal elements get no factor.
    const XPolAtom* Y = za > zb ? A : B;
    const double e = std::exp(Y->fn3[2] * r);
    for (int k = 0; k < 4; ++k) f[k] *= e;
  }
}

// Gives the derivative of the factors along one axis. A factor proportional to exp(k r) changes by
// k f dr/dx with dr/dx = sep[dir] / r, so f must come from XPolResonanceFactors with the
// exponential already in it. False means that no factor depends on r and the caller can skip the
// extra overlap work.
bool XPolResonanceExpDerivFactors(const XPolAtom* A, const XPolAtom* B, const double* sep,
                                  const double f[4], int dir, double g[4]) {
  g[0] = g[1] = g[2] = g[3] = 0.0;
  if (B->hamiltonian != XPOL_PMOW || A->hamiltonian != XPOL_PMOW) return false;
  const int za = A->atomic_num, zb = B->atomic_num;
  const double u = sep[dir] / sep[3];
  if (za == 1 && zb != 1) {
    // These indices and parameters must match sx_ph = 2 and f[3] in XPolResonanceFactors; the
    // other two factors carry no exponential and stay zero.
    g[2] = u * B->fn3[0] * f[2];
    g[3] = u * B->fn3[1] * f[3];
    return true;
  }
  if (zb == 1 && za != 1) {
    g[1] = u * A->fn3[0] * f[1];
    g[3] = u * A->fn3[1] * f[3];
    return true;
  }
  if (za != 1 && zb != 1 && za != zb) {
    const XPolAtom* Y = za > zb ? A : B;
    for (int k = 0; k < 4; ++k) g[k] = u * Y->fn3[2] * f[k];
    return true;
  }
  return false;
}

void XPolCreateHCore(XPolAtom* atoms, int n, double** dist, int num_orbs, const int* first,
                     double* hcore, double** two_elec, double*** two_elec_deriv,
                     const int* elem_index, double**** const ovl[12],
                     XPolOverlapSums* pair_sums) {
  const int ntri = num_orbs * (num_orbs + 1) / 2;
  for (int k = 0; k < ntri; ++k) hcore[k] = 0.0;
  for (int a = 0; a < n; ++a) {
    const int f = first[a];
    // An atom's s orbital comes first and its p orbitals follow, so the loop below starts at 1.
    hcore[f * (f + 1) / 2 + f] = atoms[a].u_ss;
    for (int k = 1; k < atoms[a].num_orbs; ++k) {
      const int i = f + k;
      hcore[i * (i + 1) / 2 + i] = atoms[a].u_pp;
    }
  }
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      const XPolAtom* A = &atoms[a];
      const XPolAtom* B = &atoms[b];
      const int pair = XPolPairIndex(a, b, n);
      const double* sep = dist[b * (b + 1) / 2 + a];
      const double r = sep[3];
      double f[4];
      XPolResonanceFactors(A, B, r, f);
      double block[4][4] = {};
      XPolOverlapInts(A, B, elem_index[A->atomic_num], elem_index[B->atomic_num], sep, block, ovl,
                      f[0], f[1], f[2], f[3], pair_sums ? pair_sums + pair : nullptr);
      double L[22], dL[22];
      XPolMultipoleLocalFrame(A, B, r, L, dL);
      double* te = two_elec[pair];
      XPolRotatePairBlocks(A->num_orbs, B->num_orbs, sep, L, dL, te, two_elec_deriv[pair]);
      // te has a row for each product of A and nb columns for the products of B. Row 0 is the s s
      // charge of A acting on B; column 0, at p * nb, is the s s charge of B acting on A, so p = 2
      // with nb = 10 reads te[20].
      const int nb = B->num_orbs > 1 ? 10 : 1;
      const int fa = first[a], fb = first[b];
      if (!IsPMO(A) || A->num_orbs == 1 || B->num_orbs == 1) {
        // Product q of an atom is packed element (f + u, f + v) for u >= v.
        for (int u = 0, q = 0; u < B->num_orbs; ++u)
          for (int v = 0; v <= u; ++v, ++q)
            hcore[(fb + u) * (fb + u + 1) / 2 + fb + v] -= A->core_charge * te[q];
        for (int u = 0, p = 0; u < A->num_orbs; ++u)
          for (int v = 0; v <= u; ++v, ++p)
            hcore[(fa + u) * (fa + u + 1) / 2 + fa + v] -= B->core_charge * te[p * nb];
      } else {
        // PMO pairs with p orbitals on both atoms take their attraction from a separate list.
        // After rotation V[0..9] belongs to B and V[10..19] to A.
        double cv[8], V[20];
        PMOCoreList(A, B, r, L, nullptr, cv, nullptr);
        XPolRotateCoreIntPMO(sep, cv, V);
        for (int u = 0, q = 0; u < 4; ++u)
          for (int v = 0; v <= u; ++v, ++q)
            hcore[(fb + u) * (fb + u + 1) / 2 + fb + v] -= A->core_charge * V[q];
        for (int u = 0, p = 0; u < 4; ++u)
          for (int v = 0; v <= u; ++v, ++p)
            hcore[(fa + u) * (fa + u + 1) / 2 + fa + v] -= B->core_charge * V[10 + p];
      }
      for (int k = 0; k < A->num_orbs; ++k)
        for (int l = 0; l < B->num_orbs; ++l) {
          // B's orbital is the row because b > a puts its orbitals later, which keeps the element
          // in the lower triangle.
          const int i = fb + l, j = fa + k;
          hcore[i * (i + 1) / 2 + j] += block[k][l];
        }
    }
  }
}

// Derivatives are along the coordinates of A; callers negate them for B. The results are still
// split into the resonance block res and the products va of A and vb of B.
void XPolPairHCoreDerivs(const XPolAtom* A, const XPolAtom* B, const double* sep,
                         double* const* D, int ta, int tb, double**** const ovl[12],
                         double res[3][4][4], double va[3][10], double vb[3][10],
                         const XPolOverlapSums* sums) {
  const double r = sep[3];
  double f[4];
  XPolResonanceFactors(A, B, r, f);
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < 4; ++l) res[c][k][l] = 0.0;
  // Product rule: this call covers the change of the overlap at fixed factors, the loop below the
  // change of the exponential factors at fixed overlap.
  XPolOverlapDerivsXYZ(A, B, ta, tb, sep, res, ovl, f[0], f[1], f[2], f[3], sums);
  for (int c = 0; c < 3; ++c) {
    double g[4];
    if (XPolResonanceExpDerivFactors(A, B, sep, f, c, g))
      XPolOverlapInts(A, B, ta, tb, sep, res[c], ovl, g[0], g[1], g[2], g[3]);
  }
  const int nb = B->num_orbs > 1 ? 10 : 1;
  if (!IsPMO(A) || A->num_orbs == 1 || B->num_orbs == 1) {
    for (int c = 0; c < 3; ++c) {
      for (int q = 0; q < nb; ++q) vb[c][q] = -A->core_charge * D[c][q];
      for (int p = 0; p < (A->num_orbs > 1 ? 10 : 1); ++p) va[c][p] = -B->core_charge * D[c][p * nb];
    }
    return;
  }
  double L[22], dL[22], cv[8], dcv0[8];
  XPolMultipoleLocalFrame(A, B, r, L, dL);
  PMOCoreList(A, B, r, L, dL, cv, dcv0);
  for (int c = 0; c < 3; ++c) {
    double dcv[8], dV[20], frame[20];
    // First part of the derivative: the local values change with distance, and dr/dx = sep[c] / r.
    // The second part, frame, holds the values fixed and turns the local axes.
    for (int k = 0; k < 8; ++k) dcv[k] = dcv0[k] * sep[c] / r;
    XPolRotateCoreIntPMO(sep, dcv, dV);
    XPolRotateCoreDerivPMO(sep, cv, frame, c);
    // Entries 0 and 10 are the s s products of B and A, which a rotation leaves alone, so they
    // have no frame part.
    for (int k = 0; k < 20; ++k)
      if (k != 0 && k != 10) dV[k] += frame[k];
    for (int q = 0; q < 10; ++q) vb[c][q] = -A->core_charge * dV[q];
    for (int p = 0; p < 10; ++p) va[c][p] = -B->core_charge * dV[10 + p];
  }
}

// Only pairs that contain atom at are visited, since the one-centre energies and the other pairs
// do not move with it. With clear false the result is added to what hd already holds.
void XPolCreateHCoreDeriv(XPolAtom* atoms, int n, double** dist, int num_orbs, const int* first,
                          double* hd, double*** two_elec_deriv, const int* elem_index,
                          double**** const ovl[12], int at, int c, bool clear) {
  const int ntri = num_orbs * (num_orbs + 1) / 2;
  if (clear)
    for (int k = 0; k < ntri; ++k) hd[k] = 0.0;
  for (int o = 0; o < n; ++o) {
    if (o == at) continue;
    const int a = o < at ? o : at, b = o < at ? at : o;
    // The pair derivatives refer to the lower-numbered atom, so the sign flips when at is the
    // higher one. For at = 2, partner 0 gives -1 and partner 3 gives +1.
    const double t = (at == a) ? 1.0 : -1.0;
    const XPolAtom* A = &atoms[a];
    const XPolAtom* B = &atoms[b];
    const int pair = XPolPairIndex(a, b, n);
    const double* sep = dist[b * (b + 1) / 2 + a];
    double res[3][4][4], va[3][10], vb[3][10];
    XPolPairHCoreDerivs(A, B, sep, two_elec_deriv[pair], elem_index[A->atomic_num],
                        elem_index[B->atomic_num], ovl, res, va, vb);
    const int fa = first[a], fb = first[b];
    for (int u = 0, q = 0; u < B->num_orbs; ++u)
      for (int v = 0; v <= u; ++v, ++q) hd[(fb + u) * (fb + u + 1) / 2 + fb + v] += t * vb[c][q];
    for (int u = 0, p = 0; u < A->num_orbs; ++u)
      for (int v = 0; v <= u; ++v, ++p) hd[(fa + u) * (fa + u + 1) / 2 + fa + v] += t * va[c][p];
    for (int k = 0; k < A->num_orbs; ++k)
      for (int l = 0; l < B->num_orbs; ++l) {
        const int i = fb + l, j = fa + k;
        hd[i * (i + 1) / 2 + j] += t * res[c][k][l];
      }
  }
}
