// The HDLC residue record, the control record `hdlc` with its residue list, and the routines
// that destroy residues and record a singular G matrix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "optimiser/rv_allocate_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

// One residue: a group of atoms whose Cartesians are replaced by one HDLC block. Residue
// positions (1..natom) index the member list `at`. An unallocated array field is absent.
struct residue_type {
  int32_t number = -1;
  int32_t natom = 0;
  logical valid = 0;
  int32_t np = 0;
  int32_t nconn = 0;
  int32_t nbend = 0;
  int32_t nrots = 0;
  int32_t ncons = 0;
  logical bias_set = 0;
  int32_t next = -1;
  int32_t prev = -1;
  int32_t start = 0;
  int32_t err_cnt = 0;
  Array<double> x, y, z;   // (natom)
  Array<int32_t> iconn;    // (2, nconn)
  Array<int32_t> ibend;    // (4, capacity)
  Array<int32_t> irots;    // (4, capacity)
  Array<int32_t> icons;    // (6, max(ncons, 1))
  Array<double> vcons;     // (max(ncons, 1))
  Array<double> biasv;     // (np)
  Array<int32_t> at;       // (natom), owned by the caller
  Array<double> xweight;   // (natom), owned by the caller
  matrix ut;
  matrix oldxyz;
  matrix iweight;
};

struct hdlc_ctrl {
  logical internal = 0;
  int32_t contyp = 0;
  int32_t ndrop = 0;
  int32_t nres = 0;
  int32_t first = -1;
  int32_t last = -1;
  std::vector<residue_type> res;  // index 0 unused: residues are numbered from 1
  Array<int32_t> err_cnt;         // (number of residues)
  int32_t nconstr = 0;
  Array<int32_t> iconstr;  // (5, max(1, nconstr))
  int32_t nincon = 0;
  Array<int32_t> incon;  // (2, max(1, nincon))
  // Kept by the coordinate layer's interface: set-up state, total connection, the per-atom
  // residue numbers (0 Cartesian, negative the atom's own frozen code) and the frozen count.
  logical tinit = 0;
  logical tbuilt = 0;
  logical ttotconn = 0;
  Array<int32_t> resn;  // (nat)
  int32_t nfrozen = 0;
};

inline hdlc_ctrl hdlc;

// Number of HDLC coordinates of a residue, constrained ones included: 3 natom, less the six
// external coordinates that pure delocalised internals leave out.
inline int32_t hdlc_ncoords(const residue_type& residue) { return 3 * residue.natom - hdlc.ndrop; }

void hdlc_destroy(residue_type& residue);
void hdlc_destroy_all(bool keep, int32_t n, int32_t* err_cnt);
void hdlc_report_failure(residue_type& residue, bool fail, const std::string& routine);
void vector_initialise(double* v, int32_t n, double value);

// Wilson B matrix of a residue's primitives (stretches, bend list, dihedrals, then the
// Cartesian unit block unless `hdlc.internal`) at the geometry x, y, z, and one weight per
// primitive. A matrix without data is created; one with data is filled in place.
void hdlc_make_bprim(int32_t natom, const double* x, const double* y, const double* z,
                     int32_t nconn, const Array<int32_t>& iconn, int32_t nbend,
                     const Array<int32_t>& ibend, int32_t nrots, const Array<int32_t>& irots,
                     int32_t& np, matrix& bprim, int32_t& nprim, const double* xweight,
                     matrix& primweight);

// Cartesians from a 3 natom x 1 (atom by atom) or 3 x n matrix into per-atom arrays.
void hdlc_linear_checkin(const matrix& mat, int32_t natom, double* x, double* y, double* z);
// Connection pairs from an int_matrix of nconn columns.
void hdlc_con_checkin(const int_matrix& imat, int32_t nconn, Array<int32_t>& iconn);

// Delocalised coordinates of a residue: ut (D x P) = the eigenvectors of G = B B^T of the D
// largest eigenvalues, one per row; their B matrix ut B; the inverse of their G matrix with
// `fail` set when that G is numerically singular.
void hdlc_make_ut(matrix& ut, const matrix& bprim);
void hdlc_make_bhdlc(const matrix& bprim, matrix& bhdlc, const matrix& ut);
void hdlc_make_ighdlc(const matrix& bhdlc, matrix& ighdlc, bool& fail);

// HDLC values of a residue at the Cartesians xyz (3 natom x 1): primitives (torsions kept
// continuous with their biases) projected on the rows of ut. With from_back the caller's prim
// (np entries) receives the primitive values and oldxyz is left alone.
void coord_cart_to_hdlc(residue_type& res, const matrix& xyz, matrix& chdlc, Array<double>& prim,
                        bool from_back);
// Cartesians whose HDLC values are target (n_q x 1), by iteration from xyz (3 natom x 1,
// replaced by the result, or by the start when the residue comes back not valid).
void coord_hdlc_to_cart(residue_type& res, matrix& xyz, const matrix& target);
// HDLC gradient (Bd Bd^T)^-1 Bd g_x at the Cartesians xyz.
void grad_cart_to_hdlc(residue_type& res, const matrix& xyz, const matrix& gxyz, matrix& ghdlc);
// HDLC Hessian (G^-1 B) H_x (G^-1 B)^T (n_q x n_q, created by the caller) of the residue's
// Cartesian Hessian hess_cart (3 natom square) at the Cartesians xyz; no term of the
// coordinates' second derivatives, so it is the HDLC Hessian at a stationary point.
void hess_cart_to_hdlc(residue_type& res, const matrix& xyz, const matrix& hess_cart,
                       matrix& hess_hdlc);

// Builds residue `number` at the Cartesians xyz (3 natom x 1) from its connection list con
// (absent: total connection) and constraint matrix cns (may be absent or have no columns).
// The caller has filled the residue's `at` and `xweight`.
void hdlc_create(residue_type& residue, const matrix& xyz, const int_matrix& con, const matrix& cns,
                 int32_t number);

// split_cons and rest_cons with the residue's natom, ncons and vcons and hdlc.internal.
void hdlc_split_cons(residue_type& residue, matrix& dhdlc, bool store);
void hdlc_rest_cons(residue_type& residue, matrix& dhdlc);

}  // namespace rivevu
