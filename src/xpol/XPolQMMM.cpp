// Set-up, embedding, energy and gradient of the QM/point-charge coupling.
#include "xpol/XPolQMMM.h"

#include <cmath>

#include "xpol/XPolAtom.h"
#include "xpol/XPolFrag.h"

namespace {

// Layout of one pair record: molecular values, local values, local derivatives.
int PairSize(int norbs) { return norbs > 1 ? 18 : 3; }
// Products u >= v of the orbitals: four orbitals give 10, one gives 1. With the local values and
// their derivatives a record is 10 + 4 + 4 = 18 or 1 + 1 + 1 = 3 doubles, which PairSize must
// match.
int NumMolecular(int norbs) { return norbs > 1 ? 10 : 1; }
int NumLocal(int norbs) { return norbs > 1 ? 4 : 1; }

}  // namespace

// Moves each component to the nearest periodic image, into [-box/2, box/2). With a box of 20, 13
// gives floor(1.15) = 1 and becomes -7. box_inv must be kept as the reciprocal of box.
void XPolQMMM::Prism(double* v) const {
  for (int k = 0; k < 3; ++k) v[k] -= box[k] * std::floor(v[k] * box_inv[k] + 0.5);
}

// Has to run before the other steps and again whenever coordinates change, since they read the
// geometry and offsets stored here. It also clears the integrals, so QMMM_CalcInts must follow.
void XPolQMMM::SetupQMMM(XPolFrag** frags, int count) {
  num_frags = count;
  num_frag_pairs = count * (count - 1) / 2;
  frag_pair_size.assign(num_frag_pairs, 0);
  frag_pair_offset.assign(num_frag_pairs, 0);
  frag_pair_active.assign(num_frag_pairs, false);
  num_atom_pairs = 0;
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b) {
      // Needs a < b. With four fragments (0,1) gives 0, (1,2) gives 4 + 2 - 3 = 3 and (2,3) gives
      // 8 + 3 - 6 = 5.
      const int fp = FragPairIndex(a, b);
      frag_pair_size[fp] = frags[a]->num_atoms * frags[b]->num_atoms;
      frag_pair_offset[fp] = num_atom_pairs;
      num_atom_pairs += frag_pair_size[fp];
    }
  pair_geom.assign(4 * static_cast<size_t>(num_atom_pairs), 0.0);
  pair_offset.assign(num_atom_pairs, 0);
  size_t ints = 0;
  for (int a = 0; a < count; ++a)
    for (int b = a + 1; b < count; ++b) {
      const int fp = FragPairIndex(a, b);
      XPolFrag* A = frags[a];
      XPolFrag* B = frags[b];
      const int nb = B->num_atoms;
      // Atom 0 of both fragments is read next. A skipped pair owns no records and stays inactive.
      if (A->num_atoms == 0 || nb == 0) continue;
      double ref[3];
      // The image is chosen once, from the first atoms, and the other separations are built
      // relative to them. Wrapping each atom pair by itself could tear a fragment across the box
      // edge.
      for (int k = 0; k < 3; ++k) ref[k] = A->atoms[0].coord[k] - B->atoms[0].coord[k];
      Prism(ref);
      bool active = false;
      for (int l = 0; l < A->num_atoms; ++l)
        for (int m = 0; m < nb; ++m) {
          const int p = frag_pair_offset[fp] + l * nb + m;
          double* g = &pair_geom[4 * static_cast<size_t>(p)];
          double r2 = 0.0;
          for (int k = 0; k < 3; ++k) {
            g[k] = ref[k] + (A->atoms[l].coord[k] - A->atoms[0].coord[k]) -
                   (B->atoms[m].coord[k] - B->atoms[0].coord[k]);
            r2 += g[k] * g[k];
          }
          g[3] = std::sqrt(r2);
          // One atom pair within the cut-off switches on the whole fragment pair, so a fragment's
          // charges act together or not at all.
          if (g[3] < cut_off) active = true;
          // Space is reserved for inactive pairs too; the record size depends on the QM atom
          // alone.
          pair_offset[p] = static_cast<int>(ints);
          ints += PairSize(A->atoms[l].num_orbs);
        }
      frag_pair_active[fp] = active;
    }
  pair_ints.assign(ints, 0.0);
}

// A is the quantum side and B the charges. The charge values are not included, so the records stay
// valid when B's charges change.
void XPolQMMM::QMMM_CalcInts(XPolFrag* A, XPolFrag* B, int ia, int ib) {
  const int fp = FragPairIndex(ia, ib);
  if (!frag_pair_active[fp]) return;
  const int nb = B->num_atoms;
  for (int l = 0; l < A->num_atoms; ++l)
    for (int m = 0; m < nb; ++m) {
      const int p = frag_pair_offset[fp] + l * nb + m;
      const double* g = &pair_geom[4 * static_cast<size_t>(p)];
      const XPolAtom* qa = &A->atoms[l];
      double* rec = &pair_ints[pair_offset[p]];
      const int nm = NumMolecular(qa->num_orbs), nl = NumLocal(qa->num_orbs);
      // The local values must come first, as the rotation reads them from the same record.
      XPolQMMMMultipoleLocalFrame(qa, &B->atoms[m], g[3], rec + nm, rec + nm + nl);
      XPolQMMMRotateIntsMonopole(qa->num_orbs, g, rec + nm, rec);
    }
}

void XPolQMMM::QMMM_Modify(XPolFrag* A, XPolFrag* B, int ia, int ib) {
  QMMM_ModifyFMO(A, B, ia, ib);
}

// Adds to A's packed lower triangle, so a second call with the same pair would count the charges
// twice. V already carries the minus sign of the attraction.
void XPolQMMM::QMMM_ModifyFMO(XPolFrag* A, XPolFrag* B, int ia, int ib) {
  const int fp = FragPairIndex(ia, ib);
  if (!frag_pair_active[fp]) return;
  const int nb = B->num_atoms;
  for (int l = 0; l < A->num_atoms; ++l) {
    const int f = A->atom_first_orb[l], no = A->atoms[l].num_orbs;
    for (int m = 0; m < nb; ++m) {
      const double q = B->charges[m];
      const double* V = &pair_ints[pair_offset[frag_pair_offset[fp] + l * nb + m]];
      // P runs over the products in the order of the record. For f = 4, u = 1, v = 0 the packed
      // index is 5 * 6 / 2 + 4 = 19.
      for (int u = 0, P = 0; u < no; ++u)
        for (int v = 0; v <= u; ++v, ++P)
          A->qmmm_fock[(f + u) * (f + u + 1) / 2 + f + v] += q * V[P];
    }
  }
}

// Besides returning the energy it adds the core part of the gradient to both fragments, so it
// should be called once per gradient.
double XPolQMMM::QMMM_NuclEnergy(XPolFrag* A, XPolFrag* B, int ia, int ib) {
  const int fp = FragPairIndex(ia, ib);
  if (!frag_pair_active[fp]) return 0.0;
  const int nb = B->num_atoms;
  double e = 0.0;
  for (int l = 0; l < A->num_atoms; ++l) {
    const XPolAtom& qa = A->atoms[l];
    const int nm = NumMolecular(qa.num_orbs), nl = NumLocal(qa.num_orbs);
    for (int m = 0; m < nb; ++m) {
      const int p = frag_pair_offset[fp] + l * nb + m;
      const double* g = &pair_geom[4 * static_cast<size_t>(p)];
      const double* rec = &pair_ints[pair_offset[p]];
      const double zq = qa.core_charge * B->charges[m];
      // The core uses the local (s s|q) value, which is positive, unlike the negated molecular
      // one.
      e += zq * rec[nm];
      const double dg = zq * rec[nm + nl];
      for (int k = 0; k < 3; ++k) {
        // dR/dx_k is g_k / R. The separation points from the charge to the QM atom, hence plus for
        // A and minus for B; R must not be zero.
        const double v = dg * g[k] / g[3];
        A->grad_qmmm[l][k] += v;
        B->grad_qmmm[m][k] -= v;
      }
    }
  }
  return e;
}

// Contracts A's density with the integral derivatives at fixed density, so the density must be
// final and the records filled. The core part comes from QMMM_NuclEnergy.
void XPolQMMM::QMMM_CalcDeriv(XPolFrag* A, XPolFrag* B, int ia, int ib) {
  const int fp = FragPairIndex(ia, ib);
  if (!frag_pair_active[fp]) return;
  const int nb = B->num_atoms;
  for (int l = 0; l < A->num_atoms; ++l) {
    const XPolAtom& qa = A->atoms[l];
    const int f = A->atom_first_orb[l], no = qa.num_orbs;
    const int nm = NumMolecular(no), nl = NumLocal(no);
    // Weighted density of the atom's products: 1 on the diagonal, 2 off it.
    double wp[10];
    for (int u = 0, P = 0; u < no; ++u)
      for (int v = 0; v <= u; ++v, ++P)
        wp[P] = (u == v ? 1.0 : 2.0) * A->density[(f + u) * (f + u + 1) / 2 + f + v];
    for (int m = 0; m < nb; ++m) {
      const int p = frag_pair_offset[fp] + l * nb + m;
      const double* g = &pair_geom[4 * static_cast<size_t>(p)];
      const double* rec = &pair_ints[pair_offset[p]];
      const double q = B->charges[m];
      for (int k = 0; k < 3; ++k) {
        double dl[4], dV[10], fr[10];
        for (int i = 0; i < nl; ++i) dl[i] = rec[nm + nl + i] * g[k] / g[3];
        // The derivative has two parts: the local values change with R in a fixed frame (dV), and
        // the frame turns with the local values fixed (fr). Both are needed.
        XPolQMMMRotateIntsMonopole(no, g, dl, dV);
        XPolQMMMRotateDerivsMonopole(no, g, rec + nm, fr, k);
        double s = 0.0;
        for (int P = 0; P < nm; ++P) s += wp[P] * (dV[P] + fr[P]);
        s *= q;
        A->grad_qmmm[l][k] += s;
        B->grad_qmmm[m][k] -= s;
      }
    }
  }
}
