// Density guess, density from occupied orbitals, convergence measure and damping.
#pragma once

class XPolAtom;

void XPolGuessDensityUHF(XPolAtom* atoms, int num_atoms, int num_orbs, const int* atom_first_orb,
                         double* density_alpha, double* density_beta, int, int);
// `work`, when given, holds n x n doubles of scratch.
void XPolCreateDensityUHF(double* density, double* density_alpha, double* density_beta,
                          const double* coef_alpha, const double* coef_beta, int n, int nocc_beta,
                          int nocc_alpha, double* work = nullptr);
double XPolDensityEpsilon(const double* p_old, const double* p_new, int n);
void XPolDampDensity(double* p, const double* p_old, int n, double x);
