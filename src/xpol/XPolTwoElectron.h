// Two-centre two-electron integrals of the NDDO multipole model: the 22 local integrals of an
// atom pair, their rotation to the molecular frame, the frame-turning derivatives, and the
// one-sided core-attraction rotations of PMO and PMOw.
#pragma once

class XPolAtom;

// Local integrals of A's products with B's (eV) and, when derivs is not null, their
// derivatives with respect to the distance r (Angstrom).
void XPolMultipoleLocalFrame(const XPolAtom* a, const XPolAtom* b, double r, double* ints,
                             double* derivs);
// Molecular block (1, 10 or 100 entries) from the local list; sep = (r_A - r_B, |r_A - r_B|).
void XPolRotateInts(int norbs_a, int norbs_b, const double* sep, const double* ints, double* out);
// Derivative of the molecular block with respect to component k of r_A - r_B, local values
// held fixed (the frame term).
void XPolRotateDerivs(int norbs_a, int norbs_b, const double* sep, const double* ints,
                      double* out, int k);
// The molecular block of a pair (as XPolRotateInts) and its derivatives d[c] with respect to
// the three components of r_A - r_B: the rotated distance derivatives `derivs` times x_c / r
// plus the frame term (as XPolRotateDerivs, none on the first entry).
void XPolRotatePairBlocks(int norbs_a, int norbs_b, const double* sep, const double* ints,
                          const double* derivs, double* out, double* const* d);
// Eight local core-attraction values (two groups of four) into twenty molecular values.
void XPolRotateCoreIntPMO(const double* sep, const double* core, double* out);
void XPolRotateCoreDerivPMO(const double* sep, const double* core, double* out, int k);

// The local frame of a pair (rows X, Y, Z) and, with k >= 0, its derivative with respect to
// component k of the separation vector. Shared with the point-charge coupling.
void XPolLocalFrame(const double* sep, double frame[3][3], double dframe[3][3], int k);
// One-sided rotation of four local values (s s), (s sigma), (sigma sigma), (pi pi) into the
// ten products of an s,p atom; with k >= 0 the frame term of its derivative.
void XPolRotateOneSide(const double* sep, const double* vals, double* out, int k);
