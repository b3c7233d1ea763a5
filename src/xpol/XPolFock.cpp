// Fock matrices of the NDDO approximation.
#include "xpol/XPolFock.h"

#include <algorithm>
#include <vector>

#include "system/ComputationalResource.h"
#include "xpol/XPolAtom.h"
#include "xpol/XPolHCore.h"
#include "xpol/XPolUtil.h"

namespace {

// The exchange term of a pair whose atoms have NA and NB orbitals, the loop bounds known to
// the compiler.
template <int NA, int NB>
void PairExchangeOf(int fa, int fb, double* F, const double* Ps, const double* ints,
                    double scale) {
  constexpr int npb = NB > 1 ? 10 : 1;
  double q[NB][NA];
  for (int l = 0; l < NB; ++l) {
    const double* row = Ps + (fb + l) * (fb + l + 1) / 2 + fa;
    for (int v = 0; v < NA; ++v) q[l][v] = row[v];
  }
  // All NA x NB sums at once, each still taken over v and then l: the independent sums keep
  // the processor busy where one sum at a time would wait for each addition.
  double s[NB][NA] = {};
#pragma GCC unroll 4
  for (int v = 0; v < NA; ++v)
#pragma GCC unroll 4
    for (int l = 0; l < NB; ++l) {
      const double w = q[l][v];
#pragma GCC unroll 4
      for (int u = 0; u < NA; ++u) {
        const double* iu = ints + kXPolProduct[u][v] * npb;
#pragma GCC unroll 4
        for (int k = 0; k < NB; ++k) s[k][u] += w * iu[kXPolProduct[k][l]];
      }
    }
  for (int k = 0; k < NB; ++k) {
    double* out = F + (fb + k) * (fb + k + 1) / 2 + fa;
    for (int u = 0; u < NA; ++u) out[u] -= scale * s[k][u];
  }
}

// Adds scale times the two-centre exchange term of the pair (a, b) with the integral block
// `ints` for the spin density Ps: F(k, u) -= sum_{v, l} Ps(l, v) (uv, kl), with the spin
// density block of the pair gathered once. An atom has one orbital (s) or four (s, p).
void PairExchange(const int* atom_orbs, const int* first, int a, int b, double* F,
                  const double* Ps, const double* ints, double scale) {
  const int na = atom_orbs[a], nb = atom_orbs[b];
  const int fa = first[a], fb = first[b];
  if (na == 4 && nb == 4) return PairExchangeOf<4, 4>(fa, fb, F, Ps, ints, scale);
  if (na == 4 && nb == 1) return PairExchangeOf<4, 1>(fa, fb, F, Ps, ints, scale);
  if (na == 1 && nb == 4) return PairExchangeOf<1, 4>(fa, fb, F, Ps, ints, scale);
  PairExchangeOf<1, 1>(fa, fb, F, Ps, ints, scale);
}

// Coulomb sums of atom x over one partner y with NPX and NPY products: x as A of the pair,
// (product p of x, product q of y) at p NPY + q ...
template <int NPX, int NPY>
void GatherAsA(const double* wp, const double* ints, double* acc) {
  for (int p = 0; p < NPX; ++p) {
    double s = 0.0;
    for (int q = 0; q < NPY; ++q) s += wp[q] * ints[p * NPY + q];
    acc[p] += s;
  }
}

// ... and x as B of the pair, (product p of y, product q of x) at p NPX + q.
template <int NPX, int NPY>
void GatherAsB(const double* wp, const double* ints, double* acc) {
  for (int p = 0; p < NPY; ++p) {
    const double w = wp[p];
    for (int q = 0; q < NPX; ++q) acc[q] += w * ints[p * NPX + q];
  }
}

// Adds scale times the two-centre Coulomb term of the pair (a, b) for the total density P to
// each of the `count` matrices F[0..count).
void PairCoulomb(const int* atom_orbs, const int* first, int a, int b, double* const* F,
                 int count, const double* P, const double* ints, double scale) {
  const int na = atom_orbs[a], nb = atom_orbs[b];
  const int fa = first[a], fb = first[b];
  const int npb = nb > 1 ? 10 : 1;
  double wpa[10], wpb[10];
  for (int u = 0, p = 0; u < na; ++u)
    for (int v = 0; v <= u; ++v, ++p) wpa[p] = (u == v ? 1.0 : 2.0) * P[XPolTri(fa + u, fa + v)];
  for (int k = 0, q = 0; k < nb; ++k)
    for (int l = 0; l <= k; ++l, ++q) wpb[q] = (k == l ? 1.0 : 2.0) * P[XPolTri(fb + k, fb + l)];
  const int npa = na > 1 ? 10 : 1;
  for (int u = 0, p = 0; u < na; ++u)
    for (int v = 0; v <= u; ++v, ++p) {
      double s = 0.0;
      for (int q = 0; q < npb; ++q) s += wpb[q] * ints[p * npb + q];
      for (int m = 0; m < count; ++m) F[m][XPolTri(fa + u, fa + v)] += scale * s;
    }
  for (int k = 0, q = 0; k < nb; ++k)
    for (int l = 0; l <= k; ++l, ++q) {
      double s = 0.0;
      for (int p = 0; p < npa; ++p) s += wpa[p] * ints[p * npb + q];
      for (int m = 0; m < count; ++m) F[m][XPolTri(fb + k, fb + l)] += scale * s;
    }
}

}  // namespace

void XPolCreateFockSpin(XPolAtom* atoms, int n, int num_orbs, const int* atom_orbs,
                        const int* first, double* F, const double* H, const double* P,
                        const double* Ps, double** two_elec) {
  const int ntri = num_orbs * (num_orbs + 1) / 2;
  for (int k = 0; k < ntri; ++k) F[k] = H[k];
  for (int a = 0; a < n; ++a) {
    const XPolAtom& A = atoms[a];
    const int s = first[a];
    const int ss = XPolTri(s, s);
    const double pt_ss = P[ss] - Ps[ss];
    F[ss] += pt_ss * A.g_ss;
    if (atom_orbs[a] == 1) continue;
    const double hpp = 0.5 * (A.g_pp - A.g_p2);
    for (int i = 1; i < 4; ++i) {
      const int p = s + i, pp = XPolTri(p, p);
      F[ss] += P[pp] * A.g_sp - Ps[pp] * A.h_sp;
      double v = (P[pp] - Ps[pp]) * A.g_pp + P[ss] * A.g_sp - Ps[ss] * A.h_sp;
      for (int j = 1; j < 4; ++j) {
        if (j == i) continue;
        const int q = XPolTri(s + j, s + j);
        v += P[q] * A.g_p2 - Ps[q] * hpp;
      }
      F[pp] += v;
      const int ps = XPolTri(p, s);
      F[ps] += 2.0 * P[ps] * A.h_sp - Ps[ps] * (A.h_sp + A.g_sp);
      for (int j = 1; j < i; ++j) {
        const int pq = XPolTri(p, s + j);
        F[pq] += P[pq] * (A.g_pp - A.g_p2) - Ps[pq] * 0.5 * (A.g_pp + A.g_p2);
      }
    }
  }
  if (!two_elec) return;  // one-centre terms only
  double* const out[1] = {F};
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double* ints = two_elec[XPolPairIndex(a, b, n)];
      PairExchange(atom_orbs, first, a, b, F, Ps, ints, 1.0);
      PairCoulomb(atom_orbs, first, a, b, out, 1, P, ints, 1.0);
    }
}

void XPolCreateFockUHF(XPolAtom* atoms, int n, int num_orbs, const int* atom_orbs,
                       const int* first, double* Fa, double* Fb, const double* H, const double* P,
                       const double* Pa, const double* Pb, double** two_elec) {
  // The one-centre terms need both spin densities; the two-centre Coulomb term is the same for
  // both spins and is formed once. Exchange writes only the off-diagonal block of its pair, and
  // the Coulomb sums are gathered atom by atom into that atom's own block, so both loops share
  // out over threads without two of them writing one element.
  // With bitwise equal spin densities (a closed shell) the beta matrix is the alpha one, built
  // once and copied.
  const int ntri = num_orbs * (num_orbs + 1) / 2;
  const bool same = std::equal(Pa, Pa + ntri, Pb);
  XPolCreateFockSpin(atoms, n, num_orbs, atom_orbs, first, Fa, H, P, Pa, nullptr);
  if (!same) XPolCreateFockSpin(atoms, n, num_orbs, atom_orbs, first, Fb, H, P, Pb, nullptr);
  const int threads = n > 40 ? vexalo::ComputationalResource::GetNumOpenMPThreads() : 1;
  // Each atom's density products, weighted 2 off the diagonal, at 10 y + q.
  std::vector<double> weights(10 * static_cast<size_t>(n), 0.0);
  for (int y = 0; y < n; ++y)
    for (int k = 0, q = 0; k < atom_orbs[y]; ++k)
      for (int l = 0; l <= k; ++l, ++q)
        weights[10 * y + q] = (k == l ? 1.0 : 2.0) * P[XPolTri(first[y] + k, first[y] + l)];
#pragma omp parallel num_threads(threads)
  {
#pragma omp for schedule(dynamic, 4)
    for (int b = 1; b < n; ++b)
      for (int a = 0; a < b; ++a) {
        const double* ints = two_elec[XPolPairIndex(a, b, n)];
        PairExchange(atom_orbs, first, a, b, Fa, Pa, ints, 1.0);
        if (!same) PairExchange(atom_orbs, first, a, b, Fb, Pb, ints, 1.0);
      }
#pragma omp for schedule(dynamic, 4)
    for (int x = 0; x < n; ++x) {
      const int nx = atom_orbs[x], fx = first[x];
      const int npx = nx > 1 ? 10 : 1;
      double acc[10] = {};
      for (int y = 0; y < n; ++y) {
        if (y == x) continue;
        const int npy = atom_orbs[y] > 1 ? 10 : 1;
        const double* wp = weights.data() + 10 * y;
        if (x < y) {
          // x is A of the pair: (product p of x, product q of y) at p npy + q.
          const double* ints = two_elec[XPolPairIndex(x, y, n)];
          if (npx == 10 && npy == 10)
            GatherAsA<10, 10>(wp, ints, acc);
          else if (npx == 10)
            GatherAsA<10, 1>(wp, ints, acc);
          else if (npy == 10)
            GatherAsA<1, 10>(wp, ints, acc);
          else
            GatherAsA<1, 1>(wp, ints, acc);
        } else {
          // x is B of the pair: (product p of y, product q of x) at p npx + q.
          const double* ints = two_elec[XPolPairIndex(y, x, n)];
          if (npx == 10 && npy == 10)
            GatherAsB<10, 10>(wp, ints, acc);
          else if (npx == 10)
            GatherAsB<10, 1>(wp, ints, acc);
          else if (npy == 10)
            GatherAsB<1, 10>(wp, ints, acc);
          else
            GatherAsB<1, 1>(wp, ints, acc);
        }
      }
      for (int u = 0, p = 0; u < nx; ++u)
        for (int v = 0; v <= u; ++v, ++p) {
          Fa[XPolTri(fx + u, fx + v)] += acc[p];
          if (!same) Fb[XPolTri(fx + u, fx + v)] += acc[p];
        }
    }
  }
  if (same) std::copy(Fa, Fa + ntri, Fb);
}

void XPolCreateFockDerivSpin(XPolAtom* atoms, int n, int num_orbs, const int* atom_orbs,
                             const int* first, double* G, const double* P, const double* Ps,
                             double*** two_elec_deriv, int at, int dir, bool clear) {
  const int ntri = num_orbs * (num_orbs + 1) / 2;
  if (clear)
    for (int k = 0; k < ntri; ++k) G[k] = 0.0;
  for (int o = 0; o < n; ++o) {
    if (o == at) continue;
    const int a = o < at ? o : at, b = o < at ? at : o;
    const double t = at == a ? 1.0 : -1.0;
    const double* ints = two_elec_deriv[XPolPairIndex(a, b, n)][dir];
    double* const out[1] = {G};
    PairExchange(atom_orbs, first, a, b, G, Ps, ints, t);
    PairCoulomb(atom_orbs, first, a, b, out, 1, P, ints, t);
  }
}
