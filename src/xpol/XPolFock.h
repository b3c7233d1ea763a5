// Unrestricted NDDO Fock matrices and the derivatives of their two-electron parts.
#pragma once

class XPolAtom;

// F = H + G(P, Ps) for the spin whose density is Ps (one-centre terms only when two_elec is
// null).
void XPolCreateFockSpin(XPolAtom* atoms, int num_atoms, int num_orbs, const int* atom_orbs,
                        const int* atom_first_orb, double* fock, const double* hcore,
                        const double* density, const double* density_spin, double** two_elec);
// Both spin Fock matrices at once (the same as two XPolCreateFockSpin calls).
void XPolCreateFockUHF(XPolAtom* atoms, int num_atoms, int num_orbs, const int* atom_orbs,
                       const int* atom_first_orb, double* fock_alpha, double* fock_beta,
                       const double* hcore, const double* density, const double* density_alpha,
                       const double* density_beta, double** two_elec);
// Derivative of G(P, Ps) with respect to coordinate `dir` of atom `at`, densities fixed. Like
// the core derivative it writes only the diagonal blocks and the off-diagonal blocks of `at`;
// `clear` as there.
void XPolCreateFockDerivSpin(XPolAtom* atoms, int num_atoms, int num_orbs, const int* atom_orbs,
                             const int* atom_first_orb, double* fock_deriv, const double* density,
                             const double* density_spin, double*** two_elec_deriv, int at,
                             int dir, bool clear = true);
