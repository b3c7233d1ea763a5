// Resonance-weighted overlap integrals of an atom pair from STO-6G expansions of the valence
// Slater functions, and their Cartesian derivatives.
#pragma once

class XPolAtom;

// Fills the twelve tables [type a][type b][6][6] for every ordered pair of element types.
// `like_pair` (16 doubles: powers of the like-pair exponent of H, O, F, N) is used only for
// PMO and PMOw.
void XPolCalcOverlapParams(const int* atomic_nums, int num_types, const double* s_exp,
                           const double* p_exp, double**** tables[12], int hamiltonian,
                           const double* like_pair);

// Adds f/2 times the overlaps of A's and B's functions to block[orbital of A][orbital of B].
// `sep` holds r_A - r_B (Angstrom) and its length.
void XPolOverlapInts(const XPolAtom* a, const XPolAtom* b, int ta, int tb, const double* sep,
                     double block[4][4], double**** const tables[12], double f_ss, double f_sp,
                     double f_ps, double f_pp);
// Adds the derivatives with respect to component c (Angstrom) of r_A - r_B.
void XPolOverlapDerivs(const XPolAtom* a, const XPolAtom* b, int ta, int tb, const double* sep,
                       double block[4][4], double**** const tables[12], double f_ss,
                       double f_sp, double f_ps, double f_pp, int c);
// The same for the three components at once (block[c] along c), the Gaussians evaluated once.
void XPolOverlapDerivsXYZ(const XPolAtom* a, const XPolAtom* b, int ta, int tb,
                          const double* sep, double block[3][4][4], double**** const tables[12],
                          double f_ss, double f_sp, double f_ps, double f_pp);
