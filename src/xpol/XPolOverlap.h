// Resonance-weighted overlap integrals of an atom pair from STO-6G expansions of the valence
// Slater functions, and their Cartesian derivatives.
#pragma once

class XPolAtom;

// The Gaussian sums behind the overlap derivatives of a pair; they do not depend on the
// direction of the derivative.
struct XPolOverlapSums {
  double ss = 0.0;                                  // d_ss c_ss E
  double sp_d = 0.0, sp_e = 0.0;                    // s of A, p of B
  double ps_d = 0.0, ps_e = 0.0;                    // p of A, s of B
  double s1 = 0.0, s2 = 0.0, sd1 = 0.0, sd2 = 0.0;  // c_pp1 E, c_pp2 E, d_pp c_pp1 E, d_pp c_pp2 E
};

// Fills the twelve tables [type a][type b][6][6] for every ordered pair of element types.
// `like_pair` (16 doubles: powers of the like-pair exponent of H, O, F, N) is used only for
// PMO and PMOw.
void XPolCalcOverlapParams(const int* atomic_nums, int num_types, const double* s_exp,
                           const double* p_exp, double**** tables[12], int hamiltonian,
                           const double* like_pair);

// Adds f/2 times the overlaps of A's and B's functions to block[orbital of A][orbital of B].
// `sep` holds r_A - r_B (Angstrom) and its length. With `sums` not null, the sums of the
// derivatives are stored there too, from the same exponentials.
void XPolOverlapInts(const XPolAtom* a, const XPolAtom* b, int ta, int tb, const double* sep,
                     double block[4][4], double**** const tables[12], double f_ss, double f_sp,
                     double f_ps, double f_pp, XPolOverlapSums* sums = nullptr);
// Adds the derivatives with respect to component c (Angstrom) of r_A - r_B.
void XPolOverlapDerivs(const XPolAtom* a, const XPolAtom* b, int ta, int tb, const double* sep,
                       double block[4][4], double**** const tables[12], double f_ss,
                       double f_sp, double f_ps, double f_pp, int c);
// The same for the three components at once (block[c] along c), the Gaussians evaluated once,
// or not at all when the pair's sums are given.
void XPolOverlapDerivsXYZ(const XPolAtom* a, const XPolAtom* b, int ta, int tb,
                          const double* sep, double block[3][4][4], double**** const tables[12],
                          double f_ss, double f_sp, double f_ps, double f_pp,
                          const XPolOverlapSums* sums = nullptr);
