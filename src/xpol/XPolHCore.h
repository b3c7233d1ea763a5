// The NDDO core Hamiltonian of a fragment, with the pair integral store, and its derivative.
#pragma once

class XPolAtom;
struct XPolOverlapSums;

// Pair index of atoms a < b of n atoms, in the order (0,1), (0,2), ..., (n-2,n-1).
inline int XPolPairIndex(int a, int b, int n) { return a * n - a * (a + 1) / 2 + (b - a - 1); }

// Resonance factors f_ss, f_sp, f_ps, f_pp of the pair (A, B) with the PMO and PMOw scaling at
// distance r (Angstrom); with dir >= 0 and w the separation, the factors of the derivative of
// the PMOw exponential scaling (all zero where there is none).
void XPolResonanceFactors(const XPolAtom* A, const XPolAtom* B, double r, double f[4]);
bool XPolResonanceExpDerivFactors(const XPolAtom* A, const XPolAtom* B, const double* sep,
                                  const double f[4], int dir, double g[4]);

// With `pair_sums` not null, each pair's overlap derivative sums are kept there (by pair index)
// for the gradient.
void XPolCreateHCore(XPolAtom* atoms, int num_atoms, double** dist, int num_orbs,
                     const int* atom_first_orb, double* hcore, double** two_elec,
                     double*** two_elec_deriv, const int* elem_index, double**** const ovl[12],
                     XPolOverlapSums* pair_sums = nullptr);
// Writes only the diagonal blocks of the atoms and the off-diagonal blocks of `at` with every
// other atom; with `clear` false the caller keeps every other element zero and the blocks are
// added to as they stand.
void XPolCreateHCoreDeriv(XPolAtom* atoms, int num_atoms, double** dist, int num_orbs,
                          const int* atom_first_orb, double* hcore_deriv,
                          double*** two_elec_deriv, const int* elem_index,
                          double**** const ovl[12], int at, int dir, bool clear = true);
// Derivatives of the core-Hamiltonian elements of the pair (A, B) with respect to the three
// components of A's position (B's are their negatives), with `sep` = r_A - r_B and D the
// pair's derivative integral blocks: res[c][k][l] for orbital k of A and l of B, and the core
// attraction on A's own block, va[c][product of A], and on B's, vb[c][product of B]. `sums`,
// when given, are the pair's overlap sums kept by XPolCreateHCore.
void XPolPairHCoreDerivs(const XPolAtom* A, const XPolAtom* B, const double* sep,
                         double* const* D, int ta, int tb, double**** const ovl[12],
                         double res[3][4][4], double va[3][10], double vb[3][10],
                         const XPolOverlapSums* sums = nullptr);
